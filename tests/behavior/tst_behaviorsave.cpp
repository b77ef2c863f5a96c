// The Save behaviour on a real switch over the real backup selection in a temporary HOME: pauses and
// runs as the engine announces them, the items queued for upload with their captions, each upload's
// progress only while it runs, and items backed up at once through the manual selection of other files.
#include "behavior/C_KVPrivateBehaviorSave.h"
#include "behavior/KVBridgeConverters.h"
#include "data/C_KVDataUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "tests/behavior/KVBehaviorTestKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QElapsedTimer>
#include <QMutex>

using namespace kvbehaviortest;

namespace {

class BehaviorSave : public SelectionBehaviorTest
{
protected:
    C_KVPrivateBehaviorSave& Save() { return *static_cast<C_KVPrivateBehaviorSave*>(Manager().GetBehaviorSave()); }
    // Every signal of the behaviour, from whichever thread, as short texts in order.
    void Follow()
    {
        C_KVPrivateBehaviorSave* save = &Save();
        const auto note = [this](const QString& event) { m_log.Note(event); };
        QObject::connect(
            save, &C_KVBehaviorSave::BackupStarted, save, [=] { note("started"); }, Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::BackupPaused, save, [=] { note("paused"); }, Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::BackupResumed, save, [=] { note("resumed"); }, Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::BackupEnded, save, [=] { note("ended"); }, Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::AddDataToUpload, save,
            [=](ulong64 id, e_KVRoot vault, QString name, ulong64 size) {
                note(QString("add %1 %2 %3 %4").arg(id).arg(int(vault)).arg(name).arg(size));
            },
            Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::StartUpload, save, [=](ulong64 id) { note(QString("start %1").arg(id)); },
            Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::StartUpdateUpload, save, [=](ulong64 id) { note(QString("update %1").arg(id)); },
            Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::ProgressUpload, save,
            [=](ulong64 id, ulong64 current, ulong64 total) {
                note(QString("progress %1 %2/%3").arg(id).arg(current).arg(total));
            },
            Qt::DirectConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::EndUpload, save,
            [=](ulong64 id, bool ok, ulong64 size) { note(QString("end %1 %2 %3").arg(id).arg(ok).arg(size)); },
            Qt::DirectConnection);
    }
    QStringList Take()
    {
        Drain();
        return m_log.Take();
    }
    void Simple(uint32_t id)
    {
        C_KVCommand command(id);
        Send(command);
    }
    void Progress(uint64_t sent, uint64_t all)
    {
        C_KVCommand command(CMD_TOOL_UPLOAD_PROGRESS);
        command.AddParam(sent);
        command.AddParam(all);
        Send(command);
    }
    // With changed, the engine says the service holds the item in another state.
    void FileStart(uint64_t id, int changed = -1)
    {
        C_KVCommand command(CMD_TOOL_BACKUP_FILE_START);
        command.AddParam(id);
        if (changed >= 0)
            command.AddParam(changed == 1);
        Send(command);
    }
    void FileEnd(uint64_t id, bool ok, uint64_t size)
    {
        C_KVCommand command(CMD_TOOL_RET_BACKUP_FILE);
        command.AddParam(id);
        command.AddParam(ok);
        command.AddParam(size);
        Send(command);
    }
    void BackUpNow(const QStringList& paths)
    {
        C_KVCommand command(CMD_TOOL_BACKUP_ITEM_NOW);
        for (const QString& path : paths)
            command.AddParam(static_cast<const I_KVSerialize*>(kvscan::Record(path).get()));
        Send(command);
        Settle();
    }
    static QStringList Included(int category)
    {
        QStringList paths
            = Names(SelectionToStruct(GetBackupSelection()->GetSelectionManual(0, category).get()).included);
        paths.sort();
        return paths;
    }
    // Immediate backups the behaviour asked for itself: without the parameter Start() gives.
    int OwnBackupNows() const
    {
        int count = 0;
        for (const auto& one : m_recorder->Received(CMD_TOOL_BACKUP_NOW))
            count += one.command->GetNbParam() == 0 ? 1 : 0;
        return count;
    }

