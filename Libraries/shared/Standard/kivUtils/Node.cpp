#include "kivUtils/Node.h"

#include <QString>

#include <algorithm>

namespace kiv {

Node::Node(std::string name, INode* parent)
    : m_parent(parent)
    , m_name(std::move(name))
{}

Node::~Node()
{
    // Every entry goes: a node listed twice would otherwise leave its parent
    // one pointer to a dead object.
    while (INode* parent = m_parent) {
        if (!parent->removeChild(this))
            break;
    }
    removeAllChildren();
}

std::string Node::getPath() const
{
    std::string path = m_parent ? m_parent->getPath() : std::string();
    if (!m_name.empty()) {
        path += '/';
        path += m_name;
    }
    return path;
}

void Node::addChild(IObject* child)
{
    m_children.push_back(child);
}

bool Node::removeChild(IObject* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    detachIfUnlisted(child);
    return true;
}

bool Node::removeChild(const std::string& name)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [&](IObject* c) { return c && c->getName() == name; });
    if (it == m_children.end())
        return false;
    IObject* child = *it;
    m_children.erase(it);
    detachIfUnlisted(child);
    return true;
}

void Node::detachIfUnlisted(IObject* child)
{
    // A child listed twice keeps its parent until its last entry is gone, so
    // that its destructor still finds the parent and takes that entry out.
    if (child && std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        child->setParent(nullptr);
}

bool Node::hasChild(const std::string& name) const
{
    return getChild(name) != nullptr;
}

IObject* Node::getChild(const std::string& name) const
{
    ObjectList found;
    findChildren(found, name);
    return found.empty() ? nullptr : found.front();
}

INode::ObjectList Node::getChildren(const std::string& name) const
{
    ObjectList found;
    findChildren(found, name);
    return found;
}

void Node::findChildren(ObjectList& out, const std::string& name) const
{
    if (name.empty()) {
        out = m_children;
        return;
    }
    for (IObject* child : m_children) {
        if (child && child->getName() == name)
            out.push_back(child);
    }
}

bool Node::removeAllChildren()
{
    // A copy, because removeChild (possibly overridden) edits the list.
    const ObjectList children = m_children;
    for (IObject* child : children)
        removeChild(child);
    return true;
}

} // namespace kiv

QString lastPathComponent(const QString& path)
{
    QString p = path;
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}
