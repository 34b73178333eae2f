#include "Rovuve/StateMap/StateNode.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include "kivUtils/ThreadAffinity.h"

#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <algorithm>

namespace {

constexpr char kChildrenSuffix[] = "/children";
constexpr char kNodeType[] = "Node";

} // namespace

StateNode::StateNode(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map, int registration)
    : kiv::Node(name, parent)
{
    // Nodes are built on the map's idle thread: their properties' translators
    // are QObjects of that thread.
    if (map)
        kiv::assertThread(map->idleThread(), "StateNode");
    if (parent && (registration & kRegisterWithParent))
        parent->addChild(static_cast<kiv::IObject*>(this));
    setStateMap(std::move(map));
}

StateNode::~StateNode()
{
    detach(false);
    m_listed.clear();
    m_childrenProperty.reset();
    m_map.reset();
}

void StateNode::setStateMap(kiv::refptr<StateMap> map)
{
    m_map = std::move(map);
    if (!m_map)
        return;
    m_childrenProperty = m_map->getProperty(getPath() + kChildrenSuffix);
    if (!m_childrenProperty->getTranslator())
        m_childrenProperty->applyFilteredChange(State::makeChildList(), true);
}

kiv::refptr<Property> StateNode::getChildProperty(const std::string& name)
{
    if (!m_map)
        return {};
    return m_map->getProperty(getPath() + "/" + name);
}

bool StateNode::childListContains(const std::string& name)
{
    if (!m_childrenProperty)
        return false;
    return ChildListPayload::indexOf(m_childrenProperty->getState(), name.c_str()) >= 0;
}

void StateNode::addToChildList(const std::string& name, const char* type)
{
    if (!m_childrenProperty)
        return;
    if (const kiv::refptr<Translator> list = m_childrenProperty->getTranslator())
        list->sendRequest(ChildListPayload::makeAddRequest(name.c_str(), type));
}

void StateNode::removeFromChildList(const std::string& name)
{
    if (!m_childrenProperty)
        return;
    const kiv::refptr<Translator> list = m_childrenProperty->getTranslator();
    if (!list)
        return;
    // The child-list translator's own slot also emits childRemoved for the
    // list models; any other translator gets the plain request.
    if (list->metaObject()->indexOfMethod("removeChild(QString)") >= 0
        && QMetaObject::invokeMethod(list.get(), "removeChild", Qt::DirectConnection,
                                     Q_ARG(QString, QString::fromStdString(name))))
        return;
    const int index = ChildListPayload::indexOf(list->stateSnapshot(), name.c_str());
    if (index >= 0)
        list->sendRequest(ChildListPayload::makeRemoveRequest(index));
}

kiv::refptr<Property> StateNode::createProperty(const std::string& name, const State& defaultState, bool observe,
                                                bool forceDefault, bool listed, bool idleOnly)
{
    int flags = 0;
    flags |= observe ? Observe : 0;
    flags |= forceDefault ? ForceDefault : 0;
    flags |= listed ? Listed : 0;
    flags |= idleOnly ? IdleOnly : 0;
    return createProperty(name, defaultState, flags);
}

kiv::refptr<Property> StateNode::createProperty(const std::string& name, const State& defaultState, int flags)
{
    std::string path = getPath();
    if (!name.empty())
        path += "/" + name;
    if (!m_map)
        return {};
    const bool force = !(flags & Listed) || (flags & ForceDefault);
    kiv::refptr<Property> property = m_map->createProperty(path, defaultState, force);
    if (flags & Listed)
        m_listed.push_back(property);
    if (flags & Observe)
        property->addObserver(this);
    if (flags & IdleOnly)
        property->setNotifyOnIdleThread(true);
    if ((flags & Listed) && !childListContains(name))
        addToChildList(name, nullptr);
    if (flags & (FlagA | FlagB)) {
        State request = State::allocate(StateType::PropertyFlagsRequest, 2);
        request.write<uint8_t>(0, (flags & FlagA) ? 1 : 0);
        request.write<uint8_t>(1, (flags & FlagB) ? 1 : 0);
        property->handleRequest(request, false);
    }
    return property;
}

void StateNode::addChild(kiv::IObject* child)
{
    addChildNode(child, kNodeType, 0);
}

