#include "Librarian/src/Database.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

#include <algorithm>

namespace librarian::testing
{
namespace
{
class ListRemovalTest : public ListFixture
{
protected:
    // Crates A, A;B, A;B;D, A;C and AB, each holding T1.
    void buildTree(int type = LIST_TYPE_CRATE)
    {
        ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
        for (const Titles& path : {Titles{"A"}, Titles{"A", "B"}, Titles{"A", "B", "D"}, Titles{"A", "C"},
                                   Titles{"AB"}})
            ASSERT_EQ(makeList(type, path)->addTracksById(ids({"T1"}), -1, false), 0);
    }

    Titles paths()
    {
        Titles result;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT path FROM List ORDER BY path", statement), 0);
        StatementLock lock(*statement);
        while (statement->executeForNextResult() == 0) {
            std::string path;
            statement->getString(0, path);
            result.push_back(path);
        }
        return result;
    }

    std::shared_ptr<List> find(int type, const Titles& names)
    {
        auto list = std::make_shared<List>();
        EXPECT_EQ(List::findListByPath(*m_connection, type, names, *list), 0);
        return list;
    }

    static std::vector<std::string> sorted(std::vector<std::string> texts)
    {
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

TEST_F(ListRemovalTest, DeletingAListTakesEverythingBelowIt)
{
    struct Case
    {
        const char* what;
        Titles names;
        const char* damage;
        Titles remaining;
    };
    const std::vector<Case> cases = {
        {"an inner list", {"A", "B"}, nullptr, {"A;", "A;C;", "AB;"}},
        {"a top list, not the list whose name starts alike", {"A"}, nullptr, {"AB;"}},
        {"a leaf", {"A", "B", "D"}, nullptr, {"A;", "A;B;", "A;C;", "AB;"}},
        {"ancestor rows lost: the paths still tell", {"A"}, "DELETE FROM ListHierarchy", {"AB;"}},
        {"a child path left behind: the ancestor rows still tell", {"A", "B"},
         "UPDATE List SET path = 'Elsewhere;' WHERE title = 'D'", {"A;", "A;C;", "AB;"}},
    };
    for (const Case& c : cases) {
        buildTree();
        if (c.damage) {
            ASSERT_EQ(m_connection->executeSql(c.damage, {}), 0) << c.what;
        }
        auto list = find(LIST_TYPE_CRATE, c.names);
        ListRecorder recorder(m_librarian);
        EXPECT_EQ(list->deleteRow(), 0) << c.what;
        EXPECT_EQ(paths(), c.remaining) << c.what;
        const long long left = static_cast<long long>(c.remaining.size());
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListTrackList"), left) << c.what << ": entries go with their list";
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList"), left) << c.what;
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListHierarchy AS h WHERE NOT EXISTS (SELECT 1 FROM List WHERE id = "
                            "h.listIdChild AND type = h.listTypeChild)"),
                  0)
            << c.what;
        ASSERT_EQ(recorder.removed.size(), 1u) << c.what;
        EXPECT_EQ(recorder.removed[0].databaseUuid, databaseA()->uuid());
        EXPECT_EQ(recorder.removed[0].type, LIST_TYPE_CRATE);
        EXPECT_EQ(recorder.removed[0].path, c.names);
    }

    // Paths of another type are another tree.
    buildTree();
    makeList(LIST_TYPE_PLAYLIST, {"A", "B"});
    ASSERT_EQ(find(LIST_TYPE_CRATE, {"A"})->deleteRow(), 0);
    EXPECT_EQ(paths(), (Titles{"A;", "A;B;", "AB;"}));
    EXPECT_EQ(find(LIST_TYPE_PLAYLIST, {"A", "B"})->type.value(), LIST_TYPE_PLAYLIST);
}

TEST_F(ListRemovalTest, RemovedIsToldOnceAndOnlyForWhatWasStored)
{
    buildTree();
    ListRecorder recorder(m_librarian);

    EXPECT_EQ(List::create(LIST_TYPE_CRATE, databaseA())->deleteRow(), result::NoRow) << "never stored";
    EXPECT_EQ(std::make_shared<List>()->deleteRow(), listresult::DatabaseGone);
    EXPECT_TRUE(recorder.removed.empty());

    auto list = find(LIST_TYPE_CRATE, {"A", "C"});
    {
        Database::Transaction transaction(databaseA());
        ASSERT_EQ(list->deleteRow(), 0);
        EXPECT_TRUE(recorder.removed.empty()) << "told at the commit";
    }
    EXPECT_TRUE(recorder.removed.empty()) << "rolled back: nothing was removed";
    EXPECT_EQ(paths(), (Titles{"A;", "A;B;", "A;B;D;", "A;C;", "AB;"}));
    {
        Database::Transaction transaction(databaseA());
        ASSERT_EQ(list->deleteRow(), 0);
        transaction.commit();
    }
    EXPECT_EQ(recorder.removed.size(), 1u);
    EXPECT_EQ(list->deleteRow(), 0) << "deleting a deleted list changes nothing";
    EXPECT_EQ(recorder.removed.size(), 1u);
    EXPECT_EQ(paths(), (Titles{"A;", "A;B;", "A;B;D;", "AB;"}));
}

TEST_F(ListRemovalTest, RemovingAllTracks)
{
    struct Case
    {
        int type;
        Titles tracks;
    };
    for (const Case& c : {Case{LIST_TYPE_PLAYLIST, {"T1", "T2", "T3"}}, Case{LIST_TYPE_CRATE, {"T4", "T5"}},
                          Case{LIST_TYPE_PREPARE, {}}}) {
        auto list = makeList(c.type, {"Full"});
        ASSERT_EQ(list->addTracksById(ids(c.tracks), -1, false), 0);
        ASSERT_EQ(List::findListById(list->id.value(), c.type, *m_connection, *list), 0);
        ListRecorder recorder(m_librarian);
        EXPECT_EQ(list->removeAllTracks(), 0) << c.type;
        EXPECT_TRUE(entries(*list).empty()) << c.type;
        EXPECT_EQ(storedCount(*list), 0) << c.type;
        EXPECT_EQ(list->trackCount.value(), 0) << c.type;
        EXPECT_EQ(list->trackCount.isChanged(), !c.tracks.empty()) << c.type << ": an empty list's count stays unmarked";
        ASSERT_EQ(recorder.counts.size(), 1u) << c.type;
        // Crates are told by path, the others by universal id.
        EXPECT_EQ(recorder.counts[0].flags.first, c.type != LIST_TYPE_CRATE) << c.type;
    }

    // A list whose librarian is gone still loses its entries, and says so.
    auto full = makeList(LIST_TYPE_PLAYLIST, {"Orphan"});
    ASSERT_EQ(full->addTracksById(ids({"T1", "T2"}), -1, false), 0);
    auto orphan = std::make_shared<List>();
    {
        auto gone = std::make_shared<Librarian>(m_log.function());
        orphan->setLibrarian(gone);
        orphan->setDatabase(databaseA());
    }
    orphan->id.set(full->id.value());
    orphan->type.set(LIST_TYPE_PLAYLIST);
    EXPECT_EQ(orphan->removeAllTracks(), listresult::LibrarianGone);
    EXPECT_TRUE(entries(*full).empty());
}

TEST_F(ListRemovalTest, WritingAListRowTellsTitleChanged)
{
    // A list held by a shared pointer is told as itself, another through a copy.
    auto shared = makeList(LIST_TYPE_PLAYLIST, {"Shared"});
    List plain;
    ASSERT_EQ(List::findListById(shared->id.value(), LIST_TYPE_PLAYLIST, *m_connection, plain), 0);
    {
        ListRecorder recorder(m_librarian);
        shared->title.set("Shared");
        ASSERT_EQ(shared->save(), 0);
        plain.ordering.set(7);
        ASSERT_EQ(plain.save(), 0);
        ASSERT_EQ(recorder.titles.size(), 2u);
        EXPECT_EQ(recorder.titles[0].list, shared);
        EXPECT_FALSE(recorder.titles[0].remote);
        ASSERT_TRUE(recorder.titles[1].list);
        EXPECT_EQ(recorder.titles[1].list->id.value(), shared->id.value());
        EXPECT_EQ(recorder.titles[1].list->ordering.value(), 7);
    }

    // Renames and moves tell every list whose path changed.
    struct Case
    {
        const char* what;
        std::function<int()> change;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"rename an inner list",
         [&] { return List::renameListAtPath(*m_connection, LIST_TYPE_CRATE, {"A", "B"}, "X"); },
         {"A;X;", "A;X;D;"}},
        {"rename a top list",
         [&] { return List::renameListAtPath(*m_connection, LIST_TYPE_CRATE, {"AB"}, "Z"); }, {"Z;"}},
        {"move under another tree",
         [&] { return List::moveListToPath(*m_connection, LIST_TYPE_CRATE, {"A", "B"}, {"AB"}); },
         {"AB;B;", "AB;B;D;"}},
        {"refused rename", [&] { return List::renameListAtPath(*m_connection, LIST_TYPE_CRATE, {"A", "B"}, "C") == 0; },
         {}},
        {"refused move", [&] { return List::moveListToPath(*m_connection, LIST_TYPE_CRATE, {"A"}, {"A", "C"}) == 0; },
         {}},
    };
    for (const Case& c : cases) {
        buildTree();
        ListRecorder recorder(m_librarian);
        EXPECT_EQ(c.change(), 0) << c.what;
        EXPECT_EQ(sorted(recorder.titledPaths()), c.told) << c.what;
    }

    // Inside a transaction they wait for its end.
    buildTree();
    ListRecorder recorder(m_librarian);
    {
        Database::Transaction transaction(databaseA());
        const auto connection = databaseA()->getMetaDataConnection();
        ASSERT_EQ(List::renameListAtPath(*connection, LIST_TYPE_CRATE, {"A", "C"}, "Y"), 0);
        EXPECT_TRUE(recorder.titles.empty());
    }
    EXPECT_TRUE(recorder.titles.empty()) << "rolled back";
    EXPECT_EQ(paths(), (Titles{"A;", "A;B;", "A;B;D;", "A;C;", "AB;"}));
}
} // namespace
} // namespace librarian::testing
