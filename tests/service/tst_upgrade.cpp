// The updater against the stand-in's update gate: the reply grammar, the settings push, the request
// body and its sign-in, the back-off, the per-file decision, the downloads with their CRC and
// signature checks, the cleaning of the download folder, and the cycle with its hooks and commands.
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVUpdateSignInCommand.h"
#include "service/C_KVUpdateSignature.h"
#include "service/I_KVUpdateSignIn.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/service/UpdateTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QFileInfo>
#include <QUrl>

namespace {
using kvupdate::C_TestUpgrade;
using kvupdate::CrcOf;

const QByteArray kNewProgram = "the new client program, version 2\n";
const QByteArray kNewInstaller = "#!/bin/sh\n# the new installer\n";

// Signs in through the stand-in's sign-in gate, as the server session would.
class C_StandinSignIn : public I_KVUpdateSignIn
{
public:
    explicit C_StandinSignIn(C_KVStandinLauncher& standin)
        : m_standin(standin)
    {
    }
    // Signs in directly and returns when that is done; the timeout is noted for the test and not
    // applied. On a refusal the caller's ticket is left as it was.
    bool SignInAndWait(const C_KVDataLoginInfo& login, unsigned long timeoutMs, QString& ticket) override
    {
        ++calls;
        lastTimeout = timeoutMs;
        if (kvtest::SignIn(m_standin, login.GetLogin(), login.GetPass()) != KVNET_OK)
            return false;
        ticket = C_KVNet::GetVexgarTicket();
        return true;
    }
    // Counts attempts, refused ones included, because it is raised before the sign-in is tried.
    int calls = 0;
    unsigned long lastTimeout = 0;

private:
    C_KVStandinLauncher& m_standin;
};

class UpgradeTest : public kvupdate::C_UpdateFixture
{
protected:
    void SetUp() override
    {
        C_UpdateFixture::SetUp();
        // A failed ASSERT in the base set-up returns from that function only, so the failure has
        // to be asked for here before m_centre is used.
        if (HasFatalFailure())
            return;
        // A setting kept with the service, one of this computer only, and the stored login.
        m_centre->SetConf("upgrade_every_min", "1440", KVCONF_MIRRORED);
        // The name itself contains "=", which lets a test push it as "a==b=new": the doubled sign
        // is one "=" of the name and the single one separates the value.
        m_centre->SetConf("a=b", "old", KVCONF_FROM_SERVICE);
        m_centre->SetConf("MachineUniqueID", "KVlocalmachine", KVCONF_LOCAL);
    }
    // What the gate last received.
    QString Body() { return kvtest::Lines(m_standin.LastRequest("update"), "body").value(0); }
    // Stores the record in its serialized form under "LoginInfo", as a local setting. The backup
    // set is attached only when a name is given, so the default leaves the record without one.
    void StoreLogin(const QString& login, const QString& backup = QString())
    {
        C_KVDataLoginInfo record(login, kvtest::kPassword);
        if (!backup.isEmpty()) {
            C_KVDataBackupInfo set;
            set.m_name = backup;
            record.SetBackupInfo(&set);
        }
        m_centre->SetConf("LoginInfo", record.Serialize(), KVCONF_LOCAL);
    }
    // Publishes a file on the gate; the client will fetch it as its own file name.
    void Publish(const QString& name, const QByteArray& content, bool sign = true)
    {
        // With sign set to false no signature is published, and the client then reports "signature
        // not published".
        ASSERT_TRUE(m_signer.Publish(UpdateFolder() + name, content, sign));
    }
};

TEST_F(UpgradeTest, ReplyLinesReadAsTheGrammarSays)
{
    const struct {
        const char* what;
        QString reply;
        QMap<QString, QString> urls;
        QMap<QString, QString> crcs;
        // One value for the whole reply, replaced by each accepted file line and not summed: after
        // "a" with 77 and "b" without a size it is 0.
        quint64 size;
    } cases[] = {
        { "a four-piece file line sets the size", "Installer/KVInstaller=$0000ABCD=http://h/i.gz=1234\n",
            { { "Installer/KVInstaller", "http://h/i.gz" } }, { { "Installer/KVInstaller", "$0000ABCD" } }, 1234 },
        { "a later three-piece line sets it back to 0", "a=$00000001=http://h/a=77\nb=$00000002=http://h/b\n",
            { { "a", "http://h/a" }, { "b", "http://h/b" } }, { { "a", "$00000001" }, { "b", "$00000002" } }, 0 },
        { "a doubled = is one = inside a piece, pieces after the fourth are ignored",
            "f=$00000003=http://h/get?file==f.gz=5=extra\n", { { "f", "http://h/get?file=f.gz" } },
            { { "f", "$00000003" } }, 5 },
        { "a line beginning with < is skipped", "<html>=$00000004=http://h/x\ng=$00000005=http://h/g\r\n",
            { { "g", "http://h/g" } }, { { "g", "$00000005" } }, 0 },
        { "an empty line joins the lines around it", "h=$00000006=http://h/h\n\n.gz\n", { { "h", "http://h/h\n.gz" } },
            { { "h", "$00000006" } }, 0 },
        { "absolute names, .., one-piece lines and other schemes than http(s) are ignored",
            "/etc/passwd=$00000007=http://h/p\nInstaller/../../x=$00000008=http://h/x\nlonely\n"
            "y=$00000009=file:///etc/passwd\n",
            {}, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new updater for each row starts with empty maps and without a back-off left over from
        // the row before.
        C_TestUpgrade upgrade;
        ASSERT_TRUE(AnswerOnce(c.reply));
        // None of the announced names exists in the application or download folder, so one
        // accepted file line is enough for an update to be reported.
        EXPECT_EQ(upgrade.CheckForUpdate(false), !c.urls.isEmpty());
        EXPECT_EQ(upgrade.Urls(), c.urls);
        EXPECT_EQ(upgrade.ExpectedCrcs(), c.crcs);
        EXPECT_EQ(upgrade.ExpectedSize(), c.size);
    }
}

TEST_F(UpgradeTest, PushedSettingsChangeOnlyWhatTheServiceMaySet)
{
    C_KVReportCapture capture;
    // A record with an empty login gives the forged line something to overwrite.
    StoreLogin("");
    const QString login = m_centre->GetConf("LoginInfo");
    ASSERT_TRUE(
        AnswerOnce("upgrade_every_min=60\na==b=new\nno_such_setting=1\nMachineUniqueID=KVforged\nLoginInfo=forged\n"));
    C_TestUpgrade upgrade;
    // Each line of the reply has two pieces, a name and a value, and is therefore read as a
    // setting and not as a file.
    EXPECT_FALSE(upgrade.CheckForUpdate(false)) << "no file line, no update";
    EXPECT_EQ(m_centre->GetConf("upgrade_every_min"), QString("60"));
    EXPECT_EQ(m_centre->GetConfType("upgrade_every_min"), KVCONF_MIRRORED) << "type 0 keeps the kind";
    EXPECT_EQ(m_centre->GetConf("a=b"), QString("new"));
    // A push can change a setting that exists but cannot create one.
    EXPECT_FALSE(m_centre->ConfExists("no_such_setting"));
    // Local settings keep their value whatever the service sends; the same holds for the login
    // record below.
    EXPECT_EQ(m_centre->GetConf("MachineUniqueID"), QString("KVlocalmachine"));
    EXPECT_EQ(m_centre->GetConf("LoginInfo"), login);
    EXPECT_TRUE(capture.Contains(" C_KVUpgrade::CheckUpdate() > upgrade config upgrade_every_min=60"));
    EXPECT_TRUE(capture.Contains("upgrade config refused for the local setting MachineUniqueID"));
}

TEST_F(UpgradeTest, AnErrorPageChangesNothingAndKeepsTheBackOff)
{
    C_TestUpgrade upgrade;
    // The first line makes the whole reply an error page, so the well-formed setting and file
    // lines after it are dropped too. This differs from a single "<html>=..." line among file
    // lines, which is skipped alone.
    ASSERT_TRUE(AnswerOnce("<!DOCTYPE html>\nupgrade_every_min=5\nf=$00000001=http://h/f\n"));
    EXPECT_FALSE(upgrade.CheckForUpdate(false));
    EXPECT_EQ(m_centre->GetConf("upgrade_every_min"), QString("1440"));
    EXPECT_TRUE(upgrade.Urls().isEmpty());
    // The fault covers one request, so the check after the next one gets a normal reply again.
    ASSERT_TRUE(m_standin.SetFault("update", { { "status", "500" }, { "count", "1" } }));
    EXPECT_FALSE(upgrade.CheckForUpdate(false));
    EXPECT_FALSE(upgrade.CheckForUpdate(false)) << "a usable, empty reply";
    EXPECT_FALSE(upgrade.CheckForUpdate(false));
    // Four checks ran. The first met the error page without waiting, the second waited 2000 ms and
    // met status 500, the third waited 4000 ms and got a usable reply, which ended the back-off,
    // so the fourth added no wait.
    EXPECT_EQ(upgrade.waits, QList<unsigned long>({ 2000, 4000 }))
        << "the first check does not wait, the next ones back off until a usable reply";
}

TEST_F(UpgradeTest, TheBodyCarriesReleaseLoginSetAndTicketPercentEncoded)
{
    C_KVReportCapture capture;
    {
        C_TestUpgrade upgrade;
        C_StandinSignIn signIn(m_standin);
        upgrade.SetSignIn(&signIn);
        upgrade.CheckForUpdate(false);
        // Without a stored login the field is still sent, but empty, and the backup name and
        // ticket fields are left out.
        EXPECT_EQ(Body(), QString("rel=77&login="));
        EXPECT_EQ(signIn.calls, 0) << "no login, no sign-in";
    }
    ASSERT_TRUE(m_standin.AddAccount(kvtest::kLogin, kvtest::kPassword));
    StoreLogin(kvtest::kLogin, "Mon Mac & moi");
    C_TestUpgrade upgrade;
    C_StandinSignIn signIn(m_standin);
    upgrade.SetSignIn(&signIn);
    upgrade.CheckForUpdate(false);
    ASSERT_EQ(signIn.calls, 1);
    EXPECT_EQ(signIn.lastTimeout, C_KVUpgrade::kSignInTimeoutMs) << "the sign-in wait is bounded";
    const QString ticket = C_KVNet::GetVexgarTicket();
    ASSERT_FALSE(ticket.isEmpty());
    // The values are encoded so that they cannot break the form: "@" becomes %40, a blank %20 and
    // "&" %26. A bare "&" in the backup name would end that field early.
    EXPECT_EQ(Body(),
        "rel=77&login=user%40example.org&backup_name=Mon%20Mac%20%26%20moi&ticket="
            + QString::fromLatin1(QUrl::toPercentEncoding(ticket)));
    // The report shows that a ticket exists but masks its value, both in this line and in the
    // logged body.
    EXPECT_TRUE(capture.Contains(" C_KVUpgrade::CheckUpdate() >  ticket is ****"));
    EXPECT_TRUE(capture.Contains("&ticket=****"));
    // Goes through each captured line, not just the two above, so the ticket may not show up in
    // some other message either.
    for (const QString& line : capture.Texts())
        EXPECT_FALSE(line.contains(ticket)) << line.toStdString();

    upgrade.CheckForUpdate(false);
    EXPECT_EQ(signIn.calls, 1) << "a ticket held by the transport is used as it is";
}

TEST_F(UpgradeTest, TheBusSignInTakesTheTicketOfTheReplyOrGivesUp)
{
    // A stand-in for the server session on the bus: answers 10099 with a result and a ticket.
    class C_Answer : public I_KVCommandReceive
    {
    public:
        // Replies from inside the delivery of the request, so the answer is sent before this call
        // returns.
        bool ReceiveCommand(I_KVCommand* command) override
        {
            C_KVCommand reply(CMD_TOOL_RET_LOGIN);
            // The asker's receiver ID is copied into the reply so that it goes back to the sign-in
            // that is waiting.
            reply.SetReceiverID(command->GetReceiverID());
            // The order of the parameters matters: the result comes first and the ticket third,
            // with a filler between them that the sign-in does not hand out as a ticket.
            reply.AddParam(static_cast<int16_t>(result));
            reply.AddParam(QString("unused"));
            reply.AddParam(QString("T1CKET"));
            GetAppCenter()->GetCmdSwitch()->SendCommand(&reply);
            return true;
        }
        // 0 means signed in. Another value, such as the 17 used below, is a refusal.
        int result = 0;
    } answer;
    I_KVCommandSwitch* bus = m_centre->GetCmdSwitch();
    ASSERT_NE(bus, nullptr);
    C_KVUpdateSignInCommand signIn;
    C_KVDataLoginInfo login(kvtest::kLogin, kvtest::kPassword);
    QString ticket;
    EXPECT_FALSE(signIn.SignInAndWait(login, 20000, ticket)) << "nobody serves sign-ins";

    bus->AddReceive(&answer, KVSWITCH_PRIORITY_NORMAL);
    // Being on the bus is not enough: the receiver is also registered for the one command it
    // serves.
    bus->RegisterCommandID(CMD_TOOL_ASK_LOGIN, &answer);
    EXPECT_TRUE(signIn.SignInAndWait(login, 20000, ticket));
    EXPECT_EQ(ticket, QString("T1CKET"));
    // The refusal still carries "T1CKET" in its third parameter. The ticket is emptied before the
    // call, so the check below shows that it is not taken from a refused reply.
    answer.result = 17;
    ticket.clear();
    EXPECT_FALSE(signIn.SignInAndWait(login, 20000, ticket));
    EXPECT_TRUE(ticket.isEmpty());
    // The receiver is a local object, so it must leave the bus before the test returns, or the bus
    // would hold a pointer to a destroyed object.
    bus->RemoveReceive(&answer);
}

TEST_F(UpgradeTest, AFileIsFetchedOnlyWhenNeitherCopyHasItsCrc)
{
    // "same" is current in the application folder, "old" is outdated there but already downloaded,
    // and "stale" is outdated in both places.
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "same", "same"));
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "old", "old"));
    ASSERT_TRUE(kvcentre::WriteFile(Downloads() + "old", "new"));
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "stale", "old"));
    ASSERT_TRUE(kvcentre::WriteFile(Downloads() + "stale", "older"));
    // The same CRC in lower case is expected to count as different, because the comparison is by
    // exact text.
    const QString lower = CrcOf("same").toLower();
    // A file is wanted when neither copy has the announced CRC: "old" is skipped thanks to its
    // download, "stale" is not. With the malformed "1234" there is nothing to compare, and the
    // existence of the file decides: "absent" is fetched, "same" is not.
    const struct {
        const char* name;
        QString crc;
        bool fetch;
    } cases[] = {
        { "same", CrcOf("same"), false },
        { "old", CrcOf("new"), false },
        { "stale", CrcOf("new"), true },
        { "absent", CrcOf("new"), true },
        { "absent", "1234", true },
        { "same", "1234", false },
        { "same", lower, true },
    };
    C_KVReportCapture capture;
    C_TestUpgrade upgrade;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.crc.toStdString());
        EXPECT_EQ(upgrade.isnewversion(c.name, c.crc), c.fetch);
    }
    EXPECT_TRUE(capture.Contains("   -Error-C_KVUpgrade::isnewversion() > Bad Param"));
    EXPECT_TRUE(capture.Contains(" C_KVUpgrade::isnewversion() > check file crc : File=same CRC=" + CrcOf("same")
        + "current CRC is " + CrcOf("same")));
}

