// The manager hands every record, whole and in order, to each of its sinks.
#include "Services/AnalyticsData.h"

#include <gtest/gtest.h>

namespace {

TEST(AnalyticsManager, EverySinkGetsEveryRecordInOrder)
{
    std::vector<QString> first, second;
    const Analytics::Manager manager({[&](Analytics::Data d) { first.push_back(d.group + d.entries.at(0).name); },
                                      {},
                                      [&](Analytics::Data d) { second.push_back(d.group + d.entries.at(0).name); }});
    manager.submit({"Library", {{"Tracks", Analytics::Kind::Number, 120}}});
    manager.submit({"", {{"Session", Analytics::Kind::Session, 0}}});
    EXPECT_EQ(first, (std::vector<QString>{"LibraryTracks", "Session"}));
    EXPECT_EQ(second, first);
}

} // namespace
