// The questions a restore asks on its way, answered by clicks on the open box; countdowns run on a
// short second.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupRestoreQuestions.h"
#include "tests/gui/backup/KVRestoreTestKit.h"
#include "tests/support/KVAsNobody.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using kvrestoretest::BoxTexts;
using kvrestoretest::ButtonTexts;

class RestoreQuestionsTest : public kvrestoretest::RestoreTest
{
protected:
    void TearDown() override
    {
        // The tick outlives a single test, and some tests set it to 1 ms. Back at 1000, the next
        // test's boxes do not run out before they are answered.
        C_KVBackupRestoreQuestions::SetCountdownTick(1000);
        RestoreTest::TearDown();
    }
};

TEST_F(RestoreQuestionsTest, ResumeOrCancelNamesEachProgram)
{
    LoadSkin();
    // Numbers 0, 1 and 5 to 8 have a name here; 42 plays a message the function does not know,
    // which must leave both strings empty. The browser rows also check that the name is put into
    // the text.
    const struct {
        int message;
        const char* name;
        bool browserText;
    } cases[] = { { 0, "Mac Mail", false }, { 1, "Thunderbird", false }, { 5, "Low space", false },
        { 6, "Firefox", true }, { 7, "Safari", true }, { 8, "Chrome", true }, { 42, "", false } };
    for (const auto& c : cases) {
        QString name;
        QString text;
        C_KVBackupRestoreQuestions::ResumeOrCancelTexts(e_KVRestoreMessage(c.message), name, text);
        EXPECT_EQ(name, c.name) << c.message;
        if (c.browserText) {
            EXPECT_TRUE(text.startsWith("You must close " + name + " to restaure its bookmarks."))
                << text.toStdString();
        }
        if (c.message == 42) {
            EXPECT_TRUE(text.isEmpty());
        }
    }
    QString name;
    QString text;
    C_KVBackupRestoreQuestions::ResumeOrCancelTexts(e_KVRestoreMessage(5), name, text);
    EXPECT_EQ(text, "Your drive has very low space.\n\nYou should free space.");
}

TEST_F(RestoreQuestionsTest, ResumeOrCancelAnswersByButtonOrCountdown)
{
    LoadSkin();
    // The handler is set before the question is asked, because the question does not return until
    // its box is answered.
    OnNextBox([](C_KVMessageBox& box) {
        EXPECT_EQ(BoxTexts(box),
            QStringList({ "<b>Restoration problem</b>\n", "Low space\n",
                "Your drive has very low space.\n\nYou should free space." }));
        EXPECT_EQ(ButtonTexts(box), QStringList({ "Continue", "Cancel " }));
        ASSERT_NE(box.CountdownLabel(), nullptr);
        EXPECT_TRUE(box.CountdownLabel()->text().startsWith("Closing in"))
            << box.CountdownLabel()->text().toStdString();
        EXPECT_TRUE(box.CountdownLabel()->text().contains("300"));
        EXPECT_TRUE(kvtest::SaveShot(box, "restore_question_resume_or_cancel"));
        Press(box, 0);
    });
    // The return value tells whether to cancel: button 0, Continue, gives false and button 1 gives
    // true.
    EXPECT_FALSE(C_KVBackupRestoreQuestions::AskResumeOrCancel(KVRESTOREMSG_LOW_SPACE)) << "Continue goes on";
    OnNextBox([](C_KVMessageBox& box) { Press(box, 1); });
    EXPECT_TRUE(C_KVBackupRestoreQuestions::AskResumeOrCancel(KVRESTOREMSG_LOW_SPACE));

    // Left alone, the 300 seconds run out (on a 1 ms second) and the answer is to cancel.
    C_KVBackupRestoreQuestions::SetCountdownTick(1);
    EXPECT_TRUE(C_KVBackupRestoreQuestions::AskResumeOrCancel(KVRESTOREMSG_CLOSE_FIREFOX));
    // Three questions were asked, but the last was left to its countdown without a handler and is
    // not counted.
    EXPECT_EQ(m_boxesSeen, 2);
}

