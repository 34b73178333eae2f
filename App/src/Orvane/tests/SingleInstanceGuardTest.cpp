#include "Orvane/SingleInstanceGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>

namespace
{
QString uniqueKey()
{
    return QStringLiteral("OrvaneApp_tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

TEST(SingleInstanceGuard, KeysAreSaltedSha1)
{
    // sha1("KIV.Orvane_memLockKey") and sha1("KIV.Orvane_sharedmemKey") computed with sha1sum.
    SingleInstanceGuard guard(uniqueKey());
    EXPECT_EQ(makeSingleInstanceKey("KIV.Orvane", "_memLockKey"), "fa0df8c07833d882a314e81ec3331013845d4b67");
    EXPECT_EQ(guard.memLockKey().size(), 40);
    EXPECT_NE(guard.memLockKey(), guard.sharedMemKey());
}

TEST(SingleInstanceGuard, SecondGuardOnTheSameKeyIsRefusedUntilTheFirstReleases)
{
    const QString key = uniqueKey();
    SingleInstanceGuard first(key);
    ASSERT_TRUE(first.tryToRun());
    EXPECT_FALSE(first.isAnotherRunning()) << "its own segment is not another instance";
    {
        SingleInstanceGuard second(key);
        EXPECT_TRUE(second.isAnotherRunning());
        EXPECT_FALSE(second.tryToRun());
    }
    SingleInstanceGuard third(key);
    EXPECT_FALSE(third.tryToRun()) << "the second's failed attempt left the first's segment in place";
    first.release();
    SingleInstanceGuard fourth(key);
    EXPECT_TRUE(fourth.tryToRun());
}

TEST(SingleInstanceGuard, KeyOverrideFromTheEnvironment)
{
    qunsetenv(SingleInstanceGuard::overrideEnvironmentVariable());
    EXPECT_EQ(SingleInstanceGuard::effectiveKey("KIV.Orvane"), "KIV.Orvane");
    qputenv(SingleInstanceGuard::overrideEnvironmentVariable(), "mine");
    EXPECT_EQ(SingleInstanceGuard::effectiveKey("KIV.Orvane"), "mine");
    qunsetenv(SingleInstanceGuard::overrideEnvironmentVariable());
}
