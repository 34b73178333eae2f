#include "Orvane/OrvaneLogging.h"
#include "Rovuve/Audio/Host/AudioHostLogging.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct LevelCase
{
    const QLoggingCategory& (*accessor)();
    const char* name;
    bool debug, info, warning, critical;
};
} // namespace

// Without a rules file the default levels decide (the test runner names none).
TEST(LoggingCategories, DefaultLevels)
{
    const LevelCase cases[] = {
        {&lcOrvaneDatabase, "kiv.orvane.database", false, false, true, true},
        {&lcOrvaneNetworkWifi, "kiv.orvane.network.wifi", false, false, false, true},
        {&lcOrvaneChronoUiFrametoframetimes, "kiv.orvane.chrono.ui.frametoframetimes", false, true, true, true},
        {&lcOrvane, "kiv.orvane", false, false, true, true},
        {&lcKivFreeze, "kiv.freeze", false, false, true, true},
        // The device layer logs on nearly every call: quiet unless asked for.
        {&lcAlsa, "kiv.devicemanager.alsa", false, false, true, true},
        {&lcDeviceManager, "kiv.devicemanager", false, false, true, true},
    };
    for (const LevelCase& c : cases) {
        const QLoggingCategory& category = c.accessor();
        EXPECT_STREQ(category.categoryName(), c.name);
        EXPECT_EQ(category.isDebugEnabled(), c.debug) << c.name;
        EXPECT_EQ(category.isInfoEnabled(), c.info) << c.name;
        EXPECT_EQ(category.isWarningEnabled(), c.warning) << c.name;
        EXPECT_EQ(category.isCriticalEnabled(), c.critical) << c.name;
    }
}

TEST(LoggingCategories, EveryAccessorReturnsOneObjectWithAnOrvaneName)
{
    int count = 0;
    const OrvaneCategoryAccessor* accessors = orvaneCategoryAccessors(&count);
    ASSERT_EQ(count, 32);
    EXPECT_STREQ(accessors[0]().categoryName(), "kiv.orvane");
    EXPECT_STREQ(accessors[count - 1]().categoryName(), "kiv.orvane.chrono.ui.framerendertimes");
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(&accessors[i](), &accessors[i]());
        EXPECT_EQ(std::strncmp(accessors[i]().categoryName(), "kiv.orvane", 10), 0);
    }
}
