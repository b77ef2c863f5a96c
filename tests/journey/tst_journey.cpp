// The road a new user's data takes through the headless engine, against the stand-in on loopback and
// the real watcher daemon: sign-in, a selection, the first full backup stored encrypted, changes seen
// by the daemon uploaded by a smart run, a local deletion purged on the service's clock, the tree
// restored, and an engine killed mid-way that picks up where it was.
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupScheduler.h"
#include "engine/actions/C_KVActionRestore.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVCommandID.h"
#include "platform/C_KVProcProcessTable.h"
#include "platform/I_KVProcessTable.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/C_KVDirectoryWatcher.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/journey/KVJourneyKit.h"
#include "tests/selection/KVScanTestKit.h"
#include "tests/support/KVDaemonNamedTable.h"
#include "tests/support/KVReportCapture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("journey@example.org");
const QString kPassword = QStringLiteral("journey-pass1");
const QString kSet = QStringLiteral("My Mac");
constexpr int32_t kComputer = 19000;
constexpr int32_t kRemoteDocuments = 13000;
constexpr int kLongMs = 400000;
constexpr int kPurgeDays = 3;
constexpr qint64 kDay = 86400;

// The core options of a machine that may use the whole processor and starts a run after the last
// at once: the engine sets "cpu_low", "cpu_high" and "pause_betwen_backup" from them at every start.
const QStringList kFullSpeed = FullSpeedOptions(true);

const QList<uint32_t> kWatched = { CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_BACKUP_INFO,
    CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED, CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_SCAN_PHASE_DONE,
    CMD_TOOL_FILE_CHANGED, CMD_TOOL_PURGE_END, CMD_TOOL_RESTORE_ENDED, CMD_TOOL_RESTORE_FILE_END };

// What a restore must give back of a file: its bytes, modification date and mode.
struct s_OnDisk {
    QByteArray bytes;
    QDateTime modified;
    QFile::Permissions permissions;
    bool operator==(const s_OnDisk& other) const
    {
        return bytes == other.bytes && modified == other.modified && permissions == other.permissions;
    }
};

std::ostream& operator<<(std::ostream& out, const s_OnDisk& file)
{
    return out << file.bytes.size() << " bytes, " << file.modified.toString(Qt::ISODate).toStdString() << ", mode "
               << std::hex << int(file.permissions) << std::dec;
}

// Every file below a folder, by its path from the folder ("/" and the rest).
QMap<QString, s_OnDisk> FilesBelow(const QString& folder)
{
    QMap<QString, s_OnDisk> files;
    const QString base = folder.endsWith('/') ? folder.chopped(1) : folder;
    const QMap<QString, QByteArray> bytes = Snapshot(base);
    for (auto it = bytes.constBegin(); it != bytes.constEnd(); ++it) {
        const QFileInfo info(it.key());
        // The service keeps dates to the second.
        QDateTime modified = info.lastModified();
        modified.setTime(QTime(modified.time().hour(), modified.time().minute(), modified.time().second()));
        files.insert(it.key().mid(base.size()), { it.value(), modified, info.permissions() });
    }
    return files;
}

// The files missing, added or different between two trees, one a line; empty when they are alike.
std::string Differences(const QMap<QString, s_OnDisk>& expected, const QMap<QString, s_OnDisk>& actual)
{
    std::ostringstream out;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!actual.contains(it.key()))
            out << "missing " << it.key().toStdString() << "\n";
        else if (!(actual.value(it.key()) == it.value()))
            out << "differs " << it.key().toStdString() << ": " << actual.value(it.key()) << " instead of "
                << it.value() << "\n";
    }
    for (const QString& name : actual.keys())
        if (!expected.contains(name))
            out << "added " << name.toStdString() << "\n";
    return out.str();
}

