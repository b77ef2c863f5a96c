// The whole engine, headless against the stand-in on loopback, killed with SIGKILL while a restore is
// writing files back: the next start resumes the kept restore and completes it, every file byte for
// byte with its date and mode, nothing written twice, and no temporary file left in the temporary
// folder or beside the targets.
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataUtils.h"
#include "foundation/KVCommandID.h"
#include "foundation/e_KVCrypto.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVPutAsUpload.h"
#include "tests/support/KVOwnModes.h"
#include "tests/support/KVReportCapture.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <utime.h>

#include <csignal>
#include <iostream>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("restorekill@example.org");
const QString kPassword = QStringLiteral("pass-word1");
const char* const kRestoring = "RESTORING";
const char* const kBackedUp = "BACKEDUP";

// Keeps the newer file: what the killed run wrote is kept on the resume, the rest is fetched.
constexpr uint16_t kKeepNewer = 0;
constexpr uint16_t kKept = 34;

const QFile::Permissions kOwner = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kShared = kOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kRunnable = kShared | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
const QFile::Permissions kModeBits = kRunnable | QFile::WriteGroup | QFile::WriteOther;

struct s_File {
    QString relative;
    QByteArray bytes;
    QFile::Permissions permissions;
    QString date;
};

// A small mixed tree: sizes from empty to a few blocks, private, shared and runnable files, nested
// folders, many files so that the kill falls between the first written and the last.
QList<s_File> Tree()
{
    QList<s_File> files;
    for (int i = 0; i < 24; ++i) {
        const QString folder = i % 3 == 0 ? "o/" : i % 3 == 1 ? "o/sub/" : "o/sub/deep/";
        QByteArray bytes;
        if (i % 8 == 1)
            bytes = QByteArray();
        else if (i == 5)
            // Above the block size: downloaded in blocks through a resume file that outlives a stall.
            bytes = QByteArray(2200000, char('a' + i % 26));
        else if (i % 8 == 5)
            bytes = QByteArray(300000 + i, char('a' + i % 26));
        else
            bytes = "file " + QByteArray::number(i) + "\n" + QByteArray(i * 97, char('A' + i % 26));
        const QFile::Permissions mode = i % 4 == 0 ? kOwner : i % 4 == 1 ? kRunnable : kShared;
        const QString date
            = QDateTime(QDate(2020, 1 + i % 12, 1 + i), QTime(i % 24, 7, 9)).toString("yyyy-MM-dd hh:mm:ss");
        files.append({ folder + QString("f%1.dat").arg(i, 2, 10, QChar('0')), bytes, mode, date });
    }
    return files;
}

bool SetDate(const QString& path, const QString& date)
{
    const QDateTime when = QDateTime::fromString(date, "yyyy-MM-dd hh:mm:ss");
    struct utimbuf times;
    times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QString DateOf(const QString& path)
{
    return QFileInfo(path).lastModified().toString("yyyy-MM-dd hh:mm:ss");
}

void PutAll(const QString& root, const QList<s_File>& files)
{
    for (const s_File& file : files) {
        const QString path = root + file.relative;
        const QFileInfo info(path);
        C_KVDataFileInfo local;
        local.SetVaultID(100000);
        local.SetAbsolutePath(info.absolutePath() + "/");
        local.SetName(info.fileName());
        local.SetSize(static_cast<uint64_t>(info.size()));
        local.SetDateLastModif(DateOf(path));
        local.SetPermissions(info.permissions() & kModeBits);
        kvengine::PutAsUpload(path, local, 19000);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Not a test of its own: the engine that the test below starts as another process and kills. It
// signs in, then starts the restore on the bus as the restore behaviour does, and runs until killed.
TEST(EngineChild, Run)
{
    const QString mode = qEnvironmentVariable(ChildModeVariable());
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the engine another test starts";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, qEnvironmentVariable("HOME") + "/etc-xdg");
    RegisterDataTypes();
    ASSERT_TRUE(InitCore(qEnvironmentVariable(ChildAppVariable())));
    C_KVCommandRecorder recorder(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_BACKUP_INIT_END });
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_INIT_END, 1, 60000));
    if (mode == "backup") {
        PutAll(qEnvironmentVariable("HOME") + "/tree/", Tree());
        std::cout << kBackedUp << std::endl;
        ShutCore();
        return;
    }
    C_KVCommand restore(CMD_ACTION_RESTORE);
    restore.AddParam(kKeepNewer);
    restore.AddParam(QString());
    restore.AddParam(false);
    GetAppCenter()->GetCmdSwitch()->SendCommand(&restore);
    std::cout << kRestoring << std::endl;
    kvtest::WaitUntil([] { return false; }, 240000);
    ShutCore();
}

