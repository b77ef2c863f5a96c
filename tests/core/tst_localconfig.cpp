/*
 * Exercises a settings store that keeps its data in LocalConfig.cfg, checking both its answers
 * from memory and what reaches the disk. The fixture points m_store at a fresh temporary folder;
 * tests set values, save, then read back through a second store on that folder or through
 * ValueList on the file itself, so memory can't pass for disk. Later tests lay out the remains of
 * interrupted saves, run threads against one store, and kill a child process while it saves. The
 * fixture's folder is the state these steps share.
 */
#include "core/C_KVLocalConfig.h"
#include "core/ValueList.h"
#include "foundation/KVMachineID.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVTestLayers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

using namespace kvcentre;

namespace {

class LocalConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without the
        // core layer.
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        // The slash is part of m_folder because File() and the tests append bare file names to it.
        m_folder = m_dir.path() + "/";
        m_store.SetFolder(m_folder);
    }
    QString File(const QString& suffix = QString()) const { return m_folder + "LocalConfig.cfg" + suffix; }
    // A settings file of one local setting "value", written the way a save writes it.
    void WriteSettings(const QString& path, const QString& value) const
    {
        // Entries carry their kind as a leading digit: "3value" is the key "value" with kind 3,
        // which a load gives back as KVCONF_LOCAL.
        ValueList list(path);
        list["3value"] = value;
        ASSERT_TRUE(list.Save(true, 3));
    }
    // Goes through a new store, so the answer comes from the files and not from m_store. The
    // marker keeps a failed load apart from a loaded empty value. Loading isn't purely a read: it
    // can put a recovered copy back as the settings file.
    QString LoadedValue()
    {
        C_KVLocalConfig fresh;
        fresh.SetFolder(m_folder);
        return fresh.Load() ? fresh.GetConf("value") : QString("<nothing>");
    }

    QTemporaryDir m_dir;
    QString m_folder;
    C_KVLocalConfig m_store;
};

TEST_F(LocalConfigTest, TheFirstWriterOfAKeyFixesItsKind)
{
    // Each row sets "1" with the first kind and "2" with the second. The value follows the last
    // set while the kind stays with the first: "mirrored_then_local" ends as "2" but still
    // mirrored. KVCONF_KEEP on a new key gives KVCONF_LOCAL. With KVCONF_KEEP, an empty key or a
    // single space is not stored, and asking for its kind answers KVCONF_KEEP.
    const struct {
        const char* key;
        e_KVConfType first;
        e_KVConfType second;
        bool exists;
        e_KVConfType kind;
        const char* value;
    } cases[] = {
        { "new_keep", KVCONF_KEEP, KVCONF_KEEP, true, KVCONF_LOCAL, "2" },
        { "mirrored", KVCONF_MIRRORED, KVCONF_KEEP, true, KVCONF_MIRRORED, "2" },
        { "mirrored_then_local", KVCONF_MIRRORED, KVCONF_LOCAL, true, KVCONF_MIRRORED, "2" },
        { "memory", KVCONF_MEMORY, KVCONF_FROM_SERVICE, true, KVCONF_MEMORY, "2" },
        { "", KVCONF_KEEP, KVCONF_KEEP, false, KVCONF_KEEP, "" },
        { " ", KVCONF_KEEP, KVCONF_KEEP, false, KVCONF_KEEP, "" },
    };
    for (const auto& c : cases) {
        m_store.SetConf(c.key, "1", c.first);
        m_store.SetConf(c.key, "2", c.second);
        EXPECT_EQ(m_store.ConfExists(c.key), c.exists) << c.key;
        EXPECT_EQ(m_store.GetConfType(c.key), c.kind) << c.key;
        EXPECT_EQ(m_store.GetConf(c.key), QString(c.value)) << c.key;
    }
    m_store.SetConf("", "empty key", KVCONF_LOCAL);
    EXPECT_TRUE(m_store.ConfExists("")) << "an empty key is stored with an explicit kind";
    EXPECT_EQ(m_store.GetConf("absent"), QString());
    EXPECT_FALSE(m_store.ConfExists("absent")) << "reading does not create";

    const QHash<QString, QString> mirrored = m_store.GetConfByType(KVCONF_MIRRORED);
    // The two are "mirrored" and "mirrored_then_local"; the later KVCONF_LOCAL set did not take
    // the second one out.
    EXPECT_EQ(mirrored.size(), 2);
    EXPECT_EQ(mirrored.value("mirrored_then_local"), QString("2"));
}