class Journey : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        FullSpeedAccount(kLogin, kPassword, true);
        m_tree = m_home.Sub("tree/");
        m_documents = m_home.Sub("Documents/");
        ASSERT_TRUE(QDir().mkpath(m_documents));
        ASSERT_TRUE(m_pipeDir.isValid());
        m_pipeFolder = m_pipeDir.path() + "/KVFSWatcher";
        m_previousPipeFolder = C_KVDirectoryWatcher::GetPipeFolder();
        C_KVDirectoryWatcher::SetPipeFolder(m_pipeFolder);
    }
    void TearDown() override
    {
        if (HasFailure() && m_capture)
            std::cout << DumpLog() << std::endl;
        EngineRun::TearDown();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
        SetProcessTable(nullptr);
        C_KVDirectoryWatcher::SetPipeFolder(m_previousPipeFolder);
    }

    // The watcher daemon over the kernel's events of HOME, as a copy of its own name: a second daemon
    // of the machine (another test's) is none of this one's business.
    void StartDaemon()
    {
        const QString program = m_pipeDir.path() + QString("/kvj%1").arg(::getpid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_PROGRAM_DIR "/KVMacFSWatcher"), program));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.Path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProgram(program);
        m_daemon.setArguments({ "--pipe-folder", m_pipeFolder, "--events", "inotify" });
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        m_table = std::make_unique<C_KVDaemonNamedTable>(static_cast<qint32>(m_daemon.processId()));
        SetProcessTable(m_table.get());
    }

    // A file with these bytes and a modification date of its own, noted as one the backup must hold.
    // The service keeps a file of an automatic category by its name below the category's folder.
    void Make(const QString& absolute, const QByteArray& bytes, bool selected = true, const QString& stored = QString())
    {
        ASSERT_TRUE(kvcentre::WriteFile(absolute, bytes)) << absolute.toStdString();
        QFile file(absolute);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(m_date.addSecs(m_expected.size() * 61), QFileDevice::FileModificationTime));
        if (selected)
            m_expected.insert(stored.isEmpty() ? absolute : stored, bytes);
    }
    // A mixed tree: a hundred files from 0 B to 20 MiB in nested folders, names with spaces, "|" and
    // non-ASCII, files of several modes; a hidden file that is not backed up, a folder that is not
    // selected, and documents of the automatic category. A ".tmp" file chosen by hand is the user's
    // choice: only the change notices leave such files out.
    void MakeTree()
    {
        const QStringList folders = { "", "with space/", "bar|folder/", QString::fromUtf8("été/ünï/"), "a/b/c/d/" };
        int n = 0;
        for (const QString& folder : folders)
            for (int i = 0; i < 20; ++i, ++n)
                Make(m_tree + folder + QString("f %1|%2.txt").arg(i).arg(n),
                    QByteArray(n * 37 % 9000, char('a' + n % 26)));
        Make(m_tree + "empty.txt", QByteArray());
        Make(m_tree + "a/big.bin", QByteArray(20 << 20, 'B'));
        Make(m_tree + "a/mib.bin", QByteArray(1 << 20, 'M'));
        Make(m_tree + "x.doc", "the letter, first draft");
        Make(m_tree + "draft.tmp", "kept by hand");
        Make(m_tree + "private.txt", "only mine");
        ASSERT_TRUE(QFile::setPermissions(m_tree + "private.txt", QFile::ReadOwner | QFile::WriteOwner));
        Make(m_tree + "a/run.sh", "#!/bin/sh\necho hi\n");
        ASSERT_TRUE(QFile::setPermissions(m_tree + "a/run.sh",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        Make(m_tree + ".hidden", "hidden", false);
        // Of no category: the documents of the whole computer would take it in.
        Make(m_home.Sub("elsewhere/unselected.dat"), "not chosen", false);
        Make(m_documents + "letter.doc", "Dear user", true, "/letter.doc");
        Make(m_documents + QString::fromUtf8("notes ü.txt"), "notes", true, QString::fromUtf8("/notes ü.txt"));
    }

    // The record the install wizard leaves, the upload settings, and the selection: the tree chosen by
    // hand as "other files", the documents by the automatic choice. Uploads go at full speed.
    void SeedAccountAndSelection()
    {
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = kSet;
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" }, { "upload_type1", "1" }, { "upload_type2", "1" }, { "upload_type3", "1" },
            { "upload_type4", "1" }, { "purge_min_days", QString::number(kPurgeDays) } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_tree, true);
    }

    bool StartEngine()
    {
        if (!Init(kWatched))
            return false;
        // One capture at a time: each puts back the sink it found when it goes.
        m_capture.reset();
        m_capture = std::make_unique<C_KVReportCapture>();
        return StartCore();
    }
    // The engine's scheduler runs on this thread's events: every wait keeps them going.
    bool Seen(uint32_t id, int count)
    {
        return kvtest::WaitUntil([&] { return m_recorder->Count(id) >= count; }, kLongMs);
    }
    // What the engine logged, into a file beside the build for a failed step.
    std::string DumpLog() const
    {
        const QString path = QDir::tempPath() + "/journey-engine.log";
        kvcentre::WriteFile(path, m_capture->Texts().join('\n').toUtf8());
        return "engine log in " + path.toStdString();
    }
    int Uploaded(QMap<QString, int>* counts = nullptr)
    {
        int total = -1;
        const QMap<QString, int> got = m_standin.Uploads(kLogin, &total);
        if (counts)
            *counts = got;
        return total;
    }
    // Waits until the stand-in counts these uploads of these names and this many in all.
    ::testing::AssertionResult UploadsReach(const QMap<QString, int>& names, int total)
    {
        QMap<QString, int> counts;
        bool reached = kvtest::WaitUntil(
            [&] {
                if (Uploaded(&counts) < total)
                    return false;
                for (auto it = names.constBegin(); it != names.constEnd(); ++it)
                    if (counts.value(it.key()) < it.value())
                        return false;
                return true;
            },
            kLongMs);
        // The engine, too, must be done with them: a run ended while it still waits for the service's
        // answer takes a stored file for a failed one.
        if (reached)
            reached = kvtest::WaitUntil([&] { return EngineUploaded() >= total - m_uploadedBefore; }, kLongMs);
        if (reached)
            return ::testing::AssertionSuccess();
        QStringList seen;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            seen << it.key() + "=" + QString::number(it.value());
        return ::testing::AssertionFailure()
            << "uploads " << Uploaded() << " of " << total << ": " << seen.join(", ").toStdString() << "\n"
            << DumpLog();
    }
    // The uploads the engine reported as done since it started.
    int EngineUploaded() const
    {
        if (!m_recorder)
            return std::numeric_limits<int>::max();
        return kvtest::UploadsReported(*m_recorder);
    }
    kvstore::s_Stored OnService(const QString& absolute, int32_t root = kComputer) const
    {
        return kvstore::StoredFile(m_standin.DataDir(), root, absolute);
    }

    // A request on the bus, answered by the engine's vault workers.
    std::unique_ptr<I_KVCommand> Ask(C_KVCommand& request, uint32_t replyID)
    {
        C_KVCommandSynchrone waiter;
        I_KVCommand* reply = nullptr;
        if (!waiter.Send(&request, replyID, reply, 60000)) {
            delete reply;
            return nullptr;
        }
        return std::unique_ptr<I_KVCommand>(reply);
    }
    // A command to the scheduler, as the behaviours send the user's requests.
    static bool Schedule(C_KVCommand& command)
    {
        I_KVScheduler* scheduler = GetScheduler();
        return scheduler && scheduler->SendCommand(&command);
    }
    // The user asks for a backup now: the running run ends and a new one, with its purge, begins.
    void BackupNow(int purgesBefore)
    {
        C_KVCommand now(CMD_TOOL_BACKUP_NOW);
        ASSERT_TRUE(Schedule(now));
        ASSERT_TRUE(Seen(CMD_TOOL_PURGE_END, purgesBefore + 1)) << DumpLog();
    }

    // The restore's download files, numbered in the temporary folder: none may stay.
    QStringList Downloads() const
    {
        return QDir(TmpPath())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QRegularExpression("^[0-9]+$"));
    }
    // A restore as the user starts it: the running run ends, the restore runs to its end.
    void Restore(uint16_t policy, const QString& folder)
    {
        const int before = m_recorder->Count(CMD_TOOL_RESTORE_ENDED);
        C_KVCommand restore(CMD_ACTION_RESTORE);
        restore.AddParam(policy);
        restore.AddParam(folder);
        restore.AddParam(false);
        ASSERT_TRUE(Schedule(restore));
        const int items = m_recorder->Count(CMD_TOOL_RESTORE_FILE_END);
        ASSERT_TRUE(Seen(CMD_TOOL_RESTORE_ENDED, before + 1)) << DumpLog();
        const auto ends = m_recorder->Received(CMD_TOOL_RESTORE_FILE_END);
        for (int i = items; i < ends.size(); ++i) {
            EXPECT_EQ(ends.at(i).numbers.value(0), 0u) << ends.at(i).texts.value(0).toStdString();
        }
        bool cancelled = true;
        ASSERT_TRUE(m_recorder->Received(CMD_TOOL_RESTORE_ENDED).last().command->GetParam(0, &cancelled));
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(GetAppCenter()->GetConf("RestoreStarted"), "");
    }

    QString m_tree;
    QString m_documents;
    QDateTime m_date { QDate(2026, 1, 2), QTime(3, 4, 5) };
    QMap<QString, QByteArray> m_expected;
    std::unique_ptr<C_KVReportCapture> m_capture;
    QTemporaryDir m_pipeDir;
    QString m_pipeFolder;
    QString m_previousPipeFolder;
    QProcess m_daemon;
    std::unique_ptr<C_KVDaemonNamedTable> m_table;
    // Uploads stored before the engine of this process started.
    int m_uploadedBefore = 0;
};

