// Orvane started by hand off the unit: where its files go and which platform it takes.
#include "Orvane/DesktopPlatform.h"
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

TEST(DesktopPlatform, OffscreenOnlyWithoutAnyDisplayOrChosenPlatform)
{
    if (OrvanePaths::runsOnUnit())
        GTEST_SKIP() << "this machine has the unit's device tree; the platform is never touched there";
    struct Case
    {
        const char* platform; // QT_QPA_PLATFORM, null: unset
        const char* display;
        const char* wayland;
        const char* argument; // a command-line word, null: none
        const char* quickBackend;
        bool chosen;
        const char* expectedPlatform;
        const char* expectedBackend;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, true, "offscreen", "software"},
        {"", "", "", nullptr, "rhi", true, "offscreen", "rhi"},
        {nullptr, ":0", nullptr, nullptr, nullptr, false, nullptr, nullptr},
        {nullptr, nullptr, "wayland-0", nullptr, nullptr, false, nullptr, nullptr},
        {"xcb", nullptr, nullptr, nullptr, nullptr, false, "xcb", nullptr},
        {nullptr, nullptr, nullptr, "-platform", nullptr, false, nullptr, nullptr},
        {nullptr, nullptr, nullptr, "--platform", nullptr, false, nullptr, nullptr},
        {nullptr, nullptr, nullptr, "-configuration", nullptr, true, "offscreen", "software"},
    };
    ScopedVariable root("ORVANE_ROOT", nullptr);
    for (const Case& c : cases) {
        ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        ScopedVariable display("DISPLAY", c.display);
        ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedVariable backend("QT_QUICK_BACKEND", c.quickBackend);
        char program[] = "Orvane";
        char argument[32] = {};
        if (c.argument)
            qstrncpy(argument, c.argument, sizeof argument);
        char* argv[] = {program, argument, nullptr};
        const int argc = c.argument ? 2 : 1;
        const std::string name = std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") + " "
                                 + (c.wayland ? c.wayland : "-") + " " + (c.argument ? c.argument : "-");
        EXPECT_EQ(chooseOffscreenPlatformWithoutDisplay(argc, argv), c.chosen) << name;
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.expectedPlatform)) << name;
        EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray(c.expectedBackend)) << name;
    }
}
