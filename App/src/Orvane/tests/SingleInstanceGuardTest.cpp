#include "Orvane/SingleInstanceGuard.h"

#include "Orvane/OrvanePaths.h"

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

TEST(SingleInstanceGuard, KeyFollowsTheOverrideElseTheRootPrefix)
{
    struct Case
    {
        const char* override; // null: unset
        const char* root;     // null: unset
        const char* expected; // null: "KIV.Orvane@" + the desktop data folder
    } cases[] = {
        {nullptr, "/srv/a", "KIV.Orvane@/srv/a"},
        {nullptr, "/srv/b/", "KIV.Orvane@/srv/b"},
        {nullptr, "/", "KIV.Orvane"}, // the machine's own paths: the unit's key
        {"mine", "/srv/a", "mine"},
        {nullptr, nullptr, nullptr},
    };
    const QByteArray previousRoot = qgetenv("ORVANE_ROOT");
    const bool hadRoot = qEnvironmentVariableIsSet("ORVANE_ROOT");
    for (const Case& c : cases) {
        c.override ? qputenv(SingleInstanceGuard::overrideEnvironmentVariable(), c.override)
                   : qunsetenv(SingleInstanceGuard::overrideEnvironmentVariable());
        c.root ? qputenv("ORVANE_ROOT", c.root) : qunsetenv("ORVANE_ROOT");
        if (!c.expected && OrvanePaths::runsOnUnit())
            continue;
        const QString expected =
            c.expected ? QString(c.expected) : "KIV.Orvane@" + OrvanePaths::desktopDataFolder();
        EXPECT_EQ(SingleInstanceGuard::effectiveKey("KIV.Orvane"), expected) << (c.root ? c.root : "(unset)");
    }
    qunsetenv(SingleInstanceGuard::overrideEnvironmentVariable());
    hadRoot ? qputenv("ORVANE_ROOT", previousRoot) : qunsetenv("ORVANE_ROOT");
    EXPECT_EQ(SingleInstanceGuard::keyForRoot("KIV.Orvane", QString()), "KIV.Orvane") << "the unit keeps its key";
}
