#include "Librarian/src/Search/FilterValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace librarian
{
namespace
{
TEST(FilterValues, EqualityPerColumnWithEmptyColumnsLikeMissingOnes)
{
    const struct
    {
        const char* name;
        FilterValueSet a;
        FilterValueSet b;
        bool equal;
    } cases[] = {
        {"both empty", {}, {}, true},
        {"an empty column against none", {{3, {}}}, {}, true},
        {"none against an empty column", {}, {{3, {}}}, true},
        {"a value against none", {{3, {1}}}, {}, false},
        {"none against a value", {}, {{3, {1}}}, false},
        {"sizes differ", {{3, {1, 2}}}, {{3, {1}}}, false},
        {"values differ", {{3, {1, 2}}}, {{3, {1, 4}}}, false},
        {"same values in several columns", {{1, {std::string("a")}}, {2, {1.5, NullValue()}}},
         {{1, {std::string("a")}}, {2, {NullValue(), 1.5}}}, true},
        {"int 1 is not long long 1", {{3, {1}}}, {{3, {1LL}}}, false},
        {"an equal column before a differing one", {{1, {1}}, {2, {true}}}, {{1, {1}}, {2, {false}}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterValuesEqual(c.a, c.b), c.equal) << c.name;
}

TEST(FilterValues, ValuesOrderByKindThenValue)
{
    const std::set<DatabaseValue> values = {NullValue(),          BlobData{2},      BlobData{1, 9},
                                            true,                 false,            2.5f,
                                            -1.0,                 std::string("b"), std::string("B"),
                                            7LL,                  3,                -4};
    const std::vector<DatabaseValue> expected = {-4,    3,     7LL,        std::string("B"), std::string("b"), -1.0,
                                                 2.5f, false, true,        BlobData{1, 9},   BlobData{2},      NullValue()};
    EXPECT_EQ(std::vector<DatabaseValue>(values.begin(), values.end()), expected);
    EXPECT_EQ((std::set<DatabaseValue>{NullValue(), NullValue()}).size(), 1u);
}

TEST(FilterValues, ClearingLeavesTheColumnWithNoValues)
{
    FilterValueSet values{{1, {1, 2}}};
    clearFilterValues(values, 1);
    clearFilterValues(values, 5);
    EXPECT_EQ(values, (FilterValueSet{{1, {}}, {5, {}}}));
}
} // namespace
} // namespace librarian
