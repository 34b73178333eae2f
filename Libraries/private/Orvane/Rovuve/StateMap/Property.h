#pragma once

// One leaf of the state map: a named, typed value addressed by a slash path.
// It holds the value through one Translator, created from the type code of
// the first State it receives and replaced when a State of another type
// arrives. Changes are told to the observers; filters may veto them first.
//
// Threads: any operation on any thread. Observers and filters are called
// outside the property's lock, on a snapshot of the list, each retained for
// its call. stateChanged runs on the committing thread, except for idle-only
// properties written off the idle thread (queued for the idle tick).
// Translators are created only on the map's idle thread.
// Ownership: created and held by the StateMap (one strong reference per path);
// everybody else holds kiv::refptr<Property>. Observers and filters are held
// through weak links only: whoever registers one keeps it alive.
// Never: call an observer or a filter while holding the lock.

#include "Rovuve/StateMap/ByteLock.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateChannel.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateMap/TranslatorFactory.h"

#include "kivUtils/Refcounted.h"
#include "kivUtils/SpinLock.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class StateMap;

class Property : public kiv::refcounted
{
public:
    // Notification interface; implementations are kiv::refcounted objects.
    class Observer : public virtual kiv::Irefcounted
    {
    public:
        // The translator was installed, replaced or removed; also once on
        // registration with a typed property.
        virtual void translatorChanged(Property* property, kiv::refptr<Translator> translator);
        // The State changed; also once on registration with a typed property.
        virtual void stateChanged(Property* property);
    };

    // Veto interface (the filter items build on it).
    class Filter : public virtual kiv::Irefcounted
    {
    public:
        // false refuses the State or request.
        virtual bool checkStateOperation(StateChannel::MessageType type, const State& state) = 0;
        // Leave the property this filter is attached to.
        virtual void detach() = 0;
        virtual void setProperty(Property* property) = 0;
    };

    Property(const std::string& path, kiv::refptr<TranslatorFactory> factory, StateMap* map);
    ~Property() override;

    virtual kiv::refptr<Translator> getTranslator();
    // The translator's State type, -1 without translator.
    virtual int stateType();
    virtual const std::string& path() const;
    // Runs the filters on a State and commits it; forward also reports it to
    // the map's channel.
    virtual bool applyFilteredChange(const State& state, bool forward);
    // Metadata requests change only the metadata; others run the filters, the
    // translator's applyRequest and applyFilteredChange.
    virtual bool handleRequest(const State& request, bool forward);
    // notifyNow: commit and notify. Otherwise only make sure a translator of
    // the State's type exists (never overwrites a value of that type).
    virtual void set(const State& state, bool notifyNow);
    virtual void notifyStateChanged();
    virtual void setNotifyOnIdleThread(bool idleOnly);
    virtual void notifyTranslatorChanged();
    // The one place where a new value is committed.
    virtual void notify(const State& state, int oldType);

    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);
    void addFilter(Filter* filter);
    void removeFilter(Filter* filter);

    // Snapshot of the current State; type -1 without translator.
    State getState();
    kiv::refptr<Translator> createTranslator(int type);
    bool checkFilters(StateChannel::MessageType type, const State& state);

    // The translator when it is a T; empty otherwise.
    template <class T>
    kiv::refptr<T> getTranslator()
    {
        const kiv::refptr<Translator> translator = getTranslator();
        return kiv::refptr<T>(dynamic_cast<T*>(translator.get()));
    }
    int translatorType() { return stateType(); }

    kiv::refptr<StateMap> stateMap() const;
    bool isIdleOnly() const noexcept { return m_idleOnly.load(std::memory_order_relaxed); }
    int32_t filterCount() const noexcept { return m_filterCount.load(std::memory_order_relaxed); }
    uint32_t peerCount() const noexcept { return m_peerCount.load(); }
    void addPeer() noexcept { m_peerCount.fetch_add(1); }
    // The metadata State (type -10, 12 bytes: filter count, flags A and B).
    State metadata();

protected:
    // Swaps the translator under the lock; the old one is released outside it.
    void installTranslator(kiv::refptr<Translator> translator);

private:
    struct ObserverLink
    {
        kiv::WeakLink link;
        Observer* observer;
    };
    struct FilterLink
    {
        kiv::WeakLink link;
        Filter* filter;
    };
    // Lists are immutable once published: a notification takes the current
    // list (one share-count change) and walks it outside the lock, while
    // add/remove publish a new list.
    using ObserverList = std::vector<ObserverLink>;
    using FilterList = std::vector<FilterLink>;

    std::shared_ptr<const ObserverList> observerSnapshot();
    std::shared_ptr<const FilterList> filterSnapshot();
    // The commit shared by set and notify; `translator` is the current one
    // when the type is unchanged (the caller already holds it).
    void commit(const State& state, int oldType, kiv::refptr<Translator> translator);
    void notifyObservers(const StateMap& map, const kiv::refptr<Translator>& translator);
    void changeFilterCount(int32_t delta);
    void setMetadataFlags(uint8_t flagA, uint8_t flagB);

    kiv::WeakLink m_map;
    StateMap* m_mapObject; // valid only while m_map locks
    std::shared_ptr<const FilterList> m_filters;
    std::shared_ptr<const ObserverList> m_observers;
    kiv::refptr<TranslatorFactory> m_factory;
    kiv::refptr<Translator> m_translator;
    const std::string m_path;
    std::atomic<uint32_t> m_peerCount{0};
    SpinLock m_lock; // observers, filters and the metadata
    // Guards only the copy or swap of m_translator (one exchange and one
    // store; the reads on every write path must stay cheap).
    ByteLock m_translatorLock;
    std::atomic<bool> m_idleOnly{false};
    std::atomic<int32_t> m_filterCount{0}; // mirrors the metadata's filter count
    State m_meta;
};

Q_DECLARE_METATYPE(Property*)
