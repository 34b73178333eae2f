#include "Rovuve/StateMapQml/QmlStateItems.h"

#include "Rovuve/StateMap/TranslatorFactory.h"

#include <QDebug>

#include <stdexcept>

namespace {

QmlStateNodeItem* enclosingNodeItem(QQuickItem* start)
{
    for (QQuickItem* item = start; item; item = item->parentItem()) {
        if (auto* node = qobject_cast<QmlStateNodeItem*>(item))
            return node;
    }
    return nullptr;
}

QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

// --- QmlStateNodeItem --------------------------------------------------------

QmlStateNodeItem::QmlStateNodeItem(QQuickItem* parent)
    : QQuickItem(parent)
{
}

QmlStateNodeItem::~QmlStateNodeItem()
{
    // QQuickItem's destructor unparents the child items after this one is
    // already gone as a QmlStateNodeItem; a nested node item must not meet it
    // in that state through its guarded pointer, so it is let go here.
    detachNestedNodeItems(this);
    m_stateNode.reset();
    m_stateMap.reset();
}

void QmlStateNodeItem::setNodeId(const QString& nodeId)
{
    if (nodeId == m_nodeId)
        return;
    m_nodeId = nodeId;
    updateStateNode();
    emit nodeIdChanged(m_nodeId);
}

StateMap* QmlStateNodeItem::stateMap() const
{
    if (m_stateMap)
        return m_stateMap.get();
    if (m_stateNode)
        return m_stateNode->stateMap().get();
    if (m_parentNodeItem)
        return m_parentNodeItem->stateMap();
    return nullptr;
}

void QmlStateNodeItem::setStateMap(StateMap* map)
{
    if (map == m_stateMap.get())
        return;
    m_stateMap = kiv::refptr<StateMap>(map);
    updateStateNode();
    emit stateMapChanged(map);
}

kiv::refptr<StateMap> QmlStateNodeItem::findStateMap() const
{
    for (const QmlStateNodeItem* item = this; item; item = item->m_parentNodeItem.data()) {
        if (item->m_stateMap)
            return item->m_stateMap;
        if (item->m_stateNode)
            return item->m_stateNode->stateMap();
    }
    return {};
}

void QmlStateNodeItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemParentHasChanged)
        return;
    QmlStateNodeItem* found = enclosingNodeItem(data.item);
    if (!found && !m_parentNodeItem)
        return;
    if (found == m_parentNodeItem.data())
        return;
    setParentNodeItem(found);
}

void QmlStateNodeItem::setParentNodeItem(QmlStateNodeItem* found)
{
    // The former parent's connection is dropped: its node no longer decides ours.
    if (m_parentNodeItem)
        disconnect(m_parentNodeItem.data(), &QmlStateNodeItem::stateNodeChanged, this,
                   &QmlStateNodeItem::updateStateNode);
    m_parentNodeItem = found;
    if (found)
        connect(found, &QmlStateNodeItem::stateNodeChanged, this, &QmlStateNodeItem::updateStateNode);
    updateStateNode();
    emit parentNodeItemChanged(found);
}

void QmlStateNodeItem::detachNestedNodeItems(QQuickItem* below)
{
    for (QQuickItem* item : below->childItems()) {
        auto* node = qobject_cast<QmlStateNodeItem*>(item);
        if (node && node->m_parentNodeItem.data() == this) {
            node->setParentNodeItem(nullptr);
            continue; // the items below it have it as their parent
        }
        detachNestedNodeItems(item);
    }
}

void QmlStateNodeItem::updateStateNode()
{
    kiv::refptr<StateMap> map;
    if (!m_nodeId.isEmpty())
        map = findStateMap();
    if (map) {
        StateNode* parentNode = m_parentNodeItem ? m_parentNodeItem->m_stateNode.get() : nullptr;
        m_stateNode = kiv::makeRef<StateNode>(parentNode, m_nodeId.toStdString(), map,
                                              parentNode ? StateNode::kRegisterWithParent : 0);
    } else {
        if (!m_stateNode)
            return;
        m_stateNode.reset();
    }
    stateNodeUpdated();
    emit stateNodeChanged(m_stateNode);
}

