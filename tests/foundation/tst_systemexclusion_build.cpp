#include "foundation/KVSystemExclusion.h"
#include "tests/foundation/SystemExclusionCases.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// In a program of its own: the automaton must not exist before the build starts.
TEST(SystemExclusionBuild, ReadersNeverWaitForTheBackgroundBuild)
{
    // A short own folder keeps the paced build to a few seconds.
    C_KVCaseHome home;
    C_KVOwnFolder folders("/K/");
    // The paced build takes seconds and holds its mutex all along.
    QThread* builder = QThread::create([] { CreateSystemExclusionAutomat(true); });
    builder->start();
    EXPECT_TRUE(IsSystemExclusion("/usr/.x", false, true)) << "answered by the string tests meanwhile";

    std::atomic<bool> done(false);
    std::atomic<int> wrong(0);
    std::atomic<int> calls(0);
    std::vector<std::thread> readers;
    std::vector<s_Case> cases;
    for (const s_Case& c : Cases()) {
        if (c.byStrings == c.byAutomaton)
            cases.push_back(c);
    }
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                for (const s_Case& c : cases) {
                    if (IsSystemExclusion(c.path, c.hidden, c.system) != c.byStrings)
                        ++wrong;
                    ++calls;
                }
            }
        });
    }
    // Readers that waited for the build would make no progress until it ends.
    while (calls.load() < 4000 && builder->isRunning())
        QThread::yieldCurrentThread();
    EXPECT_TRUE(builder->isRunning()) << "the readers got through only " << calls.load() << " calls during the build";
    builder->wait();
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    delete builder;

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(IsSystemExclusion("/usr/.x", false, true)) << "answered by the automaton after the build";
}
