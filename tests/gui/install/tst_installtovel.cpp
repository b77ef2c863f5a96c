// The account-creation and reinstall wizard on real widgets: its three pages, the address check, the
// order in which the create page refuses its fields, Submit held while an account is being made, the
// messages of the service's answers, the pre-fill, and which tab the end of the wizard opens.
#include "gui/install/C_KVBackupInstallTovelPanel.h"
#include "gui/install/C_KVBackupInstallTovelPanelBehavior.h"
#include "tests/gui/install/KVInstallTestKit.h"

#include <QLineEdit>

using namespace kvinstalltest;

namespace {

// Fixture for the wizard that INSTALL_MODE "0" selects. A test opens it with the skin switches it
// needs, fills pages through the real fields, and gives the service's answers to the controller by
// hand. Whether the user created an account or reinstalled is remembered by the controller and
// decides, with the number of files, the tab shown at the end.
class InstallTovel : public InstallWindowTest
{
protected:
    void SetUp() override
    {
        InstallWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The window is not opened here: a test may first have to set things the pages are built
        // from, such as the e-mail domains, and then calls Open() itself.
        m_access.SetCoreOption("INSTALL_MODE", "0");
    }
    void Open(const QMap<QString, QVariant>& switches = {})
    {
        OpenInstallState(switches);
        // An assertion that failed in OpenInstallState does not leave this function by itself, and
        // Tovel() could then not be relied on.
        if (HasFatalFailure())
            return;
        ASSERT_NE(Tovel(), nullptr);
        ASSERT_TRUE(Tovel()->isVisible());
    }
    C_KVBackupInstallTovelPanelBehavior* Controller() const
    {
        // Null when the manager holds another kind of behaviour; Tovel() then returns null as
        // well, which Open() asserts against.
        return dynamic_cast<C_KVBackupInstallTovelPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_INSTALL));
    }
    C_KVBackupInstallTovelPanel* Tovel() const { return Controller() ? Controller()->Panel() : nullptr; }
    // Runs the step and gives the texts of the box it opened, after a shot of the box when named.
    QStringList ShotBox(const std::function<void()>& step, const QString& shot)
    {
        // The shot is taken before the button is pressed, since the press closes the box. Without
        // a name the box is just answered.
        kvshell::C_KVBoxAnswer answer([&](QDialog* box) {
            if (!shot.isEmpty())
                kvtest::SaveShot(*box, shot);
            kvshell::Press(0)(box);
        });
        step();
        // Lets a box that was queued rather than opened directly appear before the answer is read.
        // No box gives an empty list.
        QCoreApplication::processEvents();
        return answer.Answered() ? answer.Texts() : QStringList();
    }
    // Fills page 1 and presses Submit; the box it opened, if any.
    QStringList Create(const QString& login, const QString& password, const QString& confirm, const QString& email,
        const QString& shot = QString())
    {
        // Puts the create page up whatever page was showing, so calls can follow one another in a
        // loop. The four fields are typed anew, and nothing is left over from the previous case.
        Tovel()->SetCurrentInstallPanel(KVINSTALLTOVEL_CREATE);
        TypeInto(Tovel()->NewLoginField(), login);
        TypeInto(Tovel()->NewPasswordField(), password);
        TypeInto(Tovel()->ConfirmField(), confirm);
        TypeInto(Tovel()->EmailField(), email);
        return ShotBox([&] { QTest::mouseClick(Tovel()->CreateSubmit(), Qt::LeftButton); }, shot);
    }
    QList<QWidget*> Shown() const
    {
        QList<QWidget*> shown;
        for (QWidget* widget : Tovel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (widget->isVisible())
                shown << widget;
        return shown;
    }
};

