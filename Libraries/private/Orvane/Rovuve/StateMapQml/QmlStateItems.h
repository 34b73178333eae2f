#pragma once

// Invisible QML items with which skins build and watch parts of the state map
// declaratively: StateNode, RedirectStateNode, StateProperty and
// QmlPropertyObserver of the "StateMap" module.
//
// Threads: all item operations run on the GUI thread. The small observer
// objects they own are called on the thread that changed the property and
// only emit the item's signals from there (Qt queues them to the GUI thread).
// Ownership: a StateNode item holds the node it created last (it never removes
// it from the map or its parent); a StateProperty item binds to one property
// once and keeps it; properties hold the observer objects through weak links,
// the items hold them strongly.

#include "Rovuve/StateMap/RedirectProperty.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"

#include "kivUtils/Refcounted.h"

#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <atomic>

class QmlStateNodeItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString nodeId READ nodeId WRITE setNodeId NOTIFY nodeIdChanged)
    Q_PROPERTY(StateMap* stateMap READ stateMap WRITE setStateMap NOTIFY stateMapChanged)

public:
    explicit QmlStateNodeItem(QQuickItem* parent = nullptr);
    ~QmlStateNodeItem() override;

    QString nodeId() const { return m_nodeId; }
    void setNodeId(const QString& nodeId);
    // The explicit map, else the node's, else the enclosing item's.
    StateMap* stateMap() const;
    void setStateMap(StateMap* map);

    const kiv::refptr<StateNode>& stateNode() const { return m_stateNode; }
    QmlStateNodeItem* parentNodeItem() const { return m_parentNodeItem; }

signals:
    void nodeIdChanged(QString nodeId);
    void stateMapChanged(StateMap* stateMap);
    void stateNodeChanged(kiv::refptr<StateNode> stateNode);
    void parentNodeItemChanged(QmlStateNodeItem* parentNodeItem);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    // Called after the node was replaced.
    virtual void stateNodeUpdated();
    // The map of updateStateNode's search; null when none is reachable.
    kiv::refptr<StateMap> findStateMap() const;

private slots:
    void updateStateNode();

private:
    void setParentNodeItem(QmlStateNodeItem* found);
    void detachNestedNodeItems(QQuickItem* below);

    QString m_nodeId;
    kiv::refptr<StateMap> m_stateMap;
    kiv::refptr<StateNode> m_stateNode;
    QPointer<QmlStateNodeItem> m_parentNodeItem;
};

class QmlRedirectStateNodeItem : public QmlStateNodeItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList redirectedPropertyNames READ redirectedPropertyNames WRITE setRedirectedPropertyNames
                   NOTIFY redirectedPropertyNamesChanged)
    Q_PROPERTY(QQmlPropertyMap* redirectedProperties READ redirectedProperties NOTIFY redirectedPropertiesMapChanged)

public:
    explicit QmlRedirectStateNodeItem(QQuickItem* parent = nullptr);
    ~QmlRedirectStateNodeItem() override;

    QStringList redirectedPropertyNames() const { return m_redirectedPropertyNames; }
    void setRedirectedPropertyNames(const QStringList& names);
    QQmlPropertyMap* redirectedProperties() const { return m_redirectedProperties.data(); }
    kiv::refptr<RedirectProperty> redirect(const QString& name) const { return m_redirects.value(name); }

signals:
    void redirectedPropertyNamesChanged(QStringList redirectedPropertyNames);
    void redirectedPropertiesMapChanged(QQmlPropertyMap* redirectedProperties);

protected:
    void stateNodeUpdated() override;

private slots:
    void onRedirectPropertyPathChanged(const QString& key, const QVariant& value);

private:
    void rebuildRedirectedProperties();

    QStringList m_redirectedPropertyNames;
    QMap<QString, kiv::refptr<RedirectProperty>> m_redirects;
    QSharedPointer<QQmlPropertyMap> m_redirectedProperties;
};

class QmlStatePropertyItem;

class QmlStatePropertyPropertyObserver : public Property::Observer, public kiv::refcounted
{
public:
    QmlStatePropertyPropertyObserver(kiv::refptr<Property> property, QmlStatePropertyItem* item);

    void translatorChanged(Property* property, kiv::refptr<Translator> translator) override;
    void stateChanged(Property*) override {}

    const kiv::refptr<Property>& property() const { return m_property; }

private:
    kiv::refptr<Property> m_property;
    QPointer<QmlStatePropertyItem> m_item;
};

class QmlStatePropertyItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int translatorType READ translatorType WRITE setTranslatorType NOTIFY translatorTypeChanged)
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)

public:
    explicit QmlStatePropertyItem(QQuickItem* parent = nullptr);
    ~QmlStatePropertyItem() override;

    QString name() const { return m_name; }
    void setName(const QString& name);
    int translatorType() const;
    void setTranslatorType(int type);
    Translator* translator() const;
    kiv::refptr<Property> boundProperty() const;

signals:
    void nameChanged(QString name);
    void translatorTypeChanged(int translatorType);
    void translatorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

protected slots:
    void onParentNodeChanged();

private:
    void findParentNodeItem(QQuickItem* start);
    void reactToParent(QQuickItem* start);
    void updateProperty();

    QString m_name;
    int m_translatorType = -1;
    kiv::refptr<QmlStatePropertyPropertyObserver> m_observer;
    QPointer<QmlStateNodeItem> m_parentNodeItem;
    QPointer<QmlStateNodeItem> m_connectedParent;
    // Keeps the last handed-out translator alive while QML holds its pointer.
    mutable kiv::refptr<Translator> m_translator;
};

class QmlPropertyObserver;

class QmlPropertyObserverInternal : public Property::Observer, public kiv::refcounted
{
public:
    explicit QmlPropertyObserverInternal(QmlPropertyObserver* item);

    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    void stateChanged(Property* property) override;
    void forgetItem() { m_item.store(nullptr); }

private:
    std::atomic<QmlPropertyObserver*> m_item;
};

class QmlPropertyObserver : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList paths READ paths WRITE setPaths NOTIFY pathsChanged)
    Q_PROPERTY(StateMap* stateMap READ stateMap WRITE setStateMap NOTIFY stateMapChanged)

public:
    explicit QmlPropertyObserver(QQuickItem* parent = nullptr);
    ~QmlPropertyObserver() override;

    QStringList paths() const { return m_paths; }
    void setPaths(const QStringList& paths);
    StateMap* stateMap() const { return m_stateMap.get(); }
    void setStateMap(StateMap* map);

signals:
    void pathsChanged();
    void stateMapChanged();
    void propertyStateChanged(QString path);

private:
    friend class QmlPropertyObserverInternal;

    QStringList m_paths;
    kiv::refptr<StateMap> m_stateMap;
    kiv::refptr<QmlPropertyObserverInternal> m_internal;
};

Q_DECLARE_METATYPE(kiv::refptr<StateNode>)
