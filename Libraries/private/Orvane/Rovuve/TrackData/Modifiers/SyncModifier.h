// Slot 10: beat sync. It does not move the play position frame by frame; it
// acts once per audio block, when the deck's audio node tells it whether the
// deck leads its sync group (SyncEvents::SyncAsMaster) or follows it
// (SyncEvents::SyncAsSlave, with the group's tempo and beat, the sync mode
// and the block length):
// - as master it drops any running speed correction;
// - as slave it adopts the master's tempo and, in bar and beat mode,
//   removes the phase error: by a shift on the first playing block or for a
//   large error, by a speed correction within [0.9, 1.1] for an error up to
//   half a beat, or by offsetting the slip position while slip mode holds it.
// Around this it watches what breaks a phase relationship (reverse play,
// nudging, scratching, jumps that are no whole number of sync periods, loops
// that do not fit the period) and asks the deck's sync control to fall back
// to tempo sync; it asks for phase resets of the master when the deck plays
// alone, reports whether the transport runs, asks to give up mastership on a
// stop or at the track's end, and fills the group's sync information while
// the deck is master.
//
// Failure: a sync computation that throws (a broken beat position, a grid
// that cannot convert it) never leaves the handlers. The deck drops its
// speed correction and plays free until its next start or track; the idle
// pass logs the cause once.
//
// Threads: every handler and positionMoved on the deck's audio thread (or on
// a thread that dispatches at once while the deck's audio does not run);
// idle on the idle thread. Never allocates, frees or locks on the audio
// thread.
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Audio/SyncDefinitions.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/OtherStackListener.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include <atomic>
#include <memory>

class SyncModifier : public PositionModifierBase, public OtherStackListener
{
public:
    static constexpr double kPhaseTolerance = 0.0002; // beats left alone
    static constexpr double kGradualLimit = 0.5;       // beats pulled in by speed
    static constexpr double kMinCorrection = 0.9;
    static constexpr double kMaxCorrection = 1.1;
    static constexpr double kCorrectionWindowSeconds = 0.1;

    SyncModifier(PositionModifierStack* stack, int numberOfDecks);
    ~SyncModifier() override;

    void process(double& position) override;
    void reset() override;
    // IDLE THREAD: logs a sync failure once.
    void idle() override;

    // AUDIO THREAD: after every jump and shift, once the new position is
    // stored, with the offset moved and the modifier that moved it.
    virtual void positionMoved(const double& offset, PositionModifierBase& origin);
    void startListening(EventManager& other) override;
    void stopListening(EventManager& other) override;

    // AUDIO THREAD (and the deck sync controls, which read it unlocked): the
    // beat position this deck reports to its group; mirrored inside its bar
    // while the deck plays in reverse.
    double syncPosition() const;

    // The deck's sync information: the stack's, so that the deck's tempo is
    // the one this modifier keeps.
    const std::shared_ptr<kiv::SyncInfo>& syncInfo() const { return m_syncInfo; }
    int numberOfDecks() const { return int(listenedDecks.size()); }

    // Read by tests and the benchmark (audio thread state).
    bool isMaster() const { return m_isMaster; }
    bool isPlaying() const { return m_playing; }
    bool phaseSyncLost() const { return m_phaseSyncLost; }
    bool loopConflict() const { return m_loopConflict; }
    bool tempoSyncRequested() const { return m_tempoSyncRequested; }
    bool transportRunning() const { return m_transportRunning; }
    bool playsFree() const { return m_playsFree; }
    double syncPeriod() const { return m_syncPeriod; }
    double speedCorrection() const { return m_speedCorrection; }
    double sentSpeedCorrection() const { return m_sentSpeedCorrection; }
    double originalTempo() const { return m_originalTempo; }
    // Any thread: failures caught since construction.
    int failures() const { return m_failures.load(std::memory_order_relaxed); }

