#pragma once

// Vetoes on the changes of one property. Every State about to be applied and
// every request sent to a property runs through its filters first; a filter
// that answers false drops the change (the translator emits stateRejected).
//
// SimpleFilter freezes a property; TimedSimpleFilter freezes it for a while;
// QmlPropertyFilter (with its TheFilter) holds a change until the user
// accepts it; QmlSimplePropertyFilter freezes from QML;
// CollectionsPropertyFilter restricts the collection selection in song edit
// mode.
//
// Threads: filters run on the thread that applies the change. TheFilter and
// CollectionsPropertyFilter touch their item and cache without locks: they are
// for properties changed on the main thread. Ownership: a property holds its
// filters through weak links; whoever makes a filter keeps it alive.

#include "Rovuve/StateMapQml/QObjProperty.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateChannel.h"
#include "Rovuve/StateMap/StateMap.h"

#include "kivUtils/Refcounted.h"

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

// The attachment bookkeeping every filter shares.
class PropertyFilterBase : public Property::Filter, public kiv::refcounted
{
public:
    // Removes the filter from its property; nothing when detached.
    void detach() override;
    void setProperty(Property* property) override { m_property = property; }
    Property* attachedProperty() const { return m_property; }

protected:
    Property* m_property = nullptr;
};

class SimpleFilter : public PropertyFilterBase
{
public:
    explicit SimpleFilter(bool accept);

    bool checkStateOperation(StateChannel::MessageType type, const State& state) override;
    void setAccept(bool accept) { m_accept = accept; }
    bool accept() const { return m_accept; }

protected:
    bool m_accept;
};

// Owned by a deck control (main thread), which sets accept, resetValue and
// starts the timer; the timer's timeout runs delayedReset.
class TimedSimpleFilter : public QObject, public SimpleFilter
{
    Q_OBJECT

public:
    TimedSimpleFilter();
    ~TimedSimpleFilter() override;

    QTimer* timer() { return m_timer; }
    void setResetValue(bool value) { m_resetValue = value; }
    bool resetValue() const { return m_resetValue; }

signals:
    void reset();

protected slots:
    void delayedReset();

private:
    QTimer* m_timer;
    bool m_resetValue = true;
};

class QmlPropertyFilter;

class TheFilter : public PropertyFilterBase
{
public:
    explicit TheFilter(QmlPropertyFilter* item);

    bool checkStateOperation(StateChannel::MessageType type, const State& state) override;
    void forgetItem() { m_item = nullptr; }

private:
    QmlPropertyFilter* m_item;
};

// Accepts only the crate, playlist and craylist categories while the song edit
// mode is on. Made by the sidebar controller with the map.
class CollectionsPropertyFilter : public PropertyFilterBase
{
public:
    explicit CollectionsPropertyFilter(kiv::refptr<StateMap> map);
    ~CollectionsPropertyFilter() override;

    bool checkStateOperation(StateChannel::MessageType type, const State& state) override;

private:
    kiv::refptr<StateMap> m_map;
    kiv::refptr<Property> m_songEditMode;
};

class QmlPropertyFilter : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* filterProperty READ filterProperty WRITE setFilterProperty NOTIFY filterPropertyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit QmlPropertyFilter(QQuickItem* parent = nullptr);
    ~QmlPropertyFilter() override;

    QObjProperty* filterProperty() const { return m_filterProperty; }
    void setFilterProperty(QObjProperty* handle);
    bool active() const { return m_active; }
    void setActive(bool active);

public slots:
    void acceptChange();

signals:
    void filterPropertyChanged();
    void activeChanged();
    void userInputRequired();
    void changeAccepted();

private:
    friend class TheFilter;
    bool check(StateChannel::MessageType type, const State& state);

    QPointer<QObjProperty> m_filterProperty;
    kiv::refptr<Property> m_filteredProperty; // where the filter is attached
    bool m_active = false;
    bool m_isActiveLookedUp = false;
    QMetaMethod m_isActiveMethod;
    kiv::refptr<TheFilter> m_filter;
    int m_pendingType = 0;
    State m_pendingState;
    int m_acceptedType = 0;
    State m_acceptedState;
    // The accepted request came back; its resulting State is let through once.
    bool m_passNextResult = false;
};

class QmlSimplePropertyFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* filterProperty READ filterProperty WRITE setFilterProperty NOTIFY filterPropertyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit QmlSimplePropertyFilter(QObject* parent = nullptr);
    ~QmlSimplePropertyFilter() override;

    QObjProperty* filterProperty() const { return m_filterProperty; }
    void setFilterProperty(QObjProperty* handle);
    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void filterPropertyChanged();
    void activeChanged();

private:
    QPointer<QObjProperty> m_filterProperty;
    kiv::refptr<Property> m_attachedTo;
    kiv::refptr<SimpleFilter> m_filter;
    bool m_active = false;
};