TEST_F(InstallTovel, ThePagesShowTheirOwnControlsAndAStartAlwaysReturnsToTheChoice)
{
    Open();
    EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CHOICE);
    EXPECT_TRUE(Tovel()->CreateButton()->isVisible());
    EXPECT_TRUE(Tovel()->ReinstallButton()->isVisible());
    EXPECT_FALSE(Tovel()->NewLoginField()->isVisible());
    EXPECT_TRUE(Tovel()->ProxyButton()->isVisible());
    kvtest::SaveShot(*m_gui, "install_tovel_choice");

    QTest::mouseClick(Tovel()->CreateButton(), Qt::LeftButton);
    EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CREATE);
    for (QWidget* widget : QList<QWidget*> { Tovel()->NewLoginField(), Tovel()->NewPasswordField(),
             Tovel()->ConfirmField(), Tovel()->EmailField(), Tovel()->CreateSubmit(), Tovel()->CreateBack() })
        EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(Tovel()->NewPasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Tovel()->ConfirmField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Tovel()->CreateButton()->isVisible());
    // Without the domain switch the list is not merely hidden, it is not made at all; the same
    // holds for DomainField() below.
    EXPECT_EQ(Tovel()->DomainList(), nullptr);
    kvtest::SaveShot(*m_gui, "install_tovel_create");
    QTest::mouseClick(Tovel()->CreateBack(), Qt::LeftButton);
    EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CHOICE);

    QTest::mouseClick(Tovel()->ReinstallButton(), Qt::LeftButton);
    EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_REINSTALL);
    EXPECT_TRUE(Tovel()->LoginField()->isVisible());
    EXPECT_TRUE(Tovel()->PasswordField()->isVisible());
    EXPECT_EQ(Tovel()->PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Tovel()->DomainField(), nullptr);
    ASSERT_NE(Tovel()->ForgotLink(), nullptr) << "the shipped skin gives a password reminder";
    EXPECT_TRUE(Tovel()->ForgotLink()->isVisible());
    EXPECT_FALSE(Tovel()->NewLoginField()->isVisible());
    kvtest::SaveShot(*m_gui, "install_tovel_reinstall");

    // Every start result opens the choice again; the one the wizard already shows leaves its page.
    for (e_KVStart start : { KVSTART_INSTALL_NO_LOGIN, KVSTART_INSTALL_NO_BACKUP, KVSTART_MERGING }) {
        // Moving to the Backup tab first makes the next Start() a real return to the wizard, which
        // resets the page from create to choice.
        Manager()->SetState(KVGUISTATE_BACKUP);
        Tovel()->SetCurrentInstallPanel(KVINSTALLTOVEL_CREATE);
        Manager()->Start(start);
        EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CHOICE) << int(start);
        Tovel()->SetCurrentInstallPanel(KVINSTALLTOVEL_CREATE);
        // The same start again, with the wizard already showing it, must not throw the user off
        // the page being filled in.
        Manager()->Start(start);
        EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CREATE) << int(start);
        // Asked directly, the panel goes back to the choice even for the start it already shows,
        // so keeping the page is not decided in SetInitState().
        Tovel()->SetInitState(start);
        EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CHOICE) << int(start);
    }
    EXPECT_TRUE(Tovel()->CreateButton()->isVisible());
}

TEST_F(InstallTovel, AnAddressIsCheckedForItsShapeFirstThenItsLengthThenItsCharacters)
{
    const QList<QPair<QString, int>> cases = {
        { "abc@d.ef", 0 },
        { "ab@d.efg", 0 },
        { "a@bcd.ef", 3 },
        { "abcd@.ef", 3 },
        { "abcde@f.", 3 },
        { "abc@d.e", 3 },
        { "abcd@efgh", 3 },
        { "abc@d.e.fg", 0 },
        { QString(39, 'a') + "@example.org", 1 },
        { QString(38, 'a') + "@example.org", 0 },
        { "ab!c@d.ef", 2 },
        { "anne+b@d.ef", 0 },
        { "\u00e9lise@d.ef", 0 },
        { "", 5 },
    };
    // CheckAnEmail is static, so the table runs before any window is open.
    for (const auto& one : cases)
        EXPECT_EQ(C_KVBackupInstallTovelPanel::CheckAnEmail(one.first), one.second) << one.first.toStdString();

    // The same through the create page's e-mail field, each with its message.
    Open();
    const QList<QPair<QString, QString>> fields = {
        { "", "No Email entered." },
        { "a@bcd.ef", "Email must be a valid email adress." },
        { QString(39, 'a') + "@example.org", "Email length must be between 6 and 50 characters." },
        { "ab!c@d.ef", "Unauthorized characters in the Email." },
    };
    // The login and both passwords are good in each call, which leaves the address as the one
    // thing to refuse.
    for (const auto& one : fields)
        EXPECT_EQ(Create("anne.m", "secret-1", "secret-1", one.first), QStringList({ one.second }))
            << one.first.toStdString();
}

