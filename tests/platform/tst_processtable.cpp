#include "platform/I_KVProcessTable.h"
#include "tests/support/KVNamedProcess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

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

TEST(ProcessTable, KeepsTheFirstFifteenCharactersOfALongName)
{
    const QString name = QString("kvtab%1_long_process_name").arg(::getpid());
    C_KVNamedProcess helper(name);
    ASSERT_TRUE(helper.Started());
    EXPECT_EQ(GetProcessTable()->NameLength(), 15);

    QVector<I_KVProcessTable::s_Entry> entries;
    int error = 0;
    ASSERT_TRUE(GetProcessTable()->Read(entries, error));
    QByteArray seen;
    ASSERT_TRUE(Find(entries, helper.Pid(), &seen));
    EXPECT_EQ(seen, name.toUtf8().left(15));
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
