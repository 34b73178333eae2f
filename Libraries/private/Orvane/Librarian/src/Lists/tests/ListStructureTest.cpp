#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Lists/ListStructureNode.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

namespace librarian::testing
{
namespace
{
std::shared_ptr<List> titled(const std::string& title)
{
    auto list = std::make_shared<List>();
    list->title.set(title);
    return list;
}

// The children below a node as "Title(child,child)", depth first.
std::string render(const ListStructureNode& node)
{
    std::string text;
    for (const ListStructureNode* child : node.children()) {
        text += text.empty() ? "" : ",";
        text += child->list() ? child->list()->title.value() : "-";
        if (!child->children().empty())
            text += "(" + render(*child) + ")";
    }
    return text;
}

TEST(ListStructureNodeTest, ChildrenByTitleAndByPointer)
{
    ListStructureNode root(nullptr, nullptr);
    EXPECT_TRUE(root.children().empty());
    for (const char* title : {"", "Sets"})
        EXPECT_FALSE(root.hasChildWithTitle(title)) << "root, title '" << title << "'";

    auto* sets = new ListStructureNode(titled("Sets"), &root);
    root.addChild(sets);
    root.addChild(sets);
    auto* twin = new ListStructureNode(titled("Sets"), &root);
    root.addChild(twin);
    auto* bare = new ListStructureNode(nullptr, &root);
    root.addChild(bare);
    EXPECT_EQ(root.children(), (std::vector<ListStructureNode*>{sets, twin, bare}))
        << "the same node is kept once, another of the same title is kept";
    EXPECT_EQ(sets->parent(), &root);

    struct Case
    {
        const char* title;
        bool found;
    };
    for (const Case& c : {Case{"Sets", true}, Case{"sets", false}, Case{"SETS", false}, Case{"Set", false},
                          Case{"Sets ", false}, Case{"", true}})
        EXPECT_EQ(root.hasChildWithTitle(c.title), c.found) << "'" << c.title << "'";
}

TEST(ListStructureNodeTest, DestroyingTheRootReleasesEveryListBelowIt)
{
    auto kept = titled("Kept");
    std::vector<std::weak_ptr<List>> released;
    {
        ListStructureNode root(nullptr, nullptr);
        auto* top = new ListStructureNode(kept, &root);
        root.addChild(top);
        ListStructureNode* parent = top;
        for (const char* title : {"A", "B", "C"}) {
            auto list = titled(title);
            released.push_back(list);
            auto* node = new ListStructureNode(std::move(list), parent);
            parent->addChild(node);
            parent = node;
        }
        EXPECT_EQ(kept.use_count(), 2);
        EXPECT_EQ(render(root), "Kept(A(B(C)))");
    }
    for (const auto& list : released)
        EXPECT_TRUE(list.expired());
    EXPECT_EQ(kept.use_count(), 1) << "a list held elsewhere survives its node";
}

class ListStructureTest : public ListFixture
{
protected:
    std::shared_ptr<List> makeIn(const std::shared_ptr<Database>& database, int type, const Titles& path)
    {
        auto list = std::make_shared<List>();
        EXPECT_EQ(List::resolveListPath(database, type, path, false, *list), 0);
        return list;
    }

    std::string structure(int type, ListStructureOrder order = ListStructureOrder::ByTitle)
    {
        ListStructureNode root(nullptr, nullptr);
        EXPECT_EQ(m_librarian->getListStructure(type, 0, order, &root), 0);
        return render(root);
    }

