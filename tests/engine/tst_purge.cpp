// The purge runs directly against the stand-in and the real local disk, over items that a first
// backup stored on the service with their meta data: a deleted file waits in the purge cache for its
// days on the service's clock and then is deleted, with no copy left in the service's trash; sources
// that cannot be judged, and a selection that is empty or did not read, remove nothing; the clean-up
// counts, reports and removes only once the user confirms.
#include "engine/C_KVBackupClientFactory.h"
#include "engine/actions/C_KVActionPurge.h"
#include "engine/actions/C_KVActionPurgeSourceCheck.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/C_KVDispatch.h"
#include "data/C_KVCommandBuildLIST.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoFile.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVDataContainer.h"
#include "foundation/KVCommandID.h"
#include "platform/I_KVVolumeTable.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVScheduledStage.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVWaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kvscan::kComputer;
using kvscan::kDisk;

constexpr qint64 kDay = 86400;

// The purge's stage: the stand-in with a signed-in account, the meta vault on the bus and a
// scheduler for what the actions send through it; the first backup is made as an upload makes it.
// The stand-in's copy of a local path: the remote whole computer mirrors the disk's paths.
QString Remote(const QString& local)
{
    return local;
}

class Purge : public kvengine::C_ScheduledStage
{
protected:
    void TearDown() override
    {
        SetVolumeTable(nullptr);
        kvengine::C_ScheduledStage::TearDown();
    }

