#include "platform/C_KVSystemdPower.h"

#include <gtest/gtest.h>

// Real requests are never switched on here: the test would turn the machine off.
TEST(SystemPower, NothingIsAskedOfTheSystemUntilRealRequestsAreOn)
{
    ASSERT_FALSE(C_KVSystemdPower::RealRequests());
    C_KVSystemdPower power;
    EXPECT_EQ(power.Request(I_KVSystemPower::ACTION_SHUT_DOWN), I_KVSystemPower::REQUEST_NOT_ARMED);
    EXPECT_EQ(power.Request(I_KVSystemPower::ACTION_RESTART), I_KVSystemPower::REQUEST_NOT_ARMED);
    EXPECT_NE(dynamic_cast<C_KVSystemdPower*>(GetSystemPower()), nullptr);
}
