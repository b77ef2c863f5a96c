// The restore action against the stand-in on loopback: a small tree is first backed up through the
// meta vault as an upload does (encrypted, with its dates and permissions), then restored in place or
// below another folder, with each overwrite policy, the low-space questions, the cancels that keep or
// clear the pending restore, and a service that lists a path leading out of the tree.
#include "engine/actions/C_KVActionRestore.h"

#include "engine/actions/C_KVActionBackupInit.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/I_KVMetaVaultInfo.h"
#include "engine/actions/C_KVRestoreApplications.h"
#include "engine/actions/C_KVRestoreTarget.h"
#include "engine/actions/KVRestoreHooks.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "foundation/e_KVCrypto.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/engine/KVPutAsUpload.h"
#include "tests/selection/KVScanRemoteKit.h"
#include "tests/sources/mail/KVThunderbirdProfile.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVHeldFileLock.h"
#include "tests/support/KVNamedProcess.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <functional>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(", ").toStdString() << '}';
}

namespace {

using kvscan::kComputer;

constexpr int32_t kRemoteMusic = 15000;

struct s_File {
    QString relative;
    QByteArray bytes;
    QFile::Permissions permissions;
    QString date;
};

const QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kShared = kPrivate | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kRunnable = kShared | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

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

QFile::Permissions ModeOf(const QString& path)
{
    return QFileInfo(path).permissions()
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// Every file below a folder, relative names.
QStringList FilesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Lets the test say how much room the action finds for the item of a size.
class C_TestRestore : public C_KVActionRestore
{
public:
    std::function<uint64_t(uint64_t)> freeSize;

protected:
    bool ValidateFileToDownload(const I_KVDataInfo* record) override
    {
        m_size = record->GetSize();
        return true;
    }
    uint64_t DriveFreeSize(const QString& path) override
    {
        return freeSize ? freeSize(m_size) : C_KVActionRestore::DriveFreeSize(path);
    }

private:
    uint64_t m_size = 0;
};

class Restore : public kvscan::C_RemoteStage
{
protected:
    void SetUp() override
    {
        kvscan::C_RemoteStage::SetUp();
        if (HasFatalFailure())
            return;
        // Uploads answer the stored item's listing line, as the service does today.
        C_KVServer::SetSessionVersion(6, QStringLiteral("PUT"));
        m_scheduler = std::make_unique<kvtest::C_TestScheduler>(Bus());
        m_recorder = std::make_unique<C_KVCommandRecorder>(Bus(),
            QList<uint32_t> { CMD_TOOL_RESTORE_STARTED, CMD_TOOL_RESTORE_ENDED, CMD_TOOL_RESTORE_PROGRESS,
                CMD_TOOL_RESTORE_FILE_START, CMD_TOOL_RESTORE_FILE_END, CMD_TOOL_ASK_VAULT_GET,
                CMD_TOOL_ASK_LOW_SPACE_CONTINUE });
        m_recorder->onReceive = [this](I_KVCommand* command) {
            if (command->GetCommandID() != CMD_TOOL_ASK_LOW_SPACE_CONTINUE)
                return;
            if (onLowSpace)
                onLowSpace();
            C_KVCommand reply(CMD_TOOL_RET_LOW_SPACE_CONTINUE);
            reply.SetReceiverID(command->GetReceiverID());
            reply.SetTransactionID(command->GetTransactionID());
            reply.AddParam(stopOnLowSpace.load());
            Bus()->SendCommand(&reply);
        };
    }
    void TearDown() override
    {
        KVSetMissingDriveForTest(QString());
        m_recorder.reset();
        m_scheduler.reset();
        DeleteBackupSelection();
        kvscan::C_RemoteStage::TearDown();
    }
    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }

    // The restore side chooses these categories automatically.
    void Choose(const QList<int>& categories)
    {
        for (int category : categories)
            ASSERT_TRUE(GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(1, category), "1", 3));
        ASSERT_TRUE(CreateBackupSelection());
        ASSERT_TRUE(InitBackupSelection());
    }

    // Writes the files below the tree with their modes and dates.
    void Make(const QList<s_File>& files)
    {
        for (const s_File& file : files) {
            const QString path = T(file.relative);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(kvscan::WriteBytes(path, file.bytes));
            ASSERT_TRUE(QFile::setPermissions(path, file.permissions));
            ASSERT_TRUE(SetDate(path, file.date));
        }
    }