    // The selection model with these categories chosen automatically ("SR<mode>C<category>" = 1).
    void Choose(const QList<QPair<int, int>>& automatic)
    {
        for (const auto& [mode, category] : automatic)
            ASSERT_TRUE(GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(mode, category), "1", 3));
        ASSERT_TRUE(CreateBackupSelection());
        InitBackupSelection();
    }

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

    // A local file of the disk vault written and uploaded as the backup run does: its record as the
    // local vault gives it, converted to the remote root, put with its meta data. The stored name is
    // the local one unless another is given.
    void Backup(const QString& local, const QByteArray& bytes, const QString& storedAs = QString())
    {
        ASSERT_TRUE(kvscan::WriteBytes(local, bytes));
        C_KVDataFileInfo probe(local, kDisk, "-");
        C_KVCommand exist(CMD_TOOL_ASK_VAULT_EXIST);
        exist.AddParam(static_cast<const I_KVSerialize*>(&probe));
        const auto found = Ask(exist, CMD_TOOL_RET_VAULT_EXIST);
        ASSERT_NE(found, nullptr);
        I_KVSerialize* object = nullptr;
        ASSERT_TRUE(found->GetParam(1, &object) && object);
        std::unique_ptr<I_KVDataInfo> record(dynamic_cast<I_KVDataInfo*>(object));
        ASSERT_NE(record, nullptr);
        if (!storedAs.isEmpty()) {
            auto moved = std::make_unique<C_KVDataFileInfo>(storedAs, kDisk, "-");
            moved->SetSize(record->GetSize());
            moved->SetDateLastModif(record->GetDateLastModif());
            record = std::move(moved);
        }
        I_KVDataInfo* built = nullptr;
        ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(record.get(), kComputer, &built));
        const std::unique_ptr<I_KVDataInfo> remote(built);
        C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
        put.AddParam(QStringLiteral("ActionBackup1"));
        put.AddParam(local);
        put.AddParam(static_cast<const I_KVSerialize*>(remote.get()));
        put.AddParam(true);
        put.AddParam(static_cast<uint16_t>(0));
        const auto stored = Ask(put, CMD_TOOL_RET_VAULT_PUT);
        ASSERT_NE(stored, nullptr);
        uint16_t result = 1;
        ASSERT_TRUE(stored->GetParam(0, &result));
        ASSERT_EQ(result, 0) << local.toStdString();
        m_backedUp << (storedAs.isEmpty() ? local : storedAs);
    }

    // What the purge took from the service: the files backed up here of which the stand-in holds no
    // row at all, sorted. A purge deletes: anything in the service's trash is listed too, as a fault.
    QStringList Gone() const
    {
        const QStringList live = Stored(kComputer, false);
        QStringList gone;
        for (const QString& file : m_backedUp)
            if (!live.contains(Remote(file)))
                gone << Remote(file);
        for (const QString& trashed : Stored(kComputer, true))
            gone << QStringLiteral("trashed: ") + trashed;
        gone.sort();
        gone.removeDuplicates();
        return gone;
    }
    QStringList m_backedUp;

    // The first backup is over: the listing cache, which took the uploaded records as they were sent,
    // is filled again from the service, as the cache rebuild does, until it gives the service's
    // identifiers of the folder's files.
    void FirstBackupDone(const QString& folder)
    {
        C_KVCommand reset(CMD_TOOL_RESET_CACHE);
        reset.AddParam(kComputer);
        ASSERT_TRUE(Bus()->SendCommand(&reset));
        const C_KVDataFolderInfo remote(folder, kComputer, "-");
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] {
                s_KVLISTOptions options;
                C_KVCommandBuildLIST builder(&remote, options);
                I_KVDataContainer* listed = nullptr;
                const unsigned short result = builder.GetLIST(listed);
                const std::unique_ptr<I_KVDataContainer> owned(listed);
                if (result != 0 || !owned || owned->Count() == 0)
                    return false;
                for (unsigned long i = 0; i < owned->Count(); ++i) {
                    const std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
                    const auto* file = dynamic_cast<const C_KVDataRemoteFileInfo*>(record.get());
                    if (file && file->GetServerDirectoryID().isEmpty())
                        return false;
                }
                owned->DeleteContainerFile();
                return true;
            },
            60000));
    }

    // What the engine lists of a remote folder, as the restore tab reads it: absolute names.
    QStringList Listed(const QString& folder)
    {
        const C_KVDataFolderInfo remote(folder, kComputer, "-");
        s_KVLISTOptions options;
        C_KVCommandBuildLIST builder(&remote, options);
        I_KVDataContainer* listed = nullptr;
        const unsigned short result = builder.GetLIST(listed);
        const std::unique_ptr<I_KVDataContainer> owned(listed);
        if (result != 0 || !owned)
            return { QString("<listing failed: %1>").arg(result) };
        QStringList names;
        for (unsigned long i = 0; i < owned->Count(); ++i) {
            const std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
            names << (record ? kvscan::NameOf(record.get()) : QString("<null>"));
        }
        owned->DeleteContainerFile();
        return names;
    }

    // Moves the stand-in's clock to the offset and lets the engine read it ("delta_server_time").
    void ServiceClock(qint64 offset)
    {
        ASSERT_TRUE(m_standin->Control({ { "action", "clock" }, { "offset", QString::number(offset) } }));
        C_KVCommand ask(CMD_TOOL_ASK_SERVERTIME);
        ASSERT_NE(Ask(ask, CMD_TOOL_RET_SERVERTIME), nullptr);
        const qint64 delta = GetAppCenter()->GetConfValue("delta_server_time").toLongLong();
        ASSERT_NEAR(delta, offset, 5);
    }
    // An offset that puts the service's clock at noon of today, so that a few seconds of test never
    // cross a calendar day.
    static qint64 Noon() { return QDateTime::currentDateTime().secsTo(QDateTime(QDate::currentDate(), QTime(12, 0))); }

    // Runs one purge on its own thread: the remote whole computer, enabled, the days, no recovery,
    // then the optional flags (check strategy, confirm mode).
    static std::unique_ptr<C_KVCommand> Start(uint32_t id, uint16_t days, bool checkStrategy, bool confirm)
    {
        auto start = std::make_unique<C_KVCommand>(id);
        start->AddParam(kComputer);
        start->AddParam(true);
        start->AddParam(days);
        start->AddParam(false);
        start->AddParam(checkStrategy);
        start->AddParam(confirm);
        return start;
    }
    void RunPurge(uint32_t id, uint16_t days, bool checkStrategy = false, bool confirm = false)
    {
        C_KVActionPurge action;
        const auto start = Start(id, days, checkStrategy, confirm);
        action.DoAction(start.get(), nullptr);
        ASSERT_TRUE(action.wait(240000));
    }

    // The purge cache's entries, "ID=first seen" each.
    static QStringList CacheEntries()
    {
        QStringList entries;
        C_KVDataInfoFile cache(C_KVActionPurge::CacheFile());
        for (unsigned int i = 0; i < cache.count(); ++i) {
            std::unique_ptr<I_KVDataInfo> entry(cache.GetDataInfo(i));
            entries << (entry ? entry->GetID() + "=" + entry->GetApplicationData() : QString("<null>"));
        }
        return entries;
    }
};

bool BoolAt(const C_KVCommandRecorder::s_Received& received, unsigned int index)
{
    bool value = false;
    EXPECT_TRUE(received.command->GetParam(index, &value)) << index;
    return value;
}

