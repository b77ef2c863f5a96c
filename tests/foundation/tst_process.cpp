/*
 * Checks the lookup of processes by name, the search for an earlier process of a name, and the
 * single-copy check of an application. Some tests start real helper processes under a name made
 * from the test's own pid; others put a fake process table in place to give chosen entries and
 * errors. The lookup answers 0 for a match, -1 for none, -2 for bad arguments, -3 or -4 when the
 * table cannot be read and -5 when the matches exceed the room.
 */
#include "foundation/C_KVAppOnce.h"
#include "foundation/KVProcess.h"
#include "platform/I_KVProcessTable.h"
#include "tests/support/KVNamedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
// A name no other process has, of the given length (at least 8).
QByteArray UniqueName(int length)
{
    // The pid keeps test runs at the same time apart. Letters follow from their position, so equal
    // lengths give equal names within one run: for pid 1234, length 12 gives "kv1234_hijkl".
    QByteArray name = "kv" + QByteArray::number(::getpid()) + "_";
    while (name.size() < length)
        name += static_cast<char>('a' + name.size() % 26);
    return name.left(length);
}

// Installs itself for as long as it lives. The destructor clears the shared pointer, so a table on
// the stack of one test is not used by the next, and only one may exist at a time.
class C_FakeTable : public I_KVProcessTable
{
public:
    C_FakeTable() { SetProcessTable(this); }
    ~C_FakeTable() override { SetProcessTable(nullptr); }
    bool Read(QVector<s_Entry>& entries, int& error) const override
    {
        entries = m_entries;
        error = m_error;
        return m_error == 0;
    }
    // One more than the 15 characters Linux keeps, so the tests can tell that the length is asked
    // of the table and not fixed in the lookup.
    int NameLength() const override { return 16; }

    QVector<s_Entry> m_entries;
    int m_error = 0;
};
} // namespace

TEST(ProcessList, ALongNameMatchesOnTheCharactersTheKernelKeeps)
{
    // Linux keeps 15 characters of a process name, so this one of 24 is listed cut short.
    const QByteArray name = UniqueName(24);
    C_KVNamedProcess helper(name);
    ASSERT_TRUE(helper.Started());

    struct Case {
        QByteArray asked;
        int result;
    };
    // The asked name is cut to the kept length and then compared whole. A different tail after 15
    // characters still matches, while 14 characters do not: a shorter name is no prefix search.
    const Case cases[] = {
        { name, 0 },
        { name.left(15), 0 },
        { name.left(15) + "-other-tail", 0 },
        { name.left(14), -1 },
    };
    for (const Case& c : cases) {
        // The start values differ from the expected results, so a slot or count that was not
        // written shows up.
        qint32 pids[3] = { -7, -7, -7 };
        quint32 count = 99;
        int error = -1;
        EXPECT_EQ(GetAllPIDsForProcessName(c.asked.constData(), pids, 3, &count, &error), c.result) << c.asked.data();
        EXPECT_EQ(error, 0);
        EXPECT_EQ(count, c.result == 0 ? 1u : 0u);
        EXPECT_EQ(pids[0], c.result == 0 ? helper.Pid() : 0);
        // Every slot is cleared first.
        EXPECT_EQ(pids[1], 0);
        EXPECT_EQ(pids[2], 0);
    }
    EXPECT_EQ(GetPIDForProcessName(name.constData()), helper.Pid());
}

TEST(ProcessList, TwoMatchesWithRoomForOne)
{
    const QByteArray name = UniqueName(12);
    C_KVNamedProcess first(name);
    C_KVNamedProcess second(name);
    ASSERT_TRUE(first.Started() && second.Started());

    qint32 pid = 0;
    quint32 count = 0;
    // The code -5 still comes with a usable result: the room is filled and the count says how many
    // were stored, not how many exist. The error pointer may be null.
    EXPECT_EQ(GetAllPIDsForProcessName(name.constData(), &pid, 1, &count, nullptr), -5);
    EXPECT_EQ(count, 1u);
    // Matches are stored in rising pid order, so the one that fits is the lower.
    EXPECT_EQ(pid, qMin(first.Pid(), second.Pid()));
    // The single lookup gives -1 for two matches as it does for none; it does not pick one.
    EXPECT_EQ(GetPIDForProcessName(name.constData()), -1);

    qint32 pids[10];
    EXPECT_EQ(GetAllPIDsForProcessName(name.constData(), pids, 10, &count, nullptr), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pids[0], qMin(first.Pid(), second.Pid()));
    EXPECT_EQ(pids[1], qMax(first.Pid(), second.Pid()));
}

