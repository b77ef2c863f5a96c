/*
 * Exercises ValueList, an ordered list of keys and values kept in a plain or encrypted file, from
 * the escaping of single characters to saves that are killed halfway. The fixture gives each test
 * a temporary home, a fixed machine key and a capture of reported lines, and takes the key away
 * afterwards. Round trips are read back through a second list, so that the values come from the
 * file and not from memory. Disk limits and kills are applied in forked children, which leaves the
 * test process itself untouched.
 */
#include "core/ValueList.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVMachineKey.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A fixed key, so that encrypted files do not depend on the machine that runs the tests.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// A file that cannot be opened reads as empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it; a failure leaves this function only, and the
// calling test goes on. It creates no folders, so the folder of the path must exist already.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs the work in a forked child and gives its exit code (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& work)
{
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers inherited from the test process. Only the low 8 bits of the result reach the parent.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Hidden files are included, so a temporary file left under a dotted name would be seen too.
QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class ValueListTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMachineKeySource(&TestMachineKey); }
    // With no source an encrypted save fails, as FailedEncryptionKeepsTheOldFile shows, so each
    // test has to install the key anew.
    void TearDown() override { SetMachineKeySource(nullptr); }

    QString Path(const QString& name = QStringLiteral("state/values.cfg")) const { return home.Sub(name); }

    C_KVTempHome home;
    C_KVReportCapture capture;
};

} // namespace

TEST_F(ValueListTest, WritesTheEscapedFormat)
{
    // A single "=" separates key from value and a single line feed ends the line, so the same
    // characters inside the text are doubled: key "a=b" with value "x, line feed, y" becomes
    // "a==b=x", an empty line and "y". The text is stored as UTF-8.
    const struct {
        QString key;
        QString value;
        QByteArray line;
    } cases[] = {
        { QStringLiteral("a=b"), QStringLiteral("x\ny"), "a==b=x\n\ny\n" },
        { QStringLiteral("empty"), QString(), "empty=\n" },
        { QString(), QStringLiteral("no key"), "=no key\n" },
        { QString::fromUtf8("clé"), QString::fromUtf8("été"), "cl\xC3\xA9=\xC3\xA9t\xC3\xA9\n" },
    };
    for (const auto& c : cases) {
        ValueList list(Path());
        list[c.key] = c.value;
        ASSERT_TRUE(list.Save(false));
        EXPECT_EQ(ReadFile(Path()), c.line);

        ValueList back(Path());
        ASSERT_TRUE(back.Load(false));
        EXPECT_EQ(back.GetKeys(), QStringList { c.key });
        EXPECT_EQ(back[c.key], c.value);
    }

    // Keys keep the order in which they were added and are not sorted.
    ValueList ordered(Path());
    ordered["z"] = "1";
    ordered["a"] = "2";
    ordered["m"] = "3";
    ASSERT_TRUE(ordered.Save(false));
    EXPECT_EQ(ReadFile(Path()), QByteArray("z=1\na=2\nm=3\n"));
}

