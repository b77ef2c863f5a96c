// The multi-backup wizard on real widgets: what it refuses before anything leaves (login, password,
// backup name), the name it proposes, the start-result line and its retry, and its pages as the
// account's sets arrive, are taken over or are erased.
#include "gui/install/C_KVBackupConfigProxyPanel.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "tests/gui/install/KVInstallTestKit.h"

#include <QStackedWidget>
#include <QTimer>

using namespace kvinstalltest;

namespace {

// Drives the wizard's checks and pages from outside and reads back return codes, field texts, page
// states and message boxes. The fixture adds nothing to InstallWindowTest but a suite name. A test
// first calls OpenWizard, with the allowed domains set before it where they matter, and then types
// into the fields, clicks, or hands over directly the answer an account or service would give.
// BoxTexts runs an action and returns the texts of the boxes it raised, so an empty list means
// that nothing was refused aloud. Tables of cases run against one open wizard, so a row starts
// from what the row before it left.
class InstallWizard : public InstallWindowTest
{
};

// One typed login with the code CheckLogin returns for it. An empty message stands for no box at
// all, not for a box without text.
struct s_LoginCase {
    QString login;
    int code;
    QString message;
};

// The codes tell the refusals apart: 5 for empty, 1 for a length outside 6 to 50, 2 for a
// forbidden character. "abcdef" has no @ and still passes, while accented and Greek letters, "+",
// "-", "_" and "." are accepted.
TEST_F(InstallWizard, TheLoginIsCheckedForLengthAndCharactersButNotForTheShapeOfAnAddress)
{
    OpenWizard();
    const QList<s_LoginCase> cases = {
        { "", 5, "No login entered." },
        { "abcde", 1, "Login length must be between 6 and 50 characters." },
        { "abcdef", 0, "" },
        { QString(50, 'a'), 0, "" },
        { QString(51, 'a'), 1, "Login length must be between 6 and 50 characters." },
        { "anne.dupont+backup@example.org", 0, "" },
        { QString::fromUtf8("ñandú_Ζωή-7"), 0, "" },
        { "anne#dupont", 2, "Unauthorized characters in the Login." },
        { "anne dupont", 2, "Unauthorized characters in the Login." },
    };
    for (const s_LoginCase& one : cases) {
        Type(Wizard()->EmailField(), one.login);
        // No row expects -1, so a check that did not run cannot pass for a result.
        int code = -1;
        const QStringList texts = BoxTexts([&] { code = Wizard()->CheckLogin(); });
        EXPECT_EQ(code, one.code) << one.login.toStdString();
        EXPECT_EQ(texts, one.message.isEmpty() ? QStringList() : QStringList({ one.message }))
            << one.login.toStdString();
        // A refusal must also empty the current login. "anne#dupont" comes right after an accepted
        // row, so a login left over from that row would show up here.
        EXPECT_EQ(Wizard()->CurrentLogin(), one.code ? QString() : one.login);
    }
}

TEST_F(InstallWizard, WithAllowedDomainsTheLoginGetsTheChosenDomainAndAnotherOneIsRefused)
{
    // The domains are given before the window opens, and the domain box is expected to exist as
    // soon as OpenWizard returns.
    m_centre->SetEmailDomains({ "example.org", "example.net" });
    OpenWizard();
    // The later lines dereference the box, so the test stops here if there is none.
    ASSERT_NE(Wizard()->DomainBox(), nullptr);
    EXPECT_EQ(Wizard()->EmailField()->width(), 200);
    Wizard()->DomainBox()->setCurrentIndex(1);
    Type(Wizard()->EmailField(), "anne");
    EXPECT_EQ(BoxTexts([&] { EXPECT_EQ(Wizard()->CheckLogin(), 0); }), QStringList());
    EXPECT_EQ(Wizard()->CurrentLogin(), QString("anne@example.net"));

    // This login brings its own domain. It is refused with code 6, although the box still has a
    // permitted domain selected, and the message names each allowed domain on a line of its own.
    Type(Wizard()->EmailField(), "anne@elsewhere.com");
    int code = -1;
    const QStringList texts = BoxTexts([&] { code = Wizard()->CheckLogin(); });
    EXPECT_EQ(code, 6);
    EXPECT_EQ(
        texts, QStringList({ "Your email must belong to the following domain :\n\n@example.org\n@example.net\n" }));
}

// One typed password with the code CheckPassword returns; as with the logins, an empty message
// means that no box may open.
struct s_PasswordCase {
    QString password;
    int code;
    QString message;
};

// Code 5 is an empty password, 2 a length outside 6 to 32, 3 a forbidden character and 4 a
// password equal to the login.
TEST_F(InstallWizard, ThePasswordIsCheckedAfterTheLoginAndMayNotEqualIt)
{
    OpenWizard();
    Type(Wizard()->EmailField(), "anne@example.org");
    ASSERT_EQ(BoxTexts([&] { Wizard()->CheckLogin(); }), QStringList());
    const QList<s_PasswordCase> cases = {
        { "", 5, "No password entered." },
        { "abcde", 2, "Password length must be between 6 and 32 characters." },
        { QString(32, 'p'), 0, "" },
        { QString(33, 'p'), 2, "Password length must be between 6 and 32 characters." },
        { "pass/word", 3, "Unauthorized characters in the Password." },
        { "pass|word", 3, "Unauthorized characters in the Password." },
        { "pass\"word", 3, "Unauthorized characters in the Password." },
        { "pass'word", 3, "Unauthorized characters in the Password." },
        { "pass\\word", 3, "Unauthorized characters in the Password." },
        { "anne@example.org", 4, "Password must differs from Login." },
        { "Anne@example.org", 0, "" },
    };
    for (const s_PasswordCase& one : cases) {
        Type(Wizard()->PasswordField(), one.password);
        int code = -1;
        const QStringList texts = BoxTexts([&] { code = Wizard()->CheckPassword(); });
        EXPECT_EQ(code, one.code) << one.password.toStdString();
        EXPECT_EQ(texts, one.message.isEmpty() ? QStringList() : QStringList({ one.message }))
            << one.password.toStdString();
    }
}

TEST_F(InstallWizard, TheShortLoginSwitchOnlyLowersTheShortestLength)
{
    // Three characters for the login and two for the password are both under the usual six, so
    // each would be refused with a length code without this switch.
    OpenWizard({ { "ALLOW_LOGIN_PASS_BELOW_6_CHAR", true } });
    Type(Wizard()->EmailField(), "ann");
    EXPECT_EQ(BoxTexts([&] { EXPECT_EQ(Wizard()->CheckLogin(), 0); }), QStringList());
    Type(Wizard()->PasswordField(), "pw");
    EXPECT_EQ(BoxTexts([&] { EXPECT_EQ(Wizard()->CheckPassword(), 0); }), QStringList());
    // The character rules still hold.
    Type(Wizard()->EmailField(), "an#n");
    // "an#n" is itself shorter than six characters, so code 2 instead of 1 shows both that the
    // length is now accepted and that the characters are still looked at.
    EXPECT_EQ(BoxTexts([&] { EXPECT_EQ(Wizard()->CheckLogin(), 2); }),
        QStringList({ "Unauthorized characters in the Login." }));
    Type(Wizard()->PasswordField(), "p/w");
    EXPECT_EQ(BoxTexts([&] { EXPECT_EQ(Wizard()->CheckPassword(), 3); }),
        QStringList({ "Unauthorized characters in the Password." }));
}

// The kept text is the trimmed input, filled in even for refused names, because the field shows it
// in either case. For code 1 it also decides which of two messages is expected.
struct s_NameCase {
    QString typed;
    int code;
    QString kept;
};

TEST_F(InstallWizard, TheBackupNameIsTrimmedAndHoldsOneTo49AllowedCharacters)
{
    OpenWizard();
    // The new-set form is opened directly, without an account answer, since the check needs no
    // more than the name field.
    Wizard()->SetState(KVINSTALLMULTI_NEW, false);
    const QString refusal
        = "The following characters are not autorized:\n ` ~ ! @ # $ ^ & * ( ) = + [ ] { } \\ ; : ' \" , "
          "< > / ?";
    // Length is judged after trimming: three spaces count as no name, and "  Office PC  " as nine
    // characters. Both ends of the range share code 1, so 49 letters pass and 50 fail just as an
    // empty name does.
    const QList<s_NameCase> cases = {
        { "  Office PC  ", 0, "Office PC" },
        { "   ", 1, "" },
        { QString(49, 'n'), 0, QString(49, 'n') },
        { QString(50, 'n'), 1, QString(50, 'n') },
        { "Bureau_2.0 - 100%", 0, "Bureau_2.0 - 100%" },
        { QString::fromUtf8("Büro Ωmega"), 0, QString::fromUtf8("Büro Ωmega") },
        { "a|b", 2, "a|b" },
        { "a?b", 2, "a?b" },
        { "a`b", 2, "a`b" },
    };
    for (const s_NameCase& one : cases) {
        Type(Wizard()->NameField(), one.typed);
        int code = -1;
        const QStringList texts = BoxTexts([&] { code = Wizard()->CheckBackupName(); });
        EXPECT_EQ(code, one.code) << one.typed.toStdString();
        // The trimmed text is written back even when the name is refused, so three spaces leave an
        // empty field.
        EXPECT_EQ(Wizard()->NameField()->text(), one.typed.trimmed()) << "the field keeps the trimmed text";
        // The checked name is filled only by an accepted check, so a refused one cannot be read as
        // if it were good.
        EXPECT_EQ(Wizard()->CheckedBackupName(), one.code ? QString() : one.kept);
        // Code 1 stands for two messages. An empty kept text selects the one for a missing name,
        // and the 50 letters select the one for a name too long.
        const QString expected = one.code == 0 ? QString()
            : one.code == 2                    ? refusal
            : one.kept.isEmpty()               ? "Backup name must be at least one character."
                                               : "Backup name maximum character.";
        EXPECT_EQ(texts, expected.isEmpty() ? QStringList() : QStringList({ expected })) << one.typed.toStdString();
    }
}

TEST_F(InstallWizard, TheProposedNameIsTheComputersWithTheFirstFreeNumber)
{
    // With this switch a set's name carries a time stamp before the "#", and only the part after
    // it counts when names are compared.
    OpenWizard({ { "TIMESTAMP_BACKUP_POINT", true } });
    s_computerInfo computer;
    computer.computerName = "PC";
    // The computer name is handed over before the form opens, because the proposal is built from
    // it.
    Wizard()->SetThisComputerInfo(computer);
    // "PC" and "PC 2" are both taken, which leaves "PC 3" as the first free name. The numbered set
    // comes first in the list, so the result must not hang on the sets being in order.
    Wizard()->AddBackupsInfo(KVLOGIN_OK, { Set("1700000000#PC 2", 0, 0), Set("1700000001#PC", 3, 10) }, 0, false, 0, 0);
    Wizard()->ButtonListAddClicked();
    EXPECT_EQ(Wizard()->NameField()->text(), QString("PC 3"));
    EXPECT_EQ(Wizard()->FormTitle()->text(), QString("Create a new Backup for this PC"));
    kvtest::SaveShot(*m_gui, "install_multi_new_backup");

    // With time stamps, a name already used after a "#" is refused before anything is sent.
    Type(Wizard()->NameField(), "PC");
    const QStringList texts = BoxTexts([&] { Wizard()->ButtonContinueClicked(); });
    EXPECT_EQ(texts, QStringList({ "Backup name already exists" }));
    // The wizard stays enabled after the refusal, so the user can correct the name at once.
    EXPECT_TRUE(Wizard()->isEnabled());
}

TEST_F(InstallWizard, StartResultsSetTheMessageLineAndMergingRetriesOnce)
{
    OpenWizard();
    C_KVLabel* line = Wizard()->MessageLine();
    ASSERT_NE(line, nullptr);
    // The order of the rows matters. The refused sign-in expects the text of the row before it, so
    // it must stay directly behind the unknown error.
    const QList<QPair<e_KVStart, QString>> cases = {
        { KVSTART_RESTORED_ELSEWHERE, "Your backup has been restored on another computer." },
        { e_KVStart(9), "Your backup has been restored on another session." },
        { KVSTART_REMOVED_ELSEWHERE, "Your backup has been removed on another computer." },
        { KVSTART_BANISHED, "Your account is banished." },
        { KVSTART_UNKNOWN_ERROR, "Unknow error" },
        // Without a service centre a refused sign-in keeps the line as it was.
        { KVSTART_LOGIN_REFUSED, "Unknow error" },
        { KVSTART_MERGING, "Merging in process." },
        { KVSTART_UNMERGING, "Unmerging in process." },
    };
    for (const auto& one : cases) {
        // The timer is stopped before each row. Otherwise the unmerging row would find it still
        // running from the merging row and pass without starting it.
        Wizard()->RetryTimer()->stop();
        Wizard()->SetInstallMessageError(one.first);
        EXPECT_EQ(line->text(), one.second) << int(one.first);
        EXPECT_TRUE(line->isVisible());
        const bool merging = one.first == KVSTART_MERGING || one.first == KVSTART_UNMERGING;
        EXPECT_EQ(Wizard()->RetryTimer()->isActive(), merging) << int(one.first);
    }
    // The timer fires once per start, 30000 ms after a merging or unmerging result, so a retry
    // does not repeat by itself.
    EXPECT_TRUE(Wizard()->RetryTimer()->isSingleShot());
    EXPECT_EQ(Wizard()->RetryTimer()->interval(), 30000);

    // A Continue stops the wait; a new result starts it again.
    BoxTexts([&] { Wizard()->ButtonContinueClicked(); });
    // The timer was still running from the last row of the table, so it is the Continue click that
    // stopped it, even though the empty login was then refused.
    EXPECT_FALSE(Wizard()->RetryTimer()->isActive());
    Wizard()->SetInstallMessageError(KVSTART_MERGING);
    EXPECT_TRUE(Wizard()->RetryTimer()->isActive());
    // Its expiry runs the page's Continue once: the empty sign-in is refused.
    const QStringList texts = BoxTexts([&] { Wizard()->RetryLoginOnError(); });
    // RetryLoginOnError is called directly so that the test need not wait thirty seconds. The box
    // about the login shows that it went through the same checks as a Continue.
    EXPECT_EQ(texts, QStringList({ "No login entered." }));
    // The retry does not arm the timer again; that takes another merging or unmerging result.
    EXPECT_FALSE(Wizard()->RetryTimer()->isActive());
    kvtest::SaveShot(*m_gui, "install_multi_login_merging");

    // With a service centre a refused sign-in says why, by the connection.
    m_access.SetCoreOption("WORKS_WITH_SERVICE_CENTER", "true");
    // The same result left the line alone in the table above. The option was changed with the
    // wizard already open, so it has to be consulted when the result arrives.
    Wizard()->SetInstallMessageError(KVSTART_LOGIN_REFUSED);
    EXPECT_EQ(line->text(), QString("Service_Center_Password_Changed"));
    // Only the connection changes between the two calls, so the new text comes from the network
    // state and not from the start result.
    Manager()->NetworkStatusChanged(KVNETSTATUS_OFFLINE);
    Wizard()->SetInstallMessageError(KVSTART_LOGIN_REFUSED);
    EXPECT_EQ(line->text(), QString("No Internet connection."));
}

TEST_F(InstallWizard, OfflineOrMaintenanceStopsContinueWithAMessage)
{
    OpenWizard();
    // This login breaks both the length and the character rule, so if the checks ran they would
    // raise a box of their own.
    Type(Wizard()->EmailField(), "a#b");
    for (const auto& one : QList<QPair<e_KVNetworkStatus, QString>> {
             { KVNETSTATUS_NO_ANSWER, "No internet connexion available\ncannot continue." },
             { KVNETSTATUS_OFFLINE, "No internet connexion available\ncannot continue." },
             { KVNETSTATUS_UNUSABLE, "The server is under maintenance.\nPlease, retry later." } }) {
        // Going online first gives every row the same starting point. The first two states share
        // one message, and without this step the second could pass on what the first had left.
        Manager()->NetworkStatusChanged(KVNETSTATUS_ONLINE);
        Manager()->NetworkStatusChanged(one.first);
        // The checks never ran: their refusal of the login would have come instead.
        EXPECT_EQ(BoxTexts([&] { Wizard()->ButtonContinueClicked(); }), QStringList({ one.second })) << int(one.first);
        EXPECT_TRUE(Wizard()->isEnabled());
    }
}

// An account limit, the number of sets already held, and what the list should make of them. A
// limit of 0 or -1 leaves 999999 remaining, but -1 also hides the count line.
struct s_ListCase {
    int sets;
    int accountMax;
    int remaining;
    bool addShown;
    bool countShown;
    e_KVBackupInstallMultiState page;
};

// With a real limit the remainder is the limit less the sets: 5 - 2 = 3, and 3 - 3 = 0, which
// hides the Add button. An account without sets goes straight to the new-set form.
TEST_F(InstallWizard, TheListCountsTheSetsTheAccountMayStillHold)
{
    OpenWizard();
    const QList<s_ListCase> cases = {
        { 0, 0, 999999, true, true, KVINSTALLMULTI_NEW },
        { 0, -1, 999999, true, false, KVINSTALLMULTI_NEW },
        { 2, 0, 999999, true, true, KVINSTALLMULTI_LIST },
        { 2, 5, 3, true, true, KVINSTALLMULTI_LIST },
        { 3, 3, 0, false, true, KVINSTALLMULTI_LIST },
    };
    for (const s_ListCase& one : cases) {
        QList<s_KVBackupInfo> sets;
        // The sets differ in name, figures and machine; the third one is "Set 2" with 2, 2000 and
        // "m-2".
        for (int i = 0; i < one.sets; ++i)
            sets << Set("Set " + QString::number(i), i, 1000 * i, "m-" + QString::number(i));
        Wizard()->AddBackupsInfo(KVLOGIN_OK, sets, one.accountMax, false, 1 << 30, 1 << 29);
        EXPECT_EQ(Wizard()->Remaining(), one.remaining) << one.sets << " " << one.accountMax;
        EXPECT_EQ(Wizard()->State(), one.page) << one.sets << " " << one.accountMax;
        // Each answer replaces the tiles of the one before. If they were added up, the last row
        // would show seven instead of three.
        EXPECT_EQ(Wizard()->Tiles().size(), one.sets);
        // The Add button and the count line are compared only on the list page, where Continue is
        // hidden.
        if (one.page == KVINSTALLMULTI_LIST) {
            EXPECT_EQ(Wizard()->AddButton()->isVisible(), one.addShown);
            EXPECT_EQ(Wizard()->CountLine()->isVisible(), one.countShown);
            EXPECT_FALSE(Wizard()->ContinueButton()->isVisible());
        }
    }
    kvtest::SaveShot(*m_gui, "install_multi_list_full");

    // Erasing one of the three makes room for one more.
    Wizard()->DelButtonClicked(1);
    // The delete button only opens the erase page. The set stays in the list until the answer to
    // the removal arrives.
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_ERASE);
    ASSERT_NE(Wizard()->EraseTile(), nullptr);
    EXPECT_FALSE(Wizard()->EraseTile()->RestoreButton()->isVisible());
    kvtest::SaveShot(*m_gui, "install_multi_erase");
    // The success answer is delivered by hand, with the entry at index 1, "Set 1", as the set that
    // was erased.
    Wizard()->BackupRemoved(KVACCOUNT_OK, Wizard()->BackupSets()[1]);
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_LIST);
    // Two sets under the limit of 3 leave room for one, so the Add button hidden by the last row
    // comes back.
    EXPECT_EQ(Wizard()->Remaining(), 1);
    EXPECT_TRUE(Wizard()->AddButton()->isVisible());
    ASSERT_EQ(Wizard()->Tiles().size(), 2);
    // "Set 2" moves up from index 2 to index 1, and its tile must take the new index and position
    // along with it.
    EXPECT_EQ(Wizard()->Tiles()[1]->Name(), QString("Set 2"));
    EXPECT_EQ(Wizard()->Tiles()[1]->Index(), 1);
    EXPECT_EQ(Wizard()->Tiles()[1]->y(), 80);
    kvtest::SaveShot(*m_gui, "install_multi_list_after_erase");
}

