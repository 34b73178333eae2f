// Tempo and beat position shared between sync participants (decks, the
// global master clock, beat-locked chains and plug-in instances).
//
// SyncInfo records are shared through std::shared_ptr and read and written
// field by field without a lock on the audio thread. setBeatPhase throws on a
// NaN or infinite beat: callers on the audio thread rely on the device layer's
// thread edge to catch it. Group membership is edited on control threads
// under the group's mutex and published to the audio thread without a lock.
#pragma once

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include "kivUtils/Refcounted.h"

#include <QRecursiveMutex>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class SyncInfo
{
public:
    struct KeyInfo {
        virtual ~KeyInfo() = default;
        int32_t keyIndex = 0;
        int32_t keyOption = 0;
        double keyRatio = 1.0;
    };

    virtual ~SyncInfo() = default;

    // Throws std::runtime_error("beatphase broken: <beat>") for a NaN or
    // infinite beat, after resetting currentBeat to 0.
    void setBeatPhase(const double& beat);
    double barLength() const { return timeSignatureNumerator / timeSignatureDenominator * 4.0; }

    double timeSignatureDenominator = 4.0;
    double timeSignatureNumerator = 4.0;
    double reserved = 0.0;
    double tempo = 120.0;
    double currentBeat = 0.0;
    double beatPhase = 0.0;
};

class SyncGroup;

// A participant of a sync group.
//
// Threads: the group link is set by the group's write operations, on control
// threads under the updater's and the group's mutexes, and read only there.
// requestGroupPhase may come from any thread, the audio thread included: it
// touches nothing but the object's own atomics, which the group's advance on
// the audio thread takes, so that no thread ever reads a link while a group
// write changes it, and no group is ever released on the audio thread.
class Syncable : public virtual Irefcounted
{
public:
    ~Syncable() override = default;

    virtual void setSyncGroup(const std::weak_ptr<SyncGroup>& group);
    virtual void setParticipationMode(bool on) { m_participationMode = on ? 1 : 0; }
    virtual void setSyncMode(int32_t mode) { m_syncMode = mode; }
    virtual int32_t syncMode() const { return m_syncMode; }
    virtual double getTempo() = 0;
    virtual void followMaster(const std::shared_ptr<SyncInfo>& master, bool asMaster) = 0;
    virtual void advance(void* a, void* b, int32_t samples) {}
    virtual void becomeMaster() = 0;
    virtual void resetPhase(double& beat) = 0;
    // Any thread, never locks or allocates: the group this object belongs to
    // now moves its phase to value at its next advance. A request made
    // outside any group is dropped, and so is one whose object has moved to
    // another group before its old group advanced. Of several requests
    // before one advance the last one counts.
    virtual void requestGroupPhase(double value);
    // AUDIO THREAD (the group's advance): takes the pending request when it
    // was made in group (true); a request made in another group stays.
    bool takeGroupPhaseRequest(const SyncGroup* group, double& value);
    // Control threads: forgets a pending request.
    void dropGroupPhaseRequest() { m_requestGroup.store(nullptr); }
    // Any thread: the phase still waiting for the group's advance.
    bool pendingGroupPhase(double& value) const;
    // Whether the participant moves: a standing master keeps its group's
    // phase where it is.
    virtual bool isSyncRunning() { return true; }

    std::weak_ptr<SyncGroup> syncGroup() const { return m_group; }
    bool participationMode() const { return m_participationMode != 0; }

private:
    // Control threads only (see above).
    std::weak_ptr<SyncGroup> m_group;
    // The linked group's address and the group a pending request was made
    // for: identities to compare, never followed to the group.
    std::atomic<const SyncGroup*> m_linkedGroup{nullptr};
    std::atomic<const SyncGroup*> m_requestGroup{nullptr};
    std::atomic<double> m_requestedPhase{0.0};
    int32_t m_syncMode = 0;
    uint8_t m_participationMode = 1;
};

// The double buffer shared by a sync group and the updater: writers (control
// threads) change one copy under a mutex and publish it when their outermost
// write section ends; the reader (the audio thread) switches to a published
// copy without locking and keeps using it until the next one is published.
// A copy the reader has switched away from is rewritten only after the
// reader took the newer one, so a reader never sees a half-written copy.
class SyncPublisher
{
public:
    enum PublishState : int32_t { Nothing = 0, Published = 1, Taken = 2 };

    // Begins a write section (sections nest on one thread); returns true when the caller must bring the
    // new write copy (writeIndex()) up to date from the last published one
    // (the other index).
    bool beginWrite();
    void endWrite();
    // AUDIO THREAD: never locks or allocates. Returns the copy to read.
    int takePublished();

    int writeIndex() const { return m_writeIndex; }
    int readIndex() const { return m_readIndex.load(std::memory_order_relaxed); }
    int32_t publishState() const { return m_publishState.load(); }
    QRecursiveMutex& mutex() { return m_mutex; }

private:
    // Recursive so that a write section may hold inner ones: the state is
    // published once, when the outermost ends.
    QRecursiveMutex m_mutex;
    std::atomic<int32_t> m_publishState{Nothing};
    std::atomic<int32_t> m_writers{0};
    // Written by writers only, under the mutex.
    uint8_t m_writeIndex = 1;
    // Written by the reader only.
    std::atomic<uint8_t> m_readIndex{0};
    bool m_dirty = false;
};