// The version is what follows "setup_v_", in any case and returned in lower case, up to a final
// ".dmg". Without that ending the rest is taken whole, so "1.2" does not lose its ".2" as if it
// were an extension. A name without the marker gives an empty string.
TEST(UpgradeVersion, TheVersionIsReadFromTheSetupFileName)
{
    EXPECT_EQ(C_KVUpgrade::GetFullVersion("Installer/KVBackup_setup_v_2.1.7.dmg"), QString("2.1.7"));
    EXPECT_EQ(C_KVUpgrade::GetFullVersion("INSTALLER/KVBACKUP_SETUP_V_2.1.7B.DMG"), QString("2.1.7b"));
    EXPECT_EQ(C_KVUpgrade::GetFullVersion("Installer/KVInstaller"), QString());
    EXPECT_EQ(C_KVUpgrade::GetFullVersion("setup_v_1.2"), QString("1.2"));
}

TEST_F(UpgradeTest, AVerifiedUpdateIsFetchedAndTheInstallerPutInPlace)
{
    Publish("KVBackupExe", kNewProgram);
    Publish("Installer/KVInstaller", kNewInstaller);
    // The installer in place has another CRC than the announced one, so it is fetched and then
    // replaced.
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "Installer/KVInstaller", "old installer"));
    C_KVReportCapture capture;
    C_TestUpgrade upgrade;
    EXPECT_TRUE(upgrade.Update(false));
    // The begin hook learns whether there is something to fetch, the end hook whether the update
    // succeeded.
    EXPECT_EQ(upgrade.begins, QList<bool>({ true }));
    EXPECT_EQ(upgrade.ends, QList<bool>({ true }));

    // A file outside Installer/ stays in the download folder; putting it into the application
    // folder is left to the installer.
    EXPECT_EQ(kvcentre::ReadFile(Downloads() + "KVBackupExe"), kNewProgram);
    EXPECT_TRUE(C_KVUpdateSignature::VerifyFile(Downloads() + "KVBackupExe", m_signer.PublicKey(), nullptr))
        << "the signature stays beside the verified copy";
    EXPECT_FALSE(QFile::exists(Downloads() + "KVBackupExe.gz"));
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Installer/KVInstaller"), kNewInstaller);
    // The signature moves along with the installer, so that it can be verified again in its new
    // place.
    EXPECT_TRUE(C_KVUpdateSignature::VerifyFile(m_app + "Installer/KVInstaller", m_signer.PublicKey(), nullptr));
    EXPECT_TRUE(QFileInfo(m_app + "Installer/KVInstaller").isExecutable());
    EXPECT_FALSE(QFile::exists(Downloads() + "Installer/KVInstaller"));
    EXPECT_TRUE(capture.Contains(" C_KVUpgrade::DownloadFiles() > kvinstaller.exe copied"));
    EXPECT_TRUE(capture.Contains(" C_KVUpgrade::DownloadFiles() > file " + Downloads()
        + "KVBackupExe.gz uncompressed to " + Downloads() + "KVBackupExe"));

    // A second cycle finds the program already downloaded and the installer already installed.
    capture.Clear();
    // False here means nothing to do and not a failure: the download and the installed installer
    // both have the announced CRC.
    EXPECT_FALSE(upgrade.Update(false));
    EXPECT_EQ(upgrade.ends, QList<bool>({ true, false }));
}

