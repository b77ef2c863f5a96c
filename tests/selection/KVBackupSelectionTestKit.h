// A selection model in a temporary HOME for the selection model's tests: settings and core options
// in memory, a mail detector and a default browser whose answers the test sets.
#pragma once

#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVMachineKey.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/I_KVMailClients.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"

#include <gtest/gtest.h>

#include <memory>

class C_KVFixedMailClients : public I_KVMailClients
{
public:
    QString getDefaultMailer() override { return defaultMailer; }
    QStringList getMailClients() override { return clients; }
    QString defaultMailer;
    QStringList clients;
};

class C_KVTestBackupSelection : public C_KVBackupSelection
{
public:
    int browser = 4;

protected:
    int DefaultBrowser() const override { return browser; }
};

inline QString KVTestMachineKey()
{
    return QStringLiteral("-2077411283");
}

class KVBackupSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        SetMachineKeySource(&KVTestMachineKey);
        ASSERT_TRUE(kvtest::InstallSelectionLayer());
        SetMailClients(&m_mail);
    }
    void TearDown() override
    {
        m_model.reset();
        SetMailClients(nullptr);
        SetMachineKeySource(nullptr);
    }

    C_KVTestBackupSelection& Model()
    {
        if (!m_model) {
            m_model = std::make_unique<C_KVTestBackupSelection>();
            m_model->browser = m_browser;
            m_model->Create();
        }
        return *m_model;
    }

    // The vault IDs of a selection's entries of one kind.
    static QList<int32_t> Vaults(const QList<I_KVDataInfo*>& records)
    {
        QList<int32_t> vaults;
        for (const I_KVDataInfo* record : records)
            vaults << record->GetVaultID();
        return vaults;
    }

    C_KVTempHome m_home;
    C_KVTestCentre m_centre;
    C_KVFixedMailClients m_mail;
    int m_browser = 4;
    std::unique_ptr<C_KVTestBackupSelection> m_model;
};