TEST_F(LocalConfigTest, TheFileHoldsEachKindDigitAndKeyEncryptedAndOwnerOnly)
{
    m_store.SetConf("auto_start", "1", KVCONF_LOCAL);
    m_store.SetConf("bandwith", "300", KVCONF_MIRRORED);
    m_store.SetConf("server_side", "x=y\nz", KVCONF_FROM_SERVICE);
    m_store.SetConf("session_only", "secret", KVCONF_MEMORY);
    ASSERT_TRUE(m_store.Save());

    // The raw bytes are searched for key names first; ValueList below then shows that the same
    // entries are there once decrypted.
    const QByteArray raw = ReadFile(File());
    EXPECT_FALSE(raw.contains("auto_start"));
    EXPECT_FALSE(raw.contains("bandwith"));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(File()).constData(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions; 0600 is read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ValueList list(File());
    ASSERT_TRUE(list.Load(true));
    QStringList keys = list.GetKeys();
    // Sorting makes the comparison independent of the order GetKeys returns. The digits are 1 for
    // mirrored, 2 for from service and 3 for local; the memory setting has no entry.
    keys.sort();
    EXPECT_EQ(keys, QStringList({ "1bandwith", "2server_side", "3auto_start" }));
    // An equals sign and a line break inside a value must survive the file format.
    EXPECT_EQ(list["2server_side"], QString("x=y\nz"));
    EXPECT_FALSE(QFileInfo::exists(File(".tmp")));
    EXPECT_FALSE(QFileInfo::exists(File(".tmp2")));

    C_KVLocalConfig fresh;
    fresh.SetFolder(m_folder);
    ASSERT_TRUE(fresh.Load());
    EXPECT_EQ(fresh.GetConfType("bandwith"), KVCONF_MIRRORED);
    EXPECT_EQ(fresh.GetConfType("server_side"), KVCONF_FROM_SERVICE);
    EXPECT_EQ(fresh.GetConf("auto_start"), QString("1"));
    EXPECT_FALSE(fresh.ConfExists("session_only")) << "memory-only settings never reach the disk";
}

TEST_F(LocalConfigTest, LoadingKeepsKnownKindsAndSkipsEntriesTooShortToHoldAKey)
{
    // The first character is the kind and the rest the key, which needs at least two characters:
    // "3ab" loads as "ab", while "3a" and "1" are skipped. A first character that names no known
    // kind, as in "xfoo" or "7bar", is still cut off and the entry becomes local.
    ValueList list(File());
    list["3ab"] = "two letters";
    list["3a"] = "one letter";
    list["1"] = "none";
    list["xfoo"] = "not a digit";
    list["7bar"] = "unknown kind";
    list["3known"] = "from file";
    ASSERT_TRUE(list.Save(true, 3));

    // Set before the load, so the file's "3known" meets an existing mirrored key: its value is
    // taken, its digit 3 is not.
    m_store.SetConf("known", "default", KVCONF_MIRRORED);
    ASSERT_TRUE(m_store.Load());
    EXPECT_EQ(m_store.GetConf("ab"), QString("two letters"));
    EXPECT_FALSE(m_store.ConfExists("a"));
    EXPECT_FALSE(m_store.ConfExists(""));
    EXPECT_EQ(m_store.GetConfType("foo"), KVCONF_LOCAL);
    EXPECT_EQ(m_store.GetConfType("bar"), KVCONF_LOCAL);
    EXPECT_EQ(m_store.GetConf("known"), QString("from file"));
    EXPECT_EQ(m_store.GetConfType("known"), KVCONF_MIRRORED) << "the file never changes a known kind";
}

// What an interrupted save can leave behind (also by older versions that swapped through ".tmp2"),
// and what the next load finds.
TEST_F(LocalConfigTest, RecoversFromEveryStateAnInterruptedSaveLeaves)
{
    // OLD and NEW are whole files that differ in their value; TORN is a file that exists but can't
    // be loaded.
    enum e_State { ABSENT, OLD, NEW, TORN };
    // The rows fix the order of choice. The settings file wins whenever it is whole, even beside a
    // whole ".tmp". Without it a whole ".tmp" comes before ".tmp2", and ".tmp2" serves when ".tmp"
    // is torn or absent.
    const struct {
        const char* name;
        e_State file;
        e_State tmp;
        e_State previous;
        const char* loaded;
    } cases[] = {
        { "crash while the new copy was written", OLD, TORN, ABSENT, "old" },
        { "crash before the new copy replaced the file", OLD, NEW, ABSENT, "old" },
        { "crash inside the old swap, new copy whole", ABSENT, NEW, OLD, "new" },
        { "crash inside the old swap, new copy torn", ABSENT, TORN, OLD, "old" },
        { "only the previous copy", ABSENT, ABSENT, OLD, "old" },
        { "only the new copy", ABSENT, NEW, ABSENT, "new" },
        { "only a torn copy", ABSENT, TORN, ABSENT, "<nothing>" },
        { "a stale previous copy beside the file", NEW, ABSENT, OLD, "new" },
    };
    for (const auto& c : cases) {
        // The rows share one folder, so all three names are cleared or a copy from the row before
        // would be found.
        for (const QString& suffix : { QString(), QString(".tmp"), QString(".tmp2") })
            QFile::remove(File(suffix));
        const QPair<e_State, QString> states[] = { { c.file, "" }, { c.tmp, ".tmp" }, { c.previous, ".tmp2" } };
        for (const auto& state : states) {
            if (state.first == OLD || state.first == NEW) {
                WriteSettings(File(state.second), state.first == OLD ? "old" : "new");
            } else if (state.first == TORN) {
                ASSERT_TRUE(WriteFile(File(state.second), QByteArray("KV\x06\x03 cut off by a crash")));
            }
        }
        // This has to come before the check for the file, since the load itself puts the recovered
        // copy in place.
        EXPECT_EQ(LoadedValue(), QString(c.loaded)) << c.name;
        if (QString(c.loaded) != "<nothing>") {
            EXPECT_TRUE(QFileInfo::exists(File())) << c.name << ": the recovered copy is the settings file again";
        }
    }
}

TEST_F(LocalConfigTest, ASaveThatCannotWriteTheNewCopyKeepsTheOldFile)
{
    m_store.SetConf("value", "old", KVCONF_LOCAL);
    ASSERT_TRUE(m_store.Save());
    // A folder in the way of the new copy: the write fails the way a full disk would.
    ASSERT_TRUE(QDir().mkpath(File(".tmp")));
    m_store.SetConf("value", "new", KVCONF_LOCAL);
    // The failure must be reported, and the old file must still be at its own name: the next two
    // checks rule out that it was moved aside first.
    EXPECT_FALSE(m_store.Save());
    EXPECT_EQ(LoadedValue(), QString("old"));
    EXPECT_FALSE(QFileInfo::exists(File(".tmp2")));

    ASSERT_TRUE(QDir(File(".tmp")).removeRecursively());
    // No value is set again here, so the failed save must have left "new" still waiting to be
    // written.
    EXPECT_TRUE(m_store.Save());
    EXPECT_EQ(LoadedValue(), QString("new"));
}

TEST_F(LocalConfigTest, AStalePreviousCopyDoesNotStopTheNextSave)
{
    // With no settings file beside it, this copy is what a load would pick up, so the save has to
    // both write the file and clear the copy away.
    WriteSettings(File(".tmp2"), "stale");
    m_store.SetConf("value", "current", KVCONF_LOCAL);
    ASSERT_TRUE(m_store.Save());
    EXPECT_EQ(LoadedValue(), QString("current"));
    EXPECT_FALSE(QFileInfo::exists(File(".tmp2")));
}

TEST_F(LocalConfigTest, AnUnreadableFileChangesNothing)
{
    ASSERT_TRUE(WriteFile(File(), QByteArray("written on another computer")));
    m_store.SetConf("value", "default", KVCONF_LOCAL);
    // A refused load must leave the settings in memory as they were instead of emptying them.
    EXPECT_FALSE(m_store.Load());
    EXPECT_EQ(m_store.GetConf("value"), QString("default"));
}

TEST_F(LocalConfigTest, TheOlderFileBecomesLocalSettingsKeepingKnownKinds)
{
    // Keys in the older file have no kind digit, so Migrate gives "language" the local kind, while
    // "bandwith" takes the file's value and keeps the mirrored kind it already had.
    ValueList old(m_folder + "config.cfg");
    old["language"] = "fr_FR";
    old["bandwith"] = "50";
    ASSERT_TRUE(old.Save(true, 2));
    m_store.SetConf("bandwith", "0", KVCONF_MIRRORED);
    EXPECT_TRUE(m_store.Migrate(m_folder + "config.cfg"));
    EXPECT_EQ(m_store.GetConfType("language"), KVCONF_LOCAL);
    EXPECT_EQ(m_store.GetConf("bandwith"), QString("50"));
    EXPECT_EQ(m_store.GetConfType("bandwith"), KVCONF_MIRRORED);
    EXPECT_FALSE(m_store.Migrate(m_folder + "missing.cfg"));
}

TEST_F(LocalConfigTest, ConcurrentWritersSaversAndReadersLoseNothing)
{
    const int writers = 4;
    const int rounds = 60;
    std::vector<QThread*> threads;
    // Writers go into the vector first, so indexes 0 to 3 are writers and 4 to 6 readers; the wait
    // on the writers alone depends on this.
    for (int w = 0; w < writers; ++w) {
        threads.push_back(QThread::create([this, w] {
            for (int i = 0; i < rounds; ++i) {
                // Sixty rounds over seven keys rewrite each key several times. The last round, 59,
                // writes key 3 because 59 % 7 is 3; key 4 ends with 53.
                m_store.SetConf(QString("w%1_%2").arg(w).arg(i % 7), QString::number(i), KVCONF_LOCAL);
                // Which writer sets this last is up to the scheduler, so the end of the test
                // compares file with memory and not with a fixed number.
                m_store.SetConf(QString("shared"), QString::number(w), KVCONF_MIRRORED);
                m_store.Save();
            }
        }));
    }
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    for (int r = 0; r < 3; ++r) {
        threads.push_back(QThread::create([this, &stop, &reads] {
            while (!stop.load()) {
                m_store.GetConf("shared");
                m_store.ConfExists("w0_1");
                m_store.GetConfByType(KVCONF_LOCAL);
                ++reads;
            }
        }));
    }
    for (QThread* thread : threads)
        thread->start();
    // Readers loop until stop is set, so the writers are waited for first; that keeps reads going
    // throughout all the saving.
    for (int w = 0; w < writers; ++w)
        threads[static_cast<size_t>(w)]->wait();
    stop.store(true);
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_GT(reads.load(), 0);

    // Every writer saved after its last change, and a save that found another running left the
    // writing to it: the file holds every last value without a further save.
    C_KVLocalConfig fresh;
    fresh.SetFolder(m_folder);
    ASSERT_TRUE(fresh.Load());
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < 7; ++k) {
            const QString key = QString("w%1_%2").arg(w).arg(k);
            EXPECT_EQ(fresh.GetConf(key), m_store.GetConf(key)) << key.toStdString();
        }
    EXPECT_EQ(fresh.GetConf("shared"), m_store.GetConf("shared"));
}