class RestoreKill : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        m_tree = m_home.Sub("tree/");
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        // The restore side takes the other files automatically: the whole computer's stored tree.
        Seed({ { "LoginInfo", login.Serialize() }, { C_KVBackupSelection::GetConfKeyForMode(1, 4), "1" } });
    }
    QString T(const QString& relative) const { return m_tree + relative; }

    void Make(const QList<s_File>& files)
    {
        for (const s_File& file : files) {
            const QString path = T(file.relative);
            ASSERT_TRUE(kvcentre::WriteFile(path, file.bytes));
            ASSERT_TRUE(QFile::setPermissions(path, file.permissions));
            ASSERT_TRUE(SetDate(path, file.date));
        }
    }

    // The first backup, by the engine signed in: every file sent to the whole computer's root
    // through the meta vault, encrypted, as an upload sends it.
    void BackUp(const QList<s_File>& files)
    {
        // In a process of its own: the engine starts once in this one, for the resume.
        Q_UNUSED(files);
        std::unique_ptr<QProcess> child = StartChild("backup");
        QByteArray output;
        WaitForOutput(*child, kBackedUp, output);
        ASSERT_TRUE(child->waitForFinished(120000));
        output += child->readAll();
        ASSERT_TRUE(output.contains(kBackedUp)) << output.toStdString();
    }

    // Every file below the tree, relative names (hidden ones too: a temporary file beside a target).
    QStringList FilesBelowTree() const
    {
        QStringList names;
        const auto files = Snapshot(m_tree);
        for (auto it = files.begin(); it != files.end(); ++it)
            names << QDir(m_tree).relativeFilePath(it.key());
        return names;
    }
    QStringList Temporaries() const
    {
        return QDir(TmpPath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The client's folders in the data, cache and state folders.
    QStringList OwnFolders() const
    {
        return { m_home.DataHome() + "KVClient/", m_home.CacheHome() + "KVClient/", m_home.StateHome() + "KVClient/" };
    }
    QStringList OpenToOthers() const
    {
        QStringList open;
        for (const QString& folder : OwnFolders())
            open += kvtest::OpenToOthers(folder);
        return open;
    }
    // Notes the files being written in the temporary and resume folders, and those others could read.
    void SampleTemporaries()
    {
        for (const QString& folder : { TmpPath(), UserPath() + "ResumeDown/" }) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                m_seenTemporaries.insert(path);
                if (!kvtest::OpenToOthers(path).isEmpty())
                    m_openTemporaries.insert(path);
            }
        }
    }

    // Backs up the tree, deletes it, and kills the engine restoring it once a few files are back; the
    // files then below the tree.
    void KillMidRestore(const QList<s_File>& tree, const QStringList& expected, QStringList& written)
    {
        Make(tree);
        BackUp(tree);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir(T("o")).removeRecursively());
        // Each download waits a little, so that the engine is killed between the first file written
        // and the last.
        ASSERT_TRUE(m_standin.SetFault("get", { { "stall_ms", "300" } }));
        ASSERT_TRUE(m_standin.SetFault("download", { { "stall_ms", "300" } }));
        std::unique_ptr<QProcess> child = StartChild("restore");
        QByteArray output;
        WaitForOutput(*child, kRestoring, output);
        ASSERT_TRUE(output.contains(kRestoring)) << output.toStdString();
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] {
                output += child->readAll();
                SampleTemporaries();
                // A small download lives in memory: the large one's blocks are what is surely seen.
                return (FilesBelowTree().size() >= 4 && !m_seenTemporaries.isEmpty())
                    || child->state() == QProcess::NotRunning;
            },
            120000))
            << output.toStdString();
        ASSERT_EQ(child->state(), QProcess::Running) << output.toStdString();
        ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
        ASSERT_TRUE(child->waitForFinished(30000));
        ASSERT_TRUE(m_standin.ClearFaults());

        written = FilesBelowTree();
        ASSERT_LT(written.size(), tree.size()) << "killed mid-restore";
        for (const QString& name : written)
            EXPECT_TRUE(expected.contains(name))
                << "only whole targets, no temporary beside them: " << name.toStdString();
        EXPECT_EQ(Stored("RestoreStarted"), QString("0|0|")) << "the killed restore is kept for the next start";
    }

    QString m_tree;
    QSet<QString> m_seenTemporaries;
    QSet<QString> m_openTemporaries;
};

