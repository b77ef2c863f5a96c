// The single-session wizard on real widgets: the address-shaped login and the password checked
// together, the list with this computer's set first, the new set's name and its "Start", a sign-in
// under way, and where the wizard ends.
#include "gui/install/C_KVBackupInstallMonoSessionBehavior.h"
#include "gui/install/C_KVBackupInstallMonoSessionPanel.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/KVInstallChecks.h"
#include "gui/install/KVInstallKit.h"
#include "tests/gui/install/KVInstallTestKit.h"

#include <QLineEdit>

using namespace kvinstalltest;

namespace {

// Fixture for the wizard that INSTALL_MODE "1" selects. The tests work the panel's widgets and
// play the service themselves: they hand its answers, such as Ret_AskAccountList or
// Ret_SetCurrentAccount, straight to the controller, so a request sent by a click stays under way
// until the test answers it.
class InstallMono : public InstallWindowTest
{
protected:
    void SetUp() override
    {
        InstallWindowTest::SetUp();
        // A fatal assertion inside the base SetUp returns from that function alone, so the failure
        // has to be asked for here before anything it prepared is used.
        if (HasFatalFailure())
            return;
        // Set before the window opens and Start() runs. With another kind of install behaviour in
        // the manager, Mono() would be null and the assertions below would stop the test.
        m_access.SetCoreOption("INSTALL_MODE", "1");
        OpenWindow();
        if (HasFatalFailure())
            return;
        Manager()->Start(KVSTART_INSTALL_NO_LOGIN);
        ASSERT_NE(Mono(), nullptr);
        ASSERT_TRUE(Mono()->isVisible());
        s_computerInfo computer;
        computer.machineID = "m-here";
        computer.computerName = "PC";
        // "m-here" is the id by which a listed set is recognised as this computer's, and "PC" is
        // the base of the name proposed for a new set.
        Mono()->Ret_AskThisComputerInfo(computer);
    }
    C_KVBackupInstallMonoSessionBehavior* Controller() const
    {
        // The cast gives null when the manager holds another behaviour or none, and Mono() passes
        // that null on. SetUp asserts on it once, so the tests use both without asking again.
        return dynamic_cast<C_KVBackupInstallMonoSessionBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_INSTALL));
    }
    C_KVBackupInstallMonoSessionPanel* Mono() const { return Controller() ? Controller()->Panel() : nullptr; }
    // Continue on the sign-in page with these fields; the box it opened, if any.
    QStringList SignIn(const QString& login, const QString& password)
    {
        // The login page must be the current one. An empty result means no box opened, which is
        // how the tests tell a sign-in that went out from one refused on the page.
        TypeInto(Mono()->EmailField(), login);
        TypeInto(Mono()->PasswordField(), password);
        return BoxTexts([&] { QTest::mouseClick(Mono()->ContinueButton(), Qt::LeftButton); });
    }
    // The list page as after a sign-in that found these sets.
    void ListSets(const QList<s_KVBackupInfo>& sets)
    {
        ASSERT_EQ(SignIn("anne@example.org", "secret-1"), QStringList());
        ASSERT_TRUE(Mono()->Busy());
        // The sign-in is still waiting here, and this answer is what turns the page to the list.
        // The sets are passed in the service's order, which need not be the order of the tiles.
        Controller()->Ret_AskAccountList(KVLOGIN_OK, sets, 0, false, 0, 0);
        ASSERT_EQ(Mono()->Page(), KVINSTALLMONO_LIST);
    }
};

struct s_AddressCase {
    QString login;
    QString message;
};

