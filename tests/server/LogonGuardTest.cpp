/*
 * Feeds TLogonGuard made-up times to check that three failures within 1000 block a pair of account
 * and address until the oldest one expires or a logon succeeds.
 */
#include "server/LogonGuard.h"

#include <gtest/gtest.h>

using namespace oru;

TEST(LogonGuard, LocksOneAccountFromOneAddressOnlyAndForTheWindow)
{
    TLogonGuard guard(3, 1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(guard.Allowed(1, "10.0.0.1", 100));
        guard.Started(1, "10.0.0.1");
        guard.Finished(1, "10.0.0.1", false, 100 + i);
    }
    EXPECT_FALSE(guard.Allowed(1, "10.0.0.1", 200));
    EXPECT_TRUE(guard.Allowed(2, "10.0.0.1", 200)); // another account
    EXPECT_TRUE(guard.Allowed(1, "10.0.0.2", 200)); // another address
    EXPECT_FALSE(guard.Allowed(1, "10.0.0.1", 1099));
    // Failures stand at 100, 101 and 102; at 1100 the first is exactly 1000 old and no longer
    // counts.
    EXPECT_TRUE(guard.Allowed(1, "10.0.0.1", 1100)); // the oldest failure has left the window
}

TEST(LogonGuard, ChecksUnderWayCountAndASuccessForgetsTheFailures)
{
    TLogonGuard guard(3, 1000);
    guard.Failed(1, "a", 0);
    guard.Started(1, "a");
    guard.Started(1, "a");
    // One failure and two checks under way make three, the limit.
    EXPECT_FALSE(guard.Allowed(1, "a", 10));
    guard.Finished(1, "a", true, 20);
    EXPECT_TRUE(guard.Allowed(1, "a", 30));
    guard.Finished(1, "a", false, 40);
    guard.Failed(1, "a", 50);
    EXPECT_TRUE(guard.Allowed(1, "a", 60));
    guard.Failed(1, "a", 70);
    EXPECT_FALSE(guard.Allowed(1, "a", 80));
}

TEST(LogonGuard, ForgetsPairsWhoseFailuresHaveExpired)
{
    TLogonGuard guard(3, 1000);
    for (int32_t id = 0; id < 5000; ++id)
        guard.Failed(id, "spray", 0);
    EXPECT_EQ(guard.Entries(), 5000u);
    // At 5000 the failures from time 0 have expired, and repeated Allowed calls alone must clear
    // them out.
    for (int i = 0; i < 2048; ++i)
        guard.Allowed(1, "other", 5000);
    EXPECT_LE(guard.Entries(), 1u);
}
