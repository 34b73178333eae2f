// The text pieces track queries are built from, and the metadata size of a
// track.
#include "Librarian/src/Search/TrackExpressions.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <sstream>

namespace librarian::testing
{
namespace
{
TEST(TrackExpressionsTest, NamesAndSelectExpressionsOfCategories)
{
    struct Case
    {
        int category;
        std::string alias;
        std::string expression;
    };
    const Case cases[] = {
        {1, "artist", "IFNULL(MAX(CASE m.type WHEN 2 THEN text END),'') artist"},
        {4, "key", "IFNULL(MAX(CASE mi.type WHEN 4 THEN value END),0) key"},
        {3, "length", "IFNULL(length,'') length"},
        {8, "bpmAnalyzed", "ROUND(IFNULL(bpmAnalyzed,0)) bpmAnalyzed"},
        {11, "playOrder", "IFNULL(playOrder,'') playOrder"},
        {24, "trackPos", ""},
        {27, "isPacked", "(t.uuidOfExternalDatabase IS NOT NULL AND t.uuidOfExternalDatabase!=uuid) isPacked"},
        {30, "dbUuid", ""},
        {26, "id", "IFNULL(id,'') id"},
        {33, "id", "IFNULL(id,'') id"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(categoryAliasName(c.category), c.alias) << c.category;
        EXPECT_EQ(categorySelectExpression(c.category), c.expression) << c.category;
    }
}

TEST(TrackExpressionsTest, KeysMatchByTheirNameInTheNotation)
{
    struct Case
    {
        std::string text;
        int notation;
        std::vector<std::string> numbers;
    };
    std::vector<std::string> all;
    std::vector<std::string> odd;
    for (int key = 0; key < 24; ++key) {
        all.push_back(std::to_string(key));
        if (key % 2)
            odd.push_back(std::to_string(key));
    }
    const Case cases[] = {
        {"a", 0, {"1", "6", "16"}}, {"A", 4, odd}, {"m", 0, odd}, {"", 0, all},
        {"c#", 1, {"9", "14"}},     {"12", 3, {"22", "23"}}, {"x", 0, {}}, {"a", 5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyNumbersMatching(c.text, c.notation), c.numbers) << c.text << " in notation " << c.notation;
}

TEST(TrackExpressionsTest, SearchConditionsOnOneColumn)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string column;
        std::string sql;
        std::vector<DatabaseValue> parameters;
    };
    const Case cases[] = {
        {"a key by name, no parameter", "a", "key", "x IN(1,6,16)", {}},
        {"a key no name matches", "q", "key", "x IN()", {}},
        {"a text", "Blur", "title", "x LIKE ?", {std::string("%Blur%")}},
        {"a wildcard matches itself", "50%", "title", "x LIKE ? ESCAPE '\\'", {std::string("%50\\%%")}},
        {"a length as minutes and seconds", "3:", "length",
         "strftime('%M:%S', CAST(MAX(1,x)/86400.0 AS DATATIME)) LIKE ?", {std::string("%3:%")}},
        {"a tempo as shown", "12", "bpmAnalyzed", "round(x , 1 ) LIKE ?", {std::string("%12%")}},
        {"a date in the display format", "2020", "dateCreated",
         "strftime('%Y',datetime(x,'unixepoch','localtime')) LIKE ?", {std::string("%2020%")}},
    };
    DisplaySettings settings;
    settings.dateFormat = "%Y";
    settings.bpmDecimals = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream sql;
        std::vector<DatabaseValue> parameters;
        appendColumnSearchCondition(c.text, trackColumnNamed(c.column), "x", settings, sql, parameters);
        EXPECT_EQ(sql.str(), c.sql);
        EXPECT_EQ(parameters, c.parameters);
    }
}

TEST(TrackExpressionsTest, CoalesceComparisonAndFormatting)
{
    EXPECT_EQ(coalesceAcrossDatabases({"main", ""}, "id"), "COALESCE(main.id, main.id) ");
    EXPECT_EQ(coalesceAcrossDatabases({"db1", "db2"}, "v"), "COALESCE(db1.v, db2.v) ");
    EXPECT_EQ(coalesceAcrossDatabases({"db1"}, "id"), "id");
    EXPECT_EQ(comparisonClause(true, "'", '\\'), " = ?");
    EXPECT_EQ(comparisonClause(false, "'", 0), " LIKE ? ");
    EXPECT_EQ(comparisonClause(false, "'", '!'), " LIKE ?  ESCAPE '!'");
    EXPECT_EQ(formatSqlText("%s AND %s", "a", "b"), "a AND b");
    EXPECT_TRUE(isSameColumn(trackColumnNamed("filename"), trackColumnNamed("filename")));
    EXPECT_FALSE(isSameColumn(trackColumnNamed("filename"), trackColumnNamed("year")));
    EXPECT_TRUE(isSameCategoryColumn(trackColumnNamed("artist"), trackColumnForSelector(1)));
    EXPECT_FALSE(isSameCategoryColumn(trackColumnNamed("artist"), trackColumnNamed("title")));
}

class TrackDataSizeTest : public LibraryFixture
{
};

TEST_F(TrackDataSizeTest, EveryValueCountsItsCharactersAndAMissingOneCountsOne)
{
    auto connection = databaseA()->getMetaDataConnection();
    ASSERT_TRUE(connection);
    const auto sizeOf = [&](const std::string& title) {
        int64_t size = -1;
        EXPECT_EQ(queryTrackDataSize(databaseA()->mappedId(m_ids.at(title)), *connection, size), 0);
        return size;
    };
    addTrack(databaseA(), rootA(), "Aaaaa");
    addTrack(databaseA(), rootA(), "Bbbbb");
    addTrack(databaseA(), rootA(), "Ccccc", [](TrackRow& row) { row.setText("artist", "Zed"); });
    const int64_t plain = sizeOf("Aaaaa");
    EXPECT_GT(plain, 0);
    EXPECT_EQ(sizeOf("Bbbbb"), plain) << "values of the same lengths";
    EXPECT_EQ(sizeOf("Ccccc"), plain + 3 - 1) << "an artist of three characters where none counted one";
    int64_t size = -1;
    EXPECT_EQ(queryTrackDataSize(987654, *connection, size), 9);
    EXPECT_EQ(size, 0);
}
} // namespace
} // namespace librarian::testing