TEST_F(UpgradeTest, ATamperedOrUnsignedFileIsNeverInstalled)
{
    const struct {
        const char* what;
        bool sign;
        QByteArray served;
        const char* log;
    } cases[] = {
        { "changed after signing", true, "tampered content", "signature does not match" },
        { "no signature published", false, kNewProgram, "signature not published" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Publish("Installer/KVInstaller", kNewInstaller, c.sign);
        // The second file is correctly signed in the first row and still must not be copied:
        // copying waits until the whole list has passed.
        Publish("Installer/Other", "a plain installer file", c.sign);
        if (c.sign) {
            // Overwrites the served file after it was signed and leaves the old signature beside
            // it, so the two no longer belong together.
            ASSERT_TRUE(kvcentre::WriteFile(UpdateFolder() + "Installer/KVInstaller", c.served));
        }
        C_KVReportCapture capture;
        C_TestUpgrade upgrade;
        EXPECT_FALSE(upgrade.Update(false));
        EXPECT_EQ(upgrade.ends, QList<bool>({ false }));
        EXPECT_FALSE(QFile::exists(m_app + "Installer/KVInstaller"));
        EXPECT_FALSE(QFile::exists(m_app + "Installer/Other")) << "nothing is copied once a file failed";
        EXPECT_TRUE(capture.Contains("   -Error-C_KVUpgrade::DownloadFiles() > authenticity check failed ("
            + Downloads() + "Installer/KVInstaller): " + c.log));
        EXPECT_TRUE(capture.Contains("   -Error-C_KVUpgrade::Update() > Cannot Update !"));
        // Both folders are emptied so that the next row starts without an installer and without
        // files published by this one.
        QDir(m_app + "Installer").removeRecursively();
        QDir(UpdateFolder()).removeRecursively();
    }
}

TEST_F(UpgradeTest, ACrcMismatchFailsTheFileAndAnotherKeyLeavesNothingInstalled)
{
    Publish("Installer/KVInstaller", kNewInstaller);
    C_KVReportCapture capture;
    C_TestUpgrade upgrade;
    // The "=" of the query is doubled because the address travels as one piece of a reply line.
    const QString url = m_standin.BaseUrl() + "gate/current.php?file==Installer/KVInstaller.gz";
    // The file and its signature are good and only the announced CRC is wrong, so the CRC check
    // alone has to stop it.
    ASSERT_TRUE(AnswerOnce("Installer/KVInstaller=$DEADBEEF=" + url + "\n"));
    ASSERT_TRUE(upgrade.CheckForUpdate(false));
    EXPECT_FALSE(upgrade.DownloadFiles());
    EXPECT_TRUE(capture.Contains("   -Error- C_KVUpgrade::DownloadFiles() > local file CRC :" + CrcOf(kNewInstaller)
        + " remote file CRC :$DEADBEEF"));
    EXPECT_FALSE(QFile::exists(m_app + "Installer/KVInstaller"));
    // Removes the copy left by the failed attempt, so that the next part begins with a real
    // download.
    QDir(Downloads()).removeRecursively();

    // The right file, signed by a key the client does not know.
    kvupdate::C_TestSigner stranger;
    ASSERT_TRUE(stranger.Publish(UpdateFolder() + "Installer/KVInstaller", kNewInstaller));
    // A new updater, since the first one still expects the CRC $DEADBEEF.
    C_TestUpgrade fresh;
    ASSERT_TRUE(fresh.CheckForUpdate(false));
    EXPECT_FALSE(fresh.DownloadFiles());
    EXPECT_TRUE(capture.Contains("Installer/KVInstaller): signature does not match"));
    EXPECT_FALSE(QFile::exists(m_app + "Installer/KVInstaller"));
    EXPECT_TRUE(QFile::exists(Downloads() + "Installer/KVInstaller")) << "a refused copy stays for inspection";

    // A later call does not take that copy for a verified one because its CRC matches.
    Publish("Installer/KVInstaller", kNewInstaller);
    capture.Clear();
    // Uses the list from the earlier check. The refused copy has the right CRC but no signature
    // beside it, so it is fetched again; going by the CRC alone would install a file that was
    // refused before.
    EXPECT_TRUE(fresh.DownloadFiles());
    EXPECT_TRUE(capture.Contains("kept copy not authentic (no signature), fetched again"));
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Installer/KVInstaller"), kNewInstaller);
}

TEST_F(UpgradeTest, ADownloadThatFailsTwiceSucceedsOnTheThirdAttempt)
{
    Publish("KVBackupExe", kNewProgram);
    C_TestUpgrade upgrade;
    ASSERT_TRUE(upgrade.CheckForUpdate(false));
    // Set after the check, so that the failures hit the downloads and not the request for the
    // list. Attempts one and two fail and the third gets the file.
    ASSERT_TRUE(m_standin.SetFault("update", { { "status", "500" }, { "count", "2" } }));
    EXPECT_TRUE(upgrade.DownloadFiles());
    EXPECT_EQ(kvcentre::ReadFile(Downloads() + "KVBackupExe"), kNewProgram);

    // Without this the kept copy would match the announced CRC and no request would be made.
    QFile::remove(Downloads() + "KVBackupExe");
    C_KVReportCapture capture;
    // Three failures use up the three attempts, and the file is given up.
    ASSERT_TRUE(m_standin.SetFault("update", { { "status", "500" }, { "count", "3" } }));
    EXPECT_FALSE(upgrade.DownloadFiles());
    EXPECT_TRUE(
        capture.Contains("   -Error-C_KVUpgrade::DownloadFiles() > request error (" + Downloads() + "KVBackupExe)"));
}

TEST_F(UpgradeTest, CleaningKeepsAnnouncedFilesOrRenamesEverythingOnFailure)
{
    Publish("KVBackupExe", kNewProgram);
    C_TestUpgrade upgrade;
    ASSERT_TRUE(upgrade.CheckForUpdate(false));
    // "leftover.err0" is there on purpose: it takes the first name that "leftover" would be
    // renamed to.
    for (const char* name : { "KVBackupExe", "KVBackupExe.sig", "leftover", "leftover.err0" })
        ASSERT_TRUE(kvcentre::WriteFile(Downloads() + name, name));
    ASSERT_TRUE(kvcentre::WriteFile(Downloads() + "sub/inner", "inner"));

    SetDebugOption("NoDeleteUpdate=YES\n");
    upgrade.CleanPath(Downloads(), false);
    EXPECT_TRUE(QFile::exists(Downloads() + "leftover")) << "kept while updates are debugged";
    upgrade.CleanPath(Downloads(), true);
    // Each file gets the first free number. "leftover" finds .err0 taken and becomes .err1, then
    // "leftover.err0" becomes "leftover.err0.err0". The announced program and its signature are
    // renamed as well.
    EXPECT_EQ(QDir(Downloads()).entryList(QDir::Files, QDir::Name),
        QStringList({ "KVBackupExe.err0", "KVBackupExe.sig.err0", "leftover.err0.err0", "leftover.err1" }));

    SetDebugOption("NoDeleteUpdate=NO\n");
    ASSERT_TRUE(kvcentre::WriteFile(Downloads() + "KVBackupExe", "x"));
    ASSERT_TRUE(kvcentre::WriteFile(Downloads() + "KVBackupExe.sig", "x"));
    // With the option off, the same call deletes instead of renaming. What remains is the
    // announced file and the signature that belongs to it; the .err copies go too.
    upgrade.CleanPath(Downloads(), true);
    EXPECT_EQ(QDir(Downloads()).entryList(QDir::Files, QDir::Name), QStringList({ "KVBackupExe", "KVBackupExe.sig" }));
    EXPECT_TRUE(QFile::exists(Downloads() + "sub/inner")) << "sub-folders are left alone";
}

TEST_F(UpgradeTest, AnUnwritableDownloadFolderStopsTheUpdate)
{
    // Set up before the check, so that the state command sent during it is recorded.
    kvupdate::C_BusProbe probe(m_centre, { CMD_TOOL_UPGRADE_STATE });
    Publish("KVBackupExe", kNewProgram);
    // A folder in the way of the write test, which even a privileged user cannot open as a file.
    ASSERT_TRUE(QDir().mkpath(Downloads() + "tmp.test"));
    C_TestUpgrade upgrade;
    EXPECT_FALSE(upgrade.CheckForUpdate(false));
    // The command may reach the probe after the check has returned, hence the wait.
    ASSERT_TRUE(kvcentre::WaitUntil([&] { return probe.Count(CMD_TOOL_UPGRADE_STATE) == 1; }));
    EXPECT_EQ(probe.Seen(CMD_TOOL_UPGRADE_STATE).value(0).numbers, QVector<uint64_t>({ 43 }));
}

TEST_F(UpgradeTest, TheCycleStopsWhereTheHooksOrTheSwitchesSay)
{
    C_TestUpgrade refused;
    // A refusal by the start hook ends the cycle before the begin hook, so no begin is noted.
    refused.proceedOnStart = false;
    EXPECT_FALSE(refused.Update(false));
    EXPECT_TRUE(refused.begins.isEmpty());

    C_TestUpgrade nothing;
    EXPECT_FALSE(nothing.Update(false));
    // With nothing published the cycle still runs through: begin and end are both called, each
    // with false.
    EXPECT_EQ(nothing.begins, QList<bool>({ false }));
    EXPECT_EQ(nothing.ends, QList<bool>({ false }));

    C_TestUpgrade idle;
    idle.EnableUpdateThread(true, 0, false);
    EXPECT_TRUE(idle.wait(20000)) << "a period of 0 ends the thread at once";
    idle.EnableUpdateThread(true, 60, false);
    // Switching off must end a thread that is still waiting for its 60-minute period, and within
    // the wait below.
    idle.EnableUpdateThread(false, 60, false);
    EXPECT_TRUE(idle.wait(20000));
    // Enabling once more does not undo the switching off: the thread ends, and a direct Update()
    // stops before the begin hook.
    idle.EnableUpdateThread(true, 0, false);
    EXPECT_TRUE(idle.wait(20000));
    EXPECT_FALSE(idle.Update(false)) << "nothing enables the updater again";
    EXPECT_TRUE(idle.begins.isEmpty());
}

TEST_F(UpgradeTest, AMarkerFileForbidsUpdatesButNotThePushedSettings)
{
    Publish("KVBackupExe", kNewProgram);
    // The settings the gate pushes come from this file beside the update folder.
    ASSERT_TRUE(kvcentre::WriteFile(UpdateFolder() + "../update-settings.txt", "upgrade_every_min=30\n"));
    // The file is empty; its presence is what counts.
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "noexeupdate", ""));
    // The centre is created anew so that it starts with the marker in place. The fixture's pointer
    // has to be renewed with it, as the old object is gone.
    delete GetAppCenter();
    CreateAppCenter(15, 0x27, m_app);
    m_centre = GetAppCenter();
    ASSERT_NE(m_centre, nullptr);
    // Set again because a push changes only settings that exist; without it the value 30 would
    // have nothing to replace.
    m_centre->SetConf("upgrade_every_min", "1440", KVCONF_MIRRORED);
    C_KVReportCapture capture;
    C_TestUpgrade forbidden;
    EXPECT_FALSE(forbidden.CheckForUpdate(false));
    EXPECT_TRUE(capture.Contains(" C_KVUpgrade::CheckUpdate() no update (file or reg)"));
    EXPECT_EQ(m_centre->GetConf("upgrade_every_min"), QString("30"));
    // The file list is still read from the reply, although the answer is that there is no update.
    EXPECT_EQ(forbidden.Urls().keys(), QStringList({ "KVBackupExe" }));
}