TEST_F(LocalConfigTest, ALoadBesideSetsAndSavesNeverTurnsAValueBack)
{
    // The start reads the file again while the window already sets and saves: what was set stays,
    // whether the file was read during the set or before its save reached the file.
    m_store.SetConf("speed", "0", KVCONF_LOCAL);
    ASSERT_TRUE(m_store.Save());
    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    QThread* loader = QThread::create([this, &stop, &loads] {
        while (!stop.load()) {
            m_store.Load();
            // Counted after Load returns, so a count that has grown means a whole load finished in
            // between.
            ++loads;
        }
    });
    loader->start();
    int turnedBack = 0;
    const int sets = 300;
    // Starts at 1 because the file already holds "0"; each number is new, so an older value coming
    // back is always noticed.
    for (int i = 1; i <= sets; ++i) {
        m_store.SetConf("speed", QString::number(i), KVCONF_LOCAL);
        m_store.Save();
        if (m_store.GetConf("speed") != QString::number(i))
            ++turnedBack;
        // Give the loader turns of its own between sets, however the threads are scheduled.
        const int seen = loads.load();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return loads.load() > seen; }));
    }
    stop.store(true);
    loader->wait();
    delete loader;
    EXPECT_EQ(turnedBack, 0);
    EXPECT_EQ(m_store.GetConf("speed"), QString::number(sets));
    C_KVLocalConfig fresh;
    fresh.SetFolder(m_folder);
    ASSERT_TRUE(fresh.Load());
    EXPECT_EQ(fresh.GetConf("speed"), QString::number(sets));
}

