// The selection and save behaviours inside a whole engine, headless against the stand-in on loopback:
// a manual selection set through the selection behaviour is backed up, the save behaviour's signals
// name every uploaded file, and a second run asked for through it is paused and resumed; the account
// behaviour tells the interface of the stored files' counters a few times a second, the last exact.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "behavior/KVBehaviorLayer.h"
#include "behavior/KVBridgeConverters.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/selection/KVScanTestKit.h"
#include "tests/support/KVJourneyLogs.h"
#include "tests/support/KVReportCapture.h"

#include <QElapsedTimer>
#include <QSet>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("saver@example.org");
const QString kPassword = QStringLiteral("saver-pass1");
constexpr int kLongMs = 150000;

class BehaviorBackup : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        if (!KVGetEngineParts()) {
            ASSERT_TRUE(KVInstallBehaviorLayer());
        }
        // The whole processor, and uploads slow enough that a pause can land in the middle of one.
        FullSpeedAccount(kLogin, kPassword, false,
            { kvengine::Option("MANUAL_UPGRADE", "true"), kvengine::Option("UPLOAD_BANDWIDTH", "400") });
        m_tree = m_home.Sub("tree/");
    }
    // The account with its backup set on the service, uploads allowed, nothing selected yet.
    void SeedAccount() { SeedAccountWithSet(kLogin, kPassword); }
    int Uploaded(QMap<QString, int>* counts = nullptr)
    {
        int total = -1;
        const QMap<QString, int> got = m_standin.Uploads(kLogin, &total);
        if (counts)
            *counts = got;
        return total;
    }

    // The client's log and the stand-in's output, printed should the test fail.
    void TearDown() override
    {
        if (HasFailure())
            kvtest::PrintJourneyLogs(m_capture.get(), m_standin.Output(), { kPassword });
        m_capture.reset();
        EngineRun::TearDown();
    }

    QString m_tree;
    std::unique_ptr<C_KVReportCapture> m_capture;
};

TEST_F(BehaviorBackup, AManualSelectionIsBackedUpWithEveryFileReportedAndASecondRunIsPausedAndResumed)
{
    const QMap<QString, QByteArray> files
        = { { "a.txt", "first" }, { "b/c.txt", "second file" }, { "big.bin", QByteArray(2 << 20, 'B') } };
    for (auto it = files.begin(); it != files.end(); ++it)
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + it.key(), it.value()));
    SeedAccount();
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END }));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr);
    C_KVBehaviorSelection* selection = manager->GetBehaviorSelection();
    C_KVBehaviorSave* save = manager->GetBehaviorSave();

    // The interface: every answer queued to this thread.
    QObject interface;
    QMap<ulong64, QString> added;
    QSet<ulong64> progressed;
    QMap<ulong64, bool> ended;
    int started = 0, finished = 0, paused = 0, resumed = 0;
    QObject::connect(save, &C_KVBehaviorSave::AddDataToUpload, &interface,
        [&](ulong64 id, e_KVRoot, QString name, ulong64) { added.insert(id, name); });
    QObject::connect(
        save, &C_KVBehaviorSave::ProgressUpload, &interface, [&](ulong64 id, ulong64, ulong64) { progressed << id; });
    QObject::connect(
        save, &C_KVBehaviorSave::EndUpload, &interface, [&](ulong64 id, bool ok, ulong64) { ended.insert(id, ok); });
    QObject::connect(save, &C_KVBehaviorSave::BackupStarted, &interface, [&] { ++started; });
    QObject::connect(save, &C_KVBehaviorSave::BackupEnded, &interface, [&] { ++finished; });
    QObject::connect(save, &C_KVBehaviorSave::BackupPaused, &interface, [&] { ++paused; });
    QObject::connect(save, &C_KVBehaviorSave::BackupResumed, &interface, [&] { ++resumed; });
    manager->UIConnected();

    s_KVDataSelection chosen;
    chosen.included << DataInfoToStruct(kvscan::Record(m_tree).get());
    selection->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
    selection->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);

    m_capture = std::make_unique<C_KVReportCapture>();
    ASSERT_TRUE(StartCore());
    // Each file: queued under its name, its upload ended well.
    const auto idOf = [&](const QString& relative) {
        for (auto it = added.begin(); it != added.end(); ++it)
            if (it.value() == m_tree + relative)
                return it.key();
        return ~ulong64(0);
    };
    const auto uploaded = [&](const QString& relative) {
        const ulong64 id = idOf(relative);
        return id != ~ulong64(0) && ended.contains(id);
    };
    ASSERT_TRUE(
        kvtest::WaitUntil([&] { return uploaded("a.txt") && uploaded("b/c.txt") && uploaded("big.bin"); }, kLongMs))
        << Uploaded() << " uploads, " << added.size() << " queued, " << ended.size() << " ended";
    EXPECT_EQ(Uploaded(), files.size());
    for (auto it = files.begin(); it != files.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const ulong64 id = idOf(it.key());
        ASSERT_NE(id, ~ulong64(0)) << "queued under its path";
        ASSERT_TRUE(ended.contains(id));
        EXPECT_TRUE(ended.value(id));
    }
    EXPECT_TRUE(progressed.contains(idOf("big.bin"))) << "a large file's progress is shown";
    EXPECT_GE(started, 1);

    // A second run asked for by the interface ends the first one. Paused as it starts, and again while
    // the new file is on its way, it still uploads that file, once.
    ASSERT_TRUE(kvcentre::WriteFile(m_tree + "later.bin", QByteArray(4 << 20, 'L')));
    const int startedBefore = started;
    save->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return finished >= 1 && started > startedBefore; }, kLongMs))
        << finished << " ended, " << started << " started";
    const auto pauseAndResume = [&](int times) {
        save->Pause();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return paused >= times; }, 60000));
        save->Resume();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return resumed >= times; }, 60000));
    };
    pauseAndResume(1);
    ASSERT_FALSE(HasFatalFailure());
    const auto laterState = [&] {
        const ulong64 id = idOf("later.bin");
        if (id == ~ulong64(0))
            return std::string("not queued");
        return !ended.contains(id) ? std::string("not ended") : ended.value(id) ? "uploaded" : "failed";
    };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return progressed.contains(idOf("later.bin")); }, kLongMs))
        << "the resumed run starts the new file's upload: " << laterState() << "; paused " << paused << ", resumed "
        << resumed << ", started " << started << ", ended " << finished;
    pauseAndResume(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return laterState() == "uploaded"; }, kLongMs))
        << "the resumed run uploads the new file: " << laterState();
    QMap<QString, int> counts;
    Uploaded(&counts);
    EXPECT_EQ(counts.value(m_tree + "later.bin"), 1);
    Shut();
}

