// A command bus for one test: a switch with its cancel manager, lent to the lower layers as the
// centre's switch while it lives.
#pragma once

#include "core/command/C_KVCancelManager.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/I_KVCentreAccess.h"
#include "tests/support/KVTestLayers.h"

#include <gtest/gtest.h>

#include <memory>

class C_KVTestBus : public I_KVCentreAccess
{
public:
    C_KVTestBus()
        : m_switch(new C_KVCommandSwitch)
        , m_canceler(new C_KVCancelManager(m_switch.get()))
        , m_previous(GetCentreAccess())
    {
        // Commands are copied through their bytes, which must carry the process identity.
        SetDravonixID(15, 0);
        EXPECT_TRUE(kvtest::InstallCoreLayer());
        SetCentreAccess(this);
    }
    ~C_KVTestBus() override
    {
        SetCentreAccess(m_previous);
        m_canceler.reset();
        m_switch.reset();
    }
    C_KVTestBus(const C_KVTestBus&) = delete;
    C_KVTestBus& operator=(const C_KVTestBus&) = delete;

    QString GetConfValue(const QString&) const override { return QString(); }
    bool SetConfValue(const QString&, const QString&, int) override { return true; }
    QString GetCoreOptionText(const QString&) const override { return QString(); }
    I_KVCommandSwitch* GetCmdSwitch() const override { return m_switch.get(); }

    C_KVCommandSwitch* Switch() const { return m_switch.get(); }

private:
    std::unique_ptr<C_KVCommandSwitch> m_switch;
    std::unique_ptr<C_KVCancelManager> m_canceler;
    I_KVCentreAccess* m_previous;
};