TEST_F(InstallMono, TheLoginMustLookLikeAnAddressAndBothRefusalsComeInOneBox)
{
    const QList<s_AddressCase> cases = {
        { "abc@d.ef", "" },
        { "ab@d.ef", "Login must be a valid email adress." },
        { "a@bcde.fg", "Login must be a valid email adress." },
        { "abcd@.efg", "Login must be a valid email adress." },
        { "abcd@efg.", "Login must be a valid email adress." },
        { "abc@d.e.fg", "" },
        { QString(40, 'a') + "@example.org", "Login length must be between 6 and 50 characters." },
        { "ab!c@d.ef", "Unauthorized characters in the Login." },
    };
    for (const s_AddressCase& one : cases) {
        TypeInto(Mono()->EmailField(), one.login);
        // CheckLogin() returns a code, worked out here from the start of the expected message: 0
        // accepted, 3 shape, 1 length, and 2 for what is left, the characters. The loop compares
        // codes; message texts are compared in the boxes below.
        EXPECT_EQ(Mono()->CheckLogin(),
            one.message.isEmpty()                        ? 0
                : one.message.startsWith("Login must")   ? 3
                : one.message.startsWith("Login length") ? 1
                                                         : 2)
            << one.login.toStdString();
    }
    // Both checks run; their messages share one box.
    EXPECT_EQ(SignIn("", ""), QStringList({ "No login entered.\nNo password entered." }));
    EXPECT_EQ(SignIn("ab@d.ef", "pass|word"),
        QStringList({ "Login must be a valid email adress.\nUnauthorized characters in the Password." }));
    // The login's message and the password's are joined by a line break even when the login is
    // good, hence the text that begins with one. "abcde" has five characters, one too few.
    EXPECT_EQ(SignIn("abc@d.ef", "abcde"), QStringList({ "\nPassword length must be between 6 and 32 characters." }));
    EXPECT_FALSE(Mono()->Busy());
    kvtest::SaveShot(*m_gui, "install_mono_login");

    // The password may equal the login: the sign-in goes out, and a second Continue waits for it.
    EXPECT_EQ(SignIn("abc@d.ef", "abc@d.ef"), QStringList());
    EXPECT_TRUE(Mono()->Busy());
    EXPECT_FALSE(Mono()->EmailField()->isEnabled());
    // Calling the handler directly tests its own guard, whatever state the button is in.
    EXPECT_EQ(BoxTexts([&] { Mono()->ButtonContinueClicked(); }), QStringList());
    EXPECT_TRUE(Mono()->Busy());
    // A refusal gives the fields back.
    EXPECT_EQ(BoxTexts([&] { Controller()->Ret_SetCurrentUser(KVLOGIN_FAILED, {}); }),
        QStringList({ "This is an invalid Login." }));
    EXPECT_FALSE(Mono()->Busy());
    EXPECT_TRUE(Mono()->EmailField()->isEnabled());
}

TEST_F(InstallMono, ThisComputersSetComesFirstAndANewSetStartsWithAFreeName)
{
    // The answer puts this computer's set last. In the wizard "Mine" is first and "PC" last, so an
    // index into Tiles() goes with BackupSets(), not with the list the service sent.
    ListSets({ Set("PC", 1, 10, "m-a"), Set("PC 2", 2, 20, "m-b"), Set("Mine", 3, 30, "m-here") });
    ASSERT_EQ(Mono()->Tiles().size(), 3);
    EXPECT_EQ(Mono()->BackupSets()[0].name, QString("Mine"));
    EXPECT_EQ(Mono()->BackupSets()[2].name, QString("PC"));
    // The label exists just on the tile of this computer's set, so the pointer is asserted before
    // its text is read.
    ASSERT_NE(Mono()->Tiles()[0]->ComputerLabel(), nullptr);
    EXPECT_EQ(Mono()->Tiles()[0]->ComputerLabel()->text(), QString("(This PC)"));
    EXPECT_EQ(Mono()->Tiles()[1]->ComputerLabel(), nullptr);
    EXPECT_FALSE(Mono()->Tiles()[0]->DeleteButton()->isVisible());
    EXPECT_FALSE(Mono()->ContinueButton()->isVisible());
    EXPECT_TRUE(Mono()->BackButton()->isVisible());
    kvtest::SaveShot(*m_gui, "install_mono_list");

    QTest::mouseClick(Mono()->AddButton(), Qt::LeftButton);
    EXPECT_EQ(Mono()->Page(), KVINSTALLMONO_NEW);
    // The proposal starts from the computer's name: "PC" and "PC 2" are both in the list, so the
    // next number, 3, is taken.
    EXPECT_EQ(Mono()->NameField()->text(), QString("PC 3"));
    EXPECT_EQ(Mono()->ContinueButton()->text(), QString("Start"));
    kvtest::SaveShot(*m_gui, "install_mono_new_backup");

    // The name rules are the multi-backup wizard's: trimmed, one to 49 characters.
    const QList<QPair<QString, QString>> names = {
        { "   ", "Backup name must be at least one character." },
        { QString(50, 'n'), "Backup name maximum character." },
        { "a|b", kvinstall::ForbiddenNameMessage() },
    };
    for (const auto& one : names) {
        TypeInto(Mono()->NameField(), one.first);
        // Three blanks are trimmed to nothing and so count as an empty name; fifty letters are one
        // over the limit. A refusal must leave the button usable, since the next name is sent with
        // it.
        EXPECT_EQ(
            BoxTexts([&] { QTest::mouseClick(Mono()->ContinueButton(), Qt::LeftButton); }), QStringList({ one.second }))
            << one.first.toStdString();
    }
    TypeInto(Mono()->NameField(), "  Office ");
    EXPECT_EQ(BoxTexts([&] { QTest::mouseClick(Mono()->ContinueButton(), Qt::LeftButton); }), QStringList());
    EXPECT_EQ(Mono()->BackupName(), QString("Office"));
    EXPECT_FALSE(Mono()->ContinueButton()->isEnabled()) << "one creation at a time";
    // Records that the set is being created; the take-over test expects false at the same point.
    EXPECT_TRUE(Controller()->NewSet());

    const QList<QPair<e_KVAccountError, QString>> errors = {
        { KVACCOUNT_NAME_EXISTS, "This backup name is already use." },
        { KVACCOUNT_FAILED, "Cannot create new account." },
        { KVACCOUNT_MAINTENANCE, "The server is under maintenance.\nPlease, retry later." },
    };
    // KVLOGIN_OK as the first argument says the sign-in itself went well, so the message is chosen
    // by the account error.
    for (const auto& one : errors)
        EXPECT_EQ(BoxTexts([&] { Mono()->Error(KVLOGIN_OK, one.first); }), QStringList({ one.second }));
    EXPECT_TRUE(Mono()->ContinueButton()->isEnabled());

    // Back goes one page at a time, from the new set to the list and then to the login, where the
    // button disappears.
    QTest::mouseClick(Mono()->BackButton(), Qt::LeftButton);
    EXPECT_EQ(Mono()->Page(), KVINSTALLMONO_LIST);
    QTest::mouseClick(Mono()->BackButton(), Qt::LeftButton);
    EXPECT_EQ(Mono()->Page(), KVINSTALLMONO_LOGIN);
    EXPECT_FALSE(Mono()->BackButton()->isVisible());
}

