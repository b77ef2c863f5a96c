// The change-notification thread end to end: notices pushed through a test watcher into the real
// notifier come out as commands on a real command switch.
#include "vault/C_KVNotifyThread.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVNotifier.h"
#include "data/I_KVWatchFileSystem.h"
#include "data/KVDataTypes.h"
#include "data/s_KVNotification.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Upper limit in milliseconds for every blocking wait in these tests. The semaphore and thread
// waits return as soon as their condition holds, so the full 20 seconds are spent only when
// something has failed.
constexpr int kWaitMs = 20000;

// The bus of the test, with the two settings the thread reads.
class C_NotifyCentre : public C_KVTestBus
{
public:
    // A key that was not set gives an empty string, because QMap::value returns a default without
    // inserting it. The lock is there because the notify thread can read a setting while the test
    // thread writes one in Set.
    QString GetConfValue(const QString& key) const override
    {
        QMutexLocker locker(&m_mutex);
        return m_conf.value(key);
    }
    // Changing a value here does not reach a running thread by itself: the tests call SetSelection
    // afterwards, which is what makes it read the settings again.
    void Set(const QString& key, const QString& value)
    {
        QMutexLocker locker(&m_mutex);
        m_conf[key] = value;
    }

private:
    mutable QMutex m_mutex;
    QMap<QString, QString> m_conf;
};

// What one command carried: the kind and each record as its vault, type and absolute name.
struct s_Seen {
    uint32_t id = 0;
    uint16_t kind = 0;
    // Grows in step with dates: Decode appends one entry to both lists for each object it could
    // read, so an index means the same record in either.
    QStringList records;
    QStringList dates;
};

// Gives text such as "100001:file:/sel.txt", the same form that FileIn and FolderIn build for the
// expected side. The record must not be null. One that has no name of its own falls back to its
// absolute path.
QString Describe(const I_KVDataInfo* record)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return QString("%1:%2:%3")
        .arg(record->GetVaultID())
        .arg(record->GetType() == KVTYPE_FOLDER ? "folder" : "file")
        .arg(named ? named->GetAbsoluteName() : record->GetAbsolutePath());
}

// What a recorded command carried, read back from the recorder's copy.
s_Seen Decode(const C_KVCommandRecorder::s_Received& received)
{
    // Requires a recorded command that is not null. Parameter 0 is read as the notice kind, and
    // the parameters from 1 on as serialized objects, so a rename yields two records in the order
    // old name, new name.
    const C_KVCommand& command = *received.command;
    s_Seen seen;
    seen.id = received.id;
    command.GetParam(0, &seen.kind);
    for (unsigned i = 1; i < command.GetNbParam(); ++i) {
        I_KVSerialize* object = nullptr;
        if (command.GetParam(i, &object) && object) {
            // The object read from the command belongs to the caller, so it is owned here at once
            // and freed at the end of each round. Describe and the date are taken before that, as
            // plain strings.
            std::unique_ptr<I_KVSerialize> owned(object);
            auto* record = dynamic_cast<I_KVDataInfo*>(owned.get());
            // An object that is no data record becomes "?" rather than being skipped: an
            // unexpected parameter then shows up as a mismatch, and the two lists keep equal
            // length.
            seen.records << (record ? Describe(record) : QString("?"));
            seen.dates << (record ? record->GetDateLastModif() : QString());
        }
    }
    return seen;
}

// A plain substring search over all records of the command, so the marker name must not occur
// inside the name of any record that may arrive before it.
bool Names(const s_Seen& seen, const QString& markerName)
{
    return seen.records.join(' ').contains(markerName);
}