    C_EventLog m_log;
};

TEST_F(BehaviorSave, PausesAndRunsAreReportedAsTheEngineAnnouncesThem)
{
    C_KVCommandRecorder& recorder
        = Record({ CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_BACKUP_NOW, CMD_TOOL_CANCEL_BACKUP });
    Follow();
    Save().Pause();
    EXPECT_EQ(Take(), QStringList({ "paused" })) << "also with no run under way";
    Simple(CMD_TOOL_BACKUP_STARTED);
    Simple(CMD_TOOL_BACKUP_STARTED);
    EXPECT_EQ(Take(), QStringList({ "started", "paused" })) << "a run that starts paused says so, once";
    Save().Resume();
    Save().Resume();
    EXPECT_EQ(Take(), QStringList({ "resumed" }));
    EXPECT_EQ(recorder.Count(CMD_TOOL_RESUME_ALL), 2) << "a resume that was not paused is still sent";
    Simple(CMD_TOOL_BACKUP_ENDED);
    Simple(CMD_TOOL_BACKUP_ENDED);
    EXPECT_EQ(Take(), QStringList({ "ended" }));

    Save().Start();
    Save().Cancel();
    Drain();
    ASSERT_EQ(recorder.Count(CMD_TOOL_BACKUP_NOW), 1);
    bool param = true;
    EXPECT_TRUE(recorder.First(CMD_TOOL_BACKUP_NOW)->GetParam(0, &param));
    EXPECT_FALSE(param);
    EXPECT_EQ(recorder.Count(CMD_TOOL_CANCEL_BACKUP), 1);
    EXPECT_EQ(recorder.Count(CMD_TOOL_PAUSE_ALL), 1);
}

TEST_F(BehaviorSave, UploadsAreReportedWithTheirCaptionsAndProgressOnlyWhileOneRuns)
{
    Follow();
    Progress(1, 2);
    FileStart(5);
    Progress(10, 100);
    C_KVCommand cut(CMD_TOOL_UPLOAD_PROGRESS);
    cut.AddParam(uint64_t(20));
    Send(cut);
    FileEnd(5, true, 100);
    Progress(30, 100);
    EXPECT_EQ(Take(), QStringList({ "start 5", "progress 5 10/100", "end 5 1 100" }));

    // An item the service holds already is said to be updated just before its start.
    FileStart(6, 1);
    FileEnd(6, true, 40);
    FileStart(7, 0);
    FileEnd(7, true, 50);
    EXPECT_EQ(Take(), QStringList({ "update 6", "start 6", "end 6 1 40", "start 7", "end 7 1 50" }));

    // Seven whole groups and a trailing cut one.
    const QString documents = C_KVDataUtils::GetDisplayVaultName(13000);
    ASSERT_FALSE(documents.isEmpty());
    C_KVCommand queued(CMD_TOOL_ADD_DATA_TO_UPLOAD);
    const int32_t vaults[] = { 100000, 19000, 10000, 13000, 100000, 13000, 13000 };
    for (int i = 0; i < 7; ++i) {
        queued.AddParam(uint64_t(i + 1));
        queued.AddParam(QString("/Reports/%1.txt").arg(i));
        queued.AddParam(vaults[i]);
        queued.AddParam(uint64_t(100 * i));
    }
    queued.AddParam(uint64_t(8));
    queued.AddParam(QString("/cut.txt"));
    Send(queued);
    QStringList expected;
    for (int i = 0; i < 7; ++i) {
        const QString shown = (vaults[i] == 13000 ? documents : QString()) + QString("/Reports/%1.txt").arg(i);
        expected << QString("add %1 %2 %3 %4").arg(i + 1).arg(vaults[i]).arg(shown).arg(100 * i);
    }
    EXPECT_EQ(Take(), expected);
}

// The transport reports an upload's progress many times a second, small files follow each other
// faster still: the window is told a few times a second, so its queue does not grow with the number of
// files.
TEST_F(BehaviorSave, AStreamOfProgressReportsReachesTheWindowAFewTimesASecond)
{
    Follow();
    QElapsedTimer clock;
    clock.start();
    for (uint64_t item = 7; item < 57; ++item) {
        FileStart(item);
        for (uint64_t sent = 1; sent <= 20; ++sent) {
            Progress(sent, 20);
            // The replies of the item's requests report without a total.
            Progress(sent % 7, 0);
        }
        FileEnd(item, true, 20);
    }
    const QStringList log = Take();
    const qint64 elapsedMs = clock.elapsed();
    const QStringList shown = log.filter("progress ");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QString("progress 7 1/20"));
    EXPECT_LE(shown.size(), elapsedMs / 100 + 1) << "in " << elapsedMs << " ms";
    EXPECT_EQ(log.filter("end ").size(), 50);
}

TEST_F(BehaviorSave, ItemsToBackUpNowBecomeTheManualSelectionOfOtherFiles)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_SELECTION_UPDATED, CMD_TOOL_BACKUP_NOW });
    const QString tree = m_home.Sub("tree/");
    SetConf("SR0C4", "1");
    auto earlier = kvscan::Selection(4, { { KVSELECTION_INCLUDE, tree + "old/" } });
    GetBackupSelection()->SetManualSelection(0, KVCATEGORY_FILES, earlier.release());
    Save();

    BackUpNow({ tree + "a.txt", tree + "b/" });
    EXPECT_EQ(Included(KVCATEGORY_FILES), QStringList({ tree + "a.txt", tree + "b/" }))
        << "an automatic category starts from the items alone";
    EXPECT_EQ(Conf("SR0C4"), QString("2"));
    ASSERT_EQ(recorder.Count(CMD_TOOL_SELECTION_UPDATED), 1);
    EXPECT_EQ(recorder.Received(CMD_TOOL_SELECTION_UPDATED).at(0).numbers, (QVector<uint64_t> { 0, 4 }));
    EXPECT_EQ(OwnBackupNows(), 1) << "no upload runs: at once";
    EXPECT_EQ(GetBackupSelection()->GetBackupNowDatas().size(), 2u);
    EXPECT_TRUE(GetBackupSelection()->IsDataBackupNow(kvscan::Record(tree + "a.txt").get()));

    // Stored: a fresh model reads the same manual selection back.
    DeleteBackupSelection();
    ASSERT_NE(CreateBackupSelection(), nullptr);
    InitBackupSelection();
    EXPECT_EQ(Included(KVCATEGORY_FILES), QStringList({ tree + "a.txt", tree + "b/" }));

    // While an item uploads the immediate backup waits for its end, and two requests make one.
    FileStart(7);
    BackUpNow({ tree + "c.txt" });
    BackUpNow({ tree + "d.txt" });
    EXPECT_EQ(Included(KVCATEGORY_FILES), QStringList({ tree + "a.txt", tree + "b/", tree + "c.txt", tree + "d.txt" }))
        << "a manual category keeps what it had";
    EXPECT_EQ(recorder.Count(CMD_TOOL_SELECTION_UPDATED), 3);
    EXPECT_EQ(OwnBackupNows(), 1);
    FileEnd(7, true, 10);
    FileEnd(8, true, 10);
    Settle();
    EXPECT_EQ(OwnBackupNows(), 2);
}

} // namespace