TEST_F(RestoreQuestionsTest, AlternativePathIsAWritableFolderOrEmpty)
{
    LoadSkin();
    const QString good = m_home.Path() + "/restore-here";
    QDir().mkpath(good);
    // One answer for each time the chooser opens: a folder that does not exist, a cancel, then a
    // good one. The first question uses two of them and the second takes the last.
    QStringList offered { m_home.Path() + "/missing", "", good };
    QStringList asked;
    kvrestore::SetFolderChooser([&](QWidget*, const QString& title, const QString& start) {
        asked << title + "|" + start;
        return offered.takeFirst();
    });

    // "Yes", a missing folder (refused, asked again), then a cancelled chooser: the empty answer.
    OnNextBox([](C_KVMessageBox& box) {
        EXPECT_EQ(BoxTexts(box),
            QStringList({ "<b>Restoration problem</b>\n", "Drive absent\n",
                "Some data cannot be restored to original path (/Volumes/Photos)\n\n"
                "Do you want to restore in another directory ?" }));
        EXPECT_EQ(ButtonTexts(box), QStringList({ "Yes", "No" }));
        // This question has no countdown, which may mean no label or a hidden one; both pass.
        EXPECT_EQ(box.CountdownLabel() ? box.CountdownLabel()->isVisible() : false, false);
        EXPECT_TRUE(kvtest::SaveShot(box, "restore_question_drive_absent"));
        Press(box, 0);
    });
    OnNextBox([](C_KVMessageBox& box) {
        EXPECT_EQ(BoxTexts(box), QStringList({ "You must choose a valid destination folder." }));
        Press(box, 0);
    });
    // Two boxes and two choosers for one question: Yes opens the chooser, the missing folder
    // brings the refusal, and the chooser opens again. The empty string it gives then ends the
    // question without a third box.
    EXPECT_EQ(C_KVBackupRestoreQuestions::AskAlternativePath("/Volumes/Photos"), QString());
    EXPECT_EQ(asked, QStringList({ "Choose a restoring directory|/", "Choose a restoring directory|/" }));

    OnNextBox([](C_KVMessageBox& box) { Press(box, 0); });
    EXPECT_EQ(C_KVBackupRestoreQuestions::AskAlternativePath("/Volumes/Photos"), good);
    OnNextBox([](C_KVMessageBox& box) { Press(box, 1); });
    EXPECT_EQ(C_KVBackupRestoreQuestions::AskAlternativePath("/Volumes/Photos"), QString()) << "No";
    // The offered list is empty by now, so a chooser opened here would have had nothing to return.
    EXPECT_EQ(asked.size(), 3) << "No opens no chooser";
}

