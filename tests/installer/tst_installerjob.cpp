// The installer program's work on a temporary application folder: only files whose signature holds
// are installed, all of them or none, each replaced file is kept, and its own files are left alone.
#include "installer/C_KVInstallerJob.h"
#include "service/C_KVUpdateSignature.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/UpdateTestKit.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a small application folder with the installer's folder inside it and the downloads inside
// that. A download's path below InstallFiles/ is also its target path below the application
// folder. Each test gets a fresh fixture, so a new folder and signer as well.
class InstallerJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = m_root.path() + "/app/";
        // The key written here belongs to the signer that signs the downloads; with any other key
        // no signature would hold.
        WriteCoreConf(m_signer.PublicKey());
        // Four fields divided by bars: a job later returns the third as the client program's file
        // name and the fourth as the application name.
        ASSERT_TRUE(kvcentre::WriteFile(Installer() + "installer.cfg", "v1|monoexe|KVBackupExe|KVBackup"));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "KVBackupExe", "old client"));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "Resources/keep.txt", "untouched"));
        // Narrows the file to its owner, so the test can tell a kept mode from a default one after
        // the replacement.
        QFile::setPermissions(m_app + "Resources/keep.txt", QFile::ReadOwner | QFile::WriteOwner);
    }
    // An empty key writes a configuration without the signing entry at all, rather than one with
    // an empty value.
    void WriteCoreConf(const QString& key)
    {
        const QStringList extra
            = { QString(R"({"name": "UPDATE_SIGNING_KEY", "description": "", "value": "%1"})").arg(key) };
        ASSERT_TRUE(
            kvcentre::WriteFile(m_app + "CoreConf.ini", kvcentre::CoreConf(key.isEmpty() ? QStringList() : extra)));
    }
    QString Installer() const { return m_app + "Installer/"; }
    QString Downloads() const { return Installer() + "InstallFiles/"; }
    // A failed ASSERT here leaves only this helper and not the calling test, though the test is
    // still reported as failed.
    void Download(const QString& name, const QByteArray& content, bool sign = true)
    {
        ASSERT_TRUE(m_signer.Publish(Downloads() + name, content, sign));
    }
    // Asks the job that ran for its folder; below it, kept files have the same relative paths as
    // in the application folder.
    QString Replaced(const C_KVInstallerJob& job, const QString& relative) const
    {
        return job.ReplacedFolder() + relative;
    }

    QTemporaryDir m_root;
    QString m_app;
    kvupdate::C_TestSigner m_signer;
};

TEST_F(InstallerJobTest, VerifiedFilesReplaceTheirCopiesWhichAreKept)
{
    // The three downloads that get installed cover a program that exists, a file with a narrowed
    // mode and a file that is new.
    Download("KVBackupExe", "new client");
    Download("Resources/keep.txt", "new notes");
    Download("Resources/added.txt", "added");
    // Correctly signed, so it is its place under Installer/ that keeps it from being installed,
    // and it does not make the run fail.
    Download("Installer/KVInstaller", "the installer never replaces itself");
    // These have no signatures, yet they must neither be installed nor stop the update as an
    // unsigned download would.
    for (const char* leftover : { "tmp.test", "old.gz", "stale.err0" })
        ASSERT_TRUE(kvcentre::WriteFile(Downloads() + leftover, "left by the client"));

    C_KVInstallerJob job(Installer());
    ASSERT_TRUE(job.Run()) << job.Log().join("\n").toStdString();
    EXPECT_EQ(job.GuiExeName(), QString("KVBackupExe"));
    EXPECT_EQ(job.AppName(), QString("KVBackup"));
    EXPECT_EQ(kvcentre::ReadFile(m_app + "KVBackupExe"), QByteArray("new client"));
    EXPECT_TRUE(QFileInfo(m_app + "KVBackupExe").isExecutable()) << "the client program can run";
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Resources/keep.txt"), QByteArray("new notes"));
    // Qt reports the owner's rights a second time as those of the current user, hence both pairs.
    // The mask keeps the read, write and execute bits of all four classes, so any right for group
    // or others fails the check.
    EXPECT_EQ(QFile::permissions(m_app + "Resources/keep.txt") & 0x7777,
        (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) & 0x7777)
        << "a replaced file keeps its mode";
    EXPECT_EQ(kvcentre::ReadFile(m_app + "Resources/added.txt"), QByteArray("added"));
    EXPECT_FALSE(QFile::exists(m_app + "Installer/KVInstaller"));
    EXPECT_FALSE(QFile::exists(m_app + "tmp.test"));
    EXPECT_FALSE(QFile::exists(m_app + "old.gz"));

    EXPECT_EQ(kvcentre::ReadFile(Replaced(job, "KVBackupExe")), QByteArray("old client"));
    EXPECT_EQ(kvcentre::ReadFile(Replaced(job, "Resources/keep.txt")), QByteArray("untouched"));
    EXPECT_FALSE(QFile::exists(Replaced(job, "Resources/added.txt"))) << "nothing was there to keep";
    // Both the download and its signature are gone after a successful run, so the same file is not
    // waiting for the next one.
    EXPECT_FALSE(QFile::exists(Downloads() + "KVBackupExe"));
    EXPECT_FALSE(QFile::exists(Downloads() + "KVBackupExe.sig"));
    EXPECT_TRUE(job.Log().contains("installed Resources/added.txt"));
}

