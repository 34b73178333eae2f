#pragma once
// Carries a track collection's notices from the thread that fills it (a job
// worker, the library's notifier) to a receiver on its own thread. The
// collection holds the relay weakly; the receiver holds it strongly and
// detaches it before it goes, after which no notice reaches it.
#include "Librarian/src/Search/TrackCollection.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class CollectionRelay : public librarian::TrackCollectionChangeObserverInterface,
                        public std::enable_shared_from_this<CollectionRelay>
{
public:
    using Collection = std::shared_ptr<librarian::TrackCollection>;
    struct Handlers
    {
        // On the receiver's thread.
        std::function<void(const Collection&, int first, int count)> inserted;
        std::function<void(const Collection&)> complete;
        // On the notifying thread: the receiver decides how to get to its own.
        std::function<void(const Collection&)> changed;
    };

    CollectionRelay(QObject* receiver, Handlers handlers)
        : m_receiver(receiver)
        , m_handlers(std::move(handlers))
    {
    }

    // Stops observing the old collection and observes the new one; a new one
    // that is complete already is reported at once.
    void take(const Collection& collection)
    {
        Collection old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            old = std::exchange(m_collection, collection);
        }
        if (old == collection)
            return;
        if (old)
            old->removeObserver(shared_from_this());
        if (collection) {
            collection->addObserver(shared_from_this());
            if (collection->isComplete())
                onCollectionComplete(collection);
        }
    }

    Collection collection() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_collection;
    }

    // The receiver's destructor: no notice reaches it afterwards.
    void detach()
    {
        take(nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receiver = nullptr;
    }

    void onTracksInserted(const Collection& collection, int first, int count) override
    {
        post([collection, first, count](const Handlers& h) {
            if (h.inserted)
                h.inserted(collection, first, count);
        });
    }
    void onCollectionChanged(const Collection& collection) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver && m_handlers.changed)
            m_handlers.changed(collection);
    }
    void onCollectionComplete(const Collection& collection) override
    {
        post([collection](const Handlers& h) {
            if (h.complete)
                h.complete(collection);
        });
    }

private:
    void post(std::function<void(const Handlers&)> call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_receiver)
            return;
        // The receiver's mutex-guarded pointer is good while the lock is held;
        // the queued call checks the relay again when it runs.
        const std::weak_ptr<CollectionRelay> self = weak_from_this();
        QMetaObject::invokeMethod(
            m_receiver,
            [self, call = std::move(call)] {
                const auto relay = self.lock();
                if (!relay)
                    return;
                Handlers handlers;
                {
                    std::lock_guard<std::mutex> lock(relay->m_mutex);
                    if (!relay->m_receiver)
                        return;
                    handlers = relay->m_handlers;
                }
                call(handlers);
            },
            Qt::QueuedConnection);
    }

    mutable std::mutex m_mutex;
    QObject* m_receiver;
    Handlers m_handlers;
    Collection m_collection;
};