    static double periodOf(int mode);
    // A loop's length is a whole number of periods.
    static bool lengthFitsPeriod(const kivDj::LoopRegion& loop, double period);

private:
    void onSyncModeOnActivationChanged(const SyncEvents::SyncModeOnActivationChanged& event);
    void onSyncAsMaster(const SyncEvents::SyncAsMaster& event);
    void onCanHaveSlaves(const SyncEvents::CanHaveSlaves& event);
    void onGlobalTempoLock(const SyncEvents::GlobalTempoLock& event);
    void onSyncAsSlave(const SyncEvents::SyncAsSlave& event);
    void onUpdateSyncInfo(const SyncEvents::UpdateSyncInfo&);
    void onResetPhaseTo(const SyncEvents::ResetPhaseTo& event);
    void onRequestMasterSyncInfo(const SyncEvents::RequestMasterSyncInfo& event);
    void onLoopChanged(const LoopEvents::LoopChanged& event);
    void onSlipInActionChanged(const SlipModeEvents::InActionChanged& event);
    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event);
    void onAnyOtherSyncedDeckPlaying(const SyncEvents::AnyOtherSyncedDeckPlaying& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onNudgeStart(const NudgeEvents::Start&);
    void onNudgeStop(const NudgeEvents::Stop&);
    void onPhaseResetToNextPlaybackPosition(const SyncEvents::PhaseResetToNextPlaybackPosition&);
    void onAnyOtherDeviceSyncedAndPlayingChanged(const SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged& event);
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onLoopJump(const SlipModeEvents::LoopJumpEvent& event);
    void onTempoSyncAccepted(const SyncEvents::TempoSyncAccepted&);
    void onTempoSyncDiscarded(const SyncEvents::TempoSyncDiscarded&);

    void masterBlock();
    void slaveBlock(const SyncEvents::SyncAsSlave& event);
    void matchPhase(const SyncEvents::SyncAsSlave& event, const kiv::SyncInfo& master);
    void finishSlaveBlock();
    void fillMasterSyncInfo(const SyncEvents::RequestMasterSyncInfo& event);
    void positionMovedBy(double offset, int origin);
    void adoptMasterTempo(const kiv::SyncInfo& master);
    void reviewPhaseSync();
    bool phaseSyncWanted();
    void requestTempoSync();
    void sendTempoSyncRequest();
    void requestPhaseReset();
    void publishTransportState();
    void updateLoopConflict(const kivDj::LoopRegion& loop, double position);
    void takePeriod(int mode);
    double playbackTempo() const;
    void dispatch(Event& event);
    // AUDIO THREAD: the deck plays free from here; the cause waits for idle.
    void failed(const char* what) noexcept;

    bool m_wasPlaying = false;
    bool m_playing = false;
    bool m_tempoOnlyLastBlock = false;
    bool m_isMaster = false;
    bool m_canHaveSlaves = false;
    bool m_globalTempoLock = false;
    std::shared_ptr<kiv::SyncInfo> m_syncInfo;
    int m_syncModeOnActivation = kiv::SyncDefinitions::Unset;
    double m_syncPeriod = 4.0;
    bool m_slipInAction = false;
    double m_speedCorrection = 1.0;
    double m_sentSpeedCorrection = 1.0;
    double m_originalTempo = 120.0;
    bool m_otherSyncedDeckPlaying = false;
    bool m_phaseSyncLost = false;
    bool m_loopConflict = false;
    bool m_scratching = false;
    bool m_nudging = false;
    bool m_beatGridChanged = false;
    int m_playDirection = 0;
    bool m_otherDeviceSyncedAndPlaying = false;
    bool m_jumpBreaksPhase = false;
    bool m_slipPause = false;
    bool m_cueActive = false;
    bool m_transportRunning = false;
    bool m_tempoSyncRequested = false;

    bool m_playsFree = false;
    std::atomic<int> m_failures{0};
    std::atomic<bool> m_failureLogged{true};
    static constexpr int kCauseLength = 96;
    char m_cause[kCauseLength] = {};
};