TEST_F(InstallerJobTest, OneFileThatIsNotAuthenticStopsTheWholeUpdate)
{
    const struct {
        const char* what;
        bool sign;
        bool tamper;
        const char* why;
    } cases[] = {
        { "unsigned", false, false, "no signature" },
        { "changed after signing", true, true, "signature does not match" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Validly signed in both cases. That it is still not installed shows that one refused file
        // holds back the good ones too.
        Download("KVBackupExe", "new client");
        Download("Resources/keep.txt", "new notes", c.sign);
        // Overwrites the content after signing and leaves the signature file as it was, so the two
        // no longer match.
        if (c.tamper) {
            ASSERT_TRUE(kvcentre::WriteFile(Downloads() + "Resources/keep.txt", "tampered"));
        }
        C_KVInstallerJob job(Installer());
        EXPECT_FALSE(job.Run());
        EXPECT_TRUE(job.Log().contains(QString("refused Resources/keep.txt: ") + c.why))
            << job.Log().join("\n").toStdString();
        EXPECT_EQ(kvcentre::ReadFile(m_app + "KVBackupExe"), QByteArray("old client")) << "all or nothing";
        EXPECT_EQ(kvcentre::ReadFile(m_app + "Resources/keep.txt"), QByteArray("untouched"));
        // Clears the downloads so that the next case starts without this one's files; the
        // application folder needs no reset, as nothing in it changed.
        QDir(Downloads()).removeRecursively();
    }
}

TEST_F(InstallerJobTest, ItRefusesToWorkWithoutItsConfigurationOrTheKey)
{
    // One valid download waits through all the cases, so each refusal comes from the configuration
    // or the key.
    Download("KVBackupExe", "new client");
    const struct {
        const char* what;
        QByteArray cfg;
        bool key;
        const char* log;
    } cases[] = {
        { "another format", "v2|monoexe|KVBackupExe|KVBackup", true, "installer.cfg not understood" },
        { "a line end", "v1|monoexe|KVBackupExe|KVBackup|\n", true, "installer.cfg not understood" },
        { "no signing key", "v1|monoexe|KVBackupExe|KVBackup", false, "no update-signing key in the core options of " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kvcentre::WriteFile(Installer() + "installer.cfg", c.cfg));
        // Written anew in each round, so a case never inherits the key setting of the one before.
        WriteCoreConf(c.key ? m_signer.PublicKey() : QString());
        C_KVInstallerJob job(Installer());
        EXPECT_FALSE(job.Run());
        // Has to stop the test here, because first() must not be called on an empty list.
        ASSERT_FALSE(job.Log().isEmpty());
        // Compares only the beginning, since the message about the key continues after "of ".
        EXPECT_TRUE(job.Log().first().startsWith(c.log)) << job.Log().first().toStdString();
        EXPECT_EQ(kvcentre::ReadFile(m_app + "KVBackupExe"), QByteArray("old client"));
    }
    QFile::remove(Installer() + "installer.cfg");
    C_KVInstallerJob job(Installer());
    EXPECT_FALSE(job.Run());
    // The last case also left the core options without a key, yet this is the only entry: the job
    // looks for its configuration first and stops there.
    EXPECT_EQ(job.Log(), QStringList({ "installer.cfg missing" }));
}

} // namespace