TEST_F(ValueListTest, EverySpecialCharacterRoundTrips)
{
    // Pieces that are whole characters (a surrogate pair stays together).
    const QStringList pieces = { QStringLiteral("a"), QStringLiteral("="), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral("|"), QStringLiteral("\t"), QStringLiteral(" "), QStringLiteral("\\"), QStringLiteral("\""),
        QStringLiteral("?"), QStringLiteral("$"), QString(QChar(0xB5)), QString(QChar(0xDE)), QString::fromUtf8("é"),
        QString::fromUtf8("中"), QString::fromUtf8("😀"), QString(QChar(0xFEFF)), QStringLiteral("\n\n") };
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(3150);
    // Draws texts of 0 to 11 pieces until one fits the format. A line feed at the end would run
    // into the one that closes the line, and a carriage return there is dropped by the reader as
    // part of a foreign line end.
    auto make = [&](bool isKey) {
        for (;;) {
            QString text;
            const int count = static_cast<int>(rng() % 12);
            for (int i = 0; i < count; ++i)
                text += pieces.at(static_cast<int>(rng() % pieces.size()));
            // The limits of the format.
            if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                continue;
            // A key ending in "=" would merge with the separator: "a=" is written as "a==" and
            // then "=", and three in a row do not tell where the key stops. A line feed at the
            // start would likewise merge with the end of the line before.
            if (isKey && (text.endsWith(QLatin1Char('=')) || text.startsWith(QLatin1Char('\n'))))
                continue;
            // The same clash from the other side: the separator followed by a doubled "=".
            if (!isKey && text.startsWith(QLatin1Char('=')))
                continue;
            return text;
        }
    };

    for (bool crypted : { false, true }) {
        ValueList list(Path());
        QList<QPair<QString, QString>> expected;
        for (int i = 0; i < 300; ++i) {
            // The number makes each key unique, so that no later pair overwrites an earlier one
            // and breaks the comparison.
            const QString key = make(true) + QString::number(i);
            const QString value = make(false);
            list[key] = value;
            expected.append({ key, value });
        }
        // The random pieces contain neither U+00A3 nor U+00A4, so this sequence can never come up
        // by chance and is added by hand, once inside a key and once inside a value.
        const QString marker = QString::fromLatin1("\xB5\x3F\xA3\xDE\xA4\x24");
        list[QStringLiteral("in") + marker + QStringLiteral("side")]
            = QStringLiteral("x") + marker + QStringLiteral("y");
        expected.append({ QStringLiteral("in") + marker + QStringLiteral("side"), QStringLiteral("x") + marker + "y" });
        ASSERT_TRUE(list.Save(crypted));

        ValueList back(Path());
        ASSERT_TRUE(back.Load(crypted));
        QStringList keys;
        for (const auto& pair : expected) {
            keys << pair.first;
            EXPECT_EQ(back[pair.first], pair.second) << pair.first.toStdString();
        }
        EXPECT_EQ(back.GetKeys(), keys);
    }
}

TEST_F(ValueListTest, KeysAndValuesWithByteOrderMarksReadBackExactly)
{
    const QChar bom(0xFEFF);
    // In UTF-8, U+FEFF is the same three bytes as a byte-order mark, which the reader drops at the
    // start of a file. A first key beginning with it must still come back whole, or the second
    // case would end with one key "k" where there should be two.
    const struct {
        const char* name;
        QList<QPair<QString, QString>> pairs;
    } cases[] = {
        { "first key begins with U+FEFF", { { QString(bom) + "k", "v" }, { "other", "w" } } },
        { "the same key without it stays apart", { { QString(bom) + "k", "1" }, { "k", "2" } } },
        { "first key is U+FEFF alone", { { QString(bom), "v" } } },
        { "two of them", { { QString(bom) + bom + "k", "v" } } },
        { "values and later keys", { { "k", QString(bom) + "v" }, { QString(bom) + "j", QString(bom) } } },
    };
    for (const bool crypted : { false, true }) {
        for (const auto& c : cases) {
            // Each case starts without a file, so nothing from the previous one can be read back.
            QFile::remove(Path());
            ValueList list(Path());
            QStringList keys;
            for (const auto& pair : c.pairs) {
                list[pair.first] = pair.second;
                keys << pair.first;
            }
            ASSERT_TRUE(list.Save(crypted)) << c.name;
            if (!crypted) {
                EXPECT_FALSE(ReadFile(Path()).startsWith("\xEF\xBB\xBF")) << c.name << ": no byte-order mark written";
            }

            ValueList back(Path());
            ASSERT_TRUE(back.Load(crypted)) << c.name;
            EXPECT_EQ(back.GetKeys(), keys) << c.name << (crypted ? " (encrypted)" : "");
            for (const auto& pair : c.pairs)
                EXPECT_EQ(back[pair.first], pair.second) << c.name;
        }
    }
}