TEST_F(Journey, ANewUsersDataGoesUpFollowsItsChangesAndComesBack)
{
    MakeTree();
    SeedAccountAndSelection();
    StartDaemon();
    ASSERT_FALSE(HasFatalFailure());

    QElapsedTimer clock;
    clock.start();
    const auto step
        = [&](const char* name) { std::cout << name << " at " << clock.elapsed() / 1000 << " s" << std::endl; };
    // Sign-in: the engine signs in and fetches the settings and the backup set's figures.
    ASSERT_TRUE(StartEngine());
    ASSERT_TRUE(Seen(CMD_TOOL_BACKUP_INIT_END, 1));
    bool signedIn = false;
    ASSERT_TRUE(m_recorder->First(CMD_TOOL_BACKUP_INIT_END)->GetParam(0, &signedIn));
    ASSERT_TRUE(signedIn);
    ASSERT_TRUE(Seen(CMD_TOOL_ASK_GETCONF, 1));
    ASSERT_TRUE(Seen(CMD_TOOL_ASK_BACKUP_INFO, 1));

    step("first backup");
    // The first full backup: every selected file stored once, encrypted, with its meta data.
    ASSERT_TRUE(UploadsReach({}, m_expected.size()));
    QMap<QString, int> counts;
    EXPECT_EQ(Uploaded(&counts), m_expected.size());
    for (auto it = m_expected.constBegin(); it != m_expected.constEnd(); ++it) {
        EXPECT_EQ(counts.value(it.key()), 1) << it.key().toStdString();
    }
    for (const QString& name : counts.keys())
        EXPECT_TRUE(m_expected.contains(name)) << "not selected: " << name.toStdString();
    {
        const QString name = m_tree + "with space/f 3|23.txt";
        const kvstore::s_Stored stored = OnService(name);
        ASSERT_TRUE(stored.found);
        EXPECT_FALSE(stored.meta.trimmed().isEmpty());
        EXPECT_NE(stored.content, m_expected.value(name));
        const QByteArray plain
            = kvstore::OpenSslDecrypt(stored.content, C_KVToolCrypt::kHeaderSize, "3a915ce708b46fd2", m_pipeDir.path());
        EXPECT_EQ(plain.left(m_expected.value(name).size()), m_expected.value(name));
        EXPECT_TRUE(OnService("/letter.doc", kRemoteDocuments).found);
    }
    ASSERT_TRUE(Seen(CMD_TOOL_SCAN_PHASE_DONE, 1));
    EXPECT_NE(GetAppCenter()->GetConf("last_scan_end"), "");
    int total = m_expected.size();

    step("change");
    // Changes: the user stops the run; the next one, with the daemon running and a full scan done
    // lately, is smart and walks no folder of the disk: what the daemon reports is uploaded, and
    // nothing else.
    {
        C_KVCommand cancel(CMD_TOOL_CANCEL_BACKUP);
        ASSERT_TRUE(GetAppCenter()->GetCmdSwitch()->SendCommand(&cancel));
    }
    ASSERT_TRUE(Seen(CMD_TOOL_SCAN_PHASE_DONE, 2)) << DumpLog();
    EXPECT_FALSE(m_capture->Contains("realtime notification disabled")) << DumpLog();
    // The scan phase is over: from here on only the change notices bring anything to upload.
    // The chain from the kernel to the engine is up once a new folder of the selection is heard of.
    int probes = 0;
    const int heard = m_recorder->Count(CMD_TOOL_FILE_CHANGED);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            QDir().mkpath(m_tree + QString("probe %1").arg(probes++));
            return kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_FILE_CHANGED) > heard; }, 2000);
        },
        60000))
        << DumpLog();
    const QString modified = m_tree + "with space/f 3|23.txt";
    const QString added = m_tree + QString::fromUtf8("bar|folder/added é.txt");
    const QString movedFrom = m_tree + "a/mib.bin";
    const QString movedTo = m_tree + "with space/mib moved.bin";
    const QString saved = m_tree + "x.doc";
    const QString saving = m_tree + "x.tmp";
    ASSERT_TRUE(kvcentre::WriteFile(modified, "changed by the user"));
    ASSERT_TRUE(kvcentre::WriteFile(added, "a new file"));
    ASSERT_TRUE(QFile::rename(movedFrom, movedTo));
    // An editor's save: the new text goes to a temporary file that then replaces the document.
    ASSERT_TRUE(kvcentre::WriteFile(saving, "the letter, second draft"));
    ASSERT_EQ(std::rename(QFile::encodeName(saving).constData(), QFile::encodeName(saved).constData()), 0);
    total += 4;
    ASSERT_TRUE(UploadsReach({ { modified, 2 }, { added, 1 }, { movedTo, 1 }, { saved, 2 } }, total));
    EXPECT_EQ(Uploaded(&counts), total);
    EXPECT_EQ(counts.value(saving), 0);
    for (auto it = m_expected.constBegin(); it != m_expected.constEnd(); ++it) {
        if (it.key() != modified && it.key() != saved) {
            EXPECT_EQ(counts.value(it.key()), 1) << it.key().toStdString();
        }
    }

    step("purge");
    // Purge: a file deleted here, and the old place of the moved one, stay on the service until its
    // clock has gone past the days, then go; the others stay.
    const QString deleted = m_tree + "f 0|0.txt";
    ASSERT_TRUE(QFile::remove(deleted));
    BackupNow(m_recorder->Count(CMD_TOOL_PURGE_END));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(OnService(deleted).found);
    EXPECT_TRUE(OnService(movedFrom).found);
    ASSERT_TRUE(m_standin.Control({ { "action", "clock" }, { "offset", QString::number((kPurgeDays + 1) * kDay) } }));
    {
        C_KVCommand ask(CMD_TOOL_ASK_SERVERTIME);
        ASSERT_NE(Ask(ask, CMD_TOOL_RET_SERVERTIME), nullptr);
    }
    BackupNow(m_recorder->Count(CMD_TOOL_PURGE_END));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(OnService(deleted).found) << DumpLog();
    EXPECT_FALSE(OnService(movedFrom).found);
    for (const QString& kept : { modified, added, movedTo, saved, m_tree + QString("a/big.bin") })
        EXPECT_TRUE(OnService(kept).found) << kept.toStdString();
    EXPECT_TRUE(OnService("/letter.doc", kRemoteDocuments).found);
    // The full scans of the new runs found nothing to upload.
    EXPECT_EQ(Uploaded(), total);

    step("restore");
    // Restore: the tree and the documents deleted here come back to their places as they were;
    // restored below another folder, the tree lands at its full path and the documents in the
    // documents' folder.
    for (int category : { KVCATEGORY_DOCUMENTS, KVCATEGORY_FILES })
        GetAppCenter()->SetConf(
            C_KVBackupSelection::GetConfKeyForMode(1, category), QString::number(KVSELECT_AUTOMATIC), KVCONF_LOCAL);
    const QMap<QString, s_OnDisk> tree = FilesBelow(m_tree);
    const QMap<QString, s_OnDisk> documents = FilesBelow(m_documents);
    ASSERT_TRUE(QDir(m_tree).removeRecursively());
    ASSERT_TRUE(QDir(m_documents).removeRecursively());
    Restore(KVRESTORE_KEEP_NEWER, QString());
    ASSERT_FALSE(HasFatalFailure());
    QMap<QString, s_OnDisk> visible = tree;
    visible.remove("/.hidden");
    EXPECT_EQ(Differences(visible, FilesBelow(m_tree)), "");
    EXPECT_EQ(Differences(documents, FilesBelow(m_documents)), "");
    step("restore elsewhere");
    const QString elsewhere = m_home.Sub("restored here");
    Restore(KVRESTORE_OVERWRITE, elsewhere);
    ASSERT_FALSE(HasFatalFailure());
    QMap<QString, s_OnDisk> placed;
    for (auto it = visible.constBegin(); it != visible.constEnd(); ++it)
        placed.insert(m_tree.chopped(1) + it.key(), it.value());
    for (auto it = documents.constBegin(); it != documents.constEnd(); ++it)
        placed.insert("/" + QObject::tr("My Documents") + it.key(), it.value());
    EXPECT_EQ(Differences(placed, FilesBelow(elsewhere)), "");
    EXPECT_EQ(Downloads(), QStringList());
    EXPECT_EQ(Uploaded(&counts), total);
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        EXPECT_EQ(it.value(), it.key() == modified || it.key() == saved ? 2 : 1) << it.key().toStdString();
    }
    EXPECT_EQ(counts.value(saving), 0);

    // The engine stops cleanly and takes its marker away from the daemon's folder.
    Shut();
    EXPECT_EQ(Stored("closed"), "1");
    const QString marker = m_pipeFolder + QString("/[%1]").arg(::getpid());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !QFileInfo::exists(marker); }, 10000));
}