TEST_F(Purge, ADeletedFileWaitsForItsDaysOnTheServiceClockThenIsDeleted)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    ServiceClock(Noon());
    for (const char* name : { "p/a.txt", "p/b.txt", "p/c.txt" })
        Backup(T(name), QByteArray("bytes of ") + name);
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QFile::remove(T("p/b.txt")));
    C_KVCommandRecorder recorder(
        Bus(), { CMD_TOOL_PURGE_START, CMD_TOOL_PURGE_END, CMD_TOOL_PURGE_COUNTERS, CMD_TOOL_ASK_VAULT_REMOVE });

    // Seen: recorded with the service's time, nothing removed.
    RunPurge(CMD_ACTION_PURGE, 3);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
    EXPECT_EQ(recorder.First(CMD_TOOL_PURGE_END)->GetNbParam(), 3u);
    EXPECT_EQ(BoolAt(recorder.Received(CMD_TOOL_PURGE_END).first(), 0), true);
    const QStringList seen = CacheEntries();
    ASSERT_EQ(seen.size(), 1) << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.first().startsWith(Remote(T("p/b.txt")) + "=" + QDate::currentDate().toString("yyyy-MM-dd")))
        << seen.first().toStdString();
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 0);
    EXPECT_TRUE(Gone().isEmpty());

    // Two days on by the service's clock: still kept.
    ServiceClock(Noon() + 2 * kDay);
    RunPurge(CMD_ACTION_PURGE, 3);
    EXPECT_EQ(CacheEntries(), seen);
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 0);
    EXPECT_TRUE(Gone().isEmpty());

    // Three days on: deleted, its bytes with it; the entry leaves the cache, the other files stay.
    const QDir bytes(m_standin->DataDir() + "/files");
    const int held = int(bytes.entryList(QDir::Files).size());
    ServiceClock(Noon() + 3 * kDay);
    recorder.Clear();
    RunPurge(CMD_ACTION_PURGE, 3);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
    EXPECT_EQ(Gone(), QStringList { Remote(T("p/b.txt")) });
    EXPECT_EQ(int(bytes.entryList(QDir::Files).size()), held - 1);
    const QStringList live = Stored(kComputer, false);
    EXPECT_TRUE(live.contains(Remote(T("p/a.txt"))) && live.contains(Remote(T("p/c.txt"))));
    EXPECT_FALSE(live.contains(Remote(T("p/b.txt"))));
    EXPECT_TRUE(CacheEntries().isEmpty());
    ASSERT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 1);
    bool toTrash = true;
    EXPECT_TRUE(recorder.First(CMD_TOOL_ASK_VAULT_REMOVE)->GetParam(1, &toTrash));
    EXPECT_FALSE(toTrash);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_COUNTERS, 1));
    const auto counters = recorder.Received(CMD_TOOL_PURGE_COUNTERS).first();
    EXPECT_EQ(counters.numbers.value(0), 0u);
    EXPECT_EQ(counters.numbers.value(2), uint64_t(QByteArray("bytes of p/b.txt").size()));
    EXPECT_EQ(counters.numbers.value(3), 1u);
}

// A source that comes back before its days are over leaves the cache, and its count starts again.
TEST_F(Purge, ASourceThatComesBackLeavesTheCache)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    ServiceClock(Noon());
    Backup(T("p/a.txt"), "a");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QFile::remove(T("p/a.txt")));
    RunPurge(CMD_ACTION_PURGE, 3);
    ASSERT_EQ(CacheEntries().size(), 1);
    ASSERT_TRUE(kvscan::WriteBytes(T("p/a.txt"), "a"));
    RunPurge(CMD_ACTION_PURGE, 3);
    EXPECT_TRUE(CacheEntries().isEmpty());
    // Gone again three days later: seen anew, not removed.
    ASSERT_TRUE(QFile::remove(T("p/a.txt")));
    ServiceClock(Noon() + 3 * kDay);
    RunPurge(CMD_ACTION_PURGE, 3);
    EXPECT_EQ(CacheEntries().size(), 1);
    EXPECT_TRUE(Gone().isEmpty());
}

// A first sighting ahead of the service's clock (the clock was set back) is not old, however far
// ahead it lies.
TEST_F(Purge, AFirstSightingInTheFutureIsNotOld)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    ServiceClock(Noon() + 40 * kDay);
    Backup(T("p/a.txt"), "a");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QFile::remove(T("p/a.txt")));
    RunPurge(CMD_ACTION_PURGE, 30);
    ASSERT_EQ(CacheEntries().size(), 1);
    ServiceClock(Noon());
    RunPurge(CMD_ACTION_PURGE, 30);
    EXPECT_TRUE(Gone().isEmpty());
    EXPECT_EQ(CacheEntries().size(), 1);
}