TEST_F(ValueListTest, ReaderIgnoresBadLinesAndForeignLineEnds)
{
    // A line without exactly one separator is skipped whole, and the lines around it still count.
    // A carriage return before the line feed is dropped, and reading stops at a zero byte. That
    // case gives its length explicitly, since the array would otherwise end at the zero.
    const struct {
        const char* name;
        QByteArray file;
        QList<QPair<QString, QString>> pairs;
    } cases[] = {
        { "no separator", "good=1\njunk\nalso=2\n", { { "good", "1" }, { "also", "2" } } },
        { "two separators", "good=1\na=b=c\n", { { "good", "1" } } },
        { "carriage returns", "a=1\r\nb=x\n\ny\r\nc=\r\n", { { "a", "1" }, { "b", "x\ny" }, { "c", "" } } },
        { "byte-order mark", "\xEF\xBB\xBFk=v\n", { { "k", "v" } } },
        { "no final line feed", "k=v", { { "k", "v" } } },
        { "text after a zero byte", QByteArray("k=v\n\0z=w\n", 10), { { "k", "v" } } },
    };
    for (const auto& c : cases) {
        WriteFile(Path("plain.cfg"), c.file);
        ValueList list(Path("plain.cfg"));
        ASSERT_TRUE(list.Load(false)) << c.name;
        QStringList keys;
        for (const auto& pair : c.pairs) {
            keys << pair.first;
            EXPECT_EQ(list[pair.first], pair.second) << c.name;
        }
        EXPECT_EQ(list.GetKeys(), keys) << c.name;
    }

    // The byte E9 on its own is not valid UTF-8; the second argument makes Load read the file as
    // Latin-1.
    WriteFile(Path("latin1.cfg"), "cl\xE9=caf\xE9\n");
    ValueList latin(Path("latin1.cfg"));
    ASSERT_TRUE(latin.Load(false, true));
    EXPECT_EQ(latin[QString::fromUtf8("clé")], QString::fromUtf8("café"));
}

TEST_F(ValueListTest, LoadMergesAndFailuresLeaveTheListAlone)
{
    // Keys already in the list keep their place and take the value from the file, new keys go to
    // the end, and keys missing from the file stay.
    WriteFile(Path("merge.cfg"), "shared=from file\nnew=added\n");
    ValueList list(Path("merge.cfg"));
    list["mine"] = "kept";
    list["shared"] = "old";
    ASSERT_TRUE(list.Load(false));
    EXPECT_EQ(list.GetKeys(), (QStringList { "mine", "shared", "new" }));
    EXPECT_EQ(list["mine"], QStringLiteral("kept"));
    EXPECT_EQ(list["shared"], QStringLiteral("from file"));

    // Missing file, and a plain file read as encrypted.
    for (const QString& name : { QStringLiteral("missing.cfg"), QStringLiteral("merge.cfg") }) {
        // Only the name changes; the three entries stay in memory, so a failed load that cleared
        // or altered them would show in the keys.
        list.SetFileName(Path(name));
        EXPECT_FALSE(list.Load(true)) << name.toStdString();
        EXPECT_EQ(list.GetKeys(), (QStringList { "mine", "shared", "new" }));
    }
}

// A list read again and again reads its file only when the file changed since it last read or wrote it:
// a value changed in memory alone stands while the file stays, and any change of the file shows.
TEST_F(ValueListTest, LoadIfChangedReadsOnlyAChangedFile)
{
    // One way in which the file may change between two loads, with the value the list must hold
    // after the second.
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        const char* shared;
    };
    const Case cases[] = {
        { "unchanged", [](const QString&) {}, "in memory" },
        { "replaced by another writer",
            [](const QString& path) {
                // This list never loads the file, so its save replaces the content with the single
                // key set here.
                ValueList other(path);
                other["shared"] = "replaced";
                ASSERT_TRUE(other.Save(false));
            },
            "replaced" },
        { "rewritten in place", [](const QString& path) { WriteFile(path, "shared=in place, longer\n"); },
            "in place, longer" },
    };
    for (const Case& c : cases) {
        const QString path = Path(QString("changed/%1.cfg").arg(c.what));
        // WriteFile does not create the folder.
        QDir().mkpath(QFileInfo(path).path());
        WriteFile(path, "shared=from file\n");
        ValueList list(path);
        ASSERT_TRUE(list.LoadIfChanged(false)) << c.what;
        EXPECT_EQ(list["shared"], QStringLiteral("from file")) << c.what;
        // Set in memory only, to tell the two outcomes apart: it survives if the file is not read
        // again and is overwritten if it is.
        list["shared"] = "in memory";
        c.change(path);
        EXPECT_TRUE(list.LoadIfChanged(false)) << c.what;
        EXPECT_EQ(list["shared"], QString::fromUtf8(c.shared)) << c.what;
    }

    // What the list wrote itself is not read back; a missing file fails as Load does.
    ValueList saved(Path("changed/saved.cfg"));
    saved["key"] = "saved";
    ASSERT_TRUE(saved.Save(true));
    saved["key"] = "in memory";
    // Returns true although nothing is read: the list is already up to date with the file it
    // wrote.
    EXPECT_TRUE(saved.LoadIfChanged(true));
    EXPECT_EQ(saved["key"], QStringLiteral("in memory"));
    saved.SetFileName(Path("changed/missing.cfg"));
    EXPECT_FALSE(saved.LoadIfChanged(true));
}