    // The first backup: every file sent to the remote root through the meta vault, as an upload sends
    // it, the record built from the local file with its date and permissions.
    void BackUp(const QList<s_File>& files, int32_t remoteRoot = kComputer, int32_t localRoot = 100000,
        const QString& localBase = QString())
    {
        for (const s_File& file : files) {
            const QString path = localBase.isEmpty() ? T(file.relative) : localBase + file.relative;
            const QFileInfo info(path);
            C_KVDataFileInfo local;
            QString relative = info.absolutePath() + "/";
            if (!localBase.isEmpty())
                relative = "/" + QDir(localBase).relativeFilePath(info.absolutePath()) + "/";
            relative.replace("/./", "/");
            local.SetVaultID(localRoot);
            local.SetAbsolutePath(relative);
            local.SetName(info.fileName());
            local.SetSize(static_cast<uint64_t>(info.size()));
            local.SetDateLastModif(DateOf(path));
            local.SetPermissions(ModeOf(path));
            kvengine::PutAsUpload(path, local, remoteRoot);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    // Runs a restore with a start command of these parameters and waits for its end.
    void Run(C_KVActionRestore& action, const QList<std::function<void(C_KVCommand&)>>& params)
    {
        C_KVCommand start(CMD_ACTION_RESTORE);
        for (const auto& add : params)
            add(start);
        action.DoAction(&start, nullptr);
        ASSERT_TRUE(action.wait(240000));
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_RESTORE_ENDED, 1));
    }
    void Run(C_KVActionRestore& action, uint16_t policy, const QString& folder = QString(), bool toOrigin = false)
    {
        Run(action,
            { [=](C_KVCommand& c) { c.AddParam(policy); }, [=](C_KVCommand& c) { c.AddParam(folder); },
                [=](C_KVCommand& c) { c.AddParam(toOrigin); } });
    }

    // The results of the items, by the name the restore announced them with.
    QMap<QString, int> Results() const
    {
        QMap<QString, int> results;
        for (const auto& end : m_recorder->Received(CMD_TOOL_RESTORE_FILE_END))
            results.insert(end.texts.value(0), static_cast<int>(end.numbers.value(0)));
        return results;
    }
    // [0] of the end notice: -1 when it has none.
    int Ended() const
    {
        const auto end = m_recorder->First(CMD_TOOL_RESTORE_ENDED);
        bool cancelled = false;
        if (!end || end->GetNbParam() == 0)
            return -1;
        return end->GetParam(0, &cancelled) && cancelled ? 1 : 0;
    }
    QString Pending() const { return GetAppCenter()->GetConf("RestoreStarted"); }

    std::unique_ptr<kvtest::C_TestScheduler> m_scheduler;
    std::unique_ptr<C_KVCommandRecorder> m_recorder;
    std::atomic<bool> stopOnLowSpace { false };
    std::function<void()> onLowSpace;
};

const QList<s_File> kTree {
    { "o/a.dat", "first file\n", kShared, "2024-03-04 05:06:07" },
    { "o/secret.dat", QByteArray(70000, 's'), kPrivate, "2023-01-02 03:04:05" },
    { "o/sub/run.dat", "#!/bin/sh\necho hi\n", kRunnable, "2022-12-31 23:59:58" },
    { "o/sub/empty.dat", "", kShared, "2021-06-07 08:09:10" },
};

