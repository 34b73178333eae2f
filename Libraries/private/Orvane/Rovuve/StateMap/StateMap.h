#pragma once

// The hub of the application's state: one table from slash paths to
// Properties, created on first use. It owns the translator factory, decides
// on which thread state-change notifications of idle-only properties run (the
// idle thread), holds the restorer while a state file is being loaded and
// formats every state operation as a channel message.
//
// Threads: lookups from any thread are lock-free (PathTable); creation takes
// the table's writer mutex only to insert (the Property is built outside
// it). The idle thread is the constructing thread, re-recorded at every idle
// tick (processDeferredNotifications). Ownership: the application creates one
// OrvaneStateMap on the main thread and hands out kiv::refptr<StateMap>.
// Never: call out (observers, filters, the channel) under the table's writer
// mutex; replaceProperty's `keep` runs there and must not touch the map.

#include "Rovuve/StateMap/PathTable.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateChannel.h"
#include "Rovuve/StateMap/TranslatorFactory.h"

#include "kivUtils/Refcounted.h"

#include <QMetaType>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QString;
class QTextStream;
class QVariant;
class StateNode;

// What the map needs of a state-file reader while a file is being restored
// (the JSON reader implements it).
class StateRestorer
{
public:
    virtual ~StateRestorer() = default;
    // Applies the stored value of the path, if the file holds one; the
    // property first gets defaultState when it has no translator.
    virtual bool lookupStoredValue(const std::string& path, const State& defaultState) = 0;
    // Restores a node's subtree; returns whether anything was restored.
    virtual bool restoreNode(StateNode* node, int flags, void* progress) = 0;
};

class StateMap : public StateChannel
{
public:
    explicit StateMap(kiv::refptr<TranslatorFactory> factory);
    ~StateMap() override;

    // --- channel receiving side and peer access -----------------------------
    bool receiveState(const std::string& path, const State& state) override;
    virtual bool receiveRequest(const std::string& path, const State& request);
    virtual void fetchState(const std::string& path, State& out);
    virtual void storeState(const std::string& path, const State& state);

    // --- the translators' write paths ---------------------------------------
    virtual void setState(Property* property, const State& state);
    virtual void requestChange(Property* property, const State& request);
    virtual void forwardState(Property* property, const State& state);

    virtual void sendStateChanged(const std::string& path, const State& state);
    virtual void sendSetState(const std::string& path, const State& state);
    virtual void sendRequest(const std::string& path, const State& request);

    // Takes the path out of the table. The map's reference to the removed
    // Property goes once no lookup racing with the removal can still be
    // handing it out (see PathTable).
    virtual void removeProperty(const std::string& path);
    // The property at the path with defaultState applied when force is set or
    // its type differs (a value stored in the file being restored wins).
    virtual kiv::refptr<Property> createProperty(const std::string& path, const State& defaultState, bool force);
    virtual bool restoreState(const std::string& path, const State& state);
    // Writes "StateMapStatistics.txt" into the application's directory.
    virtual void writeStatistics();
    // Queues the property's stateChanged for the idle tick when it is
    // idle-only and the caller is not the idle thread.
    virtual bool deferNotification(Property* property);

    // Never null for a live map: a missing path is created without translator.
    kiv::refptr<Property> getProperty(const std::string& path);
    bool hasProperty(const std::string& path) const;
    // The property at the path, or null; never creates one.
    kiv::refptr<Property> findProperty(const std::string& path) const;
    // The seam for property subclasses kept in the table (redirects): when the
    // entry at the path does not pass `keep`, a new object from `make` (built
    // outside the lock) replaces it or is inserted, and Created is sent. The
    // old entry is retired like a removed one (see removeProperty).
    // Returns the entry in the table afterwards.
    kiv::refptr<Property> replaceProperty(const std::string& path,
                                          const std::function<kiv::refptr<Property>()>& make,
                                          const std::function<bool(Property*)>& keep);
    // The translator's text of the property at the path; an invalid QVariant
    // for a null map, a missing path or a property without translator. Never
    // creates a property.
    static QVariant getPropertyString(StateMap* map, const std::string& path);
    // The text of a string property (created when missing); empty otherwise.
    std::string getStringValue(const std::string& path);

    // The idle tick: records the calling thread as the idle thread, then
    // delivers the deferred notifications in queueing order, and hands the
    // table's retired entries to the collector.
    void processDeferredNotifications();
    std::thread::id idleThread() const noexcept { return m_idleThread.load(); }
    bool isIdleThread() const noexcept { return m_idleThread.load() == std::this_thread::get_id(); }

    // Main thread, once the engine is built: every property notifies its
    // observers with its current State, so that each control sees the values
    // the others settled on. Controls that must not act on such a replay
    // check isAnnouncing().
    void announceAll();
    bool isAnnouncing() const noexcept { return m_announcing.load(std::memory_order_relaxed); }

    // Restorer (state-file reader) while a file is being loaded; while one is
    // installed no stateChanged is sent.
    void installRestorer(std::unique_ptr<StateRestorer> restorer);
    void releaseDeSerializer();
    StateRestorer* restorer() const noexcept { return m_restorer.get(); }
    bool isRestoring() const noexcept { return m_restoring.load(std::memory_order_relaxed); }
    bool lookupStoredValue(const std::string& path, const State& defaultState);

    // Statistics into a given folder (the file name is fixed).
    bool writeStatisticsTo(const QString& directory);
    static constexpr const char* kStatisticsFileName = "StateMapStatistics.txt";

    kiv::refptr<TranslatorFactory> factory() const { return m_factory; }
    size_t propertyCount() const;

    static kiv::refptr<StateMap> lockWeak(const kiv::WeakCounter* weak) { return kiv::lockWeak<StateMap>(weak); }

private:
    PathTable m_table;
    kiv::refptr<TranslatorFactory> m_factory;
    std::vector<kiv::refptr<Property>> m_deferred;
    std::atomic<std::thread::id> m_idleThread;
    std::mutex m_deferredLock;
    std::unique_ptr<StateRestorer> m_restorer;
    std::atomic<bool> m_restoring{false};
    std::atomic<bool> m_announcing{false};
};

// The application's one map, made with the OrvaneTranslatorFactory.
class OrvaneStateMap : public StateMap
{
public:
    explicit OrvaneStateMap(kiv::refptr<TranslatorFactory> factory);
    ~OrvaneStateMap() override;
};

// Writes "path<TAB>text\n" for every property below the path, following the
// child lists ("<path>children"); false when a "children" entry is not a
// child list.
bool dumpStateTree(QTextStream& stream, StateMap* map, const QString& path);

Q_DECLARE_METATYPE(StateMap*)
