#include "platform/I_KVProcessTable.h"
#include "tests/support/KVNamedProcess.h"
#include "tests/support/KVWaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {
bool Find(const QVector<I_KVProcessTable::s_Entry>& entries, qint64 pid, QByteArray* name = nullptr)
{
    for (const I_KVProcessTable::s_Entry& entry : entries) {
        if (entry.pid == pid) {
            if (name)
                *name = entry.name;
            return true;
        }
    }
    return false;
}
} // namespace

TEST(ProcessTable, ListsThisProcessUnderItsKernelName)
{
    QVector<I_KVProcessTable::s_Entry> entries;
    int error = -1;
    ASSERT_TRUE(GetProcessTable()->Read(entries, error));
    EXPECT_EQ(error, 0);
    QByteArray name;
    ASSERT_TRUE(Find(entries, ::getpid(), &name));
    const QByteArray program = QCoreApplication::applicationFilePath().section('/', -1).toUtf8();
    EXPECT_EQ(name, program.left(15));
    // In the kernel's order, which for /proc is ascending.
    for (int i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries.at(i - 1).pid, entries.at(i).pid);
}

TEST(ProcessTable, KeepsTheFirstFifteenCharactersOfAName)
{
    EXPECT_EQ(GetProcessTable()->NameLength(), 15);
    // A name may hold spaces and parentheses, as the kernel's own listing frames it in parentheses.
    for (const QString& name : { QString("kvtab%1_long_process_name").arg(::getpid()),
             QString("kv) (x%1").arg(::getpid()), QString("kv )%1)").arg(::getpid()) }) {
        C_KVNamedProcess helper(name);
        ASSERT_TRUE(helper.Started());
        QVector<I_KVProcessTable::s_Entry> entries;
        int error = 0;
        ASSERT_TRUE(GetProcessTable()->Read(entries, error));
        QByteArray seen;
        ASSERT_TRUE(Find(entries, helper.Pid(), &seen));
        EXPECT_EQ(seen, name.toUtf8().left(15));
    }
}

TEST(ProcessTable, DatesEachProcessAndLeavesOutOneThatEndedUncollected)
{
    C_KVNamedProcess later(QString("kvlater%1").arg(::getpid()));
    ASSERT_TRUE(later.Started());
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    // Ended but not collected: the kernel keeps its entry, with its name, until the wait below.
    const auto state = [&] {
        QFile stat(QString("/proc/%1/stat").arg(ended));
        return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(')').value(1).trimmed().left(1) : QByteArray();
    };
    EXPECT_TRUE(kvtest::WaitUntil([&] { return state() == "Z"; }));

    QVector<I_KVProcessTable::s_Entry> entries;
    int error = 0;
    ASSERT_TRUE(GetProcessTable()->Read(entries, error));
    EXPECT_FALSE(Find(entries, ended));
    quint64 own = 0;
    quint64 helper = 0;
    for (const I_KVProcessTable::s_Entry& entry : qAsConst(entries)) {
        if (entry.pid == ::getpid())
            own = entry.started;
        if (entry.pid == later.Pid())
            helper = entry.started;
    }
    EXPECT_GT(own, 0u);
    EXPECT_GE(helper, own);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
}

TEST(ProcessTable, OneProcessIsLookedAtAsTheWholeTableListsIt)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    EXPECT_TRUE(kvtest::WaitUntil([&] {
        QFile stat(QString("/proc/%1/stat").arg(ended));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').value(1).trimmed().startsWith('Z');
    }));
    struct s_Case {
        qint32 pid;
        bool running;
    };
    // This process runs; one ended but not collected runs no more; nor do a PID of no process and
    // the numbers no process has.
    for (const s_Case& one : { s_Case { ::getpid(), true }, s_Case { ended, false }, s_Case { 0x7ffffff0, false },
             s_Case { 0, false }, s_Case { -1, false } }) {
        EXPECT_EQ(GetProcessTable()->Running(one.pid), one.running) << one.pid;
        QVector<I_KVProcessTable::s_Entry> entries;
        int error = 0;
        ASSERT_TRUE(GetProcessTable()->Read(entries, error));
        EXPECT_EQ(Find(entries, one.pid), one.running) << one.pid;
    }
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    EXPECT_FALSE(GetProcessTable()->Running(ended));

    // A table that reads only the whole list answers from it.
    struct C_Listed : I_KVProcessTable {
        bool Read(QVector<s_Entry>& entries, int&) const override
        {
            entries = { { 7, "seven" } };
            return true;
        }
        int NameLength() const override { return 16; }
    } listed;
    EXPECT_TRUE(listed.Running(7));
    EXPECT_FALSE(listed.Running(8));
}

TEST(ProcessTable, AnInstalledTableReplacesTheSystemsUntilRemoved)
{
    struct C_Fixed : I_KVProcessTable {
        bool Read(QVector<s_Entry>& entries, int&) const override
        {
            entries = { { 7, "seven" } };
            return true;
        }
        int NameLength() const override { return 16; }
    } fixed;
    I_KVProcessTable* system = GetProcessTable();
    SetProcessTable(&fixed);
    EXPECT_EQ(GetProcessTable(), &fixed);
    SetProcessTable(nullptr);
    EXPECT_EQ(GetProcessTable(), system);
}
