// The window makes a registered tab in place of the shell's own, starts it and gives it its layout;
// removing the maker leaves the kind without a tab, since the tabs live above the shell.
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/shell/KVShellPanels.h"
#include "tests/gui/shell/KVShellTestKit.h"

#include <memory>

using namespace kvshell;

namespace {

struct s_Calls {
    int made = 0;
    int init = 0;
    int config = 0;
    int state = 0;
    C_KVBackupGUI* gui = nullptr;
};

class C_TestTab : public C_KVPanel, public I_KVShellPanel
{
public:
    explicit C_TestTab(s_Calls* calls)
        : m_calls(calls)
    {
    }
    bool Init(C_KVBackupGUI* gui) override
    {
        ++m_calls->init;
        m_calls->gui = gui;
        return true;
    }
    void LoadPanelConfig() override { ++m_calls->config; }

    // The tab goes with the window and takes its controller along, as the shell's own tabs do.
    std::unique_ptr<C_KVBackupPanelBehavior> m_behavior;

private:
    s_Calls* m_calls;
};

class C_TestTabBehavior : public C_KVBackupPanelBehavior
{
public:
    explicit C_TestTabBehavior(s_Calls* calls)
        : C_KVBackupPanelBehavior(KVGUITYPE_SAVE)
        , m_calls(calls)
    {
    }
    void SetState(E_KVBackupGUIState) override { ++m_calls->state; }
    bool Init() override { return true; }

private:
    s_Calls* m_calls;
};

class PanelMakers : public ShellWindowTest
{
protected:
    void TearDown() override
    {
        ShellWindowTest::TearDown();
        SetPanelMaker(KVGUITYPE_SAVE, nullptr);
    }
};

TEST_F(PanelMakers, ARegisteredTabIsMadeAndStartedAndAnEmptyMakerLeavesTheKindWithoutATab)
{
    s_Calls calls;
    SetPanelMaker(KVGUITYPE_SAVE, [&calls](C_KVBackupBehaviorManager*) {
        ++calls.made;
        s_KVShellPanelPair pair;
        auto* tab = new C_TestTab(&calls);
        tab->m_behavior = std::make_unique<C_TestTabBehavior>(&calls);
        pair.panel = tab;
        pair.behavior = tab->m_behavior.get();
        return pair;
    });
    OpenWindow();
    EXPECT_EQ(calls.made, 1);
    EXPECT_EQ(calls.init, 1);
    EXPECT_EQ(calls.gui, m_gui);
    EXPECT_EQ(calls.config, 1);
    C_KVBackupPanelBehavior* behavior = Manager()->GetBehaviorByType(KVGUITYPE_SAVE);
    ASSERT_NE(dynamic_cast<C_TestTabBehavior*>(behavior), nullptr);
    // A controller that is not a tab's gets nothing forwarded.
    m_gui->GetMainPanel()->SetFooterLabelText("Backing up");
    Manager()->NetworkStatusChanged(KVNETSTATUS_OFFLINE);
    Manager()->NetworkStatusChanged(KVNETSTATUS_ONLINE);
    const int before = calls.state;
    Manager()->SetState(KVGUISTATE_RESTORE);
    EXPECT_GT(calls.state, before) << "the registered controller follows the interface state";
    CloseWindow();

    SetPanelMaker(KVGUITYPE_SAVE, nullptr);
    EXPECT_FALSE(PanelMaker(KVGUITYPE_SAVE));
    OpenWindow();
    EXPECT_EQ(Manager()->GetBehaviorByType(KVGUITYPE_SAVE), nullptr);
    EXPECT_NE(Manager()->GetBehaviorByType(KVGUITYPE_RESTORE), nullptr) << "the other tab keeps its maker";
    m_gui->GetMainPanel()->SetFooterLabelText("Backing up");
    EXPECT_EQ(m_gui->GetMainPanel()->FooterText(), QString("Backing up")) << "no tab to forward to is no fault";
    EXPECT_EQ(calls.made, 1);
}

} // namespace
