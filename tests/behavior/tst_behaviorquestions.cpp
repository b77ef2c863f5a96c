// The engine's questions reaching the user through the behaviours, inside a whole engine, headless
// against the stand-in on loopback with the real restore and purge actions: a bookmark restore while
// the browser runs asks to close it, and a stop leaves the bookmarks as they are; a clean-up started
// by hand counts, waits for the user's go-ahead, removes from the service only what was deleted here,
// and leaves the engine running again.
#include "behavior/C_KVBehaviorCleanup.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorRestore.h"
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "behavior/KVBehaviorLayer.h"
#include "behavior/KVBridgeConverters.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/engine/KVPutAsUpload.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/selection/KVScanTestKit.h"
#include "tests/sources/bookmarks/KVBookmarkTestKit.h"
#include "tests/support/KVNamedProcess.h"

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("asked@example.org");
const QString kPassword = QStringLiteral("asked-pass1");
constexpr int kLongMs = 150000;
constexpr int32_t kThisComputer = 19000;
constexpr int32_t kStoredFirefox = 18200;

class BehaviorQuestions : public EngineRun
{
protected:
    void SetUp() override
    {
        // Only the browsers this test starts count as running, not those of tests beside it.
        SetProcessTable(&m_processes);
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        if (!KVGetEngineParts()) {
            ASSERT_TRUE(KVInstallBehaviorLayer());
        }
        FullSpeedAccount(kLogin, kPassword, false, { kvengine::Option("MANUAL_UPGRADE", "true") });
        m_tree = m_home.Sub("tree/");
    }
    void TearDown() override
    {
        EngineRun::TearDown();
        SetProcessTable(nullptr);
    }
    // The account with its backup set on the service, uploads allowed, nothing selected for backup
    // unless the test selects it; the settings given on top.
    void SeedAccount(const QMap<QString, QString>& extra) { SeedAccountWithSet(kLogin, kPassword, extra); }
    // The engine started and signed in, its behaviours attached to the interface.
    C_KVBehaviorManager* StartEngine(const std::function<void(C_KVBehaviorManager*)>& beforeStart = {})
    {
        EXPECT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_ACTION_PURGE_CLEANUP,
            CMD_TOOL_PURGE_CONFIRMED, CMD_TOOL_PURGE_END }));
        C_KVBehaviorManager* manager = GetKVBehaviorManager();
        EXPECT_NE(manager, nullptr);
        if (!manager || !m_recorder)
            return nullptr;
        if (beforeStart)
            beforeStart(manager);
        manager->UIConnected();
        EXPECT_TRUE(StartCore());
        EXPECT_TRUE(m_recorder->WaitFor(CMD_TOOL_BACKUP_INIT_END, 1, 60000));
        return manager;
    }

    kvtest::C_OwnChildrenTable m_processes { GetProcessTable() };
    QString m_tree;
};

// Firefox's places database in the temporary HOME, with one bookmark of this title.
QString MakeFirefox(const C_KVTempHome& home, const QString& title)
{
    EXPECT_TRUE(kvtest::WriteBytes(home.Sub(".mozilla/firefox/profiles.ini"),
        "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abcd.default\n"));
    const QString places = home.Sub(".mozilla/firefox/Profiles/abcd.default/places.sqlite");
    EXPECT_TRUE(kvtest::Sql(places,
        QString(kvtest::PlacesSchema())
            + "INSERT INTO moz_places (id, url, title) VALUES (1, 'https://example.org/', 'Example');"
              "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES"
              " (1, 2, NULL, 0, 0, ''), (2, 3, 1, 1, 0, '"
            + title + "');"));
    return places;
}

QStringList Titles(const QString& places)
{
    return kvtest::Column(places, "SELECT title FROM moz_bookmarks ORDER BY id");
}

