#include "Librarian/src/Lists/tests/ListFixture.h"

namespace librarian::testing
{
namespace
{
using ListRowTest = ListFixture;

std::shared_ptr<List> newList(const std::shared_ptr<Database>& database, int type, const std::string& title,
                              const std::string& path = std::string())
{
    auto list = List::create(type, database);
    list->title.set(title);
    list->path.set(path);
    return list;
}

TEST_F(ListRowTest, GeneratedIdsFollowTheLargestOfEveryTypeAndPathsDefaultToTheTitle)
{
    struct Case
    {
        int type;
        std::string title;
        std::string path;
        long long expectedId;
        std::string expectedPath;
    };
    const std::vector<Case> cases = {
        {1, "A", "", 1, "A;"},          // empty table, one-letter title
        {1, "B", "Top;B;", 2, "Top;B;"}, // a set path is kept
        {4, "C", "", 3, "C;"},          // a crate after playlists: ids do not repeat across types
        {2, "", "", 4, ";"},            // no title, no path
    };
    for (const auto& c : cases) {
        auto list = newList(databaseA(), c.type, c.title, c.path);
        ASSERT_EQ(list->writeRow(*m_connection), 0) << c.title;
        EXPECT_EQ(list->id.value(), c.expectedId) << c.title;
        EXPECT_EQ(list->path.value(), c.expectedPath) << c.title;
        for (AbstractValue* column : list->columns())
            EXPECT_FALSE(column->isChanged()) << c.title << " " << column->columnName();
        List stored;
        ASSERT_EQ(List::findListById(c.expectedId, c.type, *m_connection, stored), 0);
        EXPECT_EQ(stored.path.value(), c.expectedPath);
        EXPECT_TRUE(stored.isExplicitlyExported.value());
        EXPECT_FALSE(stored.ordering.isNull()) << "the insert trigger numbers the lists";
        EXPECT_GT(stored.getUniversalId(), 0);
    }
}

TEST_F(ListRowTest, AnExplicitKeyThatIsTakenFailsAtOnce)
{
    auto first = newList(databaseA(), 1, "First");
    ASSERT_EQ(first->writeRow(*m_connection), 0);
    auto clash = newList(databaseA(), 1, "Clash");
    clash->id.set(first->id.value());
    EXPECT_EQ(clash->writeRow(*m_connection), result::ConstraintViolated);

    EXPECT_TRUE(clash->title.isChanged()) << "a failed write keeps its changes";
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM List"), 1);
}

TEST_F(ListRowTest, EntriesCountThroughTheTriggersAndGoWithTheirListOrTrack)
{
    auto list = newList(databaseA(), 1, "P");
    ASSERT_EQ(list->writeRow(*m_connection), 0);
    std::vector<long long> entryIds;
    for (const char* title : {"T1", "T2", "T2"}) {
        ListTrackList entry;
        entry.listId.set(list->id.value());
        entry.listType.set(1);
        entry.trackId.set(databaseA()->mappedId(m_ids.at(title)));
        entry.trackNumber.set(1); // numbers are not unique in the table
        ASSERT_EQ(entry.writeRow(*m_connection), 0);
        entryIds.push_back(entry.id.value());
    }
    EXPECT_EQ(entryIds[1], entryIds[0] + 1);
    EXPECT_EQ(entryIds[2], entryIds[1] + 1);
    EXPECT_EQ(storedCount(*list), 3);

    struct Refused
    {
        const char* what;
        long long listId;
        long long trackId;
    };
    for (const auto& r : {Refused{"no such list", 999, databaseA()->mappedId(m_ids.at("T1"))},
                          Refused{"no such track", list->id.value(), 9999}}) {
        ListTrackList entry;
        entry.listId.set(r.listId);
        entry.listType.set(1);
        entry.trackId.set(r.trackId);
        EXPECT_EQ(entry.writeRow(*m_connection), result::ConstraintViolated) << r.what;
    }

    ASSERT_EQ(m_connection->executeSql("DELETE FROM Track WHERE id = ?", {databaseA()->mappedId(m_ids.at("T2"))}), 0);
    EXPECT_EQ(storedCount(*list), 1);
    ASSERT_EQ(m_connection->executeSql("DELETE FROM List WHERE id = ?", {list->id.value()}), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListTrackList"), 0);
}

TEST_F(ListRowTest, ParentAndHierarchyRowsAreWrittenOnceAndGoWithEitherList)
{
    auto top = newList(databaseA(), 4, "Top");
    auto sub = newList(databaseA(), 4, "Sub", "Top;Sub;");
    auto leaf = newList(databaseA(), 4, "Leaf", "Top;Sub;Leaf;");
    for (const auto& list : {top, sub, leaf})
        ASSERT_EQ(list->writeRow(*m_connection), 0);

    ListParentList parent;
    parent.listOriginId.set(sub->id.value());
    parent.listOriginType.set(4);
    parent.listParentId.set(top->id.value());
    parent.listParentType.set(4);
    EXPECT_EQ(parent.writeRow(*m_connection), 0);
    EXPECT_EQ(parent.writeRow(*m_connection), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList"), 1);

    ListParentList dangling;
    dangling.listOriginId.set(sub->id.value());
    dangling.listOriginType.set(4);
    dangling.listParentId.set(777);
    dangling.listParentType.set(4);
    EXPECT_EQ(dangling.writeRow(*m_connection), result::ConstraintViolated);

    // Sub already linked; Top itself (also under another type) is skipped.
    ListHierarchy existing;
    existing.listId.set(top->id.value());
    existing.listType.set(4);
    existing.listIdChild.set(sub->id.value());
    existing.listTypeChild.set(4);
    ASSERT_EQ(existing.writeRow(*m_connection), 0);
    EXPECT_EQ(ListHierarchy::insertMissingRows(*m_connection, top->id.value(), 4,
                                               {{top->id.value(), 1}, {sub->id.value(), 4}, {leaf->id.value(), 4}}),
              0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListHierarchy WHERE listId = ?", {top->id.value()}), 2);
    EXPECT_EQ(ListHierarchy::insertMissingRows(*m_connection, top->id.value(), 4, {}), 0);

    ASSERT_EQ(m_connection->executeSql("DELETE FROM List WHERE id = ? AND type = 4", {sub->id.value()}), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListHierarchy"), 1);
}

TEST_F(ListRowTest, PathTextsSplitAndJoin)
{
    struct Case
    {
        std::string text;
        Titles names;
        bool valid;
    };
    const std::vector<Case> splits = {
        {"", {}, true},
        {"Top;", {"Top"}, true},
        {"Top;Sub;", {"Top", "Sub"}, true},
        {"Top;;Sub;", {"Top", "", "Sub"}, true},
        {";", {""}, true},
        {"Top", {}, false},
        {"Top;Sub", {}, false},
    };
    for (const auto& c : splits) {
        if (!c.valid) {
            try {
                List::splitListPath(c.text);
                ADD_FAILURE() << c.text;
            } catch (const exception& e) {
                EXPECT_EQ(e.code, 115);
                EXPECT_STREQ(e.what(), "List path is invalid");
            }
            continue;
        }
        EXPECT_EQ(List::splitListPath(c.text), c.names) << c.text;
        const bool joinable = std::none_of(c.names.begin(), c.names.end(), [](const auto& n) { return n.empty(); });
        if (joinable) {
            EXPECT_EQ(List::joinListPath(c.names), c.text);
        }
    }
    for (const Titles& bad : {Titles{""}, Titles{"Top;Sub"}, Titles{"Top", ""}})
        EXPECT_THROW(List::joinListPath(bad), exception);
}
} // namespace
} // namespace librarian::testing