TEST_F(ValueListTest, EmptyListsAndEncryptedFiles)
{
    ValueList empty(Path());
    // An empty list is saved as a file of no bytes in either mode. Read as encrypted, such a file
    // is refused; read as plain text, it is a valid empty list.
    ASSERT_TRUE(empty.Save(true));
    EXPECT_EQ(QFileInfo(Path()).size(), 0);
    EXPECT_FALSE(ValueList(Path()).Load(true));

    ASSERT_TRUE(empty.Save(false));
    EXPECT_EQ(QFileInfo(Path()).size(), 0);
    ValueList plain(Path());
    EXPECT_TRUE(plain.Load(false));
    EXPECT_TRUE(plain.GetKeys().isEmpty());

    ValueList secret(Path());
    secret["password"] = "hunter2";
    ASSERT_TRUE(secret.Save(true, 3));
    const QByteArray bytes = ReadFile(Path());
    // The second argument of Save comes back as the fourth byte of the file. Load is not told it
    // and still decrypts.
    EXPECT_EQ(bytes.left(4), QByteArray("KV\x06\x03", 4));
    EXPECT_FALSE(bytes.contains("hunter2"));
    ValueList back(Path());
    ASSERT_TRUE(back.Load(true));
    EXPECT_EQ(back["password"], QStringLiteral("hunter2"));
}

TEST_F(ValueListTest, KeysValuesAndStableReferences)
{
    ValueList list(Path());
    EXPECT_FALSE(list.Exists("a"));
    // Reading an absent key through the index operator adds it with an empty value; only Exists
    // looks without adding.
    EXPECT_EQ(list["a"], QString());
    EXPECT_TRUE(list.Exists("a"));

    // The reference is taken before a thousand further keys are added and written to afterwards,
    // so the list must not move its values when it grows.
    QString& a = list["a"];
    for (int i = 0; i < 1000; ++i)
        list[QString::number(i)] = QString::number(i * 2);
    a = QStringLiteral("still here");
    EXPECT_EQ(list["a"], QStringLiteral("still here"));

    list.Delete("500");
    list.Delete("absent");
    EXPECT_FALSE(list.Exists("500"));
    // There were 1001 keys: "a" at position 0, then each number n at position n + 1. Without "500"
    // there are 1000, and "501" moves up to position 501, right behind "499" at position 500.
    EXPECT_EQ(list.GetKeys().size(), 1000);
    EXPECT_EQ(list.GetKeys().at(500), QStringLiteral("499"));
    EXPECT_EQ(list.GetKeys().at(501), QStringLiteral("501"));
    EXPECT_EQ(list["999"], QStringLiteral("1998"));

    list.Clear();
    EXPECT_TRUE(list.GetKeys().isEmpty());
    EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(ValueListTest, ThreadsAddingKeysLoseNone)
{
    // Four threads add 300 keys each, all different, so 1200 must remain. Each thread writes only
    // to its own values; what they share is the growing list.
    ValueList list(Path());
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([&list, t] {
            for (int i = 0; i < 300; ++i)
                list[QStringLiteral("t%1-%2").arg(t).arg(i)] = QString::number(i);
        });
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        // The thread must have finished before it is deleted, since destroying a running QThread
        // aborts the program.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(list.GetKeys().size(), 1200);
    EXPECT_EQ(list["t3-299"], QStringLiteral("299"));
}

TEST_F(ValueListTest, SaveCreatesFoldersReplacesAtomicallyWithOwnerOnlyMode)
{
    const QString path = Path("deep/er/values.cfg");
    ValueList list(path);
    list["k"] = "1";
    ASSERT_TRUE(list.Save(false));
    struct stat created;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &created), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(created.st_mode & 0777, 0600u);

    // An older copy readable by others is tightened on the next save.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
    struct stat before;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    list["k"] = "2";
    ASSERT_TRUE(list.Save(true));
    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    // A new file was renamed over the old one; nothing is left beside it.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(FolderEntries(QFileInfo(path).absolutePath()), QStringList { "values.cfg" });
}