// Days 0 removes at once and leaves the cache alone. The files of a deleted folder and of a renamed
// one go like a deleted file, as the disk under a selection root that is there says, deleted;
// then the emptied folders themselves, deleted by their paths. What the disk cannot vouch for stays:
// the files and folders of a selection root that is missing, of a volume that is not mounted (its
// mount point too).
TEST_F(Purge, ImmediatePurgeRemovesDeletedAndRenamedFoldersAndKeepsWhatTheDiskCannotJudge)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    Backup(T("p/gone.txt"), "gone");
    Backup(T("p/kept.txt"), "kept");
    Backup(T("q/x.txt"), "under a folder that goes");
    Backup(T("q/deeper/z.txt"), "deeper under it");
    Backup(T("r/y.txt"), "under a folder that is renamed");
    Backup(Docs("d.txt"), "under a selection root that goes");
    Backup(T("p/v.txt"), "on a volume", "/Volumes/KVUnplugged/v.txt");
    Backup(T("p/m.txt"), "on a volume", "/media/kvtest/KVUnplugged/m.txt");
    // Folders that hold no file on the service: one gone here, one still here, one under the missing
    // root, the mount points of disks that are not plugged in (where the systems mount them).
    ASSERT_TRUE(QDir().mkpath(T("p/here")));
    for (const QString& folder :
        { T("e/"), T("p/here/"), Docs("empty/"), QString("/Volumes/KVEmpty/"), QString("/media/KVEmpty/") })
        Seed(kComputer, folder);
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(GetAppCenter()->SetConfValue("purge_min_days", "0", 1));
    ASSERT_TRUE(QFile::remove(T("p/gone.txt")));
    ASSERT_TRUE(QDir(T("q")).removeRecursively());
    ASSERT_TRUE(QDir().rename(T("r"), T("s")));
    ASSERT_TRUE(QDir(Docs("")).removeRecursively());

    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_PURGE_END, CMD_TOOL_ASK_VAULT_REMOVE });
    RunPurge(CMD_ACTION_PURGE, 0);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
    const QStringList live = Stored(kComputer, false);
    const QStringList gone { Remote(T("p/gone.txt")), Remote(T("q/deeper/z.txt")), Remote(T("q/x.txt")),
        Remote(T("r/y.txt")) };
    EXPECT_EQ(Gone(), gone);
    for (const QString& file : gone)
        EXPECT_FALSE(live.contains(file)) << file.toStdString() << " in " << live.join(' ').toStdString();
    for (const QString& kept : { Remote(T("p/kept.txt")), Remote(Docs("d.txt")), QString("/Volumes/KVUnplugged/v.txt"),
             QString("/media/kvtest/KVUnplugged/m.txt") })
        EXPECT_TRUE(live.contains(kept)) << kept.toStdString() << " in " << live.join(' ').toStdString();
    for (const QString& folder : { T("q/"), T("q/deeper/"), T("r/"), T("e/") })
        EXPECT_FALSE(live.contains(Remote(folder))) << folder.toStdString() << " in " << live.join(' ').toStdString();
    for (const QString& folder : { T("p/"), T("p/here/"), Docs(""), Docs("empty/"), QString("/Volumes/KVEmpty/"),
             QString("/media/KVEmpty/"), QString("/Volumes/KVUnplugged/"), QString("/media/kvtest/KVUnplugged/") })
        EXPECT_TRUE(live.contains(Remote(folder))) << folder.toStdString() << " in " << live.join(' ').toStdString();
    EXPECT_TRUE(CacheEntries().isEmpty());
    // Nor does the engine's own listing, which the restore tab shows, offer the folders that went.
    const QStringList listed = Listed(T(""));
    for (const QString& folder : { T("q/"), T("r/"), T("e/") })
        EXPECT_FALSE(listed.contains(folder)) << folder.toStdString() << " in " << listed.join(' ').toStdString();
    EXPECT_TRUE(listed.contains(T("p/"))) << listed.join(' ').toStdString();
}

