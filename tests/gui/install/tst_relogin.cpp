// The sign-in asked again when the stored login is refused, as the main panel runs it: OK closes only
// with both fields filled and fills the caller's record, Cancel and Escape give 0 and leave it, and a
// second request while one is open is refused without disturbing it.
#include "gui/install/C_KVBackupLoginDlg.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/shell/KVShellTestKit.h"

#include <QLineEdit>

using namespace kvshell;

namespace {

class Relogin : public ShellOpenWindowTest
{
protected:
    static s_KVLoginInfo Record()
    {
        s_KVLoginInfo record;
        record.domain = "example.org";
        record.email = "kept@example.org";
        record.quota = 3;
        return record;
    }
    // Runs the main panel's dialog over the record, the step answering it.
    int Show(s_KVLoginInfo& record, const std::function<void(C_KVBackupLoginDlg&)>& step)
    {
        C_KVBoxAnswer hand([&](QDialog* dialog) {
            auto* login = dynamic_cast<C_KVBackupLoginDlg*>(dialog);
            ASSERT_NE(login, nullptr) << dialog->metaObject()->className();
            step(*login);
        });
        const int result = Main()->ShowLoginDlg(&record);
        EXPECT_TRUE(hand.Answered());
        return result;
    }
    static void Fill(C_KVBackupLoginDlg& dialog, const QString& login, const QString& password)
    {
        dialog.LoginField()->clear();
        dialog.PasswordField()->clear();
        QTest::keyClicks(dialog.LoginField(), login);
        QTest::keyClicks(dialog.PasswordField(), password);
    }
};

TEST_F(Relogin, OkClosesOnlyWithBothFieldsAndASecondRequestIsRefused)
{
    s_KVLoginInfo record = Record();
    int second = 0;
    const int result = Show(record, [&](C_KVBackupLoginDlg& dialog) {
        EXPECT_EQ(dialog.size(), QSize(500, 200));
        // This window runs without the translator: the source texts show.
        EXPECT_EQ(dialog.Title()->text(), QString("Your Login and/or password has changed"));
        EXPECT_EQ(dialog.Title()->geometry(), QRect(10, 10, 490, 50));
        EXPECT_EQ(dialog.LoginCaption()->text(), QString("Login:"));
        EXPECT_EQ(dialog.PasswordCaption()->text(), QString("Password:"));
        EXPECT_TRUE(dialog.LoginField()->text().isEmpty());
        EXPECT_TRUE(dialog.PasswordField()->text().isEmpty());
        EXPECT_EQ(dialog.PasswordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.OkButton()->geometry(), QRect(100, 170, 100, 20));
        EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(300, 170, 100, 20));
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(dialog.testAttribute(Qt::WA_QuitOnClose));
        EXPECT_TRUE(kvtest::SaveShot(dialog, "relogin_dialog"));

        // Nothing typed, then only one of the fields: OK says nothing and the dialog stays.
        for (const auto& typed : { QPair<QString, QString>(), QPair<QString, QString>("anne@example.org", ""),
                 QPair<QString, QString>("", "n3w-pass") }) {
            Fill(dialog, typed.first, typed.second);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog.isVisible()) << typed.first.toStdString();
        }
        EXPECT_EQ(record.login, QString());
        EXPECT_EQ(record.password, QString());
        // A second request while this one is open.
        s_KVLoginInfo other;
        second = Main()->ShowLoginDlg(&other);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);

        Fill(dialog, "anne@example.org", "n3w-pass");
        EXPECT_TRUE(kvtest::SaveShot(dialog, "relogin_dialog_filled"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(second, -1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.login, QString("anne@example.org"));
    EXPECT_EQ(record.password, QString("n3w-pass"));
    // The caller's other fields are its own.
    EXPECT_EQ(record.domain, QString("example.org"));
    EXPECT_EQ(record.email, QString("kept@example.org"));
    EXPECT_EQ(record.quota, 3);
    // Closed and gone: the next request opens a dialog again.
    EXPECT_EQ(
        Show(record, [](C_KVBackupLoginDlg& dialog) { QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton); }), 0);
}

TEST_F(Relogin, CancelAndEscapeGiveZeroAndLeaveTheRecord)
{
    const struct {
        const char* how;
        std::function<void(C_KVBackupLoginDlg&)> end;
    } cases[] = {
        { "cancel", [](C_KVBackupLoginDlg& dialog) { QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton); } },
        { "escape", [](C_KVBackupLoginDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        s_KVLoginInfo record = Record();
        EXPECT_EQ(Show(record,
                      [&](C_KVBackupLoginDlg& dialog) {
                          Fill(dialog, "anne@example.org", "n3w-pass");
                          c.end(dialog);
                      }),
            0);
        EXPECT_EQ(record.login, QString());
        EXPECT_EQ(record.password, QString());
        EXPECT_EQ(record.email, QString("kept@example.org"));
    }
}

TEST_F(Relogin, ADialogWithoutARecordNeverEndsWithOne)
{
    C_KVBackupLoginDlg dialog(Main(), m_gui, nullptr);
    C_KVBoxAnswer hand([&](QDialog*) {
        Fill(dialog, "anne@example.org", "n3w-pass");
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(hand.Answered());
}

} // namespace