// The two "Laptop" sets differ in machine, "m-a" and "m-b". Removing by name alone would take the
// wrong one or both, so the test looks at the machine of the survivor.
TEST_F(InstallWizard, ErasingOneOfTwoSetsOfTheSameNameKeepsTheOther)
{
    OpenWizard();
    Wizard()->AddBackupsInfo(KVLOGIN_OK,
        { Set("Laptop", 1, 10, "m-a"), Set("Laptop", 2, 20, "m-b"), Set("Desk", 3, 30, "m-c") }, 0, false, 0, 0);
    Wizard()->DelButtonClicked(1);
    Wizard()->BackupRemoved(KVACCOUNT_OK, Wizard()->BackupSets()[1]);
    ASSERT_EQ(Wizard()->BackupSets().size(), 2);
    EXPECT_EQ(Wizard()->BackupSets()[0].computer.machineID, QString("m-a"));
    EXPECT_EQ(Wizard()->BackupSets()[1].name, QString("Desk"));
    EXPECT_EQ(Wizard()->Tiles().size(), 2);

    // A refused erase keeps the list whole and says so.
    Wizard()->DelButtonClicked(0);
    // The list may change only on success, so after this failure both remaining sets are still
    // there.
    const QStringList texts = BoxTexts([&] { Wizard()->BackupRemoved(KVACCOUNT_FAILED, Wizard()->BackupSets()[0]); });
    EXPECT_EQ(texts, QStringList({ "Cannot remove the backup." }));
    EXPECT_EQ(Wizard()->BackupSets().size(), 2);
}

