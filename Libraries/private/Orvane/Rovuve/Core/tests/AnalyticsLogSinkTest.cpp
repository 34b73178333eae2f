// The analytics records as log lines, and the malformed records that end
// the program.
#include "Rovuve/Core/AnalyticsLogSink.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Analytics::Data;
using Analytics::Kind;

TEST(AnalyticsLogSink, RecordsBecomeLines)
{
    const struct
    {
        Data data;
        QStringList lines;
    } rows[] = {
        {{"Library", {{"Tracks", Kind::Number, 120}}}, {"Library :", "Tracks : 120"}},
        {{"Library", {{"Tracks", Kind::Number, 120}, {"Scan", Kind::Duration, 5300}}},
         {"Library :", "    Tracks : 120", "    Scan : 5300 milliseconds"}},
        {{"", {{"", Kind::Session, 1}}}, {"Session : end"}},
        {{"", {{"", Kind::Session, 0}}}, {"Session : start"}},
        {{"", {{"Skin", Kind::Text, "Night"}}}, {"Skin : Night"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Analytics::logLines(row.data), row.lines);
        kiv::testing::LogCapture log;
        Analytics::logSink(row.data);
        EXPECT_EQ(log.texts(), row.lines);
    }
}

TEST(AnalyticsLogSinkDeathTest, MalformedRecordsEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Analytics::logLines(Data{"Library", {}}), "Passed empty data");
    EXPECT_DEATH(Analytics::logLines(Data{"", {{"A", Kind::Number, 1}, {"B", Kind::Number, 2}}}),
                 "multiple values and no group name");
    EXPECT_DEATH(Analytics::logLines(Data{"", {{"A", Kind(7), 1}}}), "unhandled analytics type");
}

} // namespace
