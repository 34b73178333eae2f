#include "Librarian/src/Lists/tests/ListFixture.h"

#include <algorithm>

namespace librarian::testing
{
namespace
{
class ListPathTest : public ListFixture
{
protected:
    // Every list of the type by path, sorted.
    Titles paths(int type)
    {
        Titles result;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT path FROM List WHERE type = ? ORDER BY path", statement), 0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({type}), 0);
        while (statement->executeForNextResult() == 0) {
            std::string path;
            statement->getString(0, path);
            result.push_back(path);
        }
        return result;
    }

    // (ancestor path, descendant path) pairs of ListHierarchy, sorted.
    std::vector<std::pair<std::string, std::string>> hierarchy()
    {
        std::vector<std::pair<std::string, std::string>> result;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT a.path, c.path FROM ListHierarchy AS h INNER JOIN List AS a ON a.id = "
                                        "h.listId AND a.type = h.listType INNER JOIN List AS c ON c.id = "
                                        "h.listIdChild AND c.type = h.listTypeChild ORDER BY 1, 2",
                                        statement),
                  0);
        StatementLock lock(*statement);
        while (statement->executeForNextResult() == 0) {
            std::string a;
            std::string c;
            statement->getString(0, a);
            statement->getString(1, c);
            result.emplace_back(a, c);
        }
        return result;
    }

    std::string parentPath(const Titles& names)
    {
        List list;
        EXPECT_EQ(List::findListByPath(*m_connection, LIST_TYPE_CRATE, names, list), 0);
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT p.path FROM ListParentList AS l INNER JOIN List AS p ON p.id = "
                                        "l.listParentId AND p.type = l.listParentType WHERE l.listOriginId = ? AND "
                                        "l.listOriginType = 4",
                                        statement),
                  0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({list.id.value()}), 0);
        std::string path;
        if (statement->executeForNextResult() == 0)
            statement->getString(0, path);
        return path;
    }

    // Lists A, A;B, A;B;D, A;C and AB (crates unless told otherwise).
    void buildTree(int type = LIST_TYPE_CRATE)
    {
        makeList(type, {"A", "B", "D"});
        makeList(type, {"A", "C"});
        makeList(type, {"AB"});
    }
};

// Every kind of list is renamed and moved by path the same way.
constexpr int kEveryListType[] = {LIST_TYPE_CRATE, LIST_TYPE_PLAYLIST, LIST_TYPE_HISTORY, LIST_TYPE_PREPARE};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(ListPathTest, ResolvingCreatesWhatIsMissingOnceWithItsAncestors)
{
    makeList(LIST_TYPE_CRATE, {"Top"});
    auto leaf = makeList(LIST_TYPE_CRATE, {"Top", "Mid", "Leaf"});
    EXPECT_EQ(leaf->path.value(), "Top;Mid;Leaf;");
    EXPECT_EQ(leaf->title.value(), "Leaf");
    const Pairs expected = {{"Top;", "Top;Mid;"}, {"Top;", "Top;Mid;Leaf;"}, {"Top;Mid;", "Top;Mid;Leaf;"}};
    EXPECT_EQ(hierarchy(), expected);

    auto again = makeList(LIST_TYPE_CRATE, {"Top", "Mid", "Leaf"});
    EXPECT_EQ(again->id.value(), leaf->id.value());
    EXPECT_EQ(hierarchy(), expected);
    EXPECT_EQ(paths(LIST_TYPE_CRATE), (Titles{"Top;", "Top;Mid;", "Top;Mid;Leaf;"}));

    // The same title as a playlist is another tree.
    auto playlist = makeList(LIST_TYPE_PLAYLIST, {"Top"});
    EXPECT_NE(playlist->id.value(), leaf->id.value());
    EXPECT_EQ(paths(LIST_TYPE_PLAYLIST), Titles{"Top;"});

    List found;
    EXPECT_EQ(List::findRootListByTitle(*m_connection, LIST_TYPE_CRATE, "Mid", found), result::NoRow);
    EXPECT_EQ(List::findChildListByTitle(*m_connection, LIST_TYPE_CRATE, leaf->id.value(), LIST_TYPE_CRATE, "Top",
                                         found),
              result::NoRow);
    EXPECT_EQ(List::findListByPath(*m_connection, LIST_TYPE_CRATE, {}, found), 0);
    EXPECT_EQ(found.id.value(), -1);
    EXPECT_EQ(List::findListByPath(*m_connection, LIST_TYPE_PLAYLIST, {}, found), result::NoRow);
    EXPECT_EQ(List::resolveListPath(databaseA(), LIST_TYPE_CRATE, {"Top", "Bad;Name"}, false, found),
              listresult::InvalidPath);
    EXPECT_EQ(paths(LIST_TYPE_CRATE).size(), 3u) << "an invalid name creates nothing";
}

TEST_F(ListPathTest, Renaming)
{
    struct Case
    {
        const char* what;
        Titles names;
        std::string title;
        int rc;
        Titles expected;
    };
    const Titles untouched = {"A;", "A;B;", "A;B;D;", "A;C;", "AB;"};
    const std::vector<Case> cases = {
        {"inner list: its subtree follows, AB does not", {"A", "B"}, "X", 0, {"A;", "A;C;", "A;X;", "A;X;D;", "AB;"}},
        {"top list", {"A"}, "Z", 0, {"AB;", "Z;", "Z;B;", "Z;B;D;", "Z;C;"}},
        {"title with a separator", {"A", "B"}, "X;Y", listresult::InvalidPath, untouched},
        {"empty title", {"A", "B"}, "", listresult::InvalidPath, untouched},
        {"a sibling's title", {"A", "B"}, "C", result::ConstraintViolated, untouched},
        {"same title", {"A", "B"}, "B", 0, untouched},
    };
    for (const int type : kEveryListType) {
        for (const auto& c : cases) {
            ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
            buildTree(type);
            EXPECT_EQ(List::renameListAtPath(*m_connection, type, c.names, c.title), c.rc) << c.what << ", type " << type;
            EXPECT_EQ(paths(type), c.expected) << c.what << ", type " << type;
        }
        List renamed;
        ASSERT_EQ(List::findListByPath(*m_connection, type, {"A", "B", "D"}, renamed), 0);
        EXPECT_EQ(renamed.title.value(), "D") << "titles below are kept";
    }
}