TEST_F(InstallTovel, TheCreatePageRefusesItsFieldsInTheirOrderAndHoldsSubmitWhileTheAccountIsMade)
{
    Open();
    // Several rows are wrong in more than one way, to fix which message wins. The first has a bad
    // address, differing passwords and no login, and the address is named; with a good address,
    // the difference is named before the empty login. In the third row both passwords are empty,
    // hence equal, and the empty fields come out. "anne" has four characters, "short" five, and 33
    // letters are one too many. The last row is long enough, so what refuses it is being equal to
    // the login, which the single-session wizard accepts.
    const struct {
        QString login, password, confirm, email, message;
    } cases[] = {
        // The address comes first, then a confirmation that differs, before the empty fields.
        { "", "secret-1", "secret-2", "bad", "Email must be a valid email adress." },
        { "", "secret-1", "secret-2", "anne@example.org",
            "Password differ from Confirm Password.\nPlease, check password and confirm password" },
        { "", "", "", "anne@example.org", "Empty field detected.\nYou have to fill all fields." },
        { "anne.m", "", "", "anne@example.org", "Empty field detected.\nYou have to fill all fields." },
        // The rules the sign-in holds a login and a password to.
        { "anne", "secret-1", "secret-1", "anne@example.org", "Login length must be between 6 and 50 characters." },
        { "anne m.", "secret-1", "secret-1", "anne@example.org", "Unauthorized characters in the Login." },
        { "anne.m", "short", "short", "anne@example.org", "Password length must be between 6 and 32 characters." },
        { "anne.m", QString(33, 'p'), QString(33, 'p'), "anne@example.org",
            "Password length must be between 6 and 32 characters." },
        { "anne.m", "sec|ret1", "sec|ret1", "anne@example.org", "Unauthorized characters in the Password." },
        { "anne.m", "anne.m", "anne.m", "anne@example.org", "Password must differs from Login." },
    };
    // Numbers the shots in table order, so a row put in the middle renames those after it.
    int shot = 0;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.message.toStdString());
        EXPECT_EQ(Create(one.login, one.password, one.confirm, one.email,
                      QString("install_tovel_create_refusal_%1").arg(++shot)),
            QStringList({ one.message }));
        // Nothing was sent, so the page must stay usable: a Submit held after a refusal would have
        // no answer to free it.
        EXPECT_TRUE(Tovel()->CreateSubmit()->isEnabled());
        EXPECT_TRUE(Tovel()->CreateBack()->isEnabled());
        EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CREATE);
    }
    // Good fields: the request goes, and Submit and Return wait for its answer.
    EXPECT_EQ(Create("anne.m", "secret-1", "secret-1", "anne@example.org"), QStringList());
    EXPECT_FALSE(Tovel()->CreateSubmit()->isEnabled());
    EXPECT_FALSE(Tovel()->CreateBack()->isEnabled());
    // The controller has noted a creation, which later keeps the wizard's end away from the
    // Restore tab.
    EXPECT_FALSE(Controller()->Reinstall());
    // Return in a field is another way to submit, and must not send a second request or open a box
    // while the first is under way.
    EXPECT_EQ(BoxTexts([&] { QTest::keyClick(Tovel()->EmailField(), Qt::Key_Return); }), QStringList());
    EXPECT_FALSE(Tovel()->CreateSubmit()->isEnabled());

    // A refusal says why and gives the page back with what was typed.
    const QList<QPair<e_KVLoginError, QString>> answers = {
        { KVLOGIN_EXISTS, "Login already exists." },
        { KVLOGIN_EMAIL_USED, "This email is already used." },
        { KVLOGIN_FAILED, "This is an invalid Login." },
        { KVLOGIN_NOT_AVAILABLE, "Internal Error : functionality absent" },
        { KVLOGIN_NO_INTERNET, "No Internet connection." },
        { KVLOGIN_MAINTENANCE, "The server is under maintenance.\nPlease, retry later." },
        { KVLOGIN_REFUSED_177, "" },
    };
    for (const auto& one : answers) {
        // A row with an empty message expects no box at all, and then there is no shot either. The
        // page must come back in both cases.
        EXPECT_EQ(ShotBox([&] { Controller()->Ret_AddUser(one.first, {}); },
                      QString("install_tovel_answer_%1").arg(int(one.first))),
            one.second.isEmpty() ? QStringList() : QStringList({ one.second }));
        EXPECT_TRUE(Tovel()->CreateSubmit()->isEnabled());
        EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CREATE);
        EXPECT_EQ(Tovel()->NewLoginField()->text(), QString("anne.m"));
    }
}