// The engine counts every stored file on the bus; the interface is told a few times a second however
// fast they follow each other, and its last figures are the sum of all of them.
TEST_F(BehaviorBackup, TheCountersOfAStreamOfStoredFilesReachTheInterfaceAFewTimesASecondTheLastExact)
{
    constexpr int kFiles = 150;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + QString("d%1/f%2.txt").arg(i / 50).arg(i), QByteArray(100 + i, 'c')));
    SeedAccount();
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_BACKUP_COUNTERS }));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr);

    struct s_Shown {
        qint64 atMs;
        quint64 size;
        quint32 count;
    };
    QObject interface;
    QMap<int, QList<s_Shown>> shown;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(manager->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_CategoryInfo, &interface,
        [&](e_KVBackupCategory category, ulong64 size, ulong32 count) {
            shown[category] << s_Shown { clock.elapsed(), size, count };
        });
    manager->UIConnected();
    s_KVDataSelection chosen;
    chosen.included << DataInfoToStruct(kvscan::Record(m_tree).get());
    manager->GetBehaviorSelection()->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
    manager->GetBehaviorSelection()->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
    ASSERT_TRUE(StartCore());

    // What the engine counted, by the category it names, as the interface must end up showing it.
    const auto counted = [&] {
        QMap<int, QPair<quint64, quint32>> all;
        for (const auto& one : m_recorder->Received(CMD_TOOL_BACKUP_COUNTERS)) {
            int32_t category = -1;
            uint64_t size = 0;
            uint32_t count = 1;
            one.command->GetParam(1, &category);
            one.command->GetParam(2, &size);
            one.command->GetParam(3, &count);
            all[category].first += size;
            all[category].second += count;
        }
        return all;
    };
    const auto lastShown = [&](int category) {
        const QList<s_Shown>& one = shown.value(category);
        return one.isEmpty() ? qMakePair(quint64(0), quint32(0)) : qMakePair(one.last().size, one.last().count);
    };
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const auto all = counted();
            quint32 files = 0;
            bool exact = true;
            for (auto it = all.begin(); it != all.end(); ++it) {
                files += it.value().second;
                exact = exact && lastShown(it.key()) == it.value();
            }
            return files == quint32(kFiles) && exact;
        },
        kLongMs))
        << m_recorder->Count(CMD_TOOL_BACKUP_COUNTERS) << " counted of " << kFiles;
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_BACKUP_COUNTERS), kFiles) << "one counter per stored file";

    // The showings of the stream in each category, from its first stored file's on.
    const auto all = counted();
    for (auto it = all.begin(); it != all.end(); ++it) {
        SCOPED_TRACE(it.key());
        EXPECT_GT(it.value().first, quint64(it.value().second) * 100);
        QList<s_Shown> stream;
        for (const s_Shown& one : shown.value(it.key()))
            if (one.count > 0)
                stream << one;
        ASSERT_FALSE(stream.isEmpty());
        const qint64 spanMs = stream.last().atMs - stream.first().atMs;
        EXPECT_LE(stream.size(), spanMs / 200 + 2) << stream.size() << " showings in " << spanMs << " ms";
        for (int i = 1; i < stream.size(); ++i)
            EXPECT_GE(stream.at(i).count, stream.at(i - 1).count) << "never an older figure after a newer one";
    }
    Shut();
}

} // namespace
