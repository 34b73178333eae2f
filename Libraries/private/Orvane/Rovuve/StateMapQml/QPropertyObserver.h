#pragma once

// The bridge that lets a Qt object observe a Property. Properties keep
// observers only through weak links and Qt objects live by Qt parents and QML
// engines, not by counts; so the Qt object (mixing in QPropertyObserver) owns a
// small counted forwarder, and that forwarder is what it registers with
// properties.
//
// Threads: notifications arrive on the thread that changed the property. In
// direct mode (the default) onStateChanged/onTranslatorChanged run there; in
// queued mode stateChanged becomes a call of the object's slot
// "stateChangedSlot(kiv::refptr<Property>)" on the object's own thread.
// Ownership: the QPropertyObserver holds the one strong reference to its
// forwarder. Never: let a notification reach a destroyed observer: the
// destructor clears the back pointer and waits for calls in progress on
// other threads.

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/Translator.h"

#include "kivUtils/Refcounted.h"

#include <QMetaMethod>
#include <QMetaType>

#include <atomic>

class QObject;

class QPropertyObserver
{
public:
    class StateChangeForwarder : public Property::Observer, public kiv::refcounted
    {
    public:
        explicit StateChangeForwarder(QPropertyObserver* observer);
        ~StateChangeForwarder() override;

        void translatorChanged(Property* property, kiv::refptr<Translator> translator) override;
        void stateChanged(Property* property) override;

        // Clears the back pointer and waits until no other thread is inside
        // a call to the observer.
        void disconnectObserver();

    private:
        class CallScope;
        std::atomic<QPropertyObserver*> m_observer;
        std::atomic<int> m_callsInProgress{0};
    };

    QPropertyObserver();
    QPropertyObserver(const QPropertyObserver&) = delete;
    QPropertyObserver& operator=(const QPropertyObserver&) = delete;
    virtual ~QPropertyObserver();

    virtual void onTranslatorChanged(Property* property, kiv::refptr<Translator> translator);
    virtual void onStateChanged(Property* property);

    // What subclasses register with (and remove from) their properties.
    Property::Observer* forwarder() const { return m_forwarder.get(); }

    void setQueued(bool queued) { m_queued = queued; }
    bool isQueued() const { return m_queued; }

private:
    friend class StateChangeForwarder;
    void deliverQueued(Property* property);

    kiv::refptr<StateChangeForwarder> m_forwarder;
    QObject* m_object = nullptr;
    QMetaMethod m_method;
    bool m_queued = false;
    bool m_resolved = false;
};

Q_DECLARE_METATYPE(kiv::refptr<Property>)
