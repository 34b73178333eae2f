#include "Orvane/OrvanePaths.h"
#include "Orvane/tests/TestApplication.h"

#include <gtest/gtest.h>

namespace
{
// Sets or unsets one environment variable for a scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value)
        : m_name(name)
        , m_previous(qgetenv(name))
        , m_hadPrevious(qEnvironmentVariableIsSet(name))
    {
        value ? qputenv(name, value) : qunsetenv(name);
    }
    ~ScopedVariable() { m_hadPrevious ? qputenv(m_name, m_previous) : qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_hadPrevious;
};
} // namespace

TEST(OrvanePaths, RootPrefixComesFromTheEnvironmentElseTheUserDataFolder)
{
    if (OrvanePaths::runsOnUnit())
        GTEST_SKIP() << "this machine has the unit's device tree; the desktop default does not apply";
    struct Case
    {
        const char* root;     // ORVANE_ROOT, null: unset
        const char* dataHome; // XDG_DATA_HOME, null: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/root", "/x/data", "/home/u", "/srv/root"},
        {"/srv/root//", nullptr, "/home/u", "/srv/root"},
        {"/", nullptr, "/home/u", ""},
        {nullptr, "/x/data", "/home/u", "/x/data/Orvane"},
        {"", "/x/data/", "/home/u", "/x/data/Orvane"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/Orvane"},
    };
    for (const Case& c : cases) {
        ScopedVariable root("ORVANE_ROOT", c.root);
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        const std::string name = std::string(c.root ? c.root : "(unset)") + " " + (c.dataHome ? c.dataHome : "(unset)");
        EXPECT_EQ(OrvanePaths::rootPrefix(), c.expected) << name;
        EXPECT_EQ(OrvanePaths::versionFile(), QString(c.expected) + "/var/tmp/com.mirsodj.solvar.version") << name;
        EXPECT_EQ(OrvanePaths::internalDrive(), QString(c.expected) + "/media/tr52-internal") << name;
    }
}