TEST_F(Restore, TheDeletedTreeComesBackInPlaceByteForByteWithItsDatesAndModes)
{
    Choose({ 4 });
    Make(kTree);
    BackUp(kTree);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());

    C_KVActionRestore action;
    Run(action, KVRESTORE_KEEP_NEWER);
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Pending(), "");
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESTORE_STARTED), 1);
    for (const s_File& file : kTree) {
        const QString path = T(file.relative);
        EXPECT_EQ(kvcentre::ReadFile(path), file.bytes) << path.toStdString();
        EXPECT_EQ(DateOf(path), file.date) << path.toStdString();
        EXPECT_EQ(ModeOf(path), file.permissions) << path.toStdString();
    }
    EXPECT_EQ(FilesBelow(T("o")).size(), kTree.size());
    for (int result : Results())
        EXPECT_EQ(result, 0);
    EXPECT_EQ(Results().size(), kTree.size());
    // Downloads went to the numbered temporary files, none of which stays.
    QStringList temporaries;
    for (const auto& get : m_recorder->Received(CMD_TOOL_ASK_VAULT_GET))
        temporaries << get.texts.value(2);
    temporaries.sort();
    EXPECT_EQ(temporaries, (QStringList { tmppath() + "0", tmppath() + "1", tmppath() + "2", tmppath() + "3" }));
    for (const QString& temporary : temporaries)
        EXPECT_FALSE(QFileInfo::exists(temporary));
    // The figures are the user's sizes, not those of the enciphered copies the service holds: each
    // item announced with its own size, and the last progress counting every byte and item of the
    // selection (the numbers after the selection's identifier: bytes restored, to restore, items
    // restored, to restore).
    QMap<QString, uint64_t> announced;
    for (const auto& start : m_recorder->Received(CMD_TOOL_RESTORE_FILE_START))
        announced.insert(QFileInfo(start.texts.value(0)).fileName(), start.numbers.value(0));
    QMap<QString, uint64_t> sizes;
    uint64_t total = 0;
    for (const s_File& file : kTree) {
        sizes.insert(QFileInfo(file.relative).fileName(), uint64_t(file.bytes.size()));
        total += file.bytes.size();
    }
    EXPECT_EQ(announced, sizes);
    const auto last = m_recorder->Received(CMD_TOOL_RESTORE_PROGRESS).last();
    EXPECT_EQ(last.numbers.value(0), total);
    EXPECT_EQ(last.numbers.value(1), total);
    EXPECT_EQ(last.numbers.value(2), static_cast<uint64_t>(kTree.size()));
    EXPECT_EQ(last.numbers.value(3), static_cast<uint64_t>(kTree.size()));
}

// A file nobody may read, write or run comes back so: no permissions are a mode like any other.
TEST_F(Restore, AFileOfModeNothingComesBackOfModeNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user reads a file of mode 000 to back it up";
    Choose({ 4 });
    const QList<s_File> locked { { "o/locked.dat", "nobody's business", QFile::Permissions(), "2020-02-03 04:05:06" },
        { "o/open.dat", "everybody's", kShared, "2020-02-03 04:05:06" } };
    Make(locked);
    BackUp(locked);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());
    C_KVActionRestore action;
    Run(action, KVRESTORE_KEEP_NEWER);
    EXPECT_EQ(Ended(), 0);
    for (const s_File& file : locked) {
        const QString path = T(file.relative);
        EXPECT_EQ(ModeOf(path), file.permissions) << path.toStdString();
        EXPECT_EQ(kvcentre::ReadFile(path), file.bytes) << path.toStdString();
    }
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(T("o/locked.dat")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
}

// The same tree where the copy on the disk is newer, older or the same as the stored one.
TEST_F(Restore, EachPolicyKeepsOrReplacesTheFilesOnTheDisk)
{
    Choose({ 4 });
    const QList<s_File> stored {
        { "o/newer.dat", "stored newer", kShared, "2011-05-02 09:59:59" },
        { "o/older.dat", "stored older", kShared, "2011-05-02 10:00:00" },
        { "o/equal.dat", "stored equal", kShared, "2011-05-02 10:00:00" },
        { "o/gone.dat", "stored gone", kShared, "2011-05-02 10:00:00" },
    };
    Make(stored);
    BackUp(stored);
    struct Case {
        uint16_t policy;
        // Which files hold the stored bytes afterwards.
        QStringList restored;
        // Items kept (34).
        int kept;
    };
    for (const Case& c : { Case { KVRESTORE_KEEP_NEWER, { "older.dat", "gone.dat" }, 2 },
             Case { KVRESTORE_OVERWRITE, { "newer.dat", "older.dat", "equal.dat", "gone.dat" }, 0 },
             Case { KVRESTORE_KEEP_EXISTING, { "gone.dat" }, 3 } }) {
        const QList<s_File> disk {
            { "o/newer.dat", "disk newer", kShared, "2011-05-02 10:00:00" },
            { "o/older.dat", "disk older", kShared, "2011-05-02 09:59:59" },
            { "o/equal.dat", "disk equal", kShared, "2011-05-02 10:00:00" },
        };
        ASSERT_TRUE(QDir(T("o")).removeRecursively());
        Make(disk);
        m_recorder->Clear();
        C_KVActionRestore action;
        QElapsedTimer timer;
        timer.start();
        Run(action, c.policy);
        EXPECT_EQ(Ended(), 0) << c.policy;
        int kept = 0;
        for (int result : Results())
            kept += result == 34;
        EXPECT_EQ(kept, c.kept) << c.policy;
        // A kept item pauses a quarter of a second and downloads nothing.
        EXPECT_GE(timer.elapsed(), 250 * c.kept);
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_VAULT_GET), 4 - c.kept) << c.policy;
        for (const s_File& file : stored) {
            const QString name = QFileInfo(file.relative).fileName();
            const QByteArray bytes = kvcentre::ReadFile(T(file.relative));
            if (c.restored.contains(name))
                EXPECT_EQ(bytes, file.bytes) << c.policy << " " << name.toStdString();
            else
                EXPECT_TRUE(bytes.startsWith("disk")) << c.policy << " " << name.toStdString();
        }
    }
}