// A deleted folder waits for its days like its files, and goes once nothing it holds stays: a file
// or a folder found later keeps it until their own days are over; the folder keeps its first date
// meanwhile.
TEST_F(Purge, ADeletedFolderGoesAfterItsDaysOnceWhatItHoldsHasGone)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    ServiceClock(Noon());
    Backup(T("p/a.txt"), "stays");
    Backup(T("q/x.txt"), "in a folder that goes");
    Backup(T("r/y.txt"), "in another folder that goes");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QDir(T("q")).removeRecursively());
    ASSERT_TRUE(QDir(T("r")).removeRecursively());
    RunPurge(CMD_ACTION_PURGE, 3);
    ASSERT_EQ(CacheEntries().size(), 4) << CacheEntries().join(' ').toStdString();

    // A day later the service holds more in both: a file stored from elsewhere, an empty folder.
    ServiceClock(Noon() + kDay);
    Backup(T("p/late.txt"), "found a day later", T("q/late.txt"));
    Seed(kComputer, T("r/sub/"));
    FirstBackupDone(T("q/"));
    RunPurge(CMD_ACTION_PURGE, 3);
    ASSERT_EQ(CacheEntries().size(), 6) << CacheEntries().join(' ').toStdString();

    // Three days after the first sighting the first files go; their folders still hold what waits.
    ServiceClock(Noon() + 3 * kDay);
    RunPurge(CMD_ACTION_PURGE, 3);
    EXPECT_EQ(Gone(), (QStringList { Remote(T("q/x.txt")), Remote(T("r/y.txt")) }));
    QStringList live = Stored(kComputer, false);
    for (const QString& held : { T("q/"), T("q/late.txt"), T("r/"), T("r/sub/") })
        EXPECT_TRUE(live.contains(Remote(held))) << held.toStdString() << " in " << live.join(' ').toStdString();
    EXPECT_EQ(CacheEntries().size(), 4) << CacheEntries().join(' ').toStdString();

    // A day on, what waited goes, and the folders with it.
    ServiceClock(Noon() + 4 * kDay);
    RunPurge(CMD_ACTION_PURGE, 3);
    EXPECT_EQ(Gone(), (QStringList { Remote(T("q/late.txt")), Remote(T("q/x.txt")), Remote(T("r/y.txt")) }));
    live = Stored(kComputer, false);
    for (const QString& gone : { T("q/"), T("r/"), T("r/sub/") })
        EXPECT_FALSE(live.contains(Remote(gone))) << gone.toStdString() << " in " << live.join(' ').toStdString();
    EXPECT_TRUE(live.contains(Remote(T("p/a.txt"))));
    EXPECT_TRUE(CacheEntries().isEmpty()) << CacheEntries().join(' ').toStdString();
}

// "Remove from backup" after a folder was deleted, as the settings start it (the strategy checked):
// the files the documents still select are counted, then removed once the user confirms, and the
// emptied folder after them.
TEST_F(Purge, CleanUpRemovesTheFilesOfADeletedFolder)
{
    Choose({ { 0, 0 }, { 1, 0 } });
    const QByteArray x = "a document that was in the deleted folder";
    const QByteArray y = "another document of the deleted folder";
    Backup(T("p/kept.txt"), "a document that stays where it is");
    Backup(T("q/x.txt"), x);
    Backup(T("q/y.txt"), y);
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QDir(T("q")).removeRecursively());

    C_KVCommandRecorder recorder(
        Bus(), { CMD_TOOL_PURGE_CALC_PROGRESS, CMD_TOOL_PURGE_READY, CMD_TOOL_PURGE_END, CMD_TOOL_PURGE_COUNTERS });
    C_KVActionPurge action;
    const auto start = Start(CMD_ACTION_PURGE_CLEANUP, 0, true, true);
    action.DoAction(start.get(), nullptr);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_READY, 1, 120000));
    const auto reports = recorder.Received(CMD_TOOL_PURGE_CALC_PROGRESS);
    const auto counted = std::find_if(reports.begin(), reports.end(),
        [](const C_KVCommandRecorder::s_Received& report) { return report.numbers.value(0) == 2u; });
    const bool found = counted != reports.end();
    EXPECT_TRUE(found);
    EXPECT_EQ(found ? counted->numbers.value(1) : 0u, uint64_t(x.size() + y.size()));
    EXPECT_TRUE(Gone().isEmpty());
    C_KVCommand confirmed(CMD_TOOL_PURGE_CONFIRMED);
    ASSERT_TRUE(Bus()->SendCommand(&confirmed));
    ASSERT_TRUE(action.wait(240000));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
    EXPECT_TRUE(BoolAt(recorder.Received(CMD_TOOL_PURGE_END).first(), 0));
    EXPECT_EQ(recorder.Count(CMD_TOOL_PURGE_COUNTERS), 2);
    EXPECT_EQ(Gone(), (QStringList { Remote(T("q/x.txt")), Remote(T("q/y.txt")) }));
    const QStringList live = Stored(kComputer, false);
    EXPECT_TRUE(live.contains(Remote(T("p/kept.txt"))));
    EXPECT_TRUE(live.contains(Remote(T("p/"))));
    EXPECT_FALSE(live.contains(Remote(T("q/")))) << live.join(' ').toStdString();
}

