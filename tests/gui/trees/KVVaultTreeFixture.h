// The vault-content trees over the real vault workers: a temporary HOME whose Documents folder the local
// disk vault lists, a command bus lent as the centre's switch, the meta vault with its worker pool, and
// a GUI centre over the shipped skin with the translator and the tree-icon cache.
#pragma once

#include "KVTreeTestKit.h"
#include "core/command/C_KVCancelManager.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "service/KVServiceAccess.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"
#include "tests/vault/KVBusReplyKit.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

namespace kvtest {

// The settings and core options in memory, with the test's bus as the centre's switch.
class C_KVBusCentre : public C_KVTestCentre
{
public:
    explicit C_KVBusCentre(I_KVCommandSwitch* bus)
        : m_bus(bus)
    {
    }
    I_KVCommandSwitch* GetCmdSwitch() const override { return m_bus; }

private:
    I_KVCommandSwitch* m_bus;
};

class VaultTreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every Shut of a meta vault stops the listing caches of the process for good.
        if (C_KVDataInfoCachePhysical::IsStopped())
            GTEST_SKIP() << "the listing caches were stopped by an earlier test: run one test per process";
        SetDravonixID(15, 0x27);
        ASSERT_TRUE(kvtest::InstallVaultLayer());
        ASSERT_TRUE(KVInstallWidgetsLayer());
        RegisterDataTypes();
        // The temporary HOME lies below /tmp, which the system exclusion leaves out of listings.
        m_access.SetConfValue(QStringLiteral("system"), QStringLiteral("1"), 0);
        SetMachineKeySource(&TestMachineKey);
        SetServiceCommandSwitch(&m_switch);
        KVSetMetaVaultInfo(&m_registry);
        if (WithWorkers())
            m_meta = std::make_unique<C_KVMetaVault>(false);

        QDir().mkpath(UserPath());
        m_gui = std::make_unique<C_KVGUICenter>();
        ASSERT_TRUE(m_gui->LoadCusto(QStringLiteral("en_GB")));
        auto* icons = new C_KVTreesIcon;
        icons->AddSheet(m_gui->GetPixmapByID(QStringLiteral("IDRSC_WGT_ImageTree_Icons")));
        ASSERT_TRUE(m_gui->SetIconTree(icons));
        m_translator = new C_KVTranslator(qApp);
        QApplication::installTranslator(m_translator);
    }
    void TearDown() override
    {
        if (m_translator) {
            QApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        m_gui.reset();
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        KVSetMetaVaultInfo(nullptr);
        SetServiceCommandSwitch(nullptr);
        SetMachineKeySource(nullptr);
    }

    // Without them a fake vault of the test serves the bus.
    virtual bool WithWorkers() const { return true; }

    // A file below the temporary HOME's Documents folder.
    void Write(const QString& relative, const QByteArray& content = "content")
    {
        const QString path = Documents() + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (relative.endsWith('/'))
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(content), content.size());
    }
    QString Documents() const { return GetMyDocsPath(); }

    C_KVTempHome m_home;
    C_KVCommandSwitch m_switch;
    C_KVCancelManager m_canceler { &m_switch };
    C_KVBusCentre m_access { &m_switch };
    // The client's own folder (the user folder's parent) is never listed: it must not be HOME itself.
    QString UserPath() const { return m_home.Path() + "/Library/KVBackup/user/"; }
    kvgui::C_KVTestFolders m_folders { UserPath() };
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
    std::unique_ptr<C_KVGUICenter> m_gui;
    C_KVTranslator* m_translator = nullptr;
};

} // namespace kvtest