void QmlStateNodeItem::stateNodeUpdated() {}

// --- QmlRedirectStateNodeItem ------------------------------------------------

QmlRedirectStateNodeItem::QmlRedirectStateNodeItem(QQuickItem* parent)
    : QmlStateNodeItem(parent)
{
}

QmlRedirectStateNodeItem::~QmlRedirectStateNodeItem()
{
    if (m_redirectedProperties)
        m_redirectedProperties->disconnect(this);
    m_redirects.clear();
}

void QmlRedirectStateNodeItem::setRedirectedPropertyNames(const QStringList& names)
{
    if (names == m_redirectedPropertyNames)
        return;
    m_redirectedPropertyNames = names;
    rebuildRedirectedProperties();
    emit redirectedPropertyNamesChanged(names);
}

void QmlRedirectStateNodeItem::stateNodeUpdated()
{
    rebuildRedirectedProperties();
}

void QmlRedirectStateNodeItem::rebuildRedirectedProperties()
{
    m_redirects.clear();
    QSharedPointer<QQmlPropertyMap> next(new QQmlPropertyMap());
    const kiv::refptr<StateMap> map = stateNode() ? findStateMap() : kiv::refptr<StateMap>();
    if (map) {
        const std::string nodePath = stateNode()->getPath();
        for (const QString& name : m_redirectedPropertyNames) {
            if (name.isEmpty())
                continue;
            const std::string path = nodePath + "/" + name.toStdString();
            kiv::refptr<RedirectProperty> redirect = getRedirectProperty(map.get(), path);
            if (!redirect) {
                qCritical() << "Redirected property is null" << QString::fromStdString(path);
                continue;
            }
            m_redirects.insert(name, redirect);
            next->insert(lowerFirst(name), QVariant(QString()));
        }
    }
    if (m_redirectedProperties)
        m_redirectedProperties->disconnect(this);
    m_redirectedProperties = next;
    connect(next.data(), &QQmlPropertyMap::valueChanged, this,
            &QmlRedirectStateNodeItem::onRedirectPropertyPathChanged);
    emit redirectedPropertiesMapChanged(next.data());
}

void QmlRedirectStateNodeItem::onRedirectPropertyPathChanged(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    const auto found = m_redirects.constFind(upperFirst(key));
    if (found == m_redirects.constEnd())
        return;
    found.value()->retarget(value.toString().toStdString());
}

// --- QmlStatePropertyItem ----------------------------------------------------

QmlStatePropertyPropertyObserver::QmlStatePropertyPropertyObserver(kiv::refptr<Property> property,
                                                                   QmlStatePropertyItem* item)
    : m_property(std::move(property))
    , m_item(item)
{
}

void QmlStatePropertyPropertyObserver::translatorChanged(Property*, kiv::refptr<Translator>)
{
    if (QmlStatePropertyItem* item = m_item.data())
        emit item->translatorChanged();
}

QmlStatePropertyItem::QmlStatePropertyItem(QQuickItem* parent)
    : QQuickItem(parent)
{
}

QmlStatePropertyItem::~QmlStatePropertyItem()
{
    m_observer.reset();
    m_translator.reset();
}

void QmlStatePropertyItem::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    updateProperty();
    emit nameChanged(name);
}

int QmlStatePropertyItem::translatorType() const
{
    if (m_observer && m_observer->property()->getTranslator())
        return m_observer->property()->stateType();
    return m_translatorType;
}

void QmlStatePropertyItem::setTranslatorType(int type)
{
    if (type == m_translatorType)
        return;
    m_translatorType = type;
    updateProperty();
    emit translatorTypeChanged(type);
}

Translator* QmlStatePropertyItem::translator() const
{
    m_translator = m_observer ? m_observer->property()->getTranslator() : kiv::refptr<Translator>();
    return m_translator.get();
}

kiv::refptr<Property> QmlStatePropertyItem::boundProperty() const
{
    return m_observer ? m_observer->property() : kiv::refptr<Property>();
}