TEST_F(InstallTovel, WithALoginThatIsAnAddressAndDomainsTheAddressIsMadeOfThePartsTyped)
{
    // The domains are set before Open(), because the list is made from them with the page.
    m_centre->SetEmailDomains({ "example.org", "example.net" });
    Open({ { "LOGIN_IS_AN_EMAIL", true }, { "SHOW_DOMAIN", true }, { "FORGOT_PASSWORD_URL", "" } });
    ASSERT_NE(Tovel()->DomainList(), nullptr);
    // In this setup the e-mail field takes the part before the @ and the list gives the rest, so
    // "anne" makes a good address. The login gets no such help and is refused for its shape.
    EXPECT_EQ(Create("anne.m", "secret-1", "secret-1", "anne"), QStringList({ "Login must be a valid email adress." }));
    EXPECT_EQ(
        Create("anne@example.org", "secret-1", "secret-1", "a"), QStringList({ "Email must be a valid email adress." }))
        << "the shape holds for the whole address";
    Tovel()->DomainList()->setCurrentIndex(1);
    // The "a" typed above is still in the field, and TypedEmail() joins it with the domain now
    // selected.
    EXPECT_EQ(Tovel()->TypedEmail(), QString("a@example.net"));
    EXPECT_EQ(Create("anne@example.org", "secret-1", "secret-1", "anne"), QStringList());
    kvtest::SaveShot(*m_gui, "install_tovel_create_domains");

    // The current user fills the page in; the password never comes back into a field.
    s_KVLoginInfo user;
    user.login = "bob@example.org";
    user.password = "kept-secret";
    user.email = "bob@example.org";
    // The address is split at the @: "bob" goes to the field and "example.org" is looked up in the
    // list, which moves back from the second entry to the first.
    Tovel()->Update_CurrentUser(user);
    EXPECT_EQ(Tovel()->NewLoginField()->text(), user.login);
    EXPECT_EQ(Tovel()->EmailField()->text(), QString("bob"));
    EXPECT_EQ(Tovel()->DomainList()->currentText(), QString("example.org"));
    EXPECT_TRUE(Tovel()->NewPasswordField()->text().isEmpty());
    user.email = "bob@Example.org";
    Tovel()->Update_CurrentUser(user);
    // An unknown domain leaves the list with no selection rather than with the previous one.
    // "Example.org" counts as unknown because capitals matter.
    EXPECT_EQ(Tovel()->DomainList()->currentIndex(), -1) << "domains match as written";
    // Without an @ the whole text goes into the field, and again no domain is selected.
    user.email = "bob";
    Tovel()->Update_CurrentUser(user);
    EXPECT_EQ(Tovel()->EmailField()->text(), QString("bob"));
    EXPECT_EQ(Tovel()->DomainList()->currentIndex(), -1);

    // The reinstall page asks for the domain too, and without the reminder shows no link.
    QTest::mouseClick(Tovel()->CreateBack(), Qt::LeftButton);
    QTest::mouseClick(Tovel()->ReinstallButton(), Qt::LeftButton);
    EXPECT_EQ(Tovel()->ForgotLink(), nullptr);
    ASSERT_NE(Tovel()->DomainField(), nullptr);
    EXPECT_TRUE(Tovel()->DomainField()->isVisible());
    TypeInto(Tovel()->LoginField(), "anne@example.org");
    TypeInto(Tovel()->PasswordField(), "secret-1");
    // Login and password would pass by themselves, but the domain field has not been filled in, so
    // the message names the three together.
    EXPECT_EQ(BoxTexts([&] { QTest::mouseClick(Tovel()->ReinstallSubmit(), Qt::LeftButton); }),
        QStringList({ "Bad login , password or domain.\nPlease, check login, password and domain" }));
    EXPECT_TRUE(Tovel()->isEnabled());
    // The domain is still missing, yet the login's shape is what gets reported: that check comes
    // first.
    TypeInto(Tovel()->LoginField(), "anne");
    EXPECT_EQ(BoxTexts([&] { QTest::mouseClick(Tovel()->ReinstallSubmit(), Qt::LeftButton); }),
        QStringList({ "Login must be a valid email adress." }));
    kvtest::SaveShot(*m_gui, "install_tovel_reinstall_domain");
}

