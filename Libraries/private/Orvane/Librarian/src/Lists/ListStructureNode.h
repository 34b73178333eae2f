#pragma once

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class List;

// How the list-structure queries order the lists of one level. Any other
// value orders children by title and leaves the top level in the database's
// order.
enum class ListStructureOrder : int
{
    ByTitle = 1,               // upper-cased title, ascending
    ById = 2,
    ByIdDescending = 3,
    ByDatabase = 4,            // attach order; at the top the main drive's databases first
    ByDatabaseDescending = 5,
    ByOrdering = 6             // the `ordering` column, ascending
};

// One node of an in-memory tree of the lists of one kind, as the list browser
// and the import jobs walk it. The root holds no list; every other node holds
// one List row, shared with whoever else holds it.
//
// A node owns its children (deleting a node deletes its subtree) and points to
// its parent without owning it; the root belongs to the code that asked for
// the tree. One thread builds and reads a tree: there is no lock. Children are
// only ever added, so a parent pointer stays valid for the node's whole life.
class ListStructureNode
{
public:
    ListStructureNode(std::shared_ptr<List> list, ListStructureNode* parent);
    virtual ~ListStructureNode();
    ListStructureNode(const ListStructureNode&) = delete;
    ListStructureNode& operator=(const ListStructureNode&) = delete;

    // Whether a child's list has exactly this title (bytes, no case folding);
    // a child without a list has the empty title.
    bool hasChildWithTitle(const std::string& title) const;
    // Takes ownership of the child and appends it, unless this very node is
    // among the children already (taking it twice would delete it twice).
    // Two nodes whose lists share a title are both kept: merging by title is
    // the builder's business.
    void addChild(ListStructureNode* child);

    const std::shared_ptr<List>& list() const { return m_list; }
    const std::vector<ListStructureNode*>& children() const { return m_children; }
    ListStructureNode* parent() const { return m_parent; }

private:
    std::shared_ptr<List> m_list;
    std::vector<ListStructureNode*> m_children;
    ListStructureNode* m_parent;
};
} // namespace librarian