// Waits until a command names the path, then hands over everything received before it and forgets
// it all.
QList<s_Seen> TakeUntil(C_KVCommandRecorder& recorder, const QString& markerName)
{
    // The predicate decodes the recorded commands anew at each check, which is fine for the few
    // commands a test produces.
    const bool named = recorder.WaitUntil(
        [&](const QList<C_KVCommandRecorder::s_Received>& received) {
            return std::any_of(received.begin(), received.end(),
                [&](const C_KVCommandRecorder::s_Received& one) { return Names(Decode(one), markerName); });
        },
        kWaitMs);
    // The function returns a value, so a fatal ASSERT cannot be used here. The failure is recorded
    // and an empty list returned, which means that a test expecting no commands still fails when
    // the marker did not come.
    if (!named) {
        ADD_FAILURE() << "no command for " << markerName.toStdString();
        return {};
    }
    QList<s_Seen> before;
    // Take empties the recorder, so the marker's command and whatever arrived behind it are
    // dropped along with the rest. The next call starts from nothing.
    for (const C_KVCommandRecorder::s_Received& received : recorder.Take()) {
        const s_Seen seen = Decode(received);
        if (Names(seen, markerName))
            break;
        before << seen;
    }
    return before;
}

// A watcher that only passes on what the test pushes.
class C_TestWatcher : public I_KVWatchFileSystem
{
public:
    // The thread under test calls this from its own Init and hands over its notifier. SetUp checks
    // the pointer afterwards, because Push uses it without a test for null.
    bool Init(I_KVNotifier* notifier) override
    {
        m_notifier = notifier;
        return true;
    }
    void SetDrive(const QStringList&) override { }
    void Start() override { }
    void Stop() override { }

    // Needs a successful Init of the thread first. The notice is allocated here and given away to
    // the notifier, so the test must not touch or delete it after AddNotification.
    void Push(int32_t kind, const QString& path, const QString& second = QString())
    {
        auto* notice = new s_KVNotification;
        notice->kind = kind;
        notice->path = path;
        notice->secondPath = second;
        m_notifier->AddNotification(notice);
    }
    // Borrowed from the thread that called Init last. It dangles once that thread is destroyed, so
    // pushing again needs another Init first.
    I_KVNotifier* m_notifier = nullptr;
};

// Selects the records whose absolute names the test lists; the whole strategy machinery of the
// selection is not needed to drive the thread.
class C_TestStrategy : public C_KVBackupStrategy
{
public:
    // The optional hook runs at the start of each IsSelected call, on the thread that asks. The
    // test with the slow strategy uses it to hold the notify thread inside the call.
    explicit C_TestStrategy(QStringList names, std::function<void()> onTest = nullptr)
        : m_names(std::move(names))
        , m_onTest(std::move(onTest))
    {
    }
    bool IsSelected(const I_KVDataInfo* record) const override
    {
        if (m_onTest)
            m_onTest();
        const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
        // Names are compared whole, including the closing slash of a folder: "/gone.txt" does not
        // select the folder record "/gone.txt/". A record without a name counts as not selected.
        return named && m_names.contains(named->GetAbsoluteName());
    }

private:
    QStringList m_names;
    std::function<void()> m_onTest;
};