// Where a volume may be mounted, a folder counts only while a volume is mounted there; a gone folder
// that is the mount point of a missing volume is no deletion.
TEST(PurgeSourceCheck, AFolderOfAVolumePlaceCountsOnlyWhileAVolumeIsMounted)
{
    struct C_Fixed : I_KVVolumeTable {
        QList<s_Volume> Volumes() const override
        {
            s_Volume root;
            root.mountPoint = "/";
            s_Volume stick;
            stick.mountPoint = "/media/u/STICK/";
            s_Volume disk;
            disk.mountPoint = "/Volumes/Disk/";
            return { root, stick, disk };
        }
    } fixed;
    SetVolumeTable(&fixed);
    const struct {
        const char* folder;
        bool mounted;
    } cases[] = {
        { "/home/u/Documents/", true },
        { "/", true },
        { "/media/u/STICK/", true },
        { "/media/u/STICK/photos/", true },
        { "/media/u/OTHER/photos/", false },
        { "/media/u/", false },
        { "/Volumes/Disk/a/", true },
        { "/Volumes/Gone/a/", false },
        { "/Volumes/DiskTwo/", false },
        { "/mnt/backup/", false },
        { "/run/media/u/X/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVActionPurgeSourceCheck::OnMountedVolume(c.folder), c.mounted) << c.folder;
    // A gone folder is judged by its own volume too, not only by the place that holds it.
    const C_KVActionPurgeSourceCheck check({ "/" });
    const struct {
        const char* item;
        bool absent;
    } gone[] = {
        { "/Volumes/Gone/", false },
        { "/Volumes/Gone/a/", false },
        { "/Volumes/Disk/a/", true },
        { "/Volumes/Disk/a.txt", true },
        { "/media/u/OTHER/", false },
        { "/media/u/STICK/photos/", true },
    };
    for (const auto& c : gone)
        EXPECT_EQ(check.CanBeAbsent(c.item), c.absent) << c.item;
    SetVolumeTable(nullptr);
}

// Below a root that is there a gone item counts as gone, whether its folder is there or not; a
// missing root, a root below it that is missing, or no root and no folder keep it.
TEST(PurgeSourceCheck, AGoneItemCountsWhereItsSelectionRootIsThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + "/";
    ASSERT_TRUE(QDir().mkpath(base + "docs/sub"));
    ASSERT_TRUE(QDir().mkpath(base + "loose"));
    const C_KVActionPurgeSourceCheck check(
        { base + "docs/", base + "docs/sub/deep/", base + "gone/", base + "one.txt" });
    const struct {
        const char* item;
        bool absent;
    } cases[] = {
        { "docs/a.txt", true },
        { "docs/sub/a.txt", true },
        { "docs/deleted/a.txt", true },
        { "docs/deleted/deeper/", true },
        { "docs/sub/deep/a.txt", false },
        { "gone/a.txt", false },
        { "gone/", false },
        { "one.txt", false },
        { "loose/a.txt", true },
        { "elsewhere/a.txt", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(check.CanBeAbsent(base + c.item), c.absent) << c.item;
    EXPECT_FALSE(check.CanBeAbsent(""));
    EXPECT_FALSE(check.CanBeAbsent("docs/a.txt"));
}

// An empty backup side, or a selection file that did not read, is no choice of the user: every
// remote item would look deleted or unselected, and nothing is removed.
TEST_F(Purge, NothingIsRemovedWhileTheSelectionIsEmptyOrUnreadable)
{
    const struct {
        const char* name;
        bool unreadable;
    } cases[] = { { "empty", false }, { "unreadable", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(0, 4), "0", 3);
        if (c.unreadable) {
            const QString file = C_KVBackupSelection::ManualFile(0, 3);
            ASSERT_TRUE(kvscan::WriteBytes(file, "KV\x01\x02+type=2|cut short"));
            Choose({ { 0, 4 }, { 1, 4 } });
            ASSERT_TRUE(GetBackupSelection()->LoadFailed());
        } else {
            Choose({ { 1, 4 } });
            ASSERT_EQ(GetAppCenter()->GetConfValue("EmptySelection"), "1");
        }
        Backup(T(QString("p/%1.txt").arg(c.name)), "x");
        FirstBackupDone(T("p/"));
        ASSERT_TRUE(GetAppCenter()->SetConfValue("purge_min_days", "0", 1));
        ASSERT_TRUE(QFile::remove(T(QString("p/%1.txt").arg(c.name))));
        C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_PURGE_END, CMD_TOOL_ASK_VAULT_REMOVE });
        for (bool cleanUp : { false, true })
            RunPurge(cleanUp ? CMD_ACTION_PURGE_CLEANUP : CMD_ACTION_PURGE, 0, cleanUp, false);
        ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 2));
        for (const auto& end : recorder.Received(CMD_TOOL_PURGE_END))
            EXPECT_FALSE(BoolAt(end, 0));
        EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 0);
        EXPECT_TRUE(Gone().isEmpty());
        DeleteBackupSelection();
        QFile::remove(C_KVBackupSelection::ManualFile(0, 3));
    }
}