TEST_F(ValueListTest, SaveThatCannotOpenWaitsThenFails)
{
    // A folder in the file's place, and a file in the folder's place, can never be opened for writing.
    QDir().mkpath(Path("taken.cfg"));
    WriteFile(Path("blocker"), "x");
    for (const QString& path : { Path("taken.cfg"), Path("blocker/values.cfg") }) {
        // Drops the lines of the previous path, so the last line belongs to this save.
        capture.Clear();
        ValueList list(path);
        list["k"] = "v";
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(list.Save(false));
        // Save has to go on trying for a while before it gives up. The lower bound proves the
        // wait, and the upper one that it ends.
        EXPECT_GE(timer.elapsed(), 190);
        EXPECT_LT(timer.elapsed(), 2000);
        ASSERT_FALSE(capture.Lines().isEmpty());
        const auto line = capture.Lines().last();
        EXPECT_EQ(line.text, QStringLiteral("ValueList ") + path + QStringLiteral(" cannot open for writing"));
        EXPECT_EQ(line.level, KVREPORT_PRIMARY);
        EXPECT_EQ(line.tag, 1u);
    }
    EXPECT_EQ(ReadFile(Path("blocker")), QByteArray("x"));
}

TEST_F(ValueListTest, FailedEncryptionKeepsTheOldFile)
{
    ValueList list(Path());
    list["k"] = "old";
    ASSERT_TRUE(list.Save(true));
    const QByteArray old = ReadFile(Path());

    // Without a key source the encryption cannot succeed. The old bytes must survive that, so the
    // file may not be touched before the new content is ready.
    SetMachineKeySource(nullptr);
    list["k"] = "new";
    EXPECT_FALSE(list.Save(true));
    EXPECT_EQ(ReadFile(Path()), old);
    EXPECT_TRUE(capture.Contains(QStringLiteral("cannot be written")));
}

TEST_F(ValueListTest, FullDiskLeavesTheOldFileWhole)
{
    for (bool crypted : { false, true }) {
        ValueList list(Path());
        list["k"] = "old";
        ASSERT_TRUE(list.Save(crypted));
        const QByteArray old = ReadFile(Path());

        // The child may write no more than 64 KiB per file, as on a volume that fills up.
        const int code = RunInChild([&] {
            // Going over the limit raises SIGXFSZ, which kills the process by default. Ignored, it
            // lets the write fail with an error, which is what Save has to handle.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 64 * 1024, 64 * 1024 };
            // Three outcomes are told apart by the exit code: 3 if the limit could not be set, 1
            // if the save succeeded against expectation, 0 if it failed as it should.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            ValueList big(Path());
            // One mebibyte, sixteen times what the limit allows.
            big["k"] = QString(1024 * 1024, QLatin1Char('n'));
            return big.Save(crypted) ? 1 : 0;
        });
        EXPECT_EQ(code, 0) << "crypted " << crypted;
        EXPECT_EQ(ReadFile(Path()), old);
        EXPECT_EQ(FolderEntries(QFileInfo(Path()).absolutePath()), QStringList { "values.cfg" });

        ValueList back(Path());
        ASSERT_TRUE(back.Load(crypted));
        EXPECT_EQ(back["k"], QStringLiteral("old"));
    }
}

