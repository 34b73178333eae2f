// The named node tree under both of the application's trees (state nodes and
// audio-graph modules). Parents do not own their children: lifetime is the
// business of reference counting in the derived classes.
//
// Threads: a tree is built and changed by one thread at a time; the base
// takes no lock.
#pragma once

#include <string>
#include <vector>

class QString;

namespace kiv {

class INode;

// Anything with a name and a parent.
class IObject
{
public:
    virtual ~IObject() = default;
    virtual INode* getParent() const = 0;
    virtual void setParent(INode* parent) = 0;
    virtual std::string getPath() const = 0;
    virtual std::string getName() const = 0;
    virtual void setName(const std::string& name) = 0;
};

class INode : public IObject
{
public:
    // A named leaf object of a node (a plug-in parameter, for example).
    class IAttribute : public IObject
    {
    public:
        ~IAttribute() override = default;
    };

    using ObjectList = std::vector<IObject*>;
    using AttributeList = std::vector<IAttribute*>;

    virtual void addChild(IObject* child) = 0;
    virtual bool removeChild(IObject* child) = 0;
    virtual bool removeChild(const std::string& name) = 0;
    virtual bool hasChild(const std::string& name) const = 0;
    virtual IObject* getChild(const std::string& name) const = 0;
    virtual ObjectList getChildren(const std::string& name) const = 0;
    virtual AttributeList getAttributes() const = 0;
    virtual IAttribute* getAttribute(const std::string& name) const = 0;
    virtual bool hasAttribute(const std::string& name) const = 0;
    virtual void findChildren(ObjectList& out, const std::string& name) const = 0;
    virtual bool removeAllChildren() = 0;
};

class Node : public INode
{
public:
    // Stores name and parent; it does not add itself to the parent's list.
    explicit Node(std::string name = {}, INode* parent = nullptr);
    // Detaches from the parent, then detaches (never destroys) every child.
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    INode* getParent() const override { return m_parent; }
    void setParent(INode* parent) override { m_parent = parent; }
    std::string getPath() const override;
    std::string getName() const override { return m_name; }
    void setName(const std::string& name) override { m_name = name; }

    // Appends; the child's parent is left as it is.
    void addChild(IObject* child) override;
    // Removes the first matching entry; the child's parent is cleared once no
    // entry of it is left.
    bool removeChild(IObject* child) override;
    bool removeChild(const std::string& name) override;
    // An empty name matches every child.
    bool hasChild(const std::string& name) const override;
    IObject* getChild(const std::string& name) const override;
    ObjectList getChildren(const std::string& name) const override;
    AttributeList getAttributes() const override { return {}; }
    IAttribute* getAttribute(const std::string&) const override { return nullptr; }
    bool hasAttribute(const std::string&) const override { return false; }
    void findChildren(ObjectList& out, const std::string& name) const override;
    bool removeAllChildren() override;

    const ObjectList& children() const noexcept { return m_children; }
    std::size_t childCount() const noexcept { return m_children.size(); }

private:
    void detachIfUnlisted(IObject* child);

    ObjectList m_children;
    INode* m_parent = nullptr;
    std::string m_name;
};

} // namespace kiv

// The text after the last "/" of a state path, after one trailing "/" has
// been dropped; a path without "/" is returned whole.
QString lastPathComponent(const QString& path);