void QmlStatePropertyItem::findParentNodeItem(QQuickItem* start)
{
    m_parentNodeItem = enclosingNodeItem(start);
    if (!m_parentNodeItem && window())
        qCritical() << "QmlStatePropertyItem not instantiated within QmlStateNodeItem";
}

void QmlStatePropertyItem::reactToParent(QQuickItem* start)
{
    findParentNodeItem(start);
    if (m_parentNodeItem && m_connectedParent != m_parentNodeItem) {
        connect(m_parentNodeItem.data(), &QmlStateNodeItem::stateNodeChanged, this,
                &QmlStatePropertyItem::onParentNodeChanged, Qt::UniqueConnection);
        m_connectedParent = m_parentNodeItem;
    }
    updateProperty();
}

void QmlStatePropertyItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        reactToParent(data.item);
}

void QmlStatePropertyItem::onParentNodeChanged()
{
    reactToParent(parentItem());
}

void QmlStatePropertyItem::updateProperty()
{
    if (!m_parentNodeItem || m_observer || m_translatorType < 0)
        return;
    const kiv::refptr<StateNode> node = m_parentNodeItem->stateNode();
    if (!node || !node->stateMap())
        return;
    const kiv::refptr<StateMap> map = node->stateMap();
    const std::string path = node->getPath() + "/" + m_name.toStdString();
    try {
        const kiv::refptr<Property> property = map->getProperty(path);
        m_observer = kiv::makeRef<QmlStatePropertyPropertyObserver>(property, this);
        property->addObserver(m_observer.get());
        const int current = property->stateType();
        if (current == m_translatorType) {
            emit translatorChanged();
            return;
        }
        if (current != StateType::NoValue) {
            throw std::logic_error(QStringLiteral("The path %1 could not be created because it already exists")
                                       .arg(QString::fromStdString(path))
                                       .toStdString());
        }
        const kiv::refptr<TranslatorFactory> factory = map->factory();
        const State initial = factory ? factory->defaultState(m_translatorType) : State();
        if (initial.type == StateType::NoValue) {
            throw std::logic_error(QStringLiteral("Couldn't create state of type %1 for path %2")
                                       .arg(m_translatorType)
                                       .arg(QString::fromStdString(path))
                                       .toStdString());
        }
        property->applyFilteredChange(initial, true);
        emit translatorChanged();
    } catch (const std::logic_error& error) {
        qWarning().noquote() << error.what();
    }
}

// --- QmlPropertyObserver -----------------------------------------------------

QmlPropertyObserverInternal::QmlPropertyObserverInternal(QmlPropertyObserver* item)
    : m_item(item)
{
}

void QmlPropertyObserverInternal::stateChanged(Property* property)
{
    QmlPropertyObserver* item = m_item.load();
    if (item && item->isEnabled())
        emit item->propertyStateChanged(QString::fromStdString(property->path()));
}

QmlPropertyObserver::QmlPropertyObserver(QQuickItem* parent)
    : QQuickItem(parent)
    , m_internal(kiv::makeRef<QmlPropertyObserverInternal>(this))
{
}

QmlPropertyObserver::~QmlPropertyObserver()
{
    m_internal->forgetItem();
    m_internal.reset();
    m_stateMap.reset();
}

void QmlPropertyObserver::setStateMap(StateMap* map)
{
    if (map == m_stateMap.get())
        return;
    m_stateMap = kiv::refptr<StateMap>(map);
    emit stateMapChanged();
}

void QmlPropertyObserver::setPaths(const QStringList& paths)
{
    if (paths == m_paths)
        return;
    QStringList unique = paths;
    unique.removeDuplicates();
    if (m_stateMap) {
        QStringList stale = m_paths;
        for (const QString& path : unique) {
            if (stale.removeOne(path))
                continue;
            m_stateMap->getProperty(path.toStdString())->addObserver(m_internal.get());
        }
        for (const QString& path : stale)
            m_stateMap->getProperty(path.toStdString())->removeObserver(m_internal.get());
    }
    m_paths = unique;
    emit pathsChanged();
}