TEST_F(RestoreQuestionsTest, TheFolderTestNeverTouchesAFileOfTheUser)
{
    const QString folder = m_home.Path() + "/dest";
    QDir().mkpath(folder);
    // The file is there before the folder test runs, and must keep its content and stay the sole
    // file. Hidden files are listed as well, so a leftover probe with a leading dot would show.
    kvgui::WriteText(folder + "/kvtest.#test#.kv#test", "mine");
    EXPECT_TRUE(kvrestore::IsValidDestination(folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "kvtest.#test#.kv#test" }));
    QFile mine(folder + "/kvtest.#test#.kv#test");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");

    QDir().mkpath(m_home.Path() + "/a.fpbf/inner");
    const struct {
        QString folder;
        bool valid;
    } cases[] = { { m_home.Path() + "/missing", false }, { m_home.Path() + "/a.fpbf/inner", false },
        { folder + "/kvtest.#test#.kv#test", false }, { QString(), false }, { folder, true } };
    for (const auto& c : cases)
        EXPECT_EQ(kvrestore::IsValidDestination(c.folder), c.valid) << c.folder.toStdString();

    // Permission bits bind only for an ordinary user.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.path() + "/locked";
    QDir().mkpath(locked);
    // The superuser may write whatever these bits say, so the same check run as root would find
    // the folder valid.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(kvtest::RunAsNobody(
        [locked] {
            EXPECT_FALSE(kvrestore::IsValidDestination(locked));
            EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
        },
        { dir.path() }));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(RestoreQuestionsTest, MailClientsListOnlyTheTwoKnownNames)
{
    // The short translation shows what goes into each place: %1 is the program, %2 the plural s
    // and %3 the list of clients.
    LoadSkin({ { "translation.ini",
        R"([{"name": "IDTS_Need_to_install", "description": "", "value": "%1 needs the client%2 %3"}])" } });
    EXPECT_EQ(C_KVBackupRestoreQuestions::MailClientList({ "Mac Mail", "Other Mail", "Mozilla Thunderbird" }),
        "<ul><li>Mac Mail</li><li>Mozilla Thunderbird</li></ul>");
    EXPECT_EQ(C_KVBackupRestoreQuestions::MailClientList({ "mac mail" }), "<ul></ul>") << "compared exactly";

    // The plural follows the number of names passed in, not the number shown: "Mac Mail" with
    // "Other Mail" gives "clients" over a list of one. Yes, button 0, returns false and No returns
    // true, the value that lets the restore go on without that mail.
    const struct {
        QStringList names;
        int press;
        bool answer;
        QString text;
    } cases[] = {
        { { "Mac Mail", "Other Mail" }, 1, true, "KVBackup needs the clients <ul><li>Mac Mail</li></ul>" },
        { { "Mac Mail", "Other Mail" }, 0, false, "KVBackup needs the clients <ul><li>Mac Mail</li></ul>" },
        { { "Mozilla Thunderbird" }, 1, true, "KVBackup needs the client <ul><li>Mozilla Thunderbird</li></ul>" },
    };
    for (const auto& c : cases) {
        // Copied so that the handler holds its own values and does not depend on the loop's row.
        const QString expected = c.text;
        const int press = c.press;
        OnNextBox([expected, press](C_KVMessageBox& box) {
            EXPECT_EQ(BoxTexts(box), QStringList({ expected }));
            EXPECT_EQ(ButtonTexts(box), QStringList({ "Yes", "No" }));
            EXPECT_TRUE(kvtest::SaveShot(box, "restore_question_mail_clients"));
            Press(box, press);
        });
        EXPECT_EQ(C_KVBackupRestoreQuestions::AskMailRestoration(c.names), c.answer) << c.names.join(',').toStdString();
    }

    // No known client: the notice, then the restore goes on without that mail.
    OnNextBox([](C_KVMessageBox& box) {
        EXPECT_EQ(ButtonTexts(box), QStringList({ "OK" }));
        EXPECT_TRUE(kvtest::SaveShot(box, "restore_question_mailer_not_on_system"));
        Press(box, 0);
    });
    EXPECT_TRUE(C_KVBackupRestoreQuestions::AskMailRestoration({ "Other Mail" }));
}