// One sync group: an optional master and its members. Members are kept
// sorted by address, without duplicates, the master first.
//
// Threads: the write operations run on control threads (each one write
// section under the group's mutex); the audio thread reads through read().
// Owner: the SyncUpdater's table (std::shared_ptr); members hold a weak link.
class SyncGroup : public std::enable_shared_from_this<SyncGroup>
{
public:
    struct Slot {
        std::shared_ptr<SyncInfo> info = std::make_shared<SyncInfo>();
        refptr<Syncable> master;
        std::vector<refptr<Syncable>> members;
    };

    SyncGroup();
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    // Control threads.
    void removeMember(Syncable* syncable);
    void removeMaster(Syncable* syncable);
    void setMaster(Syncable* syncable);
    void addMember(Syncable* syncable);

    // AUDIO THREAD: the latest published state. Valid until the next call.
    const Slot& read();

    // Control threads: a snapshot of the state writers see (under the mutex).
    Slot writerState();
    bool hasMaster() const { return m_hasMaster.load() != 0; }
    int32_t publishState() const { return m_publisher.publishState(); }

    // AUDIO THREAD: the group's own clock, advanced once per block. Read by
    // control threads only as a relaxed snapshot.
    std::atomic<double> phase{0.0};
    std::atomic<double> tempo{vxStreamInfo::kDefaultTempo};
    std::atomic<double> phaseChange{0.0};

private:
    friend class SyncUpdater;
    class WriteSection;

    void normalise(Slot& slot);

    SyncPublisher m_publisher;
    Slot m_slots[2];
    std::atomic<int32_t> m_hasMaster{0};
};

// The engine's table of 16 sync groups: group 0 is the global group, group n
// deck n's own group. The membership changes keep an object in at most one
// group. Lock order: the updater's mutex, then a group's.
//
// Threads: control threads change memberships; the audio thread reads the
// table through group() without locking.
// Owner: the engine (kiv::refptr).
class SyncUpdater : public refcounted
{
public:
    static constexpr int kGroupCount = 16;

    SyncUpdater();
    ~SyncUpdater() override;

    // Control threads. A group index outside 0 to 15 is refused with a log line.
    void removeMaster(int group, Syncable* syncable);
    void setMaster(int group, Syncable* syncable);
    void removeMember(int group, Syncable* syncable);
    void join(int group, Syncable* syncable);

    // The names the sync controls use for the same four changes.
    void makeMaster(int group, Syncable* syncable) { setMaster(group, syncable); }
    void makeFollower(int group, Syncable* syncable) { join(group, syncable); }
    void dropMaster(int group, Syncable* syncable) { removeMaster(group, syncable); }
    void dropFollower(int group, Syncable* syncable) { removeMember(group, syncable); }

    // AUDIO THREAD: the group of the latest published table.
    SyncGroup* group(int index);
    // AUDIO THREAD, before the block renders: switches to published copies,
    // moves every group's phase on by `frames` at its master's tempo (its
    // own without a master), applies a phase request pending on the master
    // or a member (the last of the members, in their order, when several
    // ask) and hands the group's sync information to every member.
    void advanceGroups(int32_t frames, float sampleRate);
    // AUDIO THREAD, after the block rendered: every member's post-render step.
    void finishGroups(int32_t frames);
    // Control threads: the group writers change.
    std::shared_ptr<SyncGroup> groupForWriting(int index);

private:
    class WriteSection;
    using Table = std::array<std::shared_ptr<SyncGroup>, kGroupCount>;

    SyncPublisher m_publisher;
    Table m_tables[2];
};

class SyncInfovxStreamInfoConnector : public refcounted
{
public:
    SyncInfovxStreamInfoConnector() : syncInfo(std::make_shared<SyncInfo>()) {}

    // AUDIO THREAD: advances the beat by n samples and mirrors it into stream.
    void update(int32_t samples, vxStreamInfo* stream);
    void copyTo(SyncInfo& target) const;
    void copyFrom(const SyncInfo& source);

    std::shared_ptr<SyncInfo> syncInfo;
};

// Change flags handed to Dsp::syncChanged.
constexpr int32_t kSyncBeatMoved = 8;
constexpr int32_t kSyncTempoChanged = 32;
constexpr int32_t kSyncTempoOnlyMode = 2;
constexpr double kBeatJumpThreshold = 0.01;

// AUDIO THREAD: brings a stream description in line with a SyncInfo and
// notifies the node.
void applySyncInfo(const std::shared_ptr<SyncInfo>& info, int32_t mode, vxStreamInfo* stream, Dsp* node);

// A chain that follows a master but can never be one. It keeps its own stream
// description; from the host's it takes only the sample rate.
class SyncableDspChain : public Syncable, public DspChain
{
public:
    SyncableDspChain();
    ~SyncableDspChain() override;

    double getTempo() override;
    void followMaster(const std::shared_ptr<SyncInfo>& master, bool asMaster) override;
    void advance(void* a, void* b, int32_t samples) override;
    void becomeMaster() override;
    void resetPhase(double& beat) override;
    bool setStreamInfo(vxStreamInfo* info) override;

    vxStreamInfo& ownStreamInfo() { return m_ownInfo; }
    SyncInfovxStreamInfoConnector* connector() const { return m_connector.get(); }

private:
    vxStreamInfo m_ownInfo;
    refptr<SyncInfovxStreamInfoConnector> m_connector;
    uint8_t m_described = 0;
};

} // namespace kiv
