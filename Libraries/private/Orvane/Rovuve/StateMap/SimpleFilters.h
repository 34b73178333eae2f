#pragma once

// Vetoes on the changes of one property that need nothing but the state map:
// every State about to be applied and every request sent to a property runs
// through its filters first; a filter that answers false drops the change
// (the translator emits stateRejected). SimpleFilter freezes a property while
// it does not accept; TimedSimpleFilter freezes it until its timer runs out.
//
// Threads: filters run on the thread that applies the change, under the
// property's filter lock; owners switch accept from their own threads
// without that lock, so it is an atomic flag (a switch only has to hold for
// the changes that come after it: relaxed order). Ownership: a property holds its filters through
// weak links; whoever makes a filter keeps it alive.

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateChannel.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <atomic>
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
    void setAccept(bool accept) { m_accept.store(accept, std::memory_order_relaxed); }
    bool accept() const { return m_accept.load(std::memory_order_relaxed); }

protected:
    std::atomic<bool> m_accept;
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
