#include "kivUtils/CLocaleNumbers.h"
#include "kivUtils/testing/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(CLocaleNumbers, ReadAndPrintTheSameUnderADecimalCommaLocale)
{
    kiv::testing::ScopedLocale locale(kiv::testing::kCommaLocale);
    if (!locale.ok())
        GTEST_SKIP() << kiv::testing::kCommaLocale << " is not installed (scripts/install-deps.sh generates it)";

    // The fault being guarded against: the C library follows the locale.
    float misread = 0.0f;
    ASSERT_EQ(std::sscanf("1.5", "%f", &misread), 1);
    ASSERT_EQ(misread, 1.0f) << "the locale did not take effect";

    struct ReadCase
    {
        const char* text;
        bool ok;
        float value;
    } reads[] = {
        {"1.5", true, 1.5f},      {"  -0.25dB", true, -0.25f}, {"+3", true, 3.0f},
        {"1e-3", true, 0.001f},   {"1,5", true, 1.0f},         {"", false, 7.0f},
        {"dB", false, 7.0f},      {nullptr, false, 7.0f},
    };
    for (const ReadCase& c : reads) {
        float value = 7.0f;
        EXPECT_EQ(kiv::readFloatC(c.text, value), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_FLOAT_EQ(value, c.value) << (c.text ? c.text : "(null)");
    }

    char buffer[32];
    EXPECT_EQ(kiv::formatC(buffer, sizeof buffer, "%.2f %g %d", 1.5, 0.25, 3), 11);
    EXPECT_STREQ(buffer, "1.50 0.25 3");
    kiv::formatC(buffer, 4, "%f", 123.456);
    EXPECT_STREQ(buffer, "123") << "cut at the buffer's size like snprintf";

    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    EXPECT_STREQ(buffer, "1,5") << "the thread's own locale is back after formatC";
}
