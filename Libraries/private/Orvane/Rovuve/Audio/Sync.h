// Tempo and beat position shared between sync participants (decks, the
// global master clock, beat-locked chains and plug-in instances).
//
// SyncInfo records are shared through std::shared_ptr and read and written
// field by field without a lock on the audio thread. setBeatPhase throws on a
// NaN or infinite beat: callers on the audio thread rely on the device layer's
// thread edge to catch it. Group membership is edited under the group's
// recursive mutex on control threads only.
#pragma once

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include "kivUtils/Refcounted.h"

#include <QRecursiveMutex>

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

class Syncable : public virtual Irefcounted
{
public:
    ~Syncable() override = default;

    virtual void setSyncGroup(const std::weak_ptr<SyncGroup>& group) { m_group = group; }
    virtual void setParticipationMode(bool on) { m_participationMode = on ? 1 : 0; }
    virtual void setSyncMode(int32_t mode) { m_syncMode = mode; }
    virtual int32_t syncMode() const { return m_syncMode; }
    virtual double getTempo() = 0;
    virtual void followMaster(const std::shared_ptr<SyncInfo>& master, bool asMaster) = 0;
    virtual void advance(void* a, void* b, int32_t samples) {}
    virtual void becomeMaster() = 0;
    virtual void resetPhase(double& beat) = 0;
    virtual void requestGroupPhase(double value);

    std::weak_ptr<SyncGroup> syncGroup() const { return m_group; }
    bool participationMode() const { return m_participationMode != 0; }

private:
    std::weak_ptr<SyncGroup> m_group;
    int32_t m_syncMode = 0;
    uint8_t m_participationMode = 1;
};

class SyncGroup : public std::enable_shared_from_this<SyncGroup>
{
public:
    enum HandOver : int32_t { None = 0, Refresh = 1, Exchange = 2 };
    struct Slot {
        std::shared_ptr<SyncInfo> info = std::make_shared<SyncInfo>();
        refptr<Syncable> master;
        std::vector<refptr<Syncable>> members;
    };

    SyncGroup() = default;
    ~SyncGroup();

    QRecursiveMutex& lock() { return m_lock; }
    // Caller holds lock(). Takes a pending hand-over request unless busy;
    // returns the request it took.
    int32_t takeHandOver();
    void requestHandOver(int32_t request) { handOverState.store(request); }
    Slot& slot(int index) { return m_slots[index]; }
    // The slot the next exchange writes.
    int targetSlot() const { return m_targetSelector ? 0 : 1; }

    std::atomic<int32_t> handOverState{0};
    std::atomic<int32_t> busyState{0};
    uint8_t sourceSlot = 1;
    uint8_t refreshRequested = 0;
    int32_t reservedCounter = 0;
    std::atomic<uint8_t> phaseRequestPending{0};
    std::atomic<double> requestedPhase{0.0};
    double groupValueA = 0.0;
    double groupTempo = 120.0;
    double groupValueB = 0.0;

private:
    QRecursiveMutex m_lock;
    Slot m_slots[2];
    uint8_t m_targetSelector = 0;
};

// The same double-buffer pattern for lists of shared entries.
class SyncUpdater : public refcounted
{
public:
    ~SyncUpdater() override = default;
    QMutex mutex;
    std::vector<std::shared_ptr<void>> copies[2];
    uint8_t sourceSlot = 1;
    uint8_t targetSelector = 0;
    uint8_t refreshRequested = 0;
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
