#include "kivUtils/Node.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

namespace node_test {

// Counts removals so a test can see that removeAllChildren goes through the
// (overridable) removal by pointer.
class CountingNode : public kiv::Node
{
public:
    using kiv::Node::Node;
    ~CountingNode() override { removeAllChildren(); }
    bool removeChild(kiv::IObject* child) override
    {
        ++removals;
        return kiv::Node::removeChild(child);
    }
    using kiv::Node::removeChild;
    int removals = 0;
};

TEST(Node, PathJoinsNonEmptyAncestorNames)
{
    kiv::Node root;
    kiv::Node rovuve("Rovuve", &root);
    kiv::Node deck("Deck1", &rovuve);
    kiv::Node unnamed("", &deck);
    kiv::Node play("Play", &unnamed);

    struct Case
    {
        const kiv::Node* node;
        const char* path;
    };
    const Case cases[] = {
        {&root, ""},
        {&rovuve, "/Rovuve"},
        {&deck, "/Rovuve/Deck1"},
        {&unnamed, "/Rovuve/Deck1"},
        {&play, "/Rovuve/Deck1/Play"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.node->getPath(), c.path);
}

class ChildListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (kiv::Node* child : {&a, &b, &a2}) {
            parent.addChild(child);
            child->setParent(&parent);
        }
    }
    kiv::Node parent{"Parent"};
    kiv::Node a{"A"};
    kiv::Node b{"B"};
    kiv::Node a2{"A"};
};

TEST_F(ChildListTest, LookupByName)
{
    EXPECT_EQ(parent.getChild(""), &a); // the empty name matches every child
    EXPECT_EQ(parent.getChildren(""), (kiv::INode::ObjectList{&a, &b, &a2}));
    EXPECT_EQ(parent.getChildren("A"), (kiv::INode::ObjectList{&a, &a2}));
    EXPECT_EQ(parent.getChild("B"), &b);
    EXPECT_TRUE(parent.hasChild("B"));
    EXPECT_FALSE(parent.hasChild("b")); // byte-exact
    EXPECT_EQ(parent.getChild("C"), nullptr);

    kiv::INode::ObjectList out{&b};
    parent.findChildren(out, "A");
    EXPECT_EQ(out, (kiv::INode::ObjectList{&b, &a, &a2}));
}

TEST_F(ChildListTest, RemovalTakesTheFirstMatchAndClearsItsParent)
{
    EXPECT_TRUE(parent.removeChild("A"));
    EXPECT_EQ(parent.children(), (kiv::INode::ObjectList{&b, &a2}));
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(a2.getParent(), &parent);
    EXPECT_FALSE(parent.removeChild(&a));
    EXPECT_FALSE(parent.removeChild("C"));
}

TEST_F(ChildListTest, SameChildTwiceIsListedTwiceAndRemovedOnce)
{
    parent.addChild(&b);
    EXPECT_EQ(parent.getChildren("B").size(), 2u);
    EXPECT_TRUE(parent.removeChild(&b));
    EXPECT_EQ(parent.children(), (kiv::INode::ObjectList{&a, &a2, &b}));
}

TEST_F(ChildListTest, AChildListedTwiceKeepsItsParentUntilItsLastEntryGoes)
{
    parent.addChild(&b);
    EXPECT_TRUE(parent.removeChild(&b));
    EXPECT_EQ(b.getParent(), &parent);
    EXPECT_TRUE(parent.removeChild("B"));
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_EQ(parent.children(), (kiv::INode::ObjectList{&a, &a2}));
}

// The parent must not keep a pointer to a dead child: its own destructor
// would call into it.
TEST_F(ChildListTest, DestroyingAChildListedTwiceTakesOutEveryEntry)
{
    auto temporary = std::make_unique<kiv::Node>("Temp", &parent);
    parent.addChild(temporary.get());
    parent.addChild(temporary.get());
    EXPECT_TRUE(parent.removeChild(temporary.get()));
    temporary.reset();
    EXPECT_EQ(parent.children(), (kiv::INode::ObjectList{&a, &b, &a2}));
}

TEST_F(ChildListTest, DestroyingAChildDetachesIt)
{
    auto temporary = std::make_unique<kiv::Node>("Temp", &parent);
    parent.addChild(temporary.get());
    ASSERT_EQ(parent.childCount(), 4u);
    temporary.reset();
    EXPECT_EQ(parent.children(), (kiv::INode::ObjectList{&a, &b, &a2}));
}

TEST(Node, DestroyingAParentLeavesChildrenAliveWithoutParent)
{
    kiv::Node child1("One");
    kiv::Node child2("Two");
    {
        kiv::Node parent("Parent");
        for (kiv::Node* c : {&child1, &child2}) {
            parent.addChild(c);
            c->setParent(&parent);
        }
    }
    EXPECT_EQ(child1.getParent(), nullptr);
    EXPECT_EQ(child2.getParent(), nullptr);
    EXPECT_EQ(child1.getPath(), "/One");
}

TEST(Node, RemoveAllChildrenGoesThroughRemovalByPointer)
{
    CountingNode parent("Parent");
    kiv::Node a("A");
    kiv::Node b("B");
    parent.addChild(&a);
    parent.addChild(&b);
    EXPECT_TRUE(parent.removeAllChildren());
    EXPECT_EQ(parent.removals, 2);
    EXPECT_EQ(parent.childCount(), 0u);
}

TEST(Node, BaseHasNoAttributes)
{
    const kiv::Node node("X");
    EXPECT_TRUE(node.getAttributes().empty());
    EXPECT_EQ(node.getAttribute("gain"), nullptr);
    EXPECT_FALSE(node.hasAttribute("gain"));
}

TEST(Node, LastPathComponent)
{
    struct Case
    {
        const char* path;
        const char* last;
    };
    const Case cases[] = {
        {"/Rovuve/Deck1/Play/", "Play"},
        {"/Rovuve/Deck1/Play", "Play"},
        {"Play", "Play"},
        {"/", ""},
        {"", ""},
        {"/Rovuve//", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lastPathComponent(QString::fromUtf8(c.path)), QString::fromUtf8(c.last)) << c.path;
}

} // namespace node_test