TEST_F(InstallMono, ATakeOverRunsTheAccountOptionsAndEndsByTheSetsFiles)
{
    // Counts the dialogs over both take-overs of this test, so a Restore that skipped the options
    // would show in the total.
    int options = 0;
    // The real "Account options" dialog opens on the tile's Restore; its OK lets the take-over go on.
    auto pressOk = [&options](QDialog* dialog) {
        // The cast makes sure that the box being answered is the options dialog and not some
        // message that happened to open.
        auto* shown = dynamic_cast<C_KVBackupOptionsDlg*>(dialog);
        ASSERT_NE(shown, nullptr) << dialog->metaObject()->className();
        ++options;
        if (options == 1) {
            EXPECT_TRUE(kvtest::SaveShot(*shown, "install_mono_account_options"));
        }
        QTest::mouseClick(shown->OkButton(), Qt::LeftButton);
    };
    ListSets({ Set("Office", 12, 1200, "m-a"), Set("Empty", 0, 0, "m-b") });
    {
        // The answer must be in place before the click that opens the dialog. The block ends its
        // life before the warning below gets its own, as pressOk would fail on another kind of
        // box.
        kvshell::C_KVBoxAnswer dialog(pressOk);
        QTest::mouseClick(Mono()->Tiles()[0]->RestoreButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.Answered());
    }
    EXPECT_EQ(options, 1);
    EXPECT_FALSE(Mono()->Tiles()[0]->RestoreButton()->isEnabled());
    EXPECT_FALSE(Controller()->NewSet());
    // Prepared ahead of the service's answer, because that answer is what opens the warning. The
    // set has 12 files, so the wizard ends on the Restore tab.
    kvshell::C_KVBoxAnswer warning(kvshell::Press(0));
    Controller()->Ret_SetCurrentAccount(KVACCOUNT_OK, Set("Office", 12, 1200, "m-a"));
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_RESTORE);
    ASSERT_TRUE(warning.Answered());
    EXPECT_EQ(warning.Texts(), QStringList({ "Install_Restore_Else_Delete" }));
    EXPECT_FALSE(Mono()->isVisible());

    // A set without files leads to the Backup tab, without a word.
    Manager()->Start(KVSTART_INSTALL_NO_BACKUP);
    // The wizard was started again after it had ended, so the sign-in is gone through once more.
    // This time the set has 0 files, which changes the tab and leaves the warning out.
    ListSets({ Set("Empty", 0, 0, "m-b") });
    EXPECT_FALSE(Mono()->BackButton()->isVisible()) << "credentials but no set: nothing to go back to";
    {
        kvshell::C_KVBoxAnswer dialog(pressOk);
        QTest::mouseClick(Mono()->Tiles()[0]->RestoreButton(), Qt::LeftButton);
    }
    EXPECT_EQ(
        BoxTexts([&] { Controller()->Ret_SetCurrentAccount(KVACCOUNT_OK, Set("Empty", 0, 0, "m-b")); }), QStringList());
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
    EXPECT_EQ(options, 2);
}

} // namespace