// Each test gets a fresh fixture with its own home, bus, recorder and watcher around one real
// thread. SetUp initialises the thread but does not start it, so that a test can choose whether a
// strategy is there before the loop runs.
class NotifyThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        // The closing slash matters, since the tests build paths by appending a name directly.
        // Files below Documents are expected in vault 100001 and those below Music in vault
        // 100004, with names relative to that folder.
        m_docs = m_home.Sub("Documents/");
        m_music = m_home.Sub("Music/");
        QDir().mkpath(m_docs + "sub");
        QDir().mkpath(m_music);
        SetMyDocsPath(m_docs);
        SetMyMusicPath(m_music);
        // The recorder has to be registered for both command ids before the thread starts, or
        // early commands would be missed and Drain would wait for its marker in vain.
        m_centre.Switch()->AddReceive(&m_receiver, KVSWITCH_PRIORITY_NORMAL);
        m_centre.Switch()->RegisterCommandID(CMD_TOOL_FILE_CHANGED, &m_receiver);
        m_centre.Switch()->RegisterCommandID(CMD_TOOL_TREE_CHANGED, &m_receiver);
        m_thread = std::make_unique<C_KVNotifyThread>();
        ASSERT_TRUE(m_thread->Init(&m_watcher));
        ASSERT_NE(m_watcher.m_notifier, nullptr);
    }
    void TearDown() override
    {
        // The thread goes first: its destructor ends the loop, so no command can be sent while the
        // recorder is being taken off the switch. The recorder must leave the switch before it is
        // destroyed with the fixture.
        m_thread.reset();
        m_centre.Switch()->RemoveReceive(&m_receiver);
    }

    // The thread takes ownership of the strategy. This also starts the loop, so a test calls it
    // once and makes later changes through SetSelection directly.
    void Select(const QStringList& names)
    {
        m_thread->SetSelection(new C_TestStrategy(names));
        m_thread->start();
    }
    // The file has to exist on disk because the thread looks at the item to tell a file from a
    // folder; a missing one is reported as a folder. The content is flushed when the QFile goes
    // out of scope.
    QString MakeFile(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }
    // Everything the notices pushed so far produced: a marker creation is pushed last and awaited.
    QList<s_Seen> Drain()
    {
        // The number makes each marker unique within a test. A marker is neither selected nor
        // created on disk, so it produces a single tree command; a selected one would give two,
        // and the second could slip into the next Drain.
        const QString marker = QString("marker%1").arg(++m_markers);
        m_watcher.Push(s_KVNotification::KIND_ADDED, m_docs + marker);
        return TakeUntil(m_receiver, marker);
    }

    C_KVTempHome m_home;
    C_NotifyCentre m_centre;
    C_KVCommandRecorder m_receiver;
    C_TestWatcher m_watcher;
    // Declared after the home, bus, recorder and watcher it works with, so it would be destroyed
    // before them even if TearDown did not run.
    std::unique_ptr<C_KVNotifyThread> m_thread;
    QString m_docs;
    QString m_music;
    int m_markers = 0;
};

QString FileIn(int vault, const QString& name)
{
    return QString("%1:file:%2").arg(vault).arg(name);
}
// The caller supplies the closing slash that folder records carry, as in "/sub/".
QString FolderIn(int vault, const QString& name)
{
    return QString("%1:folder:%2").arg(vault).arg(name);
}