// The saving side of the kill test: saves two settings that always hold the same number, counting
// up, until it is killed. Disabled: it runs only as the child process of the test below.
TEST(LocalConfigKillChild, DISABLED_SavesUntilKilled)
{
    const QString folder = qEnvironmentVariable("KV_SAVE_UNTIL_KILLED");
    ASSERT_FALSE(folder.isEmpty()) << "only run by LocalConfigTest.AKillAtAnyStepOfASaveLeavesAWholeFile";
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    C_KVLocalConfig store;
    store.SetFolder(folder);
    store.Load();
    // Goes on from the number already saved, so the count keeps rising across the child processes.
    // With nothing saved, the empty text converts to 0 and the first number is 1.
    for (long long i = store.GetConf("value").toLongLong() + 1;; ++i) {
        store.SetConf("value", QString::number(i), KVCONF_LOCAL);
        // The length runs from 0 to 4095 and starts over, so the amount written changes from save
        // to save.
        store.SetConf("padding", QString(static_cast<int>(i % 4096), 'p'), KVCONF_LOCAL);
        store.SetConf("check", QString::number(i), KVCONF_LOCAL);
        // Saved only after all three sets, so no save can hold a new "value" beside an old
        // "check".
        store.Save();
    }
}

TEST_F(LocalConfigTest, AKillAtAnyStepOfASaveLeavesAWholeFile)
{
    long long last = 0;
    // The rounds share one folder, so each child starts from what the killed one before it left
    // behind.
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KV_SAVE_UNTIL_KILLED", m_folder);
        child.setProcessEnvironment(environment);
        // Starts this same test program again. The filter picks the child test alone, and the
        // other flag is needed because gtest skips names that begin with DISABLED_.
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=LocalConfigKillChild.DISABLED_SavesUntilKilled" });
        ASSERT_TRUE(child.waitForStarted());
        // Once this child has saved, the kill falls anywhere in one of its next saves.
        ASSERT_TRUE(WaitUntil([this, last] {
            C_KVLocalConfig probe;
            probe.SetFolder(m_folder);
            return probe.Load() && probe.GetConf("value").toLongLong() > last;
        }));
        // A random pause of under 40 milliseconds moves the kill to a different point each round.
        QThread::usleep(QRandomGenerator::global()->bounded(0, 40000));
        child.kill();
        // The child must be gone before the folder is checked, or it could still be writing.
        ASSERT_TRUE(child.waitForFinished());

        C_KVLocalConfig fresh;
        fresh.SetFolder(m_folder);
        ASSERT_TRUE(fresh.Load()) << "round " << round;
        const long long value = fresh.GetConf("value").toLongLong();
        // The child saves both settings with the same number, so a difference would mean parts of
        // two saves were mixed.
        EXPECT_EQ(fresh.GetConf("check"), fresh.GetConf("value")) << "round " << round << ": one whole save";
        EXPECT_GE(value, last) << "round " << round << ": never an older file than before";
        last = value;
    }
    EXPECT_GT(last, 0);
}

} // namespace