    // Sets on both drives, with children that overlap in Beta; Beta has a
    // child of its own on drive B only.
    void buildSets(int type)
    {
        makeIn(databaseA(), type, {"Sets", "Alpha"});
        makeIn(databaseA(), type, {"Sets", "Beta"});
        makeIn(databaseB(), type, {"Sets", "Beta", "Deep"});
        makeIn(databaseB(), type, {"Sets", "Gamma"});
        makeIn(databaseB(), type, {"Solo"});
    }
};

TEST_F(ListStructureTest, ListsOfOnePathOnTwoDrivesBecomeOneNode)
{
    for (const int type : {LIST_TYPE_PLAYLIST, LIST_TYPE_CRATE}) {
        buildSets(type);
        EXPECT_EQ(structure(type), "Sets(Alpha,Beta(Deep),Gamma),Solo") << "type " << type;
    }
    EXPECT_EQ(structure(LIST_TYPE_HISTORY), "");
    EXPECT_EQ(m_log.count("lies below itself"), 0) << "no top list is taken for its own child";

    // One database alone: its own top lists and its own children only.
    struct Case
    {
        std::shared_ptr<Database> database;
        const char* expected;
    };
    for (const Case& c : {Case{databaseA(), "Sets(Alpha,Beta)"}, Case{databaseB(), "Sets(Beta(Deep),Gamma),Solo"}}) {
        ListStructureNode root(nullptr, nullptr);
        EXPECT_EQ(m_librarian->getListStructureOfDatabase(LIST_TYPE_PLAYLIST, c.database, ListStructureOrder::ByTitle,
                                                          &root),
                  0);
        EXPECT_EQ(render(root), c.expected);
    }

    // Every node holds a list bound to the database it came from.
    ListStructureNode root(nullptr, nullptr);
    ASSERT_EQ(m_librarian->getListStructure(LIST_TYPE_PLAYLIST, 0, ListStructureOrder::ByTitle, &root), 0);
    const ListStructureNode* sets = root.children().front();
    const ListStructureNode* gamma = sets->children().back();
    EXPECT_EQ(gamma->parent(), sets);
    EXPECT_EQ(gamma->list()->getDatabase(), databaseB());
    EXPECT_EQ(gamma->list()->path.value(), "Sets;Gamma;");
}

TEST_F(ListStructureTest, OrderKinds)
{
    // Ids: drive A Cee 1, alpha 3, Cee;Yak 4, Cee;xen 5; drive B Bee 2. Drive
    // A is the main drive.
    makeIn(databaseB(), LIST_TYPE_CRATE, {"other"});
    auto cee = makeIn(databaseA(), LIST_TYPE_PLAYLIST, {"Cee"});
    makeIn(databaseA(), LIST_TYPE_CRATE, {"other"});
    auto bee = makeIn(databaseB(), LIST_TYPE_PLAYLIST, {"Bee"});
    auto alpha = makeIn(databaseA(), LIST_TYPE_PLAYLIST, {"alpha"});
    auto yak = makeIn(databaseA(), LIST_TYPE_PLAYLIST, {"Cee", "Yak"});
    auto xen = makeIn(databaseA(), LIST_TYPE_PLAYLIST, {"Cee", "xen"});
    ASSERT_EQ(cee->id.value(), 1);
    ASSERT_EQ(bee->id.value(), 2);
    ASSERT_EQ(alpha->id.value(), 3);
    for (const auto& [list, ordering] : {std::pair{alpha, 1}, std::pair{cee, 2}, std::pair{bee, 3},
                                         std::pair{yak, 2}, std::pair{xen, 1}}) {
        list->ordering.set(ordering);
        ASSERT_EQ(list->save(), 0);
    }

    struct Case
    {
        ListStructureOrder order;
        const char* expected;
    };
    const Case cases[] = {
        {ListStructureOrder::ByTitle, "alpha,Bee,Cee(xen,Yak)"},
        {ListStructureOrder::ById, "Cee(Yak,xen),Bee,alpha"},
        {ListStructureOrder::ByIdDescending, "alpha,Bee,Cee(xen,Yak)"},
        {ListStructureOrder::ByOrdering, "alpha,Cee(xen,Yak),Bee"},
        {ListStructureOrder::ByDatabase, "Cee(?),alpha,Bee"},
        {ListStructureOrder::ByDatabaseDescending, "Bee,Cee(?),alpha"},
    };
    for (const Case& c : cases) {
        std::string tree = structure(LIST_TYPE_PLAYLIST, c.order);
        // Children of one database have no order among themselves by database.
        if (c.order == ListStructureOrder::ByDatabase || c.order == ListStructureOrder::ByDatabaseDescending)
            for (const char* kids : {"(Yak,xen)", "(xen,Yak)"})
                if (const auto at = tree.find(kids); at != std::string::npos)
                    tree.replace(at, std::string(kids).size(), "(?)");
        EXPECT_EQ(tree, c.expected) << "order " << static_cast<int>(c.order);
    }
}

TEST_F(ListStructureTest, StoredTreesThatDisagreeWithTheirPaths)
{
    // A top list stored without a path is shown by its title; nothing is written.
    auto mix = makeIn(databaseA(), LIST_TYPE_PLAYLIST, {"Mix"});
    ASSERT_EQ(m_connection->executeSql("UPDATE List SET path = '' WHERE id = ?", {mix->id.value()}), 0);
    // A grandchild stored with its grandparent's path leads back there (the
    // lookup of that path takes Loop, first by title), and below it to
    // itself again, without end.
    makeIn(databaseA(), LIST_TYPE_PLAYLIST, {"Loop", "Kid", "Zkid"});
    ASSERT_EQ(m_connection->executeSql("UPDATE List SET path = 'Loop;' WHERE title = 'Zkid'", {}), 0);

    ListStructureNode root(nullptr, nullptr);
    ASSERT_EQ(m_librarian->getListStructure(LIST_TYPE_PLAYLIST, 0, ListStructureOrder::ByTitle, &root), 0);
    EXPECT_EQ(render(root), "Loop(Kid),Mix");
    EXPECT_EQ(root.children().back()->list()->path.value(), "Mix;");
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM List WHERE id = ? AND path = ''", {mix->id.value()}), 1);
    EXPECT_EQ(m_log.count("lies below itself"), 1);
}

TEST_F(ListStructureTest, FailuresAndEmptyResults)
{
    buildSets(LIST_TYPE_PLAYLIST);
    ListStructureNode root(nullptr, nullptr);
    const auto pool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
    pool->addDatabase(databaseA());
    const std::vector<std::shared_ptr<DatabaseConnectionInterface>> onlyA{m_connection};
    auto drivesless = std::make_shared<Librarian>(m_log.function());

    struct Case
    {
        const char* what;
        std::function<int()> call;
        int rc;
    };
    const std::vector<Case> cases = {
        {"no database", [&] { return m_librarian->getListStructureOfDatabase(1, nullptr, ListStructureOrder::ById, &root); },
         14},
        {"no connection", [&] {
             return m_librarian->addChildListStructure(nullptr, 1, {"Sets"}, onlyA, ListStructureOrder::ById, &root);
         },
         113},
        {"a library without drives", [&] { return drivesless->getListStructure(1, 0, ListStructureOrder::ById, &root); },
         20},
        {"no root", [&] { return m_librarian->getListStructure(1, 0, ListStructureOrder::ById, nullptr); },
         result::LogicError},
        {"a path no database holds", [&] {
             return m_librarian->addChildListStructure(std::make_shared<UniqueMultipleConnection>(pool), 1,
                                                       {"Nowhere"}, onlyA, ListStructureOrder::ById, &root);
         },
         0},
        {"a path with an invalid name", [&] {
             return m_librarian->addChildListStructure(std::make_shared<UniqueMultipleConnection>(pool), 1,
                                                       {"Se;ts"}, onlyA, ListStructureOrder::ById, &root);
         },
         listresult::InvalidPath},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.rc) << c.what;
        EXPECT_TRUE(root.children().empty()) << c.what;
    }

    // A connection of its own over drive A alone sees A's children only.
    ASSERT_EQ(m_librarian->addChildListStructure(std::make_shared<UniqueMultipleConnection>(pool),
                                                 LIST_TYPE_PLAYLIST, {"Sets"}, onlyA, ListStructureOrder::ByTitle,
                                                 &root),
              0);
    EXPECT_EQ(render(root), "Alpha,Beta");
}
} // namespace
} // namespace librarian::testing