// The table shows two independent rules. A selected item gives a file command, and any kind but a
// modification gives a tree command, so an item may yield none, one or both. When both come, the
// file command is first.
TEST_F(NotifyThread, EachNoticeGivesTheCommandsOfItsKindAndSelection)
{
    const QString selected = MakeFile(m_docs + "sel.txt");
    const QString other = MakeFile(m_docs + "other.txt");
    const QString renamed = MakeFile(m_docs + "new.txt");
    const QString song = MakeFile(m_music + "song.mp3");
    const QString gone = m_docs + "gone.txt";
    // "/gone.txt" is listed in vain on purpose: the deleted item is reported as "/gone.txt/", so
    // its case expects the tree command alone.
    Select({ "/sel.txt", "/new.txt", "/gone.txt", "/song.mp3" });

    const struct {
        const char* what;
        int32_t kind;
        QString path;
        QString second;
        // Command id and records of each command in order of arrival. For a rename or move both
        // records take the type of the second path: "new.txt" is a file, so "old.txt" is one too
        // although it does not exist, while "sub" makes "/other.txt/" a folder although it is a
        // file on disk.
        QList<QPair<uint32_t, QStringList>> expected;
    } cases[] = {
        { "modification of a selected file", 16, selected, {},
            { { CMD_TOOL_FILE_CHANGED, { FileIn(100001, "/sel.txt") } } } },
        { "modification of an unselected file", 16, other, {}, {} },
        { "creation of an unselected file", 1, other, {},
            { { CMD_TOOL_TREE_CHANGED, { FileIn(100001, "/other.txt") } } } },
        { "rename tested on the new name", 4, m_docs + "old.txt", renamed,
            { { CMD_TOOL_FILE_CHANGED, { FileIn(100001, "/old.txt"), FileIn(100001, "/new.txt") } },
                { CMD_TOOL_TREE_CHANGED, { FileIn(100001, "/old.txt"), FileIn(100001, "/new.txt") } } } },
        { "deletion: the item is gone, so it is a folder", 2, gone, {},
            { { CMD_TOOL_TREE_CHANGED, { FolderIn(100001, "/gone.txt/") } } } },
        { "a file of the music folder", 1, song, {},
            { { CMD_TOOL_FILE_CHANGED, { FileIn(100004, "/song.mp3") } },
                { CMD_TOOL_TREE_CHANGED, { FileIn(100004, "/song.mp3") } } } },
        { "a move into a subfolder", 8, m_docs + "other.txt", m_docs + "sub",
            { { CMD_TOOL_TREE_CHANGED, { FolderIn(100001, "/other.txt/"), FolderIn(100001, "/sub/") } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_watcher.Push(c.kind, c.path, c.second);
        // Draining within each round keeps the commands of one case from being counted for the
        // next.
        const QList<s_Seen> seen = Drain();
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(seen.size(), c.expected.size());
        for (int i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].id, c.expected[i].first);
            EXPECT_EQ(seen[i].kind, c.kind);
            EXPECT_EQ(seen[i].records, c.expected[i].second);
        }
    }
}

TEST_F(NotifyThread, ADeletionIsAFileChangeOnlyWhenTheFolderRecordIsSelected)
{
    // With the closing slash the folder record is selected, so the same deletion that gives one
    // command in the table above gives two here.
    Select({ "/gone.txt/" });
    m_watcher.Push(s_KVNotification::KIND_REMOVED, m_docs + "gone.txt");
    const QList<s_Seen> seen = Drain();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].id, CMD_TOOL_FILE_CHANGED);
    EXPECT_EQ(seen[1].id, CMD_TOOL_TREE_CHANGED);
    EXPECT_EQ(seen[0].records, QStringList { FolderIn(100001, "/gone.txt/") });
}

TEST_F(NotifyThread, AFileRecordCarriesTheModificationDate)
{
    const QString path = MakeFile(m_docs + "dated.txt");
    QString date;
    // The expected date is read from the file itself before the notice is pushed, and nothing
    // writes to the file afterwards, so the comparison does not depend on the clock.
    ASSERT_TRUE(GetFileModifTime(path, date));
    Select({ "/dated.txt" });
    m_watcher.Push(s_KVNotification::KIND_MODIFIED, path);
    const QList<s_Seen> seen = Drain();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].dates, QStringList { date });
}

TEST_F(NotifyThread, NoticesBeforeTheFirstStrategyWaitForIt)
{
    // Started without Select, so the loop runs while no strategy has been set.
    m_thread->start();
    const QString file = MakeFile(m_docs + "early.txt");
    m_watcher.Push(s_KVNotification::KIND_MODIFIED, file);
    m_watcher.Push(s_KVNotification::KIND_ADDED, m_docs + "early-marker");
    // Without a strategy the thread holds the first notice unprocessed; the strategy then lets both
    // through in order.
    m_thread->SetSelection(new C_TestStrategy({ "/early.txt" }));
    const QList<s_Seen> seen = TakeUntil(m_receiver, "early-marker");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].id, CMD_TOOL_FILE_CHANGED);
    EXPECT_EQ(seen[0].records, QStringList { FileIn(100001, "/early.txt") });
}

