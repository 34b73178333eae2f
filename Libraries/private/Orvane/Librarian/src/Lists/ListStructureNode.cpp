#include "Librarian/src/Lists/ListStructureNode.h"

#include "Librarian/src/Lists/ListRows.h"

#include <algorithm>

namespace librarian
{
ListStructureNode::ListStructureNode(std::shared_ptr<List> list, ListStructureNode* parent)
    : m_list(std::move(list))
    , m_parent(parent)
{
}

ListStructureNode::~ListStructureNode()
{
    for (ListStructureNode* child : m_children)
        delete child;
}

bool ListStructureNode::hasChildWithTitle(const std::string& title) const
{
    return std::any_of(m_children.begin(), m_children.end(), [&](const ListStructureNode* child) {
        if (!child)
            return false;
        return (child->m_list ? child->m_list->title.value() : std::string()) == title;
    });
}

void ListStructureNode::addChild(ListStructureNode* child)
{
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        m_children.push_back(child);
}
} // namespace librarian
