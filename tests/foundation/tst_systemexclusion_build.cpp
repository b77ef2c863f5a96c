#include "foundation/KVSystemExclusion.h"
#include "tests/foundation/SystemExclusionCases.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// In a program of its own: the automaton must not exist before the build starts.
TEST(SystemExclusionBuild, ReadersNeverWaitForTheBackgroundBuild)
{
    C_KVOwnFolder folders(kOwnFolder);
    // The paced build runs for seconds and holds its mutex all along.
    QThread* builder = QThread::create([] { CreateSystemExclusionAutomat(true); });
    builder->start();
    EXPECT_TRUE(IsSystemExclusion("/usr/.x", false, true)) << "answered by the string tests meanwhile";

    std::atomic<bool> done(false);
    std::atomic<long long> slowest(0);
    std::atomic<int> wrong(0);
    std::atomic<int> calls(0);
    std::vector<std::thread> readers;
    const std::vector<s_Case> cases = Cases();
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                for (const s_Case& c : cases) {
                    if (c.byStrings != c.byAutomaton)
                        continue;
                    QElapsedTimer timer;
                    timer.start();
                    if (IsSystemExclusion(c.path, c.hidden, c.system) != c.byStrings)
                        ++wrong;
                    const long long spent = timer.elapsed();
                    if (spent > slowest.load())
                        slowest.store(spent);
                    ++calls;
                }
            }
        });
    }
    builder->wait();
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    delete builder;

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(calls.load(), 0);
    EXPECT_LT(slowest.load(), 2000);
    EXPECT_FALSE(IsSystemExclusion("/usr/.x", false, true)) << "answered by the automaton after the build";
}