TEST_F(ValueListTest, CrashBeforeTheRenameKeepsAWholeFile)
{
    // What a crash between the write and the rename leaves: a torn temporary file beside the old one.
    ValueList list(Path());
    list["k"] = "old";
    ASSERT_TRUE(list.Save(false));
    WriteFile(Path("state/values.cfg.Ab12Cd"), "k=new but cut sh");
    ValueList afterCrash(Path());
    ASSERT_TRUE(afterCrash.Load(false));
    EXPECT_EQ(afterCrash["k"], QStringLiteral("old"));
    afterCrash["k"] = "next";
    ASSERT_TRUE(afterCrash.Save(false));
    EXPECT_EQ(ReadFile(Path()), QByteArray("k=next\n"));

    // Real crashes: a child saving two large states in turn is killed at varying points.
    const QString first(256 * 1024, QLatin1Char('a'));
    const QString second(300 * 1024, QLatin1Char('b'));
    std::mt19937 rng(7);
    int killedMidSave = 0;
    for (int round = 0; round < 12; ++round) {
        // The child sends one byte through the pipe after each finished save, which tells the
        // parent that a whole file is in place before it starts to count down to the kill.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            ValueList writer(Path());
            // Loops until it is killed, so the child never returns into the test runner it was
            // forked from.
            for (int i = 0;; ++i) {
                writer["payload"] = (i % 2) ? first : second;
                writer["tail"] = QStringLiteral("end");
                writer.Save(false);
                if (write(ready[1], "s", 1) != 1)
                    _exit(2);
            }
        }
        // With its own writing end closed, the parent reads an end of file if the child dies
        // early, and does not wait for ever.
        close(ready[1]);
        char byte;
        const int saves = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < saves; ++i)
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
        // Up to 4 milliseconds more, after one to three saves, so that the kill falls at a
        // different point of the work in each round.
        usleep(static_cast<useconds_t>(rng() % 4000));
        kill(pid, SIGKILL);
        // Waits until the child is really gone, so that nothing changes the folder while it is
        // examined.
        waitpid(pid, nullptr, 0);
        close(ready[0]);
        killedMidSave += FolderEntries(QFileInfo(Path()).absolutePath()).size() > 1 ? 1 : 0;

        ValueList reread(Path());
        ASSERT_TRUE(reread.Load(false)) << "round " << round;
        const QString payload = reread["payload"];
        EXPECT_TRUE(payload == first || payload == second) << "round " << round << " size " << payload.size();
        EXPECT_EQ(reread["tail"], QStringLiteral("end"));
    }
    RecordProperty("rounds_killed_mid_save", killedMidSave);
}

TEST_F(ValueListTest, TheNextSaveRemovesWhatKilledSavesOfTheFileLeft)
{
    ValueList list(Path());
    list["k"] = "old";
    ASSERT_TRUE(list.Save(false));

    // Saves killed at varying points, on a file system without unnamed files, where they leave a
    // temporary file under a name of its own.
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // Set in the child only; after the fork its memory is separate, so the parent's own
            // saves keep the default.
            C_KVDurableFile::SetUnnamedFilesAllowed(false);
            ValueList writer(Path());
            writer["k"] = QString(2 * 1024 * 1024, QLatin1Char('n'));
            for (;;) {
                // Here the byte goes out before the save, so the parent's delay of up to 20
                // milliseconds runs while the 2 MiB are being written.
                if (write(ready[1], "s", 1) != 1)
                    _exit(2);
                writer.Save(false);
            }
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        usleep(static_cast<useconds_t>(rng() % 20000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(ready[0]);
    }
    // And left by hand: one of this file's, and files of the user's that only look alike.
    WriteFile(Path("state/values.cfg.kvtmp-Zz09aB"), "k=cut sh");
    // Both must survive the next save: the first lacks the "kvtmp-" part, and the second has seven
    // characters after it where the removed file above has six.
    WriteFile(Path("state/values.cfg.Ab12Cd"), "mine");
    WriteFile(Path("state/values.cfg.kvtmp-notmine"), "mine");

    list["k"] = "next";
    ASSERT_TRUE(list.Save(false));
    EXPECT_EQ(ReadFile(Path()), QByteArray("k=next\n"));
    // The whole folder is compared, so both a leftover that was not removed and a user's file that
    // was would fail.
    EXPECT_EQ(FolderEntries(QFileInfo(Path()).absolutePath()),
        QStringList({ "values.cfg", "values.cfg.Ab12Cd", "values.cfg.kvtmp-notmine" }));
}