TEST_F(NotifyThread, TheHiddenSettingIsReadAgainWithEachStrategy)
{
    // With nothing selected no file command can come, so the results below show only whether the
    // notice passes the hidden check.
    Select({});
    const QString hidden = m_docs + ".secret/f.txt";
    m_watcher.Push(s_KVNotification::KIND_ADDED, hidden);
    EXPECT_TRUE(Drain().isEmpty());

    // The order counts: the setting first, then a new selection that makes the thread read it,
    // then the notice. The path does not exist on disk, hence the folder record expected below.
    m_centre.Set("hidden", "1");
    m_thread->SetSelection(new C_TestStrategy({}));
    m_watcher.Push(s_KVNotification::KIND_ADDED, hidden);
    const QList<s_Seen> seen = Drain();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].records, QStringList { FolderIn(100001, "/.secret/f.txt/") });

    m_centre.Set("hidden", "0");
    // A null selection also makes the thread read the settings again. It does not stop the loop,
    // since Drain still has to receive its marker.
    m_thread->SetSelection(nullptr);
    m_watcher.Push(s_KVNotification::KIND_ADDED, hidden);
    EXPECT_TRUE(Drain().isEmpty());
}

// A strategy being asked about a notice is never deleted under it by a new selection.
TEST_F(NotifyThread, ANewSelectionWaitsForTheNoticeBeingTested)
{
    // Shared between the test and the strategy, because the test reads the flags after the
    // strategy is gone. The flags are atomic since the notify thread, the setter and the test
    // thread run at the same time.
    struct s_Probe {
        QSemaphore entered;
        QSemaphore release;
        std::atomic<bool> inside { false };
        std::atomic<bool> deletedWhileInside { false };
        std::atomic<bool> deleted { false };
    };
    auto probe = std::make_shared<s_Probe>();
    class C_SlowStrategy : public C_TestStrategy
    {
    public:
        // The lambda copies the pointer while the base class is being built, which comes before
        // the member initialiser moves it away. So both the hook and m_probe hold a valid
        // reference.
        explicit C_SlowStrategy(std::shared_ptr<s_Probe> probe)
            : C_TestStrategy({},
                [probe] {
                    // The flag is raised before the semaphore is released, so once the test has
                    // passed entered it can rely on the call being inside. The call then stays
                    // blocked until the test gives one permit.
                    probe->inside = true;
                    probe->entered.release();
                    probe->release.acquire();
                    probe->inside = false;
                })
            , m_probe(std::move(probe))
        {
        }
        ~C_SlowStrategy() override
        {
            // The overlap is recorded before deleted is set, so a test that sees deleted also sees
            // the final answer of the other flag.
            if (m_probe->inside)
                m_probe->deletedWhileInside = true;
            m_probe->deleted = true;
        }

    private:
        std::shared_ptr<s_Probe> m_probe;
    };

    m_thread->SetSelection(new C_SlowStrategy(probe));
    m_thread->start();
    m_watcher.Push(s_KVNotification::KIND_MODIFIED, MakeFile(m_docs + "slow.txt"));
    ASSERT_TRUE(probe->entered.tryAcquire(1, kWaitMs));

    // SetSelection is expected to block here, so it runs on a thread of its own; called from the
    // test thread it would keep the release below from being reached.
    std::unique_ptr<QThread> setter(QThread::create([this] { m_thread->SetSelection(new C_TestStrategy({})); }));
    setter->start();
    // The setter must not get through while the test runs; give it a chance to try.
    EXPECT_FALSE(setter->wait(300));
    EXPECT_FALSE(probe->deleted);
    // Lets the strategy finish its call, after which the setter can take over. The old strategy
    // must already be deleted when SetSelection returns, which the checks after the wait rely on.
    probe->release.release();
    ASSERT_TRUE(setter->wait(kWaitMs));
    EXPECT_TRUE(probe->deleted);
    EXPECT_FALSE(probe->deletedWhileInside);
}