TEST_F(RestoreQuestionsTest, MobileNoticesFollowTheirSwitchesAndLimits)
{
    // A notice needs its switch on as well as limits in the settings, so both switches are turned
    // on here and the limits set below.
    LoadSkin({ { "var.ini",
                   R"([{"name": "SHOW_POPUP_ON_3G_RESTORE", "description": "", "value": true},
                       {"name": "SHOW_POPUP_ON_3G_ROAMING_RESTORE", "description": "", "value": true}])" },
        { "translation.ini",
            R"([{"name": "IDTS_3G MODE RESTORE START MESSAGE", "description": "", "value": "3G %1 / %2"},
            {"name": "IDTS_3G ROAMING MODE RESTORE START MESSAGE", "description": "", "value": "Roaming %1 / %2"}])" } });
    m_centre->SetConf("max_size_type3", QString::number(1024LL * 1024 * 1024));
    m_centre->SetConf("max_size_type4", "2048");
    m_centre->SetConf("max_24hours_size_type4", "4096");

    OnNextBox([](C_KVMessageBox& box) {
        // This test sets no 24-hour limit for type 3, and the notice shows it as a size of 0. A
        // value left out is thus not the same as no limit, which is -1 further down.
        EXPECT_EQ(BoxTexts(box),
            QStringList({ "3G " + SizeToString(1024ULL * 1024 * 1024, 3) + " / " + SizeToString(0, 3) }));
        EXPECT_EQ(ButtonTexts(box), QStringList({ "OK" }));
        EXPECT_TRUE(kvtest::SaveShot(box, "restore_notice_3g"));
        Press(box, 0);
    });
    EXPECT_TRUE(C_KVBackupRestoreQuestions::ShowNetworkNotice(KVNETTYPE_3G));
    OnNextBox([](C_KVMessageBox& box) {
        EXPECT_EQ(BoxTexts(box), QStringList({ "Roaming " + SizeToString(2048, 3) + " / " + SizeToString(4096, 3) }));
        Press(box, 0);
    });
    EXPECT_TRUE(C_KVBackupRestoreQuestions::ShowNetworkNotice(KVNETTYPE_ROAMING));
    for (e_KVNetworkType type : { KVNETTYPE_WIRED, KVNETTYPE_WIFI, KVNETTYPE_2G })
        EXPECT_FALSE(C_KVBackupRestoreQuestions::ShowNetworkNotice(type)) << type;

    m_centre->SetConf("max_size_type3", "-1");
    EXPECT_FALSE(C_KVBackupRestoreQuestions::ShowNetworkNotice(KVNETTYPE_3G)) << "no limit, no notice";
    // This is 2^64 - 1, the unsigned 64-bit form of -1. The roaming notice goes away although
    // max_size_type4 is still 2048, so one unlimited value is enough.
    m_centre->SetConf("max_24hours_size_type4", "18446744073709551615");
    EXPECT_FALSE(C_KVBackupRestoreQuestions::ShowNetworkNotice(KVNETTYPE_ROAMING));
    // The two boxes are those of the first two notices; the calls that returned false opened none.
    EXPECT_EQ(m_boxesSeen, 2);
}

TEST_F(RestoreQuestionsTest, MobileNoticeIsOffWithoutItsSwitch)
{
    LoadSkin();
    // A limit alone is not enough: the call that gave a notice above gives none when the skin does
    // not turn the switch on.
    m_centre->SetConf("max_size_type3", "100");
    EXPECT_FALSE(C_KVBackupRestoreQuestions::ShowNetworkNotice(KVNETTYPE_3G));
}

TEST_F(RestoreQuestionsTest, StartWhilePausedNeedsYes)
{
    LoadSkin();
    OnNextBox([](C_KVMessageBox& box) {
        EXPECT_EQ(BoxTexts(box),
            QStringList({ "KVBackup is currently paused.\nDo you want to start recovering your files ?" }));
        EXPECT_EQ(ButtonTexts(box), QStringList({ "Yes", "No" }));
        EXPECT_TRUE(kvtest::SaveShot(box, "restore_question_paused"));
        Press(box, 0);
    });
    // Here true means go on, the reverse of AskResumeOrCancel, where true means cancel. A
    // countdown that runs out holds the restore back in both, so it gives false here and true
    // there.
    EXPECT_TRUE(C_KVBackupRestoreQuestions::AskStartWhilePaused(nullptr));
    OnNextBox([](C_KVMessageBox& box) { Press(box, 1); });
    EXPECT_FALSE(C_KVBackupRestoreQuestions::AskStartWhilePaused(nullptr));
    C_KVBackupRestoreQuestions::SetCountdownTick(1);
    EXPECT_FALSE(C_KVBackupRestoreQuestions::AskStartWhilePaused(nullptr)) << "the countdown is a refusal";
}

} // namespace