// Below another folder F: a file of the computer lands at F followed by its full path, a music file
// below the translated music folder; F is registered as a vault of its own, once.
TEST_F(Restore, BelowAnotherFolderItemsLandInTheirCategoryFolder)
{
    Choose({ 2, 4 });
    Make(kTree);
    BackUp({ kTree.at(0) });
    const QString music = m_home.Sub("Music/");
    ASSERT_TRUE(QDir().mkpath(music + "Albums"));
    ASSERT_TRUE(kvscan::WriteBytes(music + "Albums/a.mp3", "la la la"));
    BackUp({ { "Albums/a.mp3", "", kShared, "" } }, kRemoteMusic, 100004, music);
    const QString folder = m_home.Sub("elsewhere");

    for (int pass = 0; pass < 2; ++pass) {
        m_recorder->Clear();
        C_KVActionRestore action;
        Run(action, KVRESTORE_OVERWRITE, folder);
        EXPECT_EQ(Ended(), 0);
        EXPECT_EQ(Pending(), "");
        EXPECT_EQ(kvcentre::ReadFile(folder + T("o/a.dat")), kTree.at(0).bytes);
        EXPECT_EQ(kvcentre::ReadFile(folder + "/" + QObject::tr("My Musics") + "/Albums/a.mp3"), "la la la");
        // Announced by its path without the category folder.
        EXPECT_TRUE(Results().contains("/Albums/a.mp3")) << Results().keys().join(",").toStdString();
    }
    EXPECT_EQ(FilesBelow(folder).size(), 2);
    const C_KVVaultLocalConfig config(folder);
    const long id = GetAppCenter()->GetMetaVaultInfo()->GetVaultID(&config);
    EXPECT_GE(id, 200000);
    EXPECT_EQ(GetAppCenter()->GetMetaVaultInfo()->GetVaultID(&config), id);
}

// A drive of the original places is missing (the test hook): the restore asks for another folder
// and lands there; declined, it writes nothing and is not kept for the next start-up. A restore
// given a folder from the start asks nothing.
TEST_F(Restore, AMissingDriveAsksForAnotherFolderAndADeclineWritesNothing)
{
    Choose({ 4 });
    Make(kTree);
    BackUp({ kTree.at(0) });
    ASSERT_TRUE(QFile::remove(T("o/a.dat")));
    KVSetMissingDriveForTest("/Volumes/Photos");
    QStringList asked;
    QString answer;
    C_KVCommandRecorder questions(Bus(), { CMD_TOOL_ASK_FOR_PATH });
    questions.onReceive = [&](I_KVCommand* command) {
        QString place;
        command->GetParam(0, &place);
        asked << place;
        C_KVCommand reply(CMD_TOOL_RET_FOR_PATH);
        reply.SetReceiverID(command->GetReceiverID());
        reply.SetTransactionID(command->GetTransactionID());
        reply.AddParam(answer);
        Bus()->SendCommand(&reply);
    };
    const QString chosen = m_home.Sub("chosen");
    const QString given = m_home.Sub("given");
    const struct {
        QString answer;
        QString folder;
        int asked;
        int cancelled;
        QString written;
    } cases[] = {
        { chosen, QString(), 1, 0, chosen + T("o/a.dat") },
        { QString(), QString(), 1, 1, QString() },
        { chosen, given, 0, 0, given + T("o/a.dat") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.isEmpty() ? c.answer.toStdString() : c.folder.toStdString());
        m_recorder->Clear();
        asked.clear();
        answer = c.answer;
        C_KVActionRestore action;
        Run(action, KVRESTORE_OVERWRITE, c.folder);
        EXPECT_EQ(asked, c.asked ? QStringList({ "/Volumes/Photos" }) : QStringList());
        EXPECT_EQ(Ended(), c.cancelled);
        EXPECT_EQ(Pending(), "");
        EXPECT_FALSE(QFileInfo::exists(T("o/a.dat"))) << "the missing place is never written";
        if (c.written.isEmpty()) {
            EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_VAULT_GET), 0);
            EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESTORE_FILE_END), 0);
        } else {
            EXPECT_EQ(kvcentre::ReadFile(c.written), kTree.at(0).bytes);
        }
        QDir(chosen).removeRecursively();
    }
}