TEST_F(InstallWizard, BackAndTheTakeOverFormFollowThePages)
{
    OpenWizard();
    EXPECT_FALSE(Wizard()->BackButton()->isVisible()) << "never on the sign-in page";
    EXPECT_TRUE(Wizard()->ProxyLink()->isVisible());
    kvtest::SaveShot(*m_gui, "install_multi_login");
    Wizard()->AddBackupsInfo(KVLOGIN_OK, { Set("1700000000#Office", 12, 123456) }, 0, false, 0, 0);
    ASSERT_EQ(Wizard()->State(), KVINSTALLMULTI_LIST);
    EXPECT_TRUE(Wizard()->BackButton()->isVisible());
    EXPECT_FALSE(Wizard()->ProxyLink()->isVisible());
    kvtest::SaveShot(*m_gui, "install_multi_list");

    // A real click on the tile's button tests the way from the tile to the wizard, not just the
    // change of page.
    QTest::mouseClick(Wizard()->Tiles()[0]->RestoreButton(), Qt::LeftButton);
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_TAKEOVER);
    EXPECT_EQ(Wizard()->FormTitle()->text(), QString("Restore a Backup on this PC"));
    // The switch for time stamps is off here, so the "#" has no special meaning and the name is
    // shown whole.
    EXPECT_EQ(Wizard()->NameField()->text(), QString("1700000000#Office")) << "no time stamps without the switch";
    EXPECT_FALSE(Wizard()->BandwidthLabel()->isVisible());
    kvtest::SaveShot(*m_gui, "install_multi_takeover");
    // Back climbs one page at a time: from the take-over form to the list, and from the list to
    // the sign-in page.
    QTest::mouseClick(Wizard()->BackButton(), Qt::LeftButton);
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_LIST);
    QTest::mouseClick(Wizard()->BackButton(), Qt::LeftButton);
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_LOGIN);
    EXPECT_EQ(Wizard()->Pages()->currentWidget(), Wizard()->LoginPage());

    // With credentials but no set chosen, the list has no Back, nor the form of an empty account.
    Manager()->Start(KVSTART_INSTALL_NO_BACKUP);
    // After this start the sign-in is no longer a page to return to, so the list is where Back
    // ends, unlike the same list earlier in this test.
    Wizard()->AddBackupsInfo(KVLOGIN_OK, { Set("Office", 12, 123456) }, 0, false, 0, 0);
    EXPECT_FALSE(Wizard()->BackButton()->isVisible());
    // An empty account skips the list and opens the new-set form, which then has no page behind it
    // either.
    Wizard()->AddBackupsInfo(KVLOGIN_OK, {}, 0, false, 0, 0);
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_NEW);
    EXPECT_FALSE(Wizard()->BackButton()->isVisible());
}