// The umask of a usual desktop session for one test, whatever the test runner's.
class C_Umask
{
public:
    explicit C_Umask(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~C_Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

QStringList Names(const QList<s_File>& tree)
{
    QStringList names;
    for (const s_File& file : tree)
        names << file.relative;
    names.sort();
    return names;
}

TEST_F(RestoreKill, AKilledRestoreLeavesOnlyWholeTargetsWithTheirDatesAndStaysPending)
{
    const QList<s_File> tree = Tree();
    const QStringList expected = Names(tree);
    QStringList written;
    KillMidRestore(tree, expected, written);
    if (HasFatalFailure())
        return;
    for (const s_File& file : tree) {
        if (!written.contains(file.relative))
            continue;
        const QString path = T(file.relative);
        EXPECT_EQ(kvcentre::ReadFile(path), file.bytes) << path.toStdString();
        EXPECT_EQ(DateOf(path), file.date) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).permissions() & kModeBits, file.permissions) << path.toStdString();
    }
}

// Also: under the usual umask 022, what the client writes is the user's alone, the restore's temporary
// files while they are being written, and every folder and file it keeps after the kill and after the
// resumed restore.
TEST_F(RestoreKill, AKilledRestoreResumesAtTheNextStartAndCompletesWithNothingLostOrLeftOver)
{
    C_Umask usual(022);
    const QList<s_File> tree = Tree();
    const QStringList expected = Names(tree);
    QStringList written;
    KillMidRestore(tree, expected, written);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(m_seenTemporaries.isEmpty()) << "a temporary file was seen while the restore wrote it";
    EXPECT_EQ(m_openTemporaries.values(), QStringList());
    EXPECT_EQ(OpenToOthers(), QStringList()) << "after the kill";

    // The next start: the start-up action signs in and resumes the kept restore.
    ASSERT_TRUE(Init({ CMD_ACTION_RESTORE, CMD_TOOL_RESTORE_ENDED, CMD_TOOL_RESTORE_FILE_END, CMD_TOOL_ASK_VAULT_GET,
        CMD_TOOL_BACKUP_INIT_END }));
    C_KVReportCapture capture;
    ASSERT_TRUE(StartCore());
    // The scheduler runs on this thread's events: wait running them, never blocking them.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_RESTORE_ENDED) > 0; }, 240000))
        << capture.Texts().join("\n").toStdString()
        << kvcentre::Unscramble(kvcentre::ReadFile(LogPath() + "KVBackup.log")).right(6000).toStdString();
    const auto ended = m_recorder->First(CMD_TOOL_RESTORE_ENDED);
    bool cancelled = true;
    ASSERT_TRUE(ended->GetParam(0, &cancelled));
    EXPECT_FALSE(cancelled);
    // Nobody asked for it in this run: the start-up action resumed it, after its sign-in.
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_BACKUP_INIT_END), 1);

    // What the killed run wrote whole is kept, the rest fetched once each.
    int kept = 0;
    int failed = 0;
    for (const auto& end : m_recorder->Received(CMD_TOOL_RESTORE_FILE_END)) {
        const uint64_t result = end.numbers.value(0);
        kept += result == kKept;
        failed += result != 0 && result != kKept;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(kept, written.size());
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_VAULT_GET), tree.size() - written.size());
    Shut();

    for (const s_File& file : tree) {
        const QString path = T(file.relative);
        EXPECT_EQ(kvcentre::ReadFile(path), file.bytes) << path.toStdString();
        EXPECT_EQ(DateOf(path), file.date) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).permissions() & kModeBits, file.permissions) << path.toStdString();
    }
    EXPECT_EQ(FilesBelowTree(), expected);
    EXPECT_EQ(Temporaries(), QStringList()) << "no download left in the temporary folder";
    EXPECT_EQ(OpenToOthers(), QStringList()) << "after the resumed restore";
    // Read back from the settings the engine saved as it ended.
    const QString pending = Stored("RestoreStarted");
    EXPECT_TRUE(pending.isEmpty() || pending == "<absent>")
        << "the completed restore is no longer pending: " << pending.toStdString();
}

} // namespace
