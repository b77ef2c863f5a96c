// Shared pieces of the shell's tests: a temporary HOME with the centre's names and folders, a GUI
// centre with or without the shipped skin, and a main window built over it.
#pragma once

#include "gui/backup/KVBackupPanels.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace kvshell {

class ShellWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVInstallWidgetsLayer());
        // The window holds the real Backup and Restore tabs, as the program does.
        kvbackup::RegisterPanels();
        QDir().mkpath(m_home.Path() + "/user/");
        m_centre = std::make_unique<C_KVGUICenter>();
        ASSERT_EQ(GetGUICenter(), m_centre.get());
    }
    void TearDown() override
    {
        CloseWindow();
        m_centre.reset();
    }

    // The window over the shipped skin (or over none), built as the start-up builds it.
    void OpenWindow(bool skin = true)
    {
        if (skin) {
            ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        }
        m_gui = new C_KVBackupGUI(qApp);
        ASSERT_TRUE(m_gui->Init());
        ASSERT_EQ(Application(), m_gui);
    }
    void CloseWindow()
    {
        if (!m_gui)
            return;
        m_gui->Shut();
        delete m_gui;
        m_gui = nullptr;
    }
    C_KVBackupBehaviorManager* Manager() const { return m_gui->GetBehaviorManager(); }

    C_KVTempHome m_home;
    C_KVTestCentre m_access;
    kvgui::C_KVTestFolders m_folders { m_home.Path() + "/user/" };
    std::unique_ptr<C_KVGUICenter> m_centre;
    C_KVBackupGUI* m_gui = nullptr;
};

// The same with the window open over the shipped skin from the start.
class ShellOpenWindowTest : public ShellWindowTest
{
protected:
    void SetUp() override
    {
        ShellWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenWindow();
    }
    C_KVBackupMainPanel* Main() const { return m_gui->GetMainPanel(); }
};

} // namespace kvshell
