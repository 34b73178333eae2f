#include "Librarian/src/Database/SqlNames.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace librarian
{
namespace
{
TEST(SqlNamesTest, PunctuationAndStorageFormats)
{
    EXPECT_EQ(bracketedName("title"), "[title]");
    EXPECT_EQ(sqlnames::identifierQuote + "title" + sqlnames::identifierQuote, "\"title\"");

    const std::time_t epoch = 0;
    std::tm utc{};
    gmtime_r(&epoch, &utc);
    char text[32];
    ASSERT_EQ(std::strftime(text, sizeof text, sqlnames::storageDateFormat.c_str(), &utc), 8u);
    EXPECT_STREQ(text, "19700101");
    ASSERT_EQ(std::strftime(text, sizeof text, sqlnames::storageDateTimeFormat.c_str(), &utc), 14u);
    EXPECT_STREQ(text, "19700101000000");

    // 40 characters, 41 bytes: the section sign is two candidates.
    EXPECT_EQ(sqlnames::likeEscapeCandidates.size(), 41u);
    EXPECT_EQ(sqlnames::likeEscapeCandidates.front(), '\\');
}

TEST(SqlNamesTest, SqliteTypeNamesOfEveryValueType)
{
    const ValueToStringHelperInterface& helper = ValueToStringHelperSqLite::instance();
    struct Case
    {
        DatabaseValue value;
        const char* name;
    };
    const Case cases[] = {
        {DatabaseValue(1), "INTEGER"},          {DatabaseValue(1LL), "INTEGER"},
        {DatabaseValue(std::string()), "TEXT"}, {DatabaseValue(1.0f), "REAL"},
        {DatabaseValue(1.0), "REAL"},           {DatabaseValue(true), "INTEGER"},
        {DatabaseValue(BlobData{}), "BLOB"},
    };
    for (const auto& c : cases) {
        const std::string& name = std::visit(
            [&](const auto& v) -> const std::string& {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, NullValue>)
                    throw std::logic_error("no type name for NULL");
                else
                    return helper.typeName(v);
            },
            c.value);
        EXPECT_EQ(name, c.name) << c.value.index();
    }
    // One table for the whole process, its texts living as long.
    EXPECT_EQ(&ValueToStringHelperSqLite::instance(), &helper);
    EXPECT_EQ(&helper.typeName(1), &helper.typeName(2LL));
}

TEST(SqlNamesTest, TrackNamesKeepTheStoredSpelling)
{
    const auto& names = sqlnames::trackNames();
    ASSERT_EQ(names.size(), 47u);
    EXPECT_EQ(names.front(), "id");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names[44], "lastPerfomanceDataChange");
    EXPECT_EQ(names.back(), "hasPerfomanceDataOfPackedTrackChanged");
}
} // namespace
} // namespace librarian