TEST_F(Restore, AStartCommandOfTwoParametersEndsAtOnceWithoutParameter)
{
    Choose({ 4 });
    C_KVActionRestore action;
    Run(action, { [](C_KVCommand& c) { c.AddParam(uint16_t(1)); }, [](C_KVCommand& c) { c.AddParam(QString()); } });
    EXPECT_EQ(Ended(), -1);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESTORE_STARTED), 0);
    EXPECT_EQ(Pending(), "");
}

// A 1000-byte file with 1100 bytes free where the temporary file and the target lie: asked twice,
// then not written for want of room; a 200-byte one with 450 free: no question, still no room. The
// temporary names go on counting.
TEST_F(Restore, LowSpaceAsksTwiceAndStillNeedsRoomForTheFile)
{
    Choose({ 4 });
    const QList<s_File> files {
        { "o/1big.dat", QByteArray(1000, 'b'), kShared, "2020-01-01 00:00:00" },
        { "o/2small.dat", QByteArray(200, 's'), kShared, "2020-01-01 00:00:00" },
        { "o/3fits.dat", QByteArray(10, 'f'), kShared, "2020-01-01 00:00:00" },
    };
    Make(files);
    BackUp(files);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());
    C_TestRestore action;
    // The stored size of an item is its encrypted size: a little above the plain one.
    action.freeSize = [](uint64_t size) -> uint64_t {
        if (size >= 1000)
            return size + 100;
        if (size >= 200)
            return 2 * size + 20;
        return 1u << 30;
    };
    Run(action, KVRESTORE_OVERWRITE);
    EXPECT_EQ(Ended(), 0);
    const QMap<QString, int> results = Results();
    EXPECT_EQ(results.value(T("o/1big.dat")), 6);
    EXPECT_EQ(results.value(T("o/2small.dat")), 6);
    EXPECT_EQ(results.value(T("o/3fits.dat")), 0);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_LOW_SPACE_CONTINUE), 2);
    ASSERT_EQ(m_recorder->Count(CMD_TOOL_ASK_VAULT_GET), 1);
    EXPECT_EQ(m_recorder->First(CMD_TOOL_ASK_VAULT_GET)->GetNbParam(), 3u);
    QString temporary;
    ASSERT_TRUE(m_recorder->First(CMD_TOOL_ASK_VAULT_GET)->GetParam(2, &temporary));
    EXPECT_EQ(temporary, tmppath() + "2");
    EXPECT_EQ(FilesBelow(T("o")), QStringList { "3fits.dat" });
}