TEST_F(BehaviorQuestions, ABookmarkRestoreWhileFirefoxRunsAsksToCloseItAndAStopLeavesTheBookmarksAsTheyAre)
{
    const QString places = MakeFirefox(m_home, "Stored");
    // The restore side takes the bookmarks automatically, back to their place, overwriting.
    SeedAccount(
        { { "SR1C4", "1" }, { "restore_origin", "1" }, { "restore_mode", "1" }, { "restore_mail_to_origin", "1" } });
    C_KVBehaviorManager* manager = StartEngine();
    ASSERT_NE(manager, nullptr);
    C_KVBehaviorRestore* restore = manager->GetBehaviorRestore();

    // The places database on the service as the bookmark vault names it: by its date.
    QString date;
    ASSERT_TRUE(GetFileModifTime(places, date));
    C_KVDataFileInfo item(QStringLiteral("/") + date, 100007, QStringLiteral("-"));
    item.SetSize(static_cast<uint64_t>(QFileInfo(places).size()));
    item.SetDateLastModif(date);
    kvengine::PutAsUpload(places, item, kStoredFirefox);
    ASSERT_FALSE(HasFatalFailure());
    // Changed here since: what a restore would overwrite.
    ASSERT_TRUE(kvtest::Sql(places, "UPDATE moz_bookmarks SET title = 'Changed here' WHERE id = 2;"));
    const QByteArray changed = kvtest::ReadBytes(places);
    ASSERT_EQ(Titles(places), QStringList({ "", "Changed here" }));

    // The interface: every question answered "stop", every item and end noted.
    QObject interface;
    QList<int> asked;
    QList<bool> ended;
    QStringList items;
    QObject::connect(restore, &C_KVBehaviorRestore::MessageResumeOrCancel, &interface, [&](e_KVRestoreMessage message) {
        asked << int(message);
        restore->SetMessageReturn(message, true);
    });
    QObject::connect(restore, &C_KVBehaviorRestore::RestorationEnded, &interface, [&](bool c) { ended << c; });
    QObject::connect(restore, &C_KVBehaviorRestore::EndDataDownload, &interface,
        [&](QString name, e_KVRestoreDataResult result) { items << QString("%1 %2").arg(name).arg(int(result)); });

    auto firefox = std::make_unique<C_KVNamedProcess>("firefox-bin");
    ASSERT_TRUE(firefox->Started());
    restore->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !ended.isEmpty(); }, kLongMs)) << asked.size() << " questions";
    EXPECT_EQ(asked, QList<int>({ KVRESTOREMSG_CLOSE_FIREFOX }));
    EXPECT_EQ(ended, QList<bool>({ true })) << "stopped";
    EXPECT_EQ(items, QStringList()) << "no item restored";
    EXPECT_EQ(kvtest::ReadBytes(places), changed);
    EXPECT_FALSE(QFile::exists(places + "-wal"));

    // With Firefox closed the same restore asks nothing and puts the stored bookmarks back.
    firefox.reset();
    restore->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ended.size() == 2; }, kLongMs));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(ended.at(1), false);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.at(0).endsWith(" 0")) << items.at(0).toStdString();
    EXPECT_EQ(Titles(places), QStringList({ "", "Stored" }));
    Shut();
}