// The engine as another process for the kill step: "run" signs in and runs until killed, "restore"
// also starts a restore as the user does, "resume" runs until the restore it resumed has ended and
// then stops as the program does.
const char* const kPipesVariable = "KV_JOURNEY_PIPES";
const char* const kSignedIn = "SIGNED IN";
const char* const kRestored = "RESTORED";

TEST(EngineChild, Run)
{
    const QString mode = qEnvironmentVariable(ChildModeVariable());
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the engine another test starts";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, qEnvironmentVariable("HOME") + "/etc-xdg");
    RegisterDataTypes();
    ASSERT_TRUE(kvtest::InstallSelectionLayer());
    C_KVDirectoryWatcher::SetPipeFolder(qEnvironmentVariable(kPipesVariable));
    ASSERT_TRUE(InitCore(qEnvironmentVariable(ChildAppVariable())));
    // The recorder listens on the centre's bus, which ShutCore takes away: it goes first.
    auto recorder = std::make_unique<C_KVCommandRecorder>(
        GetAppCenter()->GetCmdSwitch(), QList<uint32_t> { CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_RESTORE_ENDED });
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder->Count(CMD_TOOL_BACKUP_INIT_END) > 0; }, 120000));
    std::cout << kSignedIn << std::endl;
    if (mode == "restore") {
        C_KVCommand restore(CMD_ACTION_RESTORE);
        restore.AddParam(static_cast<uint16_t>(KVRESTORE_KEEP_NEWER));
        restore.AddParam(QString());
        restore.AddParam(false);
        ASSERT_TRUE(GetScheduler() && GetScheduler()->SendCommand(&restore));
    } else if (mode == "resume") {
        ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder->Count(CMD_TOOL_RESTORE_ENDED) > 0; }, 240000));
        std::cout << kRestored << std::endl;
        recorder.reset();
        ShutCore();
        return;
    }
    kvtest::WaitUntil([] { return false; }, 600000);
    recorder.reset();
    ShutCore();
}