TEST_F(InstallTovel, OnlyTheEndOfTheWizardSwitchesTabsAndOnlyAReinstallWithFilesOpensTheRestoreTab)
{
    Open();
    s_KVBackupInfo files;
    files.nbFiles = 3;
    // A set announced while the wizard waits for its user leaves it where it is.
    Controller()->Update_BackupInfo(files);
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
    EXPECT_TRUE(Tovel()->isVisible());

    // The Restore tab takes both a reinstall and at least one file. The second and third rows each
    // take one of the two away and must end on the Backup tab.
    const struct {
        bool reinstall;
        int files;
        E_KVBackupGUIState tab;
    } cases[] = {
        { true, 3, KVGUISTATE_RESTORE },
        { true, 0, KVGUISTATE_BACKUP },
        { false, 3, KVGUISTATE_BACKUP },
    };
    for (const auto& one : cases) {
        // The previous round ended on a tab with the wizard hidden. Starting again brings it back
        // on the choice page, where the Reinstall button can be clicked.
        Manager()->Start(KVSTART_INSTALL_NO_LOGIN);
        ASSERT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
        if (one.reinstall) {
            QTest::mouseClick(Tovel()->ReinstallButton(), Qt::LeftButton);
            TypeInto(Tovel()->LoginField(), "anne.m");
            TypeInto(Tovel()->PasswordField(), "secret-1");
            // Without an engine here nothing can be sent, which the page may say.
            BoxTexts([&] { QTest::mouseClick(Tovel()->ReinstallSubmit(), Qt::LeftButton); });
        } else {
            ASSERT_EQ(Create("anne.m", "secret-1", "secret-1", "anne@example.org"), QStringList());
        }
        // The choice is noted at Submit, even if the request could not go out, so it can be tested
        // without an engine.
        EXPECT_EQ(Controller()->Reinstall(), one.reinstall);
        // The sign-in ended: the wizard's end is on record, and the next set announced switches.
        Manager()->m_reinstallPending = true;
        files.nbFiles = one.files;
        // For the first row, a reinstall with three files, this call opens the Restore tab; with
        // none it opens Backup.
        Controller()->Update_BackupInfo(files);
        EXPECT_EQ(Manager()->GetState(), one.tab) << one.reinstall << " " << one.files;
        // The mark is used up by the switch, so a set announced later will not move the user to
        // another tab.
        EXPECT_FALSE(Manager()->m_reinstallPending);
        EXPECT_FALSE(Tovel()->isVisible());
    }
}

TEST_F(InstallTovel, TheCustomisationCanKeepAReinstallOnTheBackupTab)
{
    // Apart from this switch the steps are those of the row above with a reinstall and three
    // files, which opens the Restore tab.
    Open({ { "REINSTALL_DONT_SWITCH_TO_RESTORE", true } });
    QTest::mouseClick(Tovel()->ReinstallButton(), Qt::LeftButton);
    TypeInto(Tovel()->LoginField(), "anne.m");
    TypeInto(Tovel()->PasswordField(), "secret-1");
    BoxTexts([&] { QTest::mouseClick(Tovel()->ReinstallSubmit(), Qt::LeftButton); });
    // Asserted first, because a wizard that took this for a creation would end on the Backup tab
    // too, and the last line would then prove nothing about the switch.
    ASSERT_TRUE(Controller()->Reinstall());
    Manager()->m_reinstallPending = true;
    s_KVBackupInfo files;
    files.nbFiles = 3;
    Controller()->Update_BackupInfo(files);
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
}

} // namespace
