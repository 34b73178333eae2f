#pragma once

// An inner node of the state tree: it has a name, a parent and child nodes,
// creates the properties under its path, publishes its children's names in
// the child-list property "<path>/children" and observes the properties it
// asked to observe. Every control object of the engine and the application is
// a StateNode; engine controls derive from RefcountedStateNode, whose
// constructor does not enter the node into its parent.
//
// Threads: built, restored and torn down on the main thread (the map's idle
// thread): property creation elsewhere could not create translators. Its
// observer callbacks run on the thread that changed the property (the idle
// thread for idle-only properties).
// Ownership: kiv::refcounted; the last release passes it to the collector.
// Parents do not own children. The node holds its map, its children property
// and its listed properties strongly.

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateMap.h"

#include "kivUtils/Node.h"
#include "kivUtils/Refcounted.h"

#include <string>
#include <vector>

class StateNode : public kiv::Node, public Property::Observer, public kiv::refcounted
{
public:
    // Creation flags of createProperty.
    enum PropertyFlag : int {
        Observe = 0x01,      // the node observes the property
        ForceDefault = 0x02, // the default wins even for a listed property
        Listed = 0x04,       // kept in the node's list and its child list
        FlagA = 0x08,        // metadata flag A
        FlagB = 0x10,        // metadata flag B
        IdleOnly = 0x20,     // notifications only on the idle thread
    };

    // Registration bit 1 enters the node into the parent's child list.
    static constexpr int kRegisterWithParent = 1;

    StateNode(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
              int registration = kRegisterWithParent);
    ~StateNode() override;

    // kiv::Node overrides: child lists follow the node tree.
    void addChild(kiv::IObject* child) override;
    bool removeChild(kiv::IObject* child) override;
    using kiv::Node::removeChild;

    virtual kiv::refptr<Property> createProperty(const std::string& name, const State& defaultState, bool observe,
                                                 bool forceDefault, bool listed, bool idleOnly);
    virtual kiv::refptr<Property> createProperty(const std::string& name, const State& defaultState, int flags);
    // Restores the subtree from the map's restorer; false without one.
    virtual bool restoreState(int flags, void* progress);
    virtual void addChild(kiv::IObject* child, int quiet);
    virtual void addChildNode(kiv::IObject* child, const std::string& type, int quiet);
    virtual void removeChildNode(kiv::IObject* child);
    virtual bool restoreProperty(const QString& path);
    virtual void resetToDefaults();
    virtual void renotifyAll();
    virtual void resetListedValues(bool clearStrings);
    virtual void detach(bool recursive);

    void setStateMap(kiv::refptr<StateMap> map);
    kiv::refptr<Property> getChildProperty(const std::string& name);

    kiv::refptr<StateMap> stateMap() const { return m_map; }
    kiv::refptr<Property> childrenProperty() const { return m_childrenProperty; }
    const std::vector<kiv::refptr<Property>>& listedProperties() const { return m_listed; }
    bool isRestoring() const noexcept { return m_restoring != 0; }
    bool isDetached() const noexcept { return m_detached; }

    // Property::Observer: empty here; controls override stateChanged.
    void translatorChanged(Property* property, kiv::refptr<Translator> translator) override;
    void stateChanged(Property* property) override;

protected:
    // Child-list edits through the children property's translator.
    bool childListContains(const std::string& name);
    void addToChildList(const std::string& name, const char* type);
    void removeFromChildList(const std::string& name);

private:
    void unlinkChild(kiv::IObject* child);

    kiv::refptr<StateMap> m_map;
    kiv::refptr<Property> m_childrenProperty;
    int32_t m_restoring = 0;
    std::vector<kiv::refptr<Property>> m_listed;
    bool m_detached = false;
};

// The base of the engine controls: identical to StateNode, except that its
// owner enters it into the parent (addChild or addChildNode) when needed.
class RefcountedStateNode : public StateNode
{
public:
    RefcountedStateNode(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map);
    ~RefcountedStateNode() override;
};