// The user's cancel clears the pending restore; a stop answer (as a quit would) keeps it for the next
// start-up.
TEST_F(Restore, OnlyTheUsersCancelForgetsThePendingRestore)
{
    Choose({ 4 });
    const QList<s_File> files {
        { "o/1big.dat", QByteArray(1000, 'b'), kShared, "2020-01-01 00:00:00" },
        { "o/other.dat", QByteArray(10, 'o'), kShared, "2020-01-01 00:00:00" },
    };
    Make(files);
    BackUp(files);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());
    struct Case {
        bool byUser;
        QString pending;
    };
    for (const Case& c : { Case { true, "" }, Case { false, "1|1|" + m_home.Sub("to") } }) {
        m_recorder->Clear();
        C_TestRestore action;
        action.freeSize = [](uint64_t) -> uint64_t { return 100; };
        stopOnLowSpace = !c.byUser;
        onLowSpace = [&] {
            // Delivered before the answer to go on.
            if (c.byUser) {
                C_KVCommand cancel(CMD_TOOL_CANCEL_RESTORE);
                Bus()->SendCommand(&cancel);
            }
        };
        Run(action, KVRESTORE_OVERWRITE, m_home.Sub("to"), true);
        onLowSpace = nullptr;
        EXPECT_EQ(Ended(), 1) << c.byUser;
        EXPECT_EQ(Pending(), c.pending) << c.byUser;
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_VAULT_GET), 0);
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESTORE_FILE_END), 1) << c.byUser;
        EXPECT_FALSE(QFileInfo::exists(m_home.Sub("to")) && !FilesBelow(m_home.Sub("to")).isEmpty());
    }
}

// Where a listed record may go: every path a hostile or damaged service could send, in place (below
// the chosen roots of its own remote vault) and below another folder.
TEST(RestoreTarget, OnlyPlainPathsBelowTheChosenRootsAreWritten)
{
    const C_KVRestoreTarget::t_Roots roots { { kComputer, "/home/u/tree/o/" }, { kRemoteMusic, "/" } };
    struct Case {
        int32_t vault;
        QString path;
        QString name;
        bool inPlace;
        bool elsewhere;
    };
    const QString nul = QString("a") + QChar(0) + "b";
    for (const Case& c : {
             Case { kComputer, "/home/u/tree/o/", "a.dat", true, true },
             Case { kComputer, "/home/u/tree/o/sub/", "b.dat", true, true },
             Case { kComputer, "/home/u/tree/", "o", true, true },
             Case { kComputer, "/home/u/tree/other/", "c.dat", false, true },
             Case { kComputer, "/home/u/tree/oo/", "d.dat", false, true },
             Case { kComputer, "/home/u/tree/o/../../", "escape.dat", false, false },
             Case { kComputer, "/home/u/tree/o/./", "e.dat", false, false },
             Case { kComputer, "/home/u/tree/o/", "..", false, false },
             Case { kComputer, "/home/u/tree/o/", "../../x", false, false },
             Case { kComputer, "/home/u/tree/o/", "/etc/passwd", false, false },
             Case { kComputer, "/home/u/tree/o/", nul, false, false },
             Case { kComputer, "/home/u/tree/o/" + nul + "/", "f.dat", false, false },
             Case { kComputer, "/home/u/tree/o/", "", false, false },
             Case { 13000, "/home/u/tree/o/", "g.dat", false, true },
             Case { kRemoteMusic, "/Albums/", "a.mp3", true, true },
             Case { kRemoteMusic, "/Albums/../../../", "a.mp3", false, false },
         }) {
        C_KVDataRemoteFileInfo record;
        record.SetVaultID(c.vault);
        record.SetAbsolutePath(c.path);
        record.SetName(c.name);
        const std::string label = (c.path + "|" + c.name).toStdString();
        EXPECT_EQ(C_KVRestoreTarget::IsConfined(&record, false, roots), c.inPlace) << label;
        EXPECT_EQ(C_KVRestoreTarget::IsConfined(&record, true, roots), c.elsewhere) << label;
    }
    EXPECT_FALSE(C_KVRestoreTarget::IsConfined(nullptr, true, roots));
}

