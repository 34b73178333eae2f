#include "Librarian/Id.h"
#include "Librarian/src/ResultCodes.h"

#include <gtest/gtest.h>

namespace librarian
{
namespace
{
struct TrackRow;

TEST(Uuid, AcceptsEmptyAnd36BytesOnly)
{
    EXPECT_NO_THROW(Uuid(""));
    EXPECT_NO_THROW(Uuid(std::string(36, 'a')));
    for (const size_t length : {35u, 37u}) {
        try {
            Uuid(std::string(length, 'b'));
            FAIL() << length;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), "isValid(_value)\nPrecondition failed\n"
                                             "Libraries/private/Orvane/Librarian/src/Uuid:12\n_value = "
                                                 + std::string(length, 'b'));
        }
    }
}

TEST(Identifier, RefusesNegativeIds)
{
    EXPECT_EQ(Identifier<TrackRow>(0).value(), 0);
    try {
        Identifier<TrackRow> id(-1);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "isValid(_value)\nPrecondition failed\n"
                               "Libraries/private/Orvane/Librarian/include/Librarian/Id:27\n_value = -1");
    }
}

TEST(LibraryErrors, TextsCodesAndCategory)
{
    try {
        throwUnexpectedType();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(),
                     "false\nProgramming error\nLibraries/private/Orvane/Librarian/src/Librarian:2671\nunexpected type");
    }
    const exception disposed(114, "pool is disposed");
    EXPECT_STREQ(disposed.what(), "pool is disposed");
    EXPECT_EQ(disposed.code, 114);
    EXPECT_EQ(&Orvane_category(), &Orvane_category());
    EXPECT_STREQ(Orvane_category().name(), "Orvane Error");
    EXPECT_EQ(makeErrorCode(7).message(), "Error 7");
    EXPECT_EQ(makeErrorCode(result::NewerDatabase).message(),
              "Can't open a database from a newer version of Solvar Zelto.\n"
              "Please rename or delete your Solvar Zelto Database and try again.");
}

TEST(LoggingObject, EachLineReachesTheLoggerOnceWithItsName)
{
    std::vector<std::tuple<int, std::string, std::string>> lines;
    LoggingObject owner([&](LoggingObject::Level level, const std::string& name,
                            const std::string& text) { lines.emplace_back(level, name, text); },
                        "database.");
    { LoggingObject::debug line(owner); }
    LoggingObject::warning(owner, "migration") << "step " << 3;
    EXPECT_EQ(lines, (std::vector<std::tuple<int, std::string, std::string>>{
                         {0, "database.", ""}, {2, "database.migration", "step 3"}}));
}
} // namespace
} // namespace librarian