void StateNode::addChild(kiv::IObject* child, int quiet)
{
    addChildNode(child, kNodeType, quiet);
}

void StateNode::addChildNode(kiv::IObject* child, const std::string& type, int quiet)
{
    if (!child)
        return;
    const std::string childName = child->getName();
    if (kiv::Node::hasChild(childName)) {
        if (!quiet) {
            qCWarning(lcStateMap) << "virtual void StateNode::addChildNode(kiv::INode*, std::__cxx11::string, int)"
                                  << "Node" << childName.c_str() << "already is a Child of" << getName().c_str();
        }
        return;
    }
    kiv::Node::addChild(child);
    if (!childListContains(childName))
        addToChildList(childName, type.c_str());
}

void StateNode::unlinkChild(kiv::IObject* child)
{
    kiv::Node::removeChild(child);
}

bool StateNode::removeChild(kiv::IObject* child)
{
    if (!child)
        return false;
    removeFromChildList(child->getName());
    const auto& list = children();
    if (std::find(list.begin(), list.end(), child) == list.end())
        return false;
    unlinkChild(child); // clears the child's parent pointer
    return true;
}

void StateNode::removeChildNode(kiv::IObject* child)
{
    if (!child)
        return;
    removeFromChildList(child->getName());
    unlinkChild(child);
}

bool StateNode::restoreState(int flags, void* progress)
{
    StateRestorer* restorer = m_map ? m_map->restorer() : nullptr;
    if (!restorer)
        return false;
    m_restoring = 1;
    const bool restored = restorer->restoreNode(this, flags, progress);
    m_restoring = 0;
    return restored;
}

bool StateNode::restoreProperty(const QString& path)
{
    if (!m_map)
        return false;
    const std::string key = path.toStdString();
    const kiv::refptr<Property> property = m_map->getProperty(key);
    return m_map->restoreState(key, property->getState());
}

void StateNode::resetToDefaults()
{
    for (kiv::IObject* child : kiv::Node::getChildren(std::string())) {
        if (auto* node = dynamic_cast<StateNode*>(child))
            node->resetToDefaults();
    }
}

void StateNode::renotifyAll()
{
    const std::vector<kiv::refptr<Property>> listed = m_listed;
    for (const kiv::refptr<Property>& property : listed)
        property->notifyStateChanged();
    for (kiv::IObject* child : kiv::Node::getChildren(std::string())) {
        if (auto* node = dynamic_cast<StateNode*>(child))
            node->renotifyAll();
    }
}

void StateNode::resetListedValues(bool clearStrings)
{
    const std::vector<kiv::refptr<Property>> listed = m_listed;
    for (const kiv::refptr<Property>& property : listed) {
        const kiv::refptr<Translator> translator = property->getTranslator();
        if (!translator)
            continue;
        if (auto* controller = dynamic_cast<ExternalControllerTranslator*>(translator.get())) {
            controller->setValueToDefault();
        } else if (clearStrings && translator->type() == StateType::String) {
            // The string translator's "string" property writes through its
            // setString, which keeps the State's flag bytes.
            translator->setProperty("string", QString());
        }
    }
    for (kiv::IObject* child : kiv::Node::getChildren(std::string())) {
        if (auto* node = dynamic_cast<StateNode*>(child))
            node->resetListedValues(clearStrings);
    }
}

void StateNode::detach(bool recursive)
{
    if (m_detached)
        return;
    if (kiv::INode* parent = getParent()) {
        parent->removeChild(static_cast<kiv::IObject*>(this));
        setParent(nullptr);
    }
    if (recursive) {
        for (kiv::IObject* child : kiv::Node::getChildren(std::string())) {
            if (auto* node = dynamic_cast<StateNode*>(child))
                node->detach(true);
        }
    }
    removeAllChildren();
    if (m_childrenProperty) {
        m_childrenProperty->applyFilteredChange(State::makeChildList(), true);
        m_childrenProperty.reset();
    }
    m_listed.clear();
    m_detached = true;
}

void StateNode::translatorChanged(Property*, kiv::refptr<Translator>) {}

void StateNode::stateChanged(Property*) {}

RefcountedStateNode::RefcountedStateNode(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map)
    : StateNode(parent, name, std::move(map), 0)
{
}

RefcountedStateNode::~RefcountedStateNode() = default;
