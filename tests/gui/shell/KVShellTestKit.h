// Shared pieces of the shell's tests: a temporary HOME with the centre's names and folders, a GUI
// centre with or without the shipped skin, a main window built over it, and the hand that answers
// the next modal box.
#pragma once

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVShellMessageBox.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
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

// Waits for the next modal box, hands it to the step (which answers it), and says what it showed.
// Runs from a timer, so that the box's own event loop carries it.
class C_KVBoxAnswer : public QObject
{
public:
    explicit C_KVBoxAnswer(std::function<void(QDialog*)> step)
        : m_step(std::move(step))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }
    bool Answered() const { return m_answered; }
    QStringList Texts() const { return m_texts; }

private:
    void Poll()
    {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || m_answered)
            return;
        m_timer.stop();
        m_answered = true;
        if (auto* message = dynamic_cast<C_KVShellMessageBox*>(box))
            m_texts = message->Texts();
        m_step(box);
    }

    std::function<void(QDialog*)> m_step;
    QTimer m_timer;
    bool m_answered = false;
    QStringList m_texts;
};

// Presses the box's answer button of that index.
inline std::function<void(QDialog*)> Press(int index)
{
    return [index](QDialog* dialog) {
        auto* box = dynamic_cast<C_KVShellMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        ASSERT_LT(index, box->Buttons().size());
        QTest::mouseClick(box->Buttons()[index], Qt::LeftButton);
    };
}

class ShellWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVInstallWidgetsLayer());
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
