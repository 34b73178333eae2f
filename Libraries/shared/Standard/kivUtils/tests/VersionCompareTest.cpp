#include "kivUtils/VersionCompare.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct VersionCase
{
    const char* a;
    const char* b;
    int expected;
};

// A positive result means "a is older": the state files refuse a file when
// compareVersions(application, file) > 0.
const VersionCase kVersionCases[] = {
    {"1.2", "1.2", 0},
    {"1.2", "1.2.0", 0},
    {"1.2.0", "1.2", 0},
    {"1.9", "1.10", 1},
    {"1.10", "1.9", -1},
    {"2.0.0", "1.99.99", -1},
    {"1.x", "1.0", 0},       // not a number counts as 0
    {"", "0", 0},
    {"1.2.3", "1.2.4", 1},
    {"3", "3.0.0.1", 1},
};

TEST(VersionCompareTest, OrdersDottedVersions)
{
    for (const VersionCase& c : kVersionCases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
    }
}

} // namespace
