#pragma once

// The typed value object a Property holds: it keeps the property's current
// State under a one-byte spin lock, turns change requests into new States,
// sends its own changes into the state map and emits Qt signals when its State
// changes or a change is rejected. One subclass per value kind.
//
// Threads: created only on the state map's idle thread (the factory is called
// by Property, which checks). Snapshots, stores and sends may run on any
// thread; signals are emitted on the thread that committed the change.
// Ownership: held by its Property (and by observers and QML handles) through
// kiv::refptr; destroyed on the collector thread. It holds only a weak link to
// its property.
// Never: hold the byte lock around anything but the copy of the State record.

#include "Rovuve/StateMap/ByteLock.h"
#include "Rovuve/StateMap/State.h"

#include "kivUtils/Refcounted.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>

class Property;
class StateMap;

class Translator : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    // owner: the property's weak-link block; the translator takes its own hold.
    explicit Translator(kiv::WeakCounter* owner);
    ~Translator() override;

    // The next State for a request; the base ignores requests.
    virtual State applyRequest(const State& current, const State& request);
    // Sends a complete State through the state map (filters, commit, peers).
    virtual void setState(const State& state);
    // Sends a change request through the state map.
    virtual void sendRequest(const State& request);
    // Whether two requests are of one kind (for merging queued requests).
    virtual bool isSameRequest(const State& a, const State& b);
    // Text form of the value.
    virtual QString string();
    virtual void resetNonValueRelated();
    // Called by the property after a commit; subclasses emit their value
    // signals first and then call this.
    virtual void emitStateChanged();
    virtual void emitStateRejected();
    // Type code of the current State, read under the lock.
    virtual int type();

    State stateSnapshot() const;
    void replaceState(const State& state);

    // The owning property, or null when it is gone. QObject's property(name)
    // stays reachable beside it.
    kiv::refptr<Property> property() const;
    using QObject::property;
    // Both the property and its map, or nulls when either is gone.
    bool lockOwner(kiv::refptr<Property>& property, kiv::refptr<StateMap>& map) const;

signals:
    void stateChanged();
    void stateRejected();

public slots:
    virtual void toJson(QJsonObject& json, State state) = 0;
    virtual void fromJson(QJsonObject json) = 0;
    QString toString();
    QString valueOf();

protected:
    // The "<Kind>: Wrong Type" debug line of the accessors.
    static void reportWrongType(const char* kind);

private:

    kiv::WeakLink m_owner;
    // The owner's Property part, resolved once: the block's object never
    // changes while it lives, so the cast need not be repeated per change.
    mutable std::atomic<Property*> m_ownerProperty{nullptr};
    State m_state;
    ByteLock m_lock; // guards m_state
};

Q_DECLARE_METATYPE(State)
