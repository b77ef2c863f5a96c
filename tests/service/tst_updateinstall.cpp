// The update end to end and the hand-off: the stand-in announces files signed with the stand-in's
// signing tool, the client fetches and verifies them, writes "installer.cfg" and starts the
// project's installer, which puts them into the application folder and keeps what it replaced.
#include "service/C_KVInstall.h"
#include "service/C_KVUpdateSignature.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/UpdateTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

namespace {
using kvupdate::C_TestUpgrade;

// Upper bound, in milliseconds, for what the started installer does on its own. Install() returns
// before that work is done, so the tests poll the files the installer writes.
constexpr int kInstallWaitMs = 60000;

QString Tool()
{
    return QStringLiteral(KV_TEST_PROGRAM_DIR "/kvupdatesign");
}

// Runs the tool to its end and returns its trimmed standard output, which for "keygen" is the
// public key. The status is -1 when the tool does not finish within 30 seconds or cannot be
// started, since waitForFinished() returns false in both cases.
QString RunTool(const QStringList& arguments, int* status = nullptr)
{
    QProcess tool;
    tool.start(Tool(), arguments);
    const bool finished = tool.waitForFinished(30000);
    if (status)
        *status = finished ? tool.exitCode() : -1;
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

class UpdateInstallTest : public kvupdate::C_UpdateFixture
{
protected:
    void SetUp() override
    {
        m_keyFile = m_keys.path() + "/update-signing.pem";
        int status = -1;
        m_toolKey = RunTool({ "keygen", m_keyFile }, &status);
        ASSERT_EQ(status, 0) << "the signing tool makes a key pair";
        // The mask keeps just the read bits of the group and of others, so the comparison with an
        // empty set fails as soon as one of them is set.
        ASSERT_EQ(QFileInfo(m_keyFile).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
            << "the private key is the owner's only";
        // The base set-up comes last: m_toolKey is filled by now, so SigningKey() returns the
        // tool's key and not an empty string from here on.
        C_UpdateFixture::SetUp();
    }
    QString SigningKey() const override { return m_toolKey; }

    void PublishSigned(const QString& name, const QByteArray& content)
    {
        // The content is written before the tool runs, because the tool signs the file as it lies
        // on disk.
        ASSERT_TRUE(kvcentre::WriteFile(UpdateFolder() + name, content));
        int status = -1;
        RunTool({ "sign", m_keyFile, UpdateFolder() + name }, &status);
        ASSERT_EQ(status, 0);
    }
    // Looks into the first sub-folder of Installer/Replaced that the iterator gives, which is
    // enough while a test installs once. Without such a folder the result is an empty path.
    QString ReplacedCopy(const QString& relative) const
    {
        QDirIterator it(m_app + "Installer/Replaced", QDir::Dirs | QDir::NoDotAndDotDot);
        return it.hasNext() ? it.next() + "/" + relative : QString();
    }
    // A signed stand-in for the installer program that only notes each start.
    void PlaceNotingInstaller()
    {
        const QString program = m_app + "Installer/KVInstaller";
        // The script appends rather than overwrites, so started.txt holds one line for each start
        // and its content tells how often the installer ran.
        ASSERT_TRUE(kvcentre::WriteFile(program, "#!/bin/sh\necho started >> \"$(dirname \"$0\")/started.txt\"\n"));
        // Writing a file does not make it executable. The owner's bit is added to the permissions
        // it already has, or the program could not be started.
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        int status = -1;
        RunTool({ "sign", m_keyFile, program }, &status);
        ASSERT_EQ(status, 0);
    }

    // Holds the private key outside the application and update folders, and is removed together
    // with the fixture.
    QTemporaryDir m_keys;
    QString m_keyFile;
    QString m_toolKey;
};

TEST_F(UpdateInstallTest, ASignedUpdateIsFetchedVerifiedAndInstalled)
{
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "KVBackupExe", "old client"));
    // The old program gets the executable bit so that the end of the test can tell whether its
    // replacement took over that mode.
    QFile::setPermissions(m_app + "KVBackupExe", QFile::permissions(m_app + "KVBackupExe") | QFile::ExeOwner);
    const QByteArray installer = kvcentre::ReadFile(QStringLiteral(KV_TEST_PROGRAM_DIR "/Installer/KVInstaller"));
    ASSERT_FALSE(installer.isEmpty()) << "the project's installer is built beside the client";
    PublishSigned("KVBackupExe", "new client, version 2");
    PublishSigned("Resources/notes.txt", "what is new");
    PublishSigned("Installer/KVInstaller", installer);

    C_TestUpgrade upgrade;
    // The update puts only the installer in place. The program and the notes wait in the download
    // folder until the installer moves them.
    ASSERT_TRUE(upgrade.Update(false));
    ASSERT_EQ(kvcentre::ReadFile(m_app + "Installer/KVInstaller"), installer);
    ASSERT_TRUE(QFileInfo(m_app + "Installer/KVInstaller").isExecutable());

    C_KVInstall install(false);
    install.SetExeGuiName(m_centre->GetExeGuiName());
    install.SetAppName(m_centre->GetAppName());
    ASSERT_TRUE(install.Install());
    // The hand-off line has four pieces separated by "|": "v1", "monoexe", the program name and
    // the application name.
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Installer/installer.cfg"),
        ("v1|monoexe|" + m_centre->GetExeGuiName() + "|" + m_centre->GetAppName()).toLatin1());