// A service listing an entry named "..": nothing is written outside the tree, whatever the listing
// makes of it, and the rest is restored.
TEST_F(Restore, ARecordLeadingOutOfTheTreeIsRefusedAndWritesNothing)
{
    Choose({ 4 });
    const QList<s_File> files {
        { "o/fine.dat", "fine", kShared, "2020-01-01 00:00:00" },
        { "o/sub/bad.dat", "hostile", kShared, "2020-01-01 00:00:00" },
    };
    Make(files);
    BackUp(files);
    ASSERT_TRUE(m_standin->Control({ { "action", "treerawname" }, { "login", kvtest::kLogin },
        { "password", kvtest::kPassword }, { "init", QString::number(kComputer) }, { "kind", "F" },
        { "path", T("o/sub/") }, { "name", "bad.dat" }, { "raw", ".." } }));
    // The listing cache forgets what the upload told it, and lists what the service says now.
    C_KVCommand reset(CMD_TOOL_RESET_CACHE);
    reset.AddParam(kComputer);
    Bus()->SendCommand(&reset);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());

    for (const QString& folder : { QString(), m_home.Sub("to") }) {
        m_recorder->Clear();
        C_KVActionRestore action;
        Run(action, KVRESTORE_OVERWRITE, folder);
        EXPECT_EQ(Ended(), 0);
        const QMap<QString, int> results = Results();
        for (auto it = results.begin(); it != results.end(); ++it) {
            if (!it.key().endsWith("/fine.dat")) {
                EXPECT_EQ(it.value(), C_KVActionRestore::kUnsafePath) << it.key().toStdString();
            }
        }
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_VAULT_GET), 1) << folder.toStdString();
        for (const QString& name : FilesBelow(m_home.Path())) {
            // The client's own folders (data, cache, state) are not the restore's.
            if (name.startsWith(".local/") || name.startsWith(".cache/") || name.startsWith("Library/"))
                continue;
            EXPECT_TRUE(name.endsWith("o/fine.dat")) << name.toStdString();
            EXPECT_NE(kvcentre::ReadFile(m_home.Path() + "/" + name), "hostile") << name.toStdString();
        }
    }
    EXPECT_EQ(kvcentre::ReadFile(T("o/fine.dat")), "fine");
}

} // namespace

namespace {

// An interrupted restore (here by a stop answer, as a quit leaves it) keeps its start values; the
// restore the start-up action makes of them completes the tree and leaves no temporary file behind.
TEST_F(Restore, AnInterruptedRestoreResumedFromItsKeptValuesCompletes)
{
    Choose({ 4 });
    Make(kTree);
    BackUp(kTree);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());
    {
        C_TestRestore first;
        first.freeSize = [](uint64_t size) -> uint64_t { return size > 1000 ? 100 : 1u << 30; };
        stopOnLowSpace = true;
        Run(first, KVRESTORE_KEEP_NEWER);
    }
    EXPECT_EQ(Ended(), 1);
    const QString kept = Pending();
    ASSERT_EQ(kept, "0|0|");
    EXPECT_LT(FilesBelow(T("o")).size(), kTree.size());

    C_KVActionBackupInit::s_Restore resumed;
    ASSERT_TRUE(C_KVActionBackupInit::ParseRestoreStarted(kept, resumed));
    m_recorder->Clear();
    stopOnLowSpace = false;
    C_KVActionRestore second;
    Run(second, resumed.policy, resumed.folder, resumed.toOrigin);
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Pending(), "");
    for (const s_File& file : kTree) {
        EXPECT_EQ(kvcentre::ReadFile(T(file.relative)), file.bytes) << file.relative.toStdString();
        EXPECT_EQ(DateOf(T(file.relative)), file.date) << file.relative.toStdString();
    }
    EXPECT_EQ(FilesBelow(T("o")).size(), kTree.size());
    for (const QString& name : QDir(tmppath()).entryList(QDir::Files)) {
        bool number = false;
        name.toULongLong(&number);
        EXPECT_FALSE(number) << name.toStdString();
    }
}

// The Firefox bookmarks of the selection are written only once Firefox is closed: asked when they go
// back in place, not when they go below another folder; a stop answer ends the run as cancelled and
// keeps it pending.
TEST_F(Restore, ARunningBrowserIsAskedToCloseOnlyForARestoreInPlace)
{
    C_KVNamedProcess firefox("firefox-bin");
    ASSERT_TRUE(firefox.Started());
    Choose({ 4 });
    Seed(18200, "/places.sqlite", 10);
    std::atomic<int> asked { 0 };
    m_recorder->onReceive = [&](I_KVCommand* command) {
        if (command->GetCommandID() != CMD_TOOL_ASK_CLOSE_FIREFOX)
            return;
        ++asked;
        C_KVCommand reply(CMD_TOOL_RET_CLOSE_FIREFOX);
        reply.SetReceiverID(command->GetReceiverID());
        reply.SetTransactionID(command->GetTransactionID());
        reply.AddParam(true);
        Bus()->SendCommand(&reply);
    };
    Bus()->RegisterCommandID(CMD_TOOL_ASK_CLOSE_FIREFOX, m_recorder.get());

    struct Case {
        QString folder;
        int asked;
        int cancelled;
    };
    for (const Case& c : { Case { m_home.Sub("to"), 0, 0 }, Case { QString(), 1, 1 } }) {
        m_recorder->Clear();
        asked = 0;
        C_KVActionRestore action;
        Run(action, KVRESTORE_KEEP_NEWER, c.folder);
        EXPECT_EQ(asked, c.asked) << c.folder.toStdString();
        EXPECT_EQ(Ended(), c.cancelled) << c.folder.toStdString();
        EXPECT_EQ(Pending(), c.cancelled ? "0|0|" : "") << c.folder.toStdString();
        if (c.cancelled) {
            EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESTORE_FILE_START), 0);
        }
    }
}

} // namespace