TEST_F(BehaviorQuestions, AConfirmedCleanupRemovesOnlyTheFilesDeletedHereAndResumesTheEngine)
{
    const QStringList kept = { "a.txt", "b/c.txt" };
    const QStringList gone = { "gone1.txt", "b/gone2.txt" };
    for (const QString& name : kept + gone)
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + name, "bytes of " + name.toUtf8()));
    SeedAccount({});
    C_KVBehaviorSave* save = nullptr;
    // What the engine reports of its uploads: queued under a name, ended well or not.
    QObject uploads;
    QMap<ulong64, QString> queued;
    QMap<ulong64, bool> ended;
    C_KVBehaviorManager* manager = StartEngine([&](C_KVBehaviorManager* m) {
        QObject::connect(m->GetBehaviorSave(), &C_KVBehaviorSave::AddDataToUpload, &uploads,
            [&](ulong64 id, e_KVRoot, QString name, ulong64) { queued.insert(id, name); });
        QObject::connect(m->GetBehaviorSave(), &C_KVBehaviorSave::EndUpload, &uploads,
            [&](ulong64 id, bool ok, ulong64) { ended.insert(id, ok); });
        s_KVDataSelection chosen;
        chosen.included << DataInfoToStruct(kvscan::Record(m_tree).get());
        m->GetBehaviorSelection()->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
        m->GetBehaviorSelection()->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
    });
    ASSERT_NE(manager, nullptr);
    save = manager->GetBehaviorSave();
    C_KVBehaviorCleanup* cleanup = manager->GetBehaviorCleanup();
    const auto stored = [&](const QString& name) {
        return kvstore::StoredFile(m_standin.DataDir(), kThisComputer, m_tree + name).found;
    };
    // The engine's own backup run stores the whole tree, and has the service's answer for each file:
    // a file the service holds but whose upload has not ended yet is not known to the engine as
    // stored (the clean-up's pause holds that answer back), so the clean-up cannot count it.
    const auto uploaded = [&](const QString& name) {
        const ulong64 id = queued.key(m_tree + name, ~ulong64(0));
        return id != ~ulong64(0) && ended.value(id, false);
    };
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            for (const QString& name : kept + gone)
                if (!uploaded(name) || !stored(name))
                    return false;
            return true;
        },
        kLongMs))
        << queued.values().join(", ").toStdString();
    for (const QString& name : gone)
        ASSERT_TRUE(QFile::remove(m_tree + name));

    QObject interface;
    QStringList events;
    QMap<int, QPair<ulong32, ulong64>> counted;
    QMap<int, QPair<ulong32, ulong64>> deleted;
    QObject::connect(save, &C_KVBehaviorSave::BackupPaused, &interface, [&] { events << "engine paused"; });
    QObject::connect(save, &C_KVBehaviorSave::BackupResumed, &interface, [&] { events << "engine resumed"; });
    QObject::connect(cleanup, &C_KVBehaviorCleanup::CleanupStarted, &interface, [&] { events << "started"; });
    QObject::connect(cleanup, &C_KVBehaviorCleanup::CleanupEnded, &interface, [&] { events << "ended"; });
    QObject::connect(cleanup, &C_KVBehaviorCleanup::CalculateCleanupProgress, &interface,
        [&](e_KVBackupCategory category, ulong32 nb, ulong64 size) {
            counted.insert(category, { nb, size });
        });
    QObject::connect(cleanup, &C_KVBehaviorCleanup::CleanupProgress, &interface,
        [&](e_KVBackupCategory category, ulong32 nb, ulong64 size) {
            deleted.insert(category, { nb, size });
        });
    // The user confirms once the list is shown, and only then.
    QObject::connect(cleanup, &C_KVBehaviorCleanup::WaitForValidation, &interface, [&] {
        events << "confirm?";
        EXPECT_TRUE(stored(gone.at(0))) << "nothing removed before the go-ahead";
        cleanup->OkToDelete();
    });

    const int resumesBefore = m_recorder->Count(CMD_TOOL_RESUME_ALL);
    cleanup->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return events.contains("ended"); }, kLongMs))
        << events.join(", ").toStdString();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return events.contains("engine resumed"); }, 60000));
    EXPECT_EQ(events.first(), QString("engine paused"));
    EXPECT_EQ(events.mid(1, 2), QStringList({ "started", "confirm?" }));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_PURGE_CONFIRMED), 1);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESUME_ALL), resumesBefore + 1);

    for (const QString& name : gone)
        EXPECT_FALSE(stored(name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(stored(name)) << name.toStdString();
    // Each category as the purge files it (by the file's type); what was counted is what went.
    const auto total = [](const QMap<int, QPair<ulong32, ulong64>>& categories) {
        QPair<ulong32, ulong64> sum(0, 0);
        for (const auto& one : categories) {
            sum.first += one.first;
            sum.second += one.second;
        }
        return sum;
    };
    EXPECT_EQ(total(counted).first, 2u);
    EXPECT_GT(total(counted).second, 0u);
    EXPECT_EQ(total(deleted), total(counted));
    for (auto it = deleted.begin(); it != deleted.end(); ++it)
        EXPECT_EQ(it.value(), counted.value(it.key())) << it.key();
    Shut();
}

} // namespace
