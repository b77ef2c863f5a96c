// Quitting a client that runs over a real engine and the stand-in: after "Yes" the window, the
// engine and its threads are gone within a bound.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/support/KVWaitUntil.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <iostream>

namespace {

const QString kLogin = QStringLiteral("quit@example.org");
const QString kPassword = QStringLiteral("quit-pass1");

// The engine's own waits when it stops are steps of a quarter of a second; the whole end is
// allowed a few of them and a margin for a loaded machine.
constexpr qint64 kQuitBoundMs = 3000;

class QuitTest : public kvtabs::TabEngineTest
{
};

TEST_F(QuitTest, AfterYesTheClientEndsWithinItsBound)
{
    SeedAccount(kLogin, kPassword);
    ASSERT_TRUE(Init({}));
    BuildWindow();
    ASSERT_FALSE(HasFatalFailure());
    m_gui->show();
    m_gui->Run();
    ASSERT_TRUE(StartCore());
    // Running for real: signed in, the account's figures shown.
    QWidget* pie = m_gui->GetMainPanel()->findChild<QWidget*>(QStringLiteral("IDPIE_MAINPANEL"));
    ASSERT_NE(pie, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            if (pie->isVisible())
                return true;
            GetKVBehaviorManager()->GetBehaviorAccountInfo()->AskAccountInfo();
            return false;
        },
        60000));

    kvshell::C_KVBoxAnswer yes(kvshell::Press(0));
    QElapsedTimer clock;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(9); });
    deadline.start(30000);
    QTimer::singleShot(0, m_gui, [this, &clock] {
        clock.start();
        m_gui->Quit();
    });
    ASSERT_EQ(QApplication::exec(), 0) << "the answer ended the run";
    ASSERT_TRUE(yes.Answered());
    const qint64 loop = clock.elapsed();
    m_gui->Shut();
    delete m_gui;
    m_gui = nullptr;
    const qint64 window = clock.elapsed();
    Shut();
    const qint64 engine = clock.elapsed();
    std::cout << "quit: loop ended after " << loop << " ms, window shut after " << window << " ms, engine shut after "
              << engine << " ms" << std::endl;
    EXPECT_LE(engine, kQuitBoundMs);
}

} // namespace
