#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <algorithm>

namespace librarian::testing
{
namespace
{
using Titles = std::vector<std::string>;

class TrackSearchTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Keys as stored: 1 is A minor, 0 C major.
        addTracks(databaseA(), rootA(),
                  {{"Music/a1.mp3", {{"title", "Déjà Vu"}, {"artist", "Beyoncé"}, {"genre", "R&B"}}, 1},
                   {"Music/a2.flac", {{"title", "Deja Vu"}, {"artist", "Post Malone"}, {"genre", "Hip-Hop"}}},
                   {"Music/a3.wav", {{"title", "100% Pure"}, {"artist", "DJ_Tiesto"}}}});
        addTracks(databaseB(), rootB(),
                  {{"Music/b1.mp3",
                    {{"title", "Crazy In Love"}, {"artist", "Beyoncé"}, {"album", "Dangerously In Love"}}},
                   {"Music/b2.mp3", {{"title", "Strobe"}, {"artist", "deadmau5"}, {"genre", "Progressive House"}},
                    0}});
    }

    std::shared_ptr<MultipleDatabaseConnectionPool> pool()
    {
        auto pool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
        pool->addDatabase(databaseA());
        pool->addDatabase(databaseB());
        return pool;
    }
};

TEST_F(TrackSearchTest, TextSearchOverBothDrives)
{
    const struct
    {
        const char* text;
        Titles titles;
    } cases[] = {
        // Empty: every track, in title order across the drives.
        {"", {"100% Pure", "Crazy In Love", "Deja Vu", "Déjà Vu", "Strobe"}},
        {"   ", {"100% Pure", "Crazy In Love", "Deja Vu", "Déjà Vu", "Strobe"}},
        // ASCII letters match in any case; accented letters only themselves.
        {"beyoncé", {"Crazy In Love", "Déjà Vu"}},
        {"BEYONCé", {"Crazy In Love", "Déjà Vu"}},
        {"BEYONCÉ", {}},
        {"Beyonce", {}},
        {"déjà", {"Déjà Vu"}},
        {"deja vu", {"Deja Vu"}},
        // Several words: each must be found, in any column and any order.
        {"love crazy", {"Crazy In Love"}},
        {"love beyoncé", {"Crazy In Love"}},
        {"love strobe", {}},
        // Wildcards of LIKE are plain characters.
        {"%", {"100% Pure"}},
        {"_", {"100% Pure"}},
        {"dj_t", {"100% Pure"}},
        // The key is matched by its name, exactly.
        {"am", {"Déjà Vu"}},
        {"c", {"Crazy In Love", "Deja Vu", "Déjà Vu", "Strobe"}}, // key C, ".flac", "Beyoncé"
        // File names and genres.
        {"mp3", {"Crazy In Love", "Déjà Vu", "Strobe"}},
        {"hip-hop", {"Deja Vu"}},
        // SQL in the text is text.
        {"x' OR 1=1 --", {}},
        {"\"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search(c.text), c.titles) << "search text: [" << c.text << "]";
}

TEST_F(TrackSearchTest, OrderRequests)
{
    // Title descending; then artist ascending with title descending as tie-break.
    EXPECT_EQ(search("", {{0, 1}}), (Titles{"Strobe", "Déjà Vu", "Deja Vu", "Crazy In Love", "100% Pure"}));
    EXPECT_EQ(search("", {{1, 0}, {0, 1}}),
              (Titles{"Déjà Vu", "Crazy In Love", "Strobe", "100% Pure", "Deja Vu"}));
    // By drive: the other drive's path ("/...") sorts before "Main drive".
    const Titles byDrive = search("", {{30, 0}, {0, 0}});
    EXPECT_EQ(byDrive, (Titles{"Crazy In Love", "Strobe", "100% Pure", "Deja Vu", "Déjà Vu"}));
    // No order at all still finds everything.
    Titles unordered = search("", {});
    std::sort(unordered.begin(), unordered.end());
    EXPECT_EQ(unordered, (Titles{"100% Pure", "Crazy In Love", "Deja Vu", "Déjà Vu", "Strobe"}));
}

TEST_F(TrackSearchTest, WithTheFirstDatabaseGoneTheOthersAreListedByTheirTrackTables)
{
    // A track without the sort key's attribute is still listed.
    addTracks(databaseB(), rootB(), {{"Music/untitled.mp3", {{"title", ""}}}});
    const int64_t untitled = m_ids.at("");
    const auto expected = [&](const Titles& titles) {
        std::vector<int64_t> ids;
        for (const auto& title : titles)
            ids.push_back(title == "-" ? untitled : m_ids.at(title));
        return ids;
    };
    auto searchPool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
    {
        std::weak_ptr<Database> first = databaseA();
        searchPool->addDatabase(databaseA());
        searchPool->addDatabase(databaseB());
        UniqueMultipleConnection warm(searchPool);
        m_librarian->removeDevice(m_deviceA);
        m_deviceA.reset();
        ASSERT_FALSE(first.lock());
    }
    UniqueMultipleConnection connection(searchPool);
    ASSERT_EQ(connection.attachedCount(), 2u);
    const auto connections = connection.attachedConnections(0);

    const struct
    {
        OrderRequest order;
        std::vector<int64_t> ids;
    } cases[] = {
        {{{0, 0}}, expected({"-", "Crazy In Love", "Strobe"})},
        {{{0, 1}}, expected({"Strobe", "Crazy In Love", "-"})},
        {{{1, 1}, {0, 0}}, expected({"Strobe", "Crazy In Love", "-"})},
    };
    for (const auto& c : cases) {
        auto result = std::make_shared<TrackCollection>();
        ASSERT_EQ(track::findAllWithOrderGetUniversalIds(connection, c.order, connections, result), 0);
        EXPECT_EQ(result->trackIds(), c.ids);
        EXPECT_EQ(result->order(), c.order);
    }
    TrackSearchStatement statement;
    ASSERT_EQ(track::buildPlainOrderStatement(connection, {{30, 0}}, connections, statement), 0);
    EXPECT_EQ(statement.sql.find(rootB()), std::string::npos) << statement.sql;
    EXPECT_EQ(track::findAllWithOrderGetUniversalIds(connection, {}, connections, nullptr), 86);
}

TEST_F(TrackSearchTest, StatementBindsTextsAndQuotesAliases)
{
    UniqueMultipleConnection connection(pool());
    TrackSearchRequest request;
    request.texts = {"it's"};
    request.columns = defaultSearchColumns();
    request.order = {{30, 0}, {0, 0}};
    TrackSearchStatement statement;
    ASSERT_EQ(track::buildSearchStatement(connection, request, connection.attachedConnections(0), statement), 0);
    EXPECT_EQ(statement.sql.find("it's"), std::string::npos);
    EXPECT_EQ(statement.sql.find(rootB()), std::string::npos);
    EXPECT_NE(statement.sql.find("FROM \"db1\".Track as t"), std::string::npos) << statement.sql;
    EXPECT_NE(std::find(statement.values.begin(), statement.values.end(), DatabaseValue(std::string("%it's%"))),
              statement.values.end());
    EXPECT_NE(std::find(statement.values.begin(), statement.values.end(), DatabaseValue(rootB())),
              statement.values.end());
    EXPECT_EQ(track::quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST_F(TrackSearchTest, OnlyTheGivenDatabasesTakePart)
{
    UniqueMultipleConnection connection(pool());
    TrackSearchRequest request;
    request.columns = defaultSearchColumns();
    request.order = {{0, 0}};
    auto result = std::make_shared<TrackCollection>();
    ASSERT_EQ(track::findAllContainingText(connection, request, {databaseB()->getMetaDataConnection()}, result), 0);
    EXPECT_EQ(titlesOf(result->trackIds()), (Titles{"Crazy In Love", "Strobe"}));

    const std::vector<std::shared_ptr<DatabaseConnectionInterface>> none;
    EXPECT_EQ(track::findAllContainingText(connection, request, none, result), result::NoStatement);
    EXPECT_EQ(track::findAllContainingText(connection, request, 0, nullptr), 86);

    // Every track of one drive by artist, then title.
    result->clear();
    ASSERT_EQ(track::findAllWithOrderGetUniversalIds(connection, {{1, 0}, {0, 0}},
                                                     {databaseA()->getMetaDataConnection()}, result),
              0);
    EXPECT_EQ(titlesOf(result->trackIds()), (Titles{"Déjà Vu", "100% Pure", "Deja Vu"}));
    EXPECT_EQ(result->order(), (OrderRequest{{1, 0}, {0, 0}}));

    // Only the key searched: a text that names no key finds nothing.
    request.columns = {trackColumnNamed("key")};
    for (const auto& [text, titles] : std::vector<std::pair<std::string, Titles>>{
             {"zz", {}}, {"AM", {"Déjà Vu"}}, {"c", {"Strobe"}}}) {
        request.texts = {text};
        result->clear();
        ASSERT_EQ(track::findAllContainingText(connection, request, 0, result), 0) << text;
        EXPECT_EQ(titlesOf(result->trackIds()), titles) << text;
    }

    // Texts with no column to look into.
    request.texts = {"x"};
    request.columns.clear();
    EXPECT_EQ(track::findAllContainingText(connection, request, 0, result), 90);
}

TEST_F(TrackSearchTest, RestrictionAndFilters)
{
    UniqueMultipleConnection connection(pool());
    TrackSearchRequest request;
    request.order = {{0, 0}};
    request.restrict = true;
    request.restrictTo = {m_ids["Strobe"], m_ids["Deja Vu"], -1, 999999};
    auto result = std::make_shared<TrackCollection>();
    ASSERT_EQ(track::findAllContainingText(connection, request, 0, result), 0);
    EXPECT_EQ(titlesOf(result->trackIds()), (Titles{"Deja Vu", "Strobe"}));

    const struct
    {
        int key;
        std::vector<DatabaseValue> values;
        Titles titles;
    } filters[] = {
        // Genre (selector 12): a value, a value or none, only none.
        {12, {std::string("Hip-Hop")}, {"Deja Vu"}},
        {12, {std::string("Hip-Hop"), NullValue()}, {"100% Pure", "Crazy In Love", "Deja Vu"}},
        {12, {NullValue()}, {"100% Pure", "Crazy In Love"}},
        // A plain column: the file name (selector 17).
        {17, {std::string("b2.mp3"), std::string("a3.wav")}, {"100% Pure", "Strobe"}},
        {12, {}, {"100% Pure", "Crazy In Love", "Deja Vu", "Déjà Vu", "Strobe"}},
    };
    request.restrict = false;
    for (const auto& f : filters) {
        request.filters = {{f.key, f.values}};
        result->clear();
        ASSERT_EQ(track::findAllContainingText(connection, request, 0, result), 0);
        EXPECT_EQ(titlesOf(result->trackIds()), f.titles) << "filter " << f.key;
    }
    // Filters narrow each other.
    request.filters = {{12, {std::string("Hip-Hop"), NullValue()}}, {1, {std::string("Beyoncé")}}};
    result->clear();
    ASSERT_EQ(track::findAllContainingText(connection, request, 0, result), 0);
    EXPECT_EQ(titlesOf(result->trackIds()), (Titles{"Crazy In Love"}));
}

TEST_F(TrackSearchTest, CrateListOrderAcrossDrives)
{
    // A crate list on drive A whose entry chain runs Deja Vu (A), Strobe (B),
    // 100% Pure (A); the entries are stored out of order.
    auto connection = databaseA()->getMetaDataConnection();
    ASSERT_EQ(connection->executeSql("INSERT INTO Craylists (id, title, path) VALUES (7, 'Set', 'Set;')", {}), 0);
    const auto entry = [&](int id, const std::string& title, const std::shared_ptr<Database>& database, int next) {
        const long long local = database->mappedId(m_ids[title]);
        ASSERT_EQ(connection->executeSql("INSERT INTO CraylistEntities (id, listId, trackId, databaseUuid, "
                                         "nextEntityId) VALUES (?, 7, ?, ?, ?)",
                                         {id, local, database->uuid(), next}),
                  0);
    };
    entry(3, "100% Pure", databaseA(), 0);
    entry(1, "Deja Vu", databaseA(), 2);
    entry(2, "Strobe", databaseB(), 3);

    UniqueMultipleConnection lease(pool());
    TrackSearchRequest request;
    request.columns = defaultSearchColumns();
    request.craylistId = 7;
    request.craylistDrive = m_deviceA;
    const struct
    {
        std::vector<std::string> texts;
        OrderRequest order;
        Titles titles;
        std::vector<int> numbers;
    } cases[] = {
        {{}, {{24, 0}}, {"Deja Vu", "Strobe", "100% Pure"}, {1, 2, 3}},
        {{}, {{24, 1}}, {"100% Pure", "Strobe", "Deja Vu"}, {3, 2, 1}},
        {{}, {{0, 0}}, {"100% Pure", "Deja Vu", "Strobe"}, {3, 1, 2}},
        {{"strobe"}, {{24, 0}}, {"Strobe"}, {2}},
    };
    for (const auto& c : cases) {
        request.texts = c.texts;
        request.order = c.order;
        auto result = std::make_shared<TrackCollection>();
        ASSERT_EQ(track::findAllContainingText(lease, request, 0, result), 0);
        EXPECT_EQ(titlesOf(result->trackIds()), c.titles);
        EXPECT_EQ(result->trackNumbers(), c.numbers);
    }

    // The list's UUIDs and id are bound, not written into the statement.
    TrackSearchStatement statement;
    ASSERT_EQ(track::buildSearchStatement(lease, request, lease.attachedConnections(0), statement), 0);
    EXPECT_EQ(statement.sql.find(databaseA()->uuid()), std::string::npos);
    EXPECT_EQ(statement.values.at(0), DatabaseValue(7LL));

    // A list whose drive takes no part in the search.
    auto result = std::make_shared<TrackCollection>();
    EXPECT_EQ(track::findAllContainingText(lease, request, {databaseB()->getMetaDataConnection()}, result),
              result::NoStatement);
}

TEST_F(TrackSearchTest, PlayOrderWithoutAListIsDropped)
{
    ::testing::internal::CaptureStderr();
    const Titles titles = search("", {{24, 0}, {0, 1}, {25, 0}});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(titles, (Titles{"Strobe", "Déjà Vu", "Deja Vu", "Crazy In Love", "100% Pure"}));
    EXPECT_EQ(err, "tried to order by playorder without playlist/preparelist\n");
}

TEST_F(TrackSearchTest, ResultsArriveInBatches)
{
    std::vector<TrackFields> many;
    for (int i = 0; i < 600; ++i)
        many.push_back({"Bulk/" + std::to_string(i) + ".mp3", {{"title", "bulk " + std::to_string(i)}}});
    addTracks(databaseB(), rootB(), many);
    auto result = std::make_shared<TrackCollection>();
    ASSERT_EQ(m_librarian->searchTracks("bulk", {}, result), 0);
    EXPECT_EQ(result->size(), 600u);
    EXPECT_EQ(result->batchCount(), 3); // 50, then 500, then the rest
}

TEST_F(TrackSearchTest, InterruptedSearchEndsWith29)
{
    auto shared = std::make_shared<UniqueMultipleConnection>(pool());
    DatabaseInterruptor interruptor;
    auto connection = InterruptableMultipleConnection::bindInterruptor(shared, interruptor);
    interruptor.interrupt();
    TrackSearchRequest request;
    request.columns = defaultSearchColumns();
    auto result = std::make_shared<TrackCollection>();
    EXPECT_EQ(track::findAllContainingText(*connection, request, 0, result), result::Interrupted);
}

TEST(SearchText, PreparedForLike)
{
    const struct
    {
        const char* text;
        char escape;
        const char* escaped;
        const char* pattern;
    } cases[] = {
        {"", 0, "", ""},
        {"abc", 0, "abc", "%abc%"},
        {"100%", '\\', "100\\%", "%100\\%%"},
        {"a\\_b", '!', "a\\!_b", "%a\\!_b%"},
        {"\\!$&/()=*+?%", 'a', "\\!$&/()=*+?a%", "%\\!$&/()=*+?a%%"},
    };
    for (const auto& c : cases) {
        const PreparedSearchText prepared = prepareSearchText(c.text);
        EXPECT_EQ(prepared.escape, c.escape) << c.text;
        EXPECT_EQ(prepared.escaped, c.escaped) << c.text;
        EXPECT_EQ(prepared.pattern, c.pattern) << c.text;
    }
    EXPECT_EQ(splitSearchWords("  love \t crazy\n"), (std::vector<std::string>{"love", "crazy"}));
    EXPECT_TRUE(splitSearchWords(" \t ").empty());
    // Stored keys run along the circle of fifths: 1 is A minor, 12 F# major.
    EXPECT_EQ(matchingKeys(" am "), (std::vector<int>{1}));
    EXPECT_EQ(matchingKeys("F#"), (std::vector<int>{12}));
    EXPECT_TRUE(matchingKeys("H").empty());
}

TEST_F(TrackSearchTest, KeySearchTermsAreTheKeysWhoseNameContainsTheText)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {" am ", {"1"}},
        {"F#", {"7", "12"}},
        {"eb", {"13", "18"}},
        {"BBM", {"15"}},
        {"H", {}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values;
        for (const KeySearchTerm& term : keySearchTerms(c.text, *databaseA())) {
            EXPECT_EQ(term.kind, 0) << c.text;
            values.push_back(term.value);
        }
        EXPECT_EQ(values, c.values) << c.text;
    }
    // Every minor key's name holds an "m".
    EXPECT_EQ(keySearchTerms("m", *databaseA()).size(), 12u);
}
} // namespace
} // namespace librarian::testing