TEST_F(ListPathTest, MovingCarriesTheSubtreeAndRefusesCycles)
{
    struct Case
    {
        const char* what;
        Titles names;
        Titles newParent;
        int rc;
        Titles expected;
    };
    const Titles untouched = {"A;", "A;B;", "A;B;D;", "A;C;", "AB;"};
    const std::vector<Case> cases = {
        {"under a sibling", {"A", "B"}, {"A", "C"}, 0, {"A;", "A;C;", "A;C;B;", "A;C;B;D;", "AB;"}},
        {"to the top", {"A", "B"}, {}, 0, {"A;", "A;C;", "AB;", "B;", "B;D;"}},
        {"under another tree", {"A"}, {"AB"}, 0, {"AB;", "AB;A;", "AB;A;B;", "AB;A;B;D;", "AB;A;C;"}},
        {"under itself", {"A", "B"}, {"A", "B"}, listresult::ListCycle, untouched},
        {"under its own child", {"A"}, {"A", "B"}, listresult::ListCycle, untouched},
        {"under its grandchild", {"A"}, {"A", "B", "D"}, listresult::ListCycle, untouched},
        {"missing list", {"A", "Q"}, {"AB"}, result::NoRow, untouched},
        {"missing parent", {"A", "B"}, {"Q"}, result::NoRow, untouched},
        {"to its grandparent", {"A", "B", "D"}, {"A"}, 0,
         {"A;", "A;B;", "A;C;", "A;D;", "AB;"}},
    };
    for (const int type : kEveryListType) {
        for (const auto& c : cases) {
            ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
            buildTree(type);
            EXPECT_EQ(List::moveListToPath(*m_connection, type, c.names, c.newParent), c.rc)
                << c.what << ", type " << type;
            EXPECT_EQ(paths(type), c.expected) << c.what << ", type " << type;
        }
    }

    // After a move the parent and ancestor rows describe the new tree.
    ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
    buildTree();
    ASSERT_EQ(List::moveListToPath(*m_connection, LIST_TYPE_CRATE, {"A", "B"}, {"AB"}), 0);
    EXPECT_EQ(parentPath({"AB", "B"}), "AB;");
    EXPECT_EQ(parentPath({"AB", "B", "D"}), "AB;B;");
    EXPECT_EQ(hierarchy(), (Pairs{{"A;", "A;C;"}, {"AB;", "AB;B;"}, {"AB;", "AB;B;D;"}, {"AB;B;", "AB;B;D;"}}));
    ASSERT_EQ(List::moveListToPath(*m_connection, LIST_TYPE_CRATE, {"AB", "B"}, {}), 0);
    EXPECT_EQ(parentPath({"B"}), "B;");
    EXPECT_EQ(List::moveListToPath(*m_connection, LIST_TYPE_CRATE, {"A"}, {"A", "C"}), listresult::ListCycle);
}

TEST_F(ListPathTest, AStoredTreeThatSaysCycleIsRefusedWhateverThePathsSay)
{
    buildTree();
    // A hierarchy row that makes AB an ancestor of A's child C, although the
    // paths do not say so: moving AB under C must still be refused.
    List ab;
    List c;
    ASSERT_EQ(List::findListByPath(*m_connection, LIST_TYPE_CRATE, {"AB"}, ab), 0);
    ASSERT_EQ(List::findListByPath(*m_connection, LIST_TYPE_CRATE, {"A", "C"}, c), 0);
    ASSERT_EQ(ListHierarchy::insertMissingRows(*m_connection, ab.id.value(), 4, {{c.id.value(), 4}}), 0);
    EXPECT_EQ(List::moveListToPath(*m_connection, LIST_TYPE_CRATE, {"AB"}, {"A", "C"}), listresult::ListCycle);
}

TEST_F(ListPathTest, PathsFromOutsideAreCheckedBeforeUse)
{
    const std::string own = databaseA()->uuid();
    struct Case
    {
        const char* what;
        ListNotification::ListPath path;
        int rc;
    };
    const std::vector<Case> cases = {
        {"plain", {{"A", "B"}, 4, ""}, 0},
        {"own database named", {{"A", "B"}, 4, own}, 0},
        {"another database", {{"A", "B"}, 4, databaseB()->uuid()}, listresult::ForeignDatabase},
        {"climbs up", {{"A", "..", "AB"}, 4, ""}, listresult::InvalidPath},
        {"stays put", {{".", "A"}, 4, ""}, listresult::InvalidPath},
        {"separator inside", {{"A;B"}, 4, ""}, listresult::InvalidPath},
        {"empty name", {{"A", ""}, 4, ""}, listresult::InvalidPath},
    };
    for (const auto& c : cases) {
        Titles names{"untouched"};
        EXPECT_EQ(List::namesFromOutside(c.path, *databaseA(), names), c.rc) << c.what;
        EXPECT_EQ(names, c.rc == 0 ? c.path.path : Titles{"untouched"}) << c.what;
    }
}
} // namespace
} // namespace librarian::testing