class ManualUpgradeTest : public UpgradeTest
{
protected:
    // Adds the option to the fixture's set-up, so these tests run with manual upgrades switched on
    // while the tests of the base class do not.
    QStringList Extra() const override { return { R"({"name": "MANUAL_UPGRADE", "description": "", "value": true})" }; }
};

TEST_F(ManualUpgradeTest, DownloadsAreAnnouncedAndTheirProgressRelayed)
{
    kvupdate::C_BusProbe probe(m_centre, { CMD_TOOL_DOWNLOAD_START, CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS });
    // Equal bytes compress well, but the result is still larger than the 7 bytes announced below.
    const QByteArray setup(300000, 'x');
    const QString name = "Installer/KVBackup_setup_v_3.0.1.dmg";
    Publish(name, setup);
    C_TestUpgrade upgrade;
    upgrade.Init();
    // Outside the downloads a progress is not relayed.
    C_KVCommand early(CMD_TOOL_NET_DOWNLOAD_PROGRESS);
    early.AddParam(uint64_t(1));
    // The total of 2 marks this report: if it were relayed, the check further down that each total
    // is 7 would fail.
    early.AddParam(uint64_t(2));
    upgrade.ReceiveCommand(&early);
    // The transport reports at least once a second and when the total is reached: an announced size
    // below the compressed one makes the final report of even a fast download go out.
    ASSERT_TRUE(AnswerOnce(
        name + "=" + CrcOf(setup) + "=" + m_standin.BaseUrl() + "gate/current.php?file==" + name + ".gz=7\n"));
    EXPECT_TRUE(upgrade.Update(false));
    ASSERT_TRUE(kvcentre::WaitUntil([&] { return probe.Count(CMD_TOOL_DOWNLOAD_START) == 1; }));
    // The version is taken from the file name, "setup_v_3.0.1.dmg", and recorded once the download
    // has succeeded.
    EXPECT_EQ(m_centre->GetConf("UpgradeVersion"), QString("3.0.1"));
    // The final report, with the whole compressed size received.
    ASSERT_TRUE(kvcentre::WaitUntil([&] {
        // The first number is what has been received and the second the total. Received may exceed
        // 7, as the announced size is too small on purpose.
        for (const auto& seen : probe.Seen(CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS))
            if (seen.numbers.value(0) >= 7)
                return true;
        return false;
    }));
    for (const auto& seen : probe.Seen(CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS)) {
        ASSERT_EQ(seen.numbers.size(), 2);
        EXPECT_EQ(seen.numbers.at(1), uint64_t(7)) << "the announced size is the total, and nothing from outside";
    }

    // A failed call records no version.
    ASSERT_TRUE(AnswerOnce("Other=$DEADBEEF=" + m_standin.BaseUrl() + "gate/current.php?file==nothing.gz\n"));
    // The announced file does not exist on the gate, so the check reports an update but the
    // download cannot succeed.
    ASSERT_TRUE(upgrade.CheckForUpdate(false));
    EXPECT_FALSE(upgrade.DownloadFiles());
    // The 3.0.1 recorded before is cleared and not kept, so a failed download leaves no version
    // that looks ready to install.
    EXPECT_EQ(m_centre->GetConf("UpgradeVersion"), QString());
}

} // namespace