namespace {

// Thunderbird counts as open while its profile lock is held; the lock files a clean exit leaves do not
// count.
TEST(RestoreApplications, ThunderbirdIsOpenWhileItsProfileLockIsHeld)
{
    C_KVTempHome home;
    const C_ThunderbirdProfile profile(home);
    EXPECT_FALSE(C_KVRestoreApplications::IsThunderBirdOpened());
    ASSERT_TRUE(kvscan::WriteBytes(profile.Profile() + ".parentlock", ""));
    ASSERT_TRUE(QFile::link("127.0.0.1:+4242", profile.Profile() + "lock"));
    EXPECT_FALSE(C_KVRestoreApplications::IsThunderBirdOpened());
    {
        const C_KVHeldFileLock running(profile.Profile() + ".parentlock");
        ASSERT_TRUE(running.Held());
        EXPECT_TRUE(C_KVRestoreApplications::IsThunderBirdOpened());
    }
    EXPECT_FALSE(C_KVRestoreApplications::IsThunderBirdOpened());
}

} // namespace

namespace {

// Download progress relayed while an item is being restored counts at most the item's own size, and
// a transfer's stored bytes count as their share of the item's own size.
TEST_F(Restore, DownloadProgressNeverCountsMoreThanTheItem)
{
    Choose({ 4 });
    const QList<s_File> files {
        { "o/1fits.dat", QByteArray(10, 'f'), kShared, "2020-01-01 00:00:00" },
        { "o/2big.dat", QByteArray(5000, 'b'), kShared, "2020-01-01 00:00:00" },
    };
    Make(files);
    BackUp(files);
    ASSERT_TRUE(QDir(T("o")).removeRecursively());
    C_TestRestore action;
    action.freeSize = [](uint64_t size) -> uint64_t { return size > 1000 ? 100 : 1u << 30; };
    // Announced while the big item waits for the answer, after the small one was downloaded.
    onLowSpace = [&] {
        C_KVCommand half(CMD_TOOL_DOWNLOAD_PROGRESS);
        half.AddParam(uint64_t(3000));
        half.AddParam(uint64_t(6000));
        Bus()->SendCommand(&half);
        C_KVCommand progress(CMD_TOOL_DOWNLOAD_PROGRESS);
        progress.AddParam(uint64_t(1) << 40);
        Bus()->SendCommand(&progress);
    };
    stopOnLowSpace = true;
    Run(action, KVRESTORE_OVERWRITE);
    onLowSpace = nullptr;
    const auto progress = m_recorder->Received(CMD_TOOL_RESTORE_PROGRESS);
    ASSERT_FALSE(progress.isEmpty());
    const uint64_t total = progress.last().numbers.value(1);
    uint64_t afterSmall = 0;
    for (const auto& one : progress) {
        if (one.numbers.value(2) == 1) {
            afterSmall = one.numbers.value(0);
            break;
        }
    }
    ASSERT_GT(afterSmall, 0u);
    QList<uint64_t> relayed;
    for (const auto& one : progress) {
        EXPECT_LE(one.numbers.value(0), total);
        if (one.numbers.value(2) == 1 && one.numbers.value(0) > afterSmall)
            relayed << one.numbers.value(0) - afterSmall;
    }
    EXPECT_EQ(relayed, (QList<uint64_t> { 2500, 5000 })) << "half the transfer, then capped at the item's size";
    EXPECT_EQ(kvcentre::ReadFile(T("o/1fits.dat")), files.at(0).bytes);
}

} // namespace