    // The log entry marks the end of the installer's work. Checking the application folder earlier
    // would race with a process that is still copying; on a timeout the log is printed.
    ASSERT_TRUE(kvcentre::WaitUntil(
        [&] { return kvcentre::ReadFile(m_app + "Installer/installer.log").contains("update installed"); },
        kInstallWaitMs))
        << kvcentre::ReadFile(m_app + "Installer/installer.log").toStdString();
    EXPECT_EQ(kvcentre::ReadFile(m_app + "KVBackupExe"), QByteArray("new client, version 2"));
    EXPECT_TRUE(QFileInfo(m_app + "KVBackupExe").isExecutable()) << "the replaced program keeps its mode";
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Resources/notes.txt"), QByteArray("what is new"));
    // The content that was replaced must still be readable under Installer/Replaced.
    EXPECT_EQ(kvcentre::ReadFile(ReplacedCopy("KVBackupExe")), QByteArray("old client"));
    // An installed file leaves the download folder, and so does its signature.
    EXPECT_FALSE(QFile::exists(Downloads() + "KVBackupExe"));
    EXPECT_FALSE(QFile::exists(Downloads() + "Resources/notes.txt.sig"));
}

TEST_F(UpdateInstallTest, TheHandOffWritesItsLineAndStartsOnlyAnAuthenticInstaller)
{
    C_KVReportCapture capture;
    C_KVInstall missing;
    missing.SetExeGuiName("First");
    missing.SetAppName("App");
    // The folder is made by hand because no update has run here, and the configuration line needs
    // a place even when there is no installer.
    ASSERT_TRUE(QDir().mkpath(m_app + "Installer"));
    EXPECT_FALSE(missing.Install()) << "no installer program";
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Installer/installer.cfg"), QByteArray("v1|monoexe|First|App"))
        << "the line is written all the same";

    // Signed by a key the client does not know (here the client trusts the tool's key).
    ASSERT_TRUE(m_signer.Publish(m_app + "Installer/KVInstaller", "#!/bin/sh\ntouch \"$(dirname \"$0\")/bad\"\n"));
    EXPECT_FALSE(missing.Install());
    EXPECT_TRUE(capture.Contains("   -Error-C_KVInstall::Install() > installer not authentic, not started: "
                                 "signature does not match"));

    // The line cannot be written: nothing starts, whatever the installer.
    PlaceNotingInstaller();
    // A folder takes the name of the configuration file, so opening it for writing fails. The
    // installer is authentic at this point, so the refusal can come only from the line.
    QFile::remove(m_app + "Installer/installer.cfg");
    ASSERT_TRUE(QDir().mkpath(m_app + "Installer/installer.cfg"));
    EXPECT_FALSE(missing.Install());
    ASSERT_TRUE(QDir().rmdir(m_app + "Installer/installer.cfg"));

    C_KVInstall second;
    second.SetExeGuiName("KVBackupExe");
    second.SetAppName("KVBackup");
    EXPECT_TRUE(second.Install()) << "started from a folder whose path has a blank";
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Installer/installer.cfg"), QByteArray("v1|monoexe|KVBackupExe|KVBackup"));
    // The file appears before the detached installer has written its line into it.
    ASSERT_TRUE(kvcentre::WaitUntil(
        [&] { return !kvcentre::ReadFile(m_app + "Installer/started.txt").isEmpty(); }, kInstallWaitMs));
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Installer/started.txt"), QByteArray("started\n"))
        << "the refused hand-offs started nothing";
}

} // namespace
