#include "Rovuve/StateMapQml/QPropertyObserver.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <sched.h>
#include <vector>

namespace {

// Forwarders this thread is currently calling through, so that an observer
// destroyed from inside its own notification does not wait for itself.
thread_local std::vector<const void*> tlsForwardersInCall;

constexpr char kStateChangedSlot[] = "stateChangedSlot(kiv::refptr<Property>)";

} // namespace

class QPropertyObserver::StateChangeForwarder::CallScope
{
public:
    explicit CallScope(StateChangeForwarder* forwarder)
        : m_forwarder(forwarder)
    {
        m_forwarder->m_callsInProgress.fetch_add(1);
        tlsForwardersInCall.push_back(forwarder);
    }
    ~CallScope()
    {
        tlsForwardersInCall.pop_back();
        m_forwarder->m_callsInProgress.fetch_sub(1);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    StateChangeForwarder* m_forwarder;
};

QPropertyObserver::StateChangeForwarder::StateChangeForwarder(QPropertyObserver* observer)
    : m_observer(observer)
{
}

QPropertyObserver::StateChangeForwarder::~StateChangeForwarder() = default;

void QPropertyObserver::StateChangeForwarder::disconnectObserver()
{
    m_observer.store(nullptr);
    const int own = int(std::count(tlsForwardersInCall.begin(), tlsForwardersInCall.end(), this));
    while (m_callsInProgress.load() > own)
        sched_yield();
}

void QPropertyObserver::StateChangeForwarder::translatorChanged(Property* property,
                                                                kiv::refptr<Translator> translator)
{
    CallScope scope(this);
    if (QPropertyObserver* observer = m_observer.load())
        observer->onTranslatorChanged(property, std::move(translator));
}

void QPropertyObserver::StateChangeForwarder::stateChanged(Property* property)
{
    CallScope scope(this);
    QPropertyObserver* observer = m_observer.load();
    if (!observer)
        return;
    if (!observer->m_queued) {
        observer->onStateChanged(property);
        return;
    }
    observer->deliverQueued(property);
}

QPropertyObserver::QPropertyObserver()
    : m_forwarder(kiv::makeRef<StateChangeForwarder>(this))
{
}

QPropertyObserver::~QPropertyObserver()
{
    m_forwarder->disconnectObserver();
    m_forwarder.reset();
}

void QPropertyObserver::onTranslatorChanged(Property*, kiv::refptr<Translator>) {}

void QPropertyObserver::onStateChanged(Property*) {}

void QPropertyObserver::deliverQueued(Property* property)
{
    // A queued call copies its argument through the meta-type system.
    static const int refptrType = qRegisterMetaType<kiv::refptr<Property>>("kiv::refptr<Property>");
    (void)refptrType;
    if (!m_resolved) {
        m_object = dynamic_cast<QObject*>(this);
        if (m_object) {
            const int index = m_object->metaObject()->indexOfMethod(kStateChangedSlot);
            m_method = index >= 0 ? m_object->metaObject()->method(index) : QMetaMethod();
        }
    }
    if (!m_object || !m_method.isValid())
        return;
    const Qt::ConnectionType type =
        QThread::currentThread() == m_object->thread() ? Qt::DirectConnection : Qt::QueuedConnection;
    m_method.invoke(m_object, type, Q_ARG(kiv::refptr<Property>, kiv::refptr<Property>(property)));
}