// Kill: the engine killed mid-upload and mid-restore and started again loses nothing, stores
// nothing twice, leaves no temporary file, and its last stop is a clean one.
TEST_F(Journey, KilledMidUploadAndMidRestoreItPicksUpWhereItWas)
{
    for (int i = 0; i < 12; ++i)
        Make(m_tree + QString("k/f%1.txt").arg(i), QByteArray(1000 + i * 700, char('k' + i % 10)));
    const QString interrupted = m_tree + "interrupted.bin";
    Make(interrupted, QByteArray(3 << 20, 'I'));
    SeedAccountAndSelection();
    ASSERT_FALSE(HasFatalFailure());
    // Uploads at 200 kB/s: the large file takes long enough to be cut.
    WriteOptions(kFullSpeed + QStringList { R"({"name": "UPLOAD_BANDWIDTH", "description": "", "value": 200})" });
    Seed({ { "normal_speed", "1" } });
    qputenv(kPipesVariable, QFile::encodeName(m_pipeFolder));
    const auto start = [&](const QString& mode, std::unique_ptr<QProcess>& child) {
        child = StartChild(mode);
        QByteArray output;
        WaitForOutput(*child, kSignedIn, output);
        ASSERT_TRUE(output.contains(kSignedIn)) << output.toStdString();
    };
    const auto kill = [](std::unique_ptr<QProcess>& child) {
        ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
        ASSERT_TRUE(child->waitForFinished(30000));
    };
    // The stand-in writes what it receives into its folder of partial uploads.
    const auto largeOnItsWay = [&] {
        for (const QFileInfo& part : QDir(m_standin.DataDir() + "/tmp").entryInfoList(QDir::Files))
            if (part.size() > (1 << 20))
                return true;
        return false;
    };

    // Killed while the large file is on its way: it is not stored.
    std::unique_ptr<QProcess> child;
    start("run", child);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil(largeOnItsWay, kLongMs)) << Uploaded() << " uploads";
    kill(child);
    ASSERT_FALSE(HasFatalFailure());
    QMap<QString, int> counts;
    Uploaded(&counts);
    EXPECT_EQ(counts.value(interrupted), 0);

    // Started again at full speed, with new files waiting: the interrupted upload goes first, then
    // the rest, each once.
    QStringList added;
    for (int i = 0; i < 3; ++i) {
        added << m_tree + QString("k/new%1.txt").arg(i);
        Make(added.last(), "new " + QByteArray::number(i));
    }
    Seed({ { "normal_speed", "0" } });
    WriteOptions(kFullSpeed);
    start("run", child);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(UploadsReach({}, m_expected.size()));
    kill(child);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Uploaded(&counts), m_expected.size());
    for (auto it = m_expected.constBegin(); it != m_expected.constEnd(); ++it) {
        EXPECT_EQ(counts.value(it.key()), 1) << it.key().toStdString();
    }
    const kvstore::s_Stored resumed = OnService(interrupted);
    EXPECT_TRUE(resumed.found);
    for (const QString& name : added)
        EXPECT_LT(resumed.id, OnService(name).id) << name.toStdString();

    // Killed mid-restore: the next start resumes the restore, which brings the whole tree back.
    const QMap<QString, s_OnDisk> tree = FilesBelow(m_tree);
    ASSERT_TRUE(QDir(m_tree).removeRecursively());
    Seed({ { C_KVBackupSelection::GetConfKeyForMode(1, KVCATEGORY_FILES), QString::number(KVSELECT_AUTOMATIC) } });
    ASSERT_TRUE(m_standin.SetFault("get", { { "stall_ms", "300" } }));
    ASSERT_TRUE(m_standin.SetFault("download", { { "stall_ms", "300" } }));
    start("restore", child);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return FilesBelow(m_tree).size() >= 3; }, kLongMs));
    kill(child);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_standin.ClearFaults());
    EXPECT_LT(FilesBelow(m_tree).size(), tree.size()) << "killed mid-restore";
    EXPECT_NE(Stored("RestoreStarted"), "");
    start("resume", child);
    ASSERT_FALSE(HasFatalFailure());
    const qint64 resumer = child->processId();
    QByteArray output;
    WaitForOutput(*child, kRestored, output);
    const bool finished = child->waitForFinished(120000);
    output += child->readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child->exitCode(), 0) << output.toStdString();
    EXPECT_EQ(Differences(tree, FilesBelow(m_tree)), "");
    EXPECT_EQ(Downloads(), QStringList());
    EXPECT_EQ(Uploaded(), m_expected.size());
    EXPECT_EQ(Stored("closed"), "1");
    EXPECT_EQ(Stored("RestoreStarted"), "");
    // The engine that stopped took its marker away; those of the killed ones go once the daemon,
    // started, finds their processes gone.
    const QString markers = m_pipeFolder;
    const auto left = [&] { return QDir(markers).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot); };
    EXPECT_FALSE(left().contains(QString("[%1]").arg(resumer))) << left().join(", ").toStdString();
    StartDaemon();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return left().isEmpty(); }, 60000)) << left().join(", ").toStdString();
}

} // namespace