// The recover flag and a disabled purge remove nothing; a missing "purge_min_days" is no 0 days.
TEST_F(Purge, DisabledRecoveringOrWithoutDaysNothingGoesAtOnce)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    Backup(T("p/a.txt"), "a");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QFile::remove(T("p/a.txt")));
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_PURGE_START, CMD_TOOL_PURGE_END, CMD_TOOL_ASK_VAULT_REMOVE });
    const struct {
        const char* name;
        bool enabled;
        bool recover;
        int starts;
    } cases[] = { { "disabled", false, false, 0 }, { "recovering", true, true, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        C_KVActionPurge action;
        C_KVCommand start(CMD_ACTION_PURGE);
        start.AddParam(kComputer);
        start.AddParam(c.enabled);
        start.AddParam(uint16_t(0));
        start.AddParam(c.recover);
        action.DoAction(&start, nullptr);
        ASSERT_TRUE(action.wait(240000));
        ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
        EXPECT_FALSE(BoolAt(recorder.Received(CMD_TOOL_PURGE_END).first(), 0));
        EXPECT_EQ(recorder.Count(CMD_TOOL_PURGE_START), c.starts);
    }
    // The setting holds no number: the automatic purge's 0 becomes the default days.
    ASSERT_TRUE(GetAppCenter()->SetConfValue("purge_min_days", "", 1));
    RunPurge(CMD_ACTION_PURGE, 0);
    EXPECT_EQ(CacheEntries().size(), 1);
    // A debug file beside an installed program changes nothing.
    ASSERT_TRUE(kvscan::WriteBytes(GetAppCenter()->GetAppPath() + "options.txt", "PurgeDays=0\n"));
    ASSERT_TRUE(GetAppCenter()->SetConfValue("purge_min_days", "3", 1));
    RunPurge(CMD_ACTION_PURGE, 3);
#ifdef NDEBUG
    EXPECT_EQ(CacheEntries().size(), 1);
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 0);
    EXPECT_TRUE(Gone().isEmpty());
#endif
}

// The clean-up counts every candidate, reports per category, says it is ready and removes nothing
// until the user confirms; then it removes them, answers the confirmation and drops the cache.
TEST_F(Purge, CleanUpRemovesOnlyOnceConfirmed)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    qint64 bytes = 0;
    for (int i = 0; i < 40; ++i) {
        const QByteArray content = QByteArray("file ") + QByteArray::number(i);
        bytes += content.size();
        Backup(T(QString("p/f%1.txt").arg(i, 2, 10, QChar('0'))), content);
    }
    Backup(T("p/kept.txt"), "kept");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(kvscan::WriteBytes(C_KVActionPurge::CacheFile(), ""));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QFile::remove(T(QString("p/f%1.txt").arg(i, 2, 10, QChar('0')))));

    C_KVCommandRecorder recorder(Bus(),
        { CMD_TOOL_PURGE_START, CMD_TOOL_PURGE_CALC_PROGRESS, CMD_TOOL_PURGE_READY, CMD_TOOL_PURGE_END,
            CMD_TOOL_ASK_VAULT_REMOVE, CMD_TOOL_RET_PURGE, CMD_TOOL_PURGE_COUNTERS });
    C_KVActionPurge action;
    const auto start = Start(CMD_ACTION_PURGE_CLEANUP, 0, false, true);
    action.DoAction(start.get(), nullptr);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_READY, 1, 120000));
    EXPECT_TRUE(BoolAt(recorder.Received(CMD_TOOL_PURGE_START).first(), 0));
    const auto reports = recorder.Received(CMD_TOOL_PURGE_CALC_PROGRESS);
    ASSERT_GE(reports.size(), 2);
    // Count and size (the category is signed, so not among the numbers). The periodic reports come
    // while the walk goes on; the final one covers every category, one of which holds every candidate.
    const auto full = std::find_if(reports.begin(), reports.end(),
        [](const C_KVCommandRecorder::s_Received& report) { return report.numbers.value(0) == 40u; });
    ASSERT_NE(full, reports.end());
    EXPECT_EQ(full->numbers.value(1), uint64_t(bytes));
    EXPECT_LT(reports.first().numbers.value(0), 40u);
    EXPECT_EQ(recorder.Sequence({ CMD_TOOL_PURGE_CALC_PROGRESS, CMD_TOOL_PURGE_READY }).back(), CMD_TOOL_PURGE_READY);

    // Nothing goes while the user thinks it over.
    EXPECT_FALSE(recorder.WaitFor(CMD_TOOL_ASK_VAULT_REMOVE, 1, 1500));
    EXPECT_FALSE(action.isFinished());

    C_KVCommand confirmed(CMD_TOOL_PURGE_CONFIRMED);
    confirmed.SetReceiverID(4242);
    ASSERT_TRUE(Bus()->SendCommand(&confirmed));
    EXPECT_NE(recorder.Wait(CMD_TOOL_RET_PURGE, 4242), nullptr);
    ASSERT_TRUE(action.wait(240000));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
    const auto end = recorder.Received(CMD_TOOL_PURGE_END).first();
    EXPECT_TRUE(BoolAt(end, 0));
    EXPECT_TRUE(BoolAt(end, 1));
    EXPECT_EQ(Gone().size(), 40);
    EXPECT_TRUE(Stored(kComputer, false).contains(Remote(T("p/kept.txt"))));
    EXPECT_FALSE(QFile::exists(C_KVActionPurge::CacheFile()));
    EXPECT_EQ(recorder.Count(CMD_TOOL_PURGE_COUNTERS), 40);
}

