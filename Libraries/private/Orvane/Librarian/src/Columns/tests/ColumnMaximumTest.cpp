#include "Librarian/src/Columns/ColumnValue.h"
#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
using ColumnMaximumTest = LibraryFixture;

// What each kind of column gives for an empty table and for stored rows:
// the value in the column's own type, and the 64-bit 0 when there is none.
TEST_F(ColumnMaximumTest, GreatestStoredValueInTheColumnsType)
{
    auto connection = databaseA()->getMetaDataConnection();
    TrackRow layout;
    struct Case
    {
        const char* name;
        AbstractValue* column;
        DatabaseValue empty;
        DatabaseValue filled;
    };
    const Case cases[] = {
        {"64-bit key", &layout.id, 0LL, 2LL},
        {"integer", &layout.playOrder, 0LL, 7},
        {"text", &layout.path, 0LL, std::string("pear.mp3")},
        {"double, NULL in every row", &layout.bpmAnalyzed, 0LL, 0LL},
        {"boolean", &layout.isBeatGridLocked, 0LL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseValue maximum = std::string("untouched");
        ASSERT_EQ(c.column->queryMaximum(*connection, maximum), result::Ok);
        EXPECT_EQ(maximum, c.empty);
    }

    TrackRow apple = makeTrack("", {"apple.mp3", {{"title", "Apple"}}});
    apple.path.set("apple.mp3");
    apple.playOrder.set(3);
    TrackRow pear = makeTrack("", {"pear.mp3", {{"title", "Pear"}}});
    pear.path.set("pear.mp3");
    pear.playOrder.set(7);
    pear.isBeatGridLocked.set(true);
    std::vector<TrackRow> rows{apple, pear};
    ASSERT_EQ(insertTracks(*connection, rows), result::Ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseValue maximum;
        ASSERT_EQ(c.column->queryMaximum(*connection, maximum), result::Ok);
        EXPECT_EQ(maximum, c.filled);
        // The column's own value is not the maximum's business.
        EXPECT_FALSE(c.column->isChanged());
    }
    EXPECT_TRUE(layout.id.unassignedFlag());
}

TEST_F(ColumnMaximumTest, EachConnectionPreparesItsOwnAndAFailedPrepareIsTriedAgain)
{
    CopiedTrack copied;
    auto metaData = databaseA()->getMetaDataConnection();
    auto performance = databaseA()->getPerformanceConnection();
    auto other = databaseB()->getMetaDataConnection();
    ASSERT_EQ(metaData->executeSql("INSERT INTO Track (id, path) VALUES (5, 'x.mp3')", {}), result::Ok);
    ASSERT_EQ(metaData->executeSql("INSERT INTO CopiedTrack VALUES (5, 'u', 11)", {}), result::Ok);

    DatabaseValue maximum = std::string("untouched");
    EXPECT_NE(copied.trackId.queryMaximum(*performance, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(std::string("untouched")));
    EXPECT_EQ(performance->cachedStatement("CopiedTrack.trackId", 47), nullptr);
    ASSERT_EQ(performance->executeSql("CREATE TABLE CopiedTrack (trackId INTEGER, uuidOfSourceDatabase TEXT, "
                                      "idOfTrackInSourceDatabase INTEGER)",
                                      {}),
              result::Ok);
    ASSERT_EQ(performance->executeSql("INSERT INTO CopiedTrack VALUES (9, 'v', 1)", {}), result::Ok);
    EXPECT_EQ(copied.trackId.queryMaximum(*performance, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(9LL));

    // Two columns of one table on one connection each answer for themselves.
    ASSERT_EQ(copied.trackId.queryMaximum(*metaData, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(5LL));
    ASSERT_EQ(copied.idOfTrackInSourceDatabase.queryMaximum(*metaData, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(11LL));
    ASSERT_EQ(copied.uuidOfSourceDatabase.queryMaximum(*metaData, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(std::string("u")));
    // The cached statement is run afresh: a new row is seen.
    ASSERT_EQ(metaData->executeSql("INSERT INTO Track (id, path) VALUES (8, 'y.mp3')", {}), result::Ok);
    ASSERT_EQ(metaData->executeSql("INSERT INTO CopiedTrack VALUES (8, 'w', 2)", {}), result::Ok);
    ASSERT_EQ(copied.trackId.queryMaximum(*metaData, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(8LL));
    ASSERT_EQ(copied.trackId.queryMaximum(*other, maximum), result::Ok);
    EXPECT_EQ(maximum, DatabaseValue(0LL));
}

TEST(IncrementValue, AddsOneToNumbersInTheirOwnAlternative)
{
    struct Case
    {
        DatabaseValue before;
        int rc;
        DatabaseValue after;
    };
    const Case cases[] = {
        {41LL, result::Ok, 42LL},
        {0LL, result::Ok, 1LL},
        {-1, result::Ok, 0},
        {0.5, result::Ok, 1.5},
        {2.0f, result::Ok, 3.0f},
        {std::string("7"), result::NotANumber, std::string("7")},
        {true, result::NotANumber, true},
        {BlobData{1}, result::NotANumber, BlobData{1}},
        {NullValue(), result::NotANumber, NullValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(valueTypeCode(c.before));
        DatabaseValue value = c.before;
        EXPECT_EQ(incrementValue(value), c.rc);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(value.index(), c.after.index());
    }
}
} // namespace
} // namespace librarian::testing