TEST_F(InstallWizard, TheProxyLinkOpensTheProxyDialogAndTheNewSetFormHoldsTheSpeedPanel)
{
    OpenWizard();
    ASSERT_TRUE(Wizard()->ProxyLink()->isVisible());
    bool modal = false;
    // The answerer must exist before the click, because the click does not return while the dialog
    // is running. Its function is called with the open dialog.
    kvshell::C_KVBoxAnswer proxy([&](QDialog* dialog) {
        auto* shown = dynamic_cast<C_KVBackupConfigProxyPanel*>(dialog);
        ASSERT_NE(shown, nullptr) << dialog->metaObject()->className();
        // The modal state is copied while the dialog is open, as it is already reset when the
        // click returns.
        modal = m_gui->GetGUIModalMode();
        EXPECT_EQ(shown->parentWidget(), Wizard());
        kvtest::SaveShot(*shown, "install_multi_proxy_dialog");
        // Cancel closes the dialog, which lets the click on the link return.
        QTest::mouseClick(shown->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(Wizard()->ProxyLink(), Qt::LeftButton);
    // Had no dialog appeared, the checks inside the function would have been skipped without a
    // word, so the test stops here in that case.
    ASSERT_TRUE(proxy.Answered());
    EXPECT_TRUE(modal) << "the window is modal while the dialog runs";
    EXPECT_FALSE(m_gui->GetGUIModalMode());

    // The processor and bandwidth panel of the Settings tab sits in the new-set form only.
    Wizard()->AddBackupsInfo(KVLOGIN_OK, { Set("Office", 12, 123456) }, 0, false, 0, 0);
    // The panel already exists while the list is showing; it becomes visible only when the Add
    // button opens the new-set form.
    ASSERT_NE(Wizard()->BandwidthPanel(), nullptr);
    ASSERT_NE(Wizard()->BandwidthPanel()->parentWidget(), nullptr);
    QTest::mouseClick(Wizard()->AddButton(), Qt::LeftButton);
    EXPECT_TRUE(Wizard()->BandwidthPanel()->isVisible());
    // The width works out at 740 - 240 = 500, beginning at x 230.
    EXPECT_EQ(Wizard()->BandwidthPanel()->geometry(), QRect(230, 310, 740 - 240, 80));
    // Either way of offering the speed will do, the radio button or the list, but at least one
    // must be there.
    EXPECT_TRUE(Wizard()->BandwidthPanel()->FullSpeedRadio() || Wizard()->BandwidthPanel()->LimitList());
    kvtest::SaveShot(*m_gui, "install_multi_new_backup_speed");
    QTest::mouseClick(Wizard()->BackButton(), Qt::LeftButton);
    QTest::mouseClick(Wizard()->Tiles()[0]->RestoreButton(), Qt::LeftButton);
    // The take-over form shares the name field with the new-set form but must hide the speed
    // panel.
    EXPECT_FALSE(Wizard()->BandwidthPanel()->isVisible());
}

TEST_F(InstallWizard, ACurrentUserUpdateFillsOnlyTheAddress)
{
    m_centre->SetEmailDomains({ "example.org" });
    OpenWizard();
    s_KVLoginInfo record;
    record.login = "anne@example.org";
    // The record really holds a password, so an empty field afterwards proves that it was left out
    // and not merely missing.
    record.password = "kept-secret";
    Wizard()->UpdateLogin(record);
    // The address is split at the @: the first part goes into the field and the domain is selected
    // in the box.
    EXPECT_EQ(Wizard()->EmailField()->text(), QString("anne"));
    EXPECT_EQ(Wizard()->DomainBox()->currentText(), QString("example.org"));
    EXPECT_TRUE(Wizard()->PasswordField()->text().isEmpty()) << "the stored password is never shown";
    // A login without an @ goes into the field whole, and the update must not leave the sign-in
    // page.
    record.login = "bob";
    Wizard()->UpdateLogin(record);
    EXPECT_EQ(Wizard()->EmailField()->text(), QString("bob"));
    EXPECT_EQ(Wizard()->State(), KVINSTALLMULTI_LOGIN);
}

TEST_F(InstallWizard, AnswersOfTheServiceBecomeMessages)
{
    OpenWizard();
    // A value without a name, such as 200, gets the same message as a plain failure, and the last
    // row expects no box at all.
    const QList<QPair<e_KVLoginError, QString>> logins = {
        { KVLOGIN_FAILED, "This is an invalid Login." },
        { e_KVLoginError(200), "This is an invalid Login." },
        { KVLOGIN_EXISTS, "Login already exists." },
        { KVLOGIN_EMAIL_USED, "This email is already used." },
        { KVLOGIN_NOT_AVAILABLE, "Internal Error : functionality absent" },
        { KVLOGIN_NO_INTERNET, "No Internet connection." },
        { KVLOGIN_MAINTENANCE, "The server is under maintenance.\nPlease, retry later." },
        { KVLOGIN_REFUSED_177, "" },
    };
    for (const auto& one : logins) {
        const QStringList texts = BoxTexts([&] { Wizard()->LoginEntered(one.first, {}); });
        EXPECT_EQ(texts, one.second.isEmpty() ? QStringList() : QStringList({ one.second })) << int(one.first);
        // After any of these answers the wizard must be usable again, including the one that shows
        // nothing.
        EXPECT_TRUE(Wizard()->isEnabled());
    }
    // Each row holds the code, then the text after creating a set, then the text after taking one
    // over. Only the plain failure words the two differently.
    const QList<std::tuple<e_KVAccountError, QString, QString>> accounts = {
        { KVACCOUNT_NAME_EXISTS, "This backup name is already use.", "This backup name is already use." },
        { KVACCOUNT_FAILED, "Cannot create the backup.", "Cannot restore the backup." },
        { KVACCOUNT_NO_INTERNET, "No Internet connection.", "No Internet connection." },
    };
    for (const auto& one : accounts) {
        EXPECT_EQ(BoxTexts([&] { Wizard()->BackupCreated(std::get<0>(one), {}); }), QStringList({ std::get<1>(one) }));
        EXPECT_EQ(BoxTexts([&] { Wizard()->BackupUpdated(std::get<0>(one), {}); }), QStringList({ std::get<2>(one) }));
    }
}

} // namespace