TEST(NotifyThreadLife, WithoutAWatcherInitFailsAndTheLoopEndsAtOnce)
{
    C_KVNotifyThread thread;
    EXPECT_FALSE(thread.Init(nullptr));
    // A strategy is set so that the loop cannot merely be waiting for one: it has to end because
    // there is no watcher.
    thread.SetSelection(new C_TestStrategy({}));
    thread.start();
    EXPECT_TRUE(thread.wait(kWaitMs));
}

// Destruction wakes a loop blocked in the notifier and one waiting for a strategy.
TEST(NotifyThreadLife, DestructionEndsABlockedLoop)
{
    // Lives outside both blocks, so it outlasts the two threads that use it. The second Init
    // replaces the notifier it got from the first.
    C_TestWatcher watcher;
    {
        // The closing brace of each block runs the destructor, which must end the loop. A failure
        // shows as a hang rather than a failed check, hence the bare SUCCEED. Nothing waits for
        // the loop to reach its blocking point, so destruction has to work wherever it finds it.
        C_KVNotifyThread waitingForNotice;
        ASSERT_TRUE(waitingForNotice.Init(&watcher));
        waitingForNotice.SetSelection(new C_TestStrategy({}));
        waitingForNotice.start();
    }
    {
        C_KVNotifyThread waitingForStrategy;
        ASSERT_TRUE(waitingForStrategy.Init(&watcher));
        waitingForStrategy.start();
        watcher.Push(s_KVNotification::KIND_ADDED, "/x/y");
    }
    SUCCEED();
}

TEST(Notifier, DropsExcludedPlacesAndPassesTheRest)
{
    C_KVNotifier notifier;
    notifier.start();
    // Paths are dropped for a folder starting with a dot or for the endings .part, .tmp and .bak,
    // in lower case: "file.TMP" passes. A rename is judged by its new name, so "f.tmp" to "f.doc"
    // passes and the reverse does not.
    const struct {
        int32_t kind;
        QString path;
        QString second;
        bool passes;
    } cases[] = {
        { 1, "/Users/a/.hidden/f.txt", {}, false },
        { 1, "/Users/a/file.part", {}, false },
        { 16, "/Users/a/file.tmp", {}, false },
        { 2, "/Users/a/file.bak", {}, false },
        { 1, "/Users/a/file.TMP", {}, true },
        { 4, "/Users/a/f.tmp", "/Users/a/f.doc", true },
        { 4, "/Users/a/f.doc", "/Users/a/f.tmp", false },
        { 16, "/Users/a/kept.doc", {}, true },
    };
    QStringList expected;
    for (const auto& c : cases) {
        auto* notice = new s_KVNotification;
        notice->kind = c.kind;
        notice->path = c.path;
        notice->secondPath = c.second;
        notifier.AddNotification(notice);
        if (c.passes)
            expected << c.path;
    }
    // A null notice must be tolerated; it adds nothing to the expected list.
    notifier.AddNotification(nullptr);
    QStringList passed;
    // GetNotification blocks when nothing is queued, so the loop asks for exactly the three
    // expected notices. One that should have been dropped would take a place and make the lists
    // differ. The caller owns each notice returned.
    while (passed.size() < expected.size()) {
        std::unique_ptr<s_KVNotification> notice(notifier.GetNotification());
        ASSERT_NE(notice, nullptr);
        passed << notice->path;
    }
    // Additions and removals wait for a partner, so they come out after the others.
    passed.sort();
    expected.sort();
    EXPECT_EQ(passed, expected);

    notifier.SetParam(true, false);
    EXPECT_FALSE(notifier.CheckExclusion("/Users/a/.hidden/f.txt"));
    // After Stop, GetNotification returns null instead of blocking, and a notice added later must
    // still be accepted without trouble.
    notifier.Stop();
    EXPECT_EQ(notifier.GetNotification(), nullptr);
    notifier.AddNotification(new s_KVNotification);
}

} // namespace
