// Test main of the engine's tests: one QCoreApplication, so that event loops and timers work without
// linking Qt's GUI modules.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
