#include "platform/C_KVProcStatTicks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProcStatTicks, ReadsOneSetPerProcessorOfTheSystem)
{
    C_KVProcStatTicks ticks;
    EXPECT_GE(ticks.ProcessorCount(), 1);
    QVector<I_KVProcessorTicks::s_Ticks> now;
    ASSERT_TRUE(ticks.Read(now));
    EXPECT_GE(now.size(), 1);
    quint64 total = 0;
    for (const I_KVProcessorTicks::s_Ticks& one : now)
        total += one.user + one.system + one.idle + one.nice;
    EXPECT_GT(total, 0u);
}

TEST(ProcStatTicks, MapsTheKernelFieldsAndSkipsTheSumLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stat");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // user nice system idle iowait irq softirq steal guest guest_nice
    file.write("cpu  99 99 99 99 99 99 99 99 0 0\n"
               "cpu0 10 1 20 300 4 5 6 7 0 0\n"
               "cpu1 11 2 21 301\n"
               "intr 12345\n"
               "ctxt 1\n");
    file.close();

    QVector<I_KVProcessorTicks::s_Ticks> now;
    ASSERT_TRUE(C_KVProcStatTicks(path).Read(now));
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now.at(0).user, 10u);
    EXPECT_EQ(now.at(0).nice, 1u);
    EXPECT_EQ(now.at(0).system, 20u + 5 + 6 + 7);
    EXPECT_EQ(now.at(0).idle, 300u + 4);
    EXPECT_EQ(now.at(1).system, 21u);
    EXPECT_EQ(now.at(1).idle, 301u);

    EXPECT_FALSE(C_KVProcStatTicks(dir.filePath("missing")).Read(now));
    EXPECT_TRUE(now.isEmpty());
}