// Cancelled while waiting for the confirmation: nothing goes and the cache stays.
TEST_F(Purge, ACancelWhileWaitingForTheConfirmationRemovesNothing)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    Backup(T("p/a.txt"), "a");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QFile::remove(T("p/a.txt")));
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_PURGE_READY, CMD_TOOL_PURGE_END, CMD_TOOL_ASK_VAULT_REMOVE });
    C_KVActionPurge action;
    const auto start = Start(CMD_ACTION_PURGE_CLEANUP, 0, true, true);
    action.DoAction(start.get(), nullptr);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_READY, 1, 120000));
    C_KVCommand cancel(CMD_TOOL_CANCEL_PURGE);
    ASSERT_TRUE(Bus()->SendCommand(&cancel));
    ASSERT_TRUE(action.wait(60000));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_END, 1));
    EXPECT_FALSE(BoolAt(recorder.Received(CMD_TOOL_PURGE_END).first(), 0));
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 0);
    EXPECT_TRUE(QFile::exists(C_KVActionPurge::CacheFile()));
    EXPECT_TRUE(Gone().isEmpty());
}

// Through the bus as the engine runs it: the factory's clean-up prototype, cloned by the dispatcher
// for the command that reaches the scheduler.
TEST_F(Purge, TheCleanUpCommandOnTheBusStartsTheFactorysAction)
{
    Choose({ { 0, 4 }, { 1, 4 } });
    Backup(T("p/a.txt"), "a");
    FirstBackupDone(T("p/"));
    ASSERT_TRUE(QFile::remove(T("p/a.txt")));
    m_scheduler.reset();
    auto scheduler = std::make_unique<kvtest::C_TestScheduler>(
        Bus(), QList<uint32_t> { CMD_ACTION_PURGE, CMD_ACTION_PURGE_CLEANUP });
    C_KVDispatch dispatch;
    C_KVBackupClientFactory factory;
    dispatch.RegisterAction(CMD_ACTION_PURGE, factory.CreateActionPurge());
    dispatch.RegisterAction(CMD_ACTION_PURGE_CLEANUP, factory.CreateActionPurgeCleanUp());
    dispatch.Init(scheduler.get());
    scheduler->Init(nullptr, &dispatch);
    scheduler->Run();

    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_PURGE_READY, CMD_TOOL_PURGE_END, CMD_TOOL_RET_PURGE });
    const auto start = Start(CMD_ACTION_PURGE_CLEANUP, 0, true, true);
    ASSERT_TRUE(Bus()->SendCommand(start.get()));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder.Count(CMD_TOOL_PURGE_READY) == 1; }, 120000));
    EXPECT_TRUE(Gone().isEmpty());
    C_KVCommand confirmed(CMD_TOOL_PURGE_CONFIRMED);
    ASSERT_TRUE(Bus()->SendCommand(&confirmed));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder.Count(CMD_TOOL_PURGE_END) == 1; }, 120000));
    EXPECT_EQ(Gone(), QStringList { Remote(T("p/a.txt")) });
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !scheduler->IsRunning(CMD_ACTION_PURGE_CLEANUP); }, 60000));
    scheduler->Shut();
    dispatch.Shut();
}

} // namespace