TEST(ProcessList, NoProcessOfTheName)
{
    qint32 pids[2] = { 5, 5 };
    // Finding nothing is still a completed lookup, so the count, the error and the slots are all
    // overwritten.
    quint32 count = 5;
    int error = 5;
    EXPECT_EQ(GetAllPIDsForProcessName(UniqueName(13).constData(), pids, 2, &count, &error), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(pids[0], 0);
    EXPECT_EQ(GetPIDForProcessName(UniqueName(13).constData()), -1);
}

// Each row spoils one argument. Unlike a lookup without a match, a refused call leaves the slots,
// the count and the error as they were.
TEST(ProcessList, BadArgumentsWriteNothing)
{
    qint32 pids[1] = { -7 };
    quint32 count = 99;
    int error = 42;
    struct Case {
        const char* name;
        qint32* pids;
        quint32 capacity;
        quint32* count;
    };
    const Case cases[] = {
        { nullptr, pids, 1, &count },
        { "sleep", nullptr, 1, &count },
        { "sleep", pids, 1, nullptr },
        { "sleep", pids, 0, &count },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetAllPIDsForProcessName(c.name, c.pids, c.capacity, c.count, &error), -2);
        EXPECT_EQ(pids[0], -7);
        EXPECT_EQ(count, 99u);
        EXPECT_EQ(error, 42);
    }
    EXPECT_EQ(GetPIDForProcessName(nullptr), -1);
}

TEST(ProcessList, TableFailuresGiveTheirCodes)
{
    C_FakeTable table;
    qint32 pids[4];
    quint32 count = 0;
    int error = 0;

    table.m_error = EACCES;
    EXPECT_EQ(GetAllPIDsForProcessName("x", pids, 4, &count, &error), -3);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(GetAllPIDsForProcessName("x", pids, 4, &count, nullptr), -3);

    // Lack of memory has its own code; the system's number, 12 on Linux, is passed on unchanged.
    table.m_error = ENOMEM;
    EXPECT_EQ(GetAllPIDsForProcessName("x", pids, 4, &count, &error), -4);
    EXPECT_EQ(error, 12);
    EXPECT_EQ(count, 0u);
    // The single lookup folds a table failure into the same -1 as no match.
    EXPECT_EQ(GetPIDForProcessName("x"), -1);
}

TEST(ProcessList, OnlyPositiveIdentifiersAndTheKeptLengthCount)
{
    C_FakeTable table;
    // A kernel that keeps 16 characters.
    table.m_entries
        = { { 0, "worker" }, { -4, "worker" }, { 12, "worker" }, { 13, "workers" }, { 14, "0123456789abcdef" } };
    qint32 pids[4];
    quint32 count = 0;
    // Of the three entries named "worker" only pid 12 is above zero, and "workers" is a different
    // name.
    EXPECT_EQ(GetAllPIDsForProcessName("worker", pids, 4, &count, nullptr), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(pids[0], 12);
    // The 19 characters asked are cut to 16 and equal the entry of pid 14. The 15 asked below are
    // one short of it and match nothing.
    EXPECT_EQ(GetAllPIDsForProcessName("0123456789abcdefXYZ", pids, 4, &count, nullptr), 0);
    EXPECT_EQ(pids[0], 14);
    EXPECT_EQ(GetAllPIDsForProcessName("0123456789abcde", pids, 4, &count, nullptr), -1);
}

TEST(AppOnce, AnotherCopyIsOneMoreProcessOfTheName)
{
    const QByteArray name = UniqueName(14);
    C_KVAppOnce once(QString::fromLatin1(name));
    std::vector<std::unique_ptr<C_KVNamedProcess>> copies;
    // Only adds copies and never stops one, so the numbers in the table below must rise. The
    // copies end when the vector goes.
    auto runCopies = [&](size_t n) {
        while (copies.size() < n) {
            copies.push_back(std::make_unique<C_KVNamedProcess>(QString::fromLatin1(name)));
            ASSERT_TRUE(copies.back()->Started());
        }
    };
    struct Case {
        // One running copy is taken to be the caller itself; a second one makes it count as
        // launched.
        size_t running;
        bool launched;
    };
    // Eleven copies overflow the room for ten and read as not launched.
    for (const Case c :
        { Case { 0, false }, Case { 1, false }, Case { 2, true }, Case { 10, true }, Case { 11, false } }) {
        runCopies(c.running);
        EXPECT_EQ(once.isAlreadyLaunched("ignored"), c.launched) << c.running;
        EXPECT_EQ(once.Enable(), !c.launched) << c.running;
    }
}

TEST(ProcessList, OnlyAProcessOfTheNameStartedBeforeCountsAsEarlier)
{
    C_FakeTable table;
    // The third value is the start time. The list is not in that order: pid 12 comes third but
    // started first.
    table.m_entries = { { 10, "kvdaemon", 500 }, { 11, "kvdaemon", 500 }, { 12, "kvdaemon", 400 }, { 13, "other", 100 },
        { 14, "kvlonelydaemon", 900 } };
    struct Case {
        const char* name;
        qint32 self;
        bool earlier;
    };
    const Case cases[] = {
        { "kvdaemon", 12, false }, // the first to start stays
        { "kvdaemon", 10, true }, // started after 12
        { "kvdaemon", 11, true }, // the same tick as 10: the lower identifier counts as earlier
        { "kvlonelydaemon", 14, false }, // itself only
        { "kvdaemon", 99, true }, // not listed: counts as the latest
        { "kvnone", 12, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasEarlierProcessOfName(c.name, c.self), c.earlier) << c.name << " " << c.self;
    // The entries still hold pid 12, which started before 10, so the false comes from the failed
    // read alone.
    table.m_error = EIO;
    EXPECT_FALSE(HasEarlierProcessOfName("kvdaemon", 10));
}
