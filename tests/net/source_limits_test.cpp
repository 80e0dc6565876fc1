// Per-source keys and the password lock-out table.
#include "net/password_attempts.h"
#include "net/source_address.h"

#include <gtest/gtest.h>

namespace {

using namespace vimo::net;

TEST(SourceKey, CountsIpv4AsItselfAndIpv6ByItsSlash64)
{
    EXPECT_EQ(sourceKey(QHostAddress(QStringLiteral("127.0.0.2"))), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(sourceKey(QHostAddress(QStringLiteral("::ffff:203.0.113.7"))), QStringLiteral("203.0.113.7"));
    const QString one = sourceKey(QHostAddress(QStringLiteral("2001:db8:1:2:aaaa::1")));
    EXPECT_EQ(one, sourceKey(QHostAddress(QStringLiteral("2001:db8:1:2:ffff:1:2:3"))));
    EXPECT_NE(one, sourceKey(QHostAddress(QStringLiteral("2001:db8:1:3::1"))));
}

// The minute runs from the first failure, not the last: failures at 1000 to 1004 lock until 1000 +
// 60000 = 61000.
TEST(PasswordAttempts, LocksOutAfterFiveAndForgetsAfterAMinute)
{
    PasswordAttempts attempts;
    for (int k = 0; k < 5; ++k) {
        EXPECT_FALSE(attempts.lockedOut(QStringLiteral("a"), 1000));
        EXPECT_TRUE(attempts.recordFailure(QStringLiteral("a"), 1000 + k));
    }
    EXPECT_TRUE(attempts.lockedOut(QStringLiteral("a"), 60999));
    EXPECT_FALSE(attempts.lockedOut(QStringLiteral("a"), 61000));
    EXPECT_EQ(attempts.size(), 0);
}

// The failure of "7" at 2000 does not renew its record. At 61000 all records from 1000 are stale,
// so "new" is left alone and the size is 1.
TEST(PasswordAttempts, AFullTableRefusesNewSourcesInsteadOfEvictingLiveOnes)
{
    PasswordAttempts attempts;
    for (int k = 0; k < PasswordAttempts::kSources; ++k)
        ASSERT_TRUE(attempts.recordFailure(QString::number(k), 1000));
    EXPECT_FALSE(attempts.recordFailure(QStringLiteral("new"), 2000));
    EXPECT_EQ(attempts.size(), PasswordAttempts::kSources);
    EXPECT_TRUE(attempts.recordFailure(QStringLiteral("7"), 2000)) << "a known source still counts";
    EXPECT_TRUE(attempts.recordFailure(QStringLiteral("new"), 61000)) << "stale records make room";
    EXPECT_EQ(attempts.size(), 1);
}

} // namespace
