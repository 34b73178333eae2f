// Every event class that travels through a deck's or a player's
// EventManager, grouped by family. Subscription and lookup use the concrete
// class; aspects only carry payload. Events holding counted references
// release them in their destructors, which run on the idle thread.
#pragma once

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Audio/SyncDefinitions.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/LoopRegion.h"

#include "kivUtils/Refcounted.h"

#include <cstdint>
#include <memory>
#include <vector>

class BeatAudioReaderBase;

namespace PlaybackEvents {
class Play : public AcceptableEvent {};
class Stop : public AcceptableEvent {};
class StopImmediately : public AcceptableEvent {};
class PlayStateChanged : public Event { public: bool playing = false; };
class DirectionChange : public Event { public: int direction = 0; bool bleep = false; };
class PlaybackTempoChange : public Event { public: double tempo = 0.0; double originalTempo = 0.0; };
class TempoCorrection : public Event { public: double value = 1.0; };
} // namespace PlaybackEvents

namespace ScratchEvents {
class Start : public Event {};
class Stop : public Event {};
class StartMovePaused : public Event {};
class StopMovePaused : public Event {};
class RampUpStart : public Event {};
class RampUpStop : public Event {};
class RampDownStart : public Event {};
class RampDownStop : public Event {};
class DirectionChange : public Event { public: int value = 0; };
} // namespace ScratchEvents

namespace RampDownEvents {
class InRampDown : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class ChangeRampTime : public Event { public: double rampTime = 0.0; };
} // namespace RampDownEvents

namespace SeekEvents {
class ForwardStart : public Event {};
class ForwardStop : public Event {};
class BackwardStart : public Event {};
class BackwardStop : public Event {};
class SeekStart : public Event {};
class SeekStop : public Event {};
} // namespace SeekEvents

namespace NudgeEvents {
class Start : public Event {};
class Stop : public Event {};
class Nudge : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
} // namespace NudgeEvents

namespace JumpEvents {
class Jump : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class JumpByBeats : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
} // namespace JumpEvents

namespace InstantDoubleEvents {
class Jump : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
} // namespace InstantDoubleEvents

namespace CueEvents {
class RequestCue : public Event { public: double position = 0.0; };
class TriggerCue : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class ReleaseCue : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class PlayStutter : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class StateChanged : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
// A hot cue's request for the play position. The quick-cue modifier writes
// the (quantised) position and marks the request accepted; requester and
// binding are the asking control's own marks, so that its answer finds its
// way back without any table keyed by the event.
class RequestQuickCue : public AcceptableEvent
{
public:
    int index = 0;
    double position = 0.0;
    const void* requester = nullptr;
    uint64_t binding = 0;
};
class TriggerQuickCue : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class ReleaseQuickCue : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
} // namespace CueEvents

namespace LoopEvents {
class LoopAspect { public: virtual ~LoopAspect() = default; kivDj::LoopRegion loop; };
class IndexAspect : public TemplateAspect<int> {};
class FromStartAspect : public TemplateAspect<bool> {};
class JumpAspect : public TemplateAspect<bool> {};
class SmartModeAspect : public TemplateAspect<bool> {};
class SavedLoopsAspect { public: std::vector<kivDj::LoopRegion> savedLoops; };

#define ORVANE_LOOP_REQUEST(Name) class Name : public Event, public LoopAspect, public Acceptable {};
ORVANE_LOOP_REQUEST(Enable)
ORVANE_LOOP_REQUEST(Disable)
ORVANE_LOOP_REQUEST(DeleteLoopOut)
ORVANE_LOOP_REQUEST(Reloop)
ORVANE_LOOP_REQUEST(SetLoopIn)
ORVANE_LOOP_REQUEST(HalveLoop)
ORVANE_LOOP_REQUEST(DoubleLoop)
ORVANE_LOOP_REQUEST(ShiftLeft)
ORVANE_LOOP_REQUEST(ShiftRight)
ORVANE_LOOP_REQUEST(HalveAutoLoop)
ORVANE_LOOP_REQUEST(DoubleAutoLoop)
#undef ORVANE_LOOP_REQUEST
class SetLoopOut : public Event, public LoopAspect, public SmartModeAspect, public Acceptable {};
class EnableClosest : public Event, public LoopAspect, public SavedLoopsAspect, public Acceptable {};
class CreateAutoLoop : public Event, public LoopAspect, public IndexAspect, public FromStartAspect, public Acceptable {};
class ChangeAutoLoopLength : public Event, public LoopAspect, public IndexAspect, public FromStartAspect,
                             public Acceptable {};
class ChangeAutoLoopLengthDeferred : public Event, public LoopAspect, public IndexAspect, public FromStartAspect,
                                     public Acceptable {};
class CreateLoopAt : public Event, public LoopAspect, public JumpAspect {};
class ChangeAutoLoop : public Event, public LoopAspect, public JumpAspect {};
class Delete : public Event, public LoopAspect {};
class HalveLoopDeferred : public Event, public TemplateAspect<bool> {};
class HalveAutoLoopDeferred : public Event, public TemplateAspect<bool> {};
class LoopChanged : public Event, public LoopAspect {};
class ActiveChangedEvent : public Event, public TemplateAspect<bool> {};
} // namespace LoopEvents

namespace LoopRollEvents {
class DividerChange : public Event, public Acceptable
{
public:
    int divider = 0;
    bool active = false;
    double start = 0.0;
    double end = 0.0;
};
class ActiveChanged : public Event { public: bool active = false; };
} // namespace LoopRollEvents

namespace SlicerEvents {
class Activate : public Event, public Acceptable {};
class Deactivate : public Event {};
class PlaySlice : public TemplateEvent<unsigned int> { using TemplateEvent::TemplateEvent; };
class StopSlicing : public Event {};
class Halve : public Event {};
class Double : public Event {};
class Fixed : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class ForceToFixed : public Event {};
class ActiveSliceChanged : public TemplateEvent<unsigned int> { using TemplateEvent::TemplateEvent; };
class LoopChanged : public Event, public LoopEvents::LoopAspect {};
class ActiveSliceLoopChanged : public Event, public LoopEvents::LoopAspect
{
public:
    ActiveSliceLoopChanged() = default;
    explicit ActiveSliceLoopChanged(const kivDj::LoopRegion& region) { loop = region; }
};
} // namespace SlicerEvents

namespace SlipModeEvents {
class ActiveChangeEvent : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class InActionChanged : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class SlipModePause : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class SlipModeEnd : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class BeatChanged : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class OffsetSlipModePosition : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class LoopJumpEvent : public Event { public: double offset = 0.0; double position = 0.0; };
} // namespace SlipModeEvents

namespace StackEvents {
class DeckIndexAspect { public: virtual ~DeckIndexAspect() = default; int deckIndex = 0; };
// The stack hands back in this event what it replaced: the reader's former
// grid in beatGrid and its own former reader in reader, so that the sender
// releases them with the event it handles, off the audio thread.
class Start : public Event
{
public:
    kiv::refptr<BeatGrid> beatGrid;
    std::shared_ptr<BeatAudioReaderBase> reader;
};
class Stop : public Event {};
class Jump : public Event {};
class BeatChanged : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class ReachedEndEvent : public Event {};
class StartListeningToOtherDeck : public Event, public DeckIndexAspect {};
class StopListeningToOtherDeck : public Event, public DeckIndexAspect {};
class SetDeckIndex : public Event, public DeckIndexAspect {};
// The deck's quantise setting, carried to the audio side in the queue so that
// a cue or loop request pushed after a change of the setting sees the new
// step: grid is the step in eighths of a beat (0: quantising off), span the
// divisor of a hot-cue jump's tolerance.
class QuantizeChanged : public Event
{
public:
    double grid = 0.0;
    double span = 2.0;
};
} // namespace StackEvents

namespace SyncEvents {
class TempoAspect : public TemplateAspect<double> { public: virtual double tempo() const { return value; } };
class NumSamplesAspect : public TemplateAspect<unsigned int>
{
public:
    virtual unsigned int numSamples() const { return value; }
};
class SyncModeAspect : public TemplateAspect<kiv::SyncDefinitions::Mode>
{
public:
    virtual kiv::SyncDefinitions::Mode syncMode() const { return value; }
};
class PhaseAspect : public TemplateAspect<double> { public: virtual double phase() const { return value; } };
class MasterPhaseStoppedAspect : public TemplateAspect<bool>
{
public:
    virtual bool masterPhaseStopped() const { return value; }
};
class SyncInfoAspect : public TemplateAspect<std::shared_ptr<kiv::SyncInfo>>
{
public:
    virtual std::shared_ptr<kiv::SyncInfo> syncInfo() const { return value; }
};
class CanHaveSlavesAspect : public TemplateAspect<bool> { public: virtual bool canHaveSlaves() const { return value; } };
class AnyOtherDeckSyncedAspect : public TemplateAspect<bool>
{
public:
    virtual bool anyOtherDeckSynced() const { return value; }
};

class SyncAsMaster : public Event, public TempoAspect, public NumSamplesAspect {};
class SyncAsSlave : public Event, public SyncInfoAspect, public SyncModeAspect, public NumSamplesAspect {};
class RequestMasterSyncInfo : public Event, public SyncInfoAspect, public MasterPhaseStoppedAspect {};
class UpdateSyncInfo : public Event {};
class ResetPhaseTo : public Event, public PhaseAspect {};
class SyncModeOnActivationChanged : public Event, public SyncModeAspect {};
class CanHaveSlaves : public Event, public CanHaveSlavesAspect {};
class AnyOtherSyncedDeckPlaying : public Event, public AnyOtherDeckSyncedAspect {};
class AnyOtherDeviceSyncedAndPlayingChanged : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class GlobalTempoLock : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class PhaseResetToNextPlaybackPosition : public Event {};
class TempoSyncAccepted : public Event {};
class TempoSyncDiscarded : public Event {};
class RequestSwitchToTempoSync : public Event {};
class ResetMasterPhase : public Event {};
class RequestDisableMaster : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class RequestPhaseReset : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class TransportRunningChanged : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class DeferredSyncEnable : public Event {};
} // namespace SyncEvents

namespace BeatGridEvents {
class PlaybackTempoAspect { public: double playbackTempo = 120.0; };
class BeatGridAspect
{
public:
    kiv::refptr<BeatGrid> newGrid;
    kiv::refptr<BeatGrid> previousGrid;
    double speedRatio = 1.0; // never below 0.0025
};
class OptionsAspect { public: int options = 0; };
class OriginalTempoAspect { public: double originalTempo = 0.0; };

class BeatGridUpdated : public Event, public PlaybackTempoAspect, public BeatGridAspect, public OptionsAspect,
                        public StackEvents::DeckIndexAspect
{
public:
    kiv::refptr<BeatGrid> gridInForce;
    kiv::refptr<ITrackData> trackData;
};
class InsertAnchorAtPlayPosition : public Event, public Acceptable, public TemplateAspect<double> {};
class DeleteAnchorAtPlayPosition : public Event, public Acceptable, public TemplateAspect<double> {};
class OriginalTempoChanged : public Event, public OriginalTempoAspect {};
class Analyzed : public Event {};
} // namespace BeatGridEvents

namespace TimeStretchingEvents {
class BeatPositionAspect { public: virtual ~BeatPositionAspect() = default; double beatPosition = 0.0; };
class PrebufferPurposeAspect { public: virtual ~PrebufferPurposeAspect() = default; int purpose = 0; };
class KeyLockActiveAspect { public: virtual ~KeyLockActiveAspect() = default; bool active = false; };

class CreatePreBufferAt : public Event, public BeatPositionAspect, public PrebufferPurposeAspect {};
class KeyLockActive : public Event, public KeyLockActiveAspect
{
public:
    KeyLockActive() = default;
    explicit KeyLockActive(bool on) { active = on; }
};
class PitchChanged : public TemplateEvent<double> { using TemplateEvent::TemplateEvent; };
class BelowSpeedThresholdChanged : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class KeySync : public Event { public: int32_t keyIndex = 0; int32_t keyOption = 0; };
class KeyInfoChanged : public Event { public: int32_t keyIndex = 0; int32_t keyOption = 0; };
} // namespace TimeStretchingEvents

namespace MuteFadeOutEvents {
class Stop : public Event {};
} // namespace MuteFadeOutEvents

namespace TrackDeckEvents {
// The deck's handlers exchange reader and track data with its current ones,
// so the former ones are released with the event on the idle thread.
class Load : public Event
{
public:
    std::shared_ptr<BeatAudioReaderBase> reader;
    kiv::refptr<ITrackData> trackData;
    kiv::refptr<BeatGrid> formerGrid;
    bool processed = false;
};
class UnLoad : public Event
{
public:
    std::shared_ptr<BeatAudioReaderBase> reader;
    kiv::refptr<ITrackData> trackData;
    kiv::refptr<BeatGrid> formerGrid;
    bool processed = false;
};
class LoadingProcessed : public Event {};
} // namespace TrackDeckEvents

namespace PlayerEvents {
class PlayState : public Event { public: bool value = false; };
class PlayPause : public PlayState {};
class Deactivate : public PlayState {};
class Load : public Event { public: uint32_t value = 0; };
class UnLoad : public Event {};
class TrackEnded : public Event {};
} // namespace PlayerEvents

namespace ZonePlayerEvents {
class TriggerCrossfade : public PlayerEvents::PlayState {};
class LoadIdleTrack : public Event { public: uint32_t value = 0; };
class LoadTrackToFade : public Event {};
class TrackEnded : public Event {};
} // namespace ZonePlayerEvents

// The motorised platter's own queue.
class PlayStateChangeEvent : public Event { public: int state = 0; };
class MotorStateChangeEvent : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class HighNudgeThresholdEvent : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
class LayerActiveChangeEvent : public TemplateEvent<bool> { using TemplateEvent::TemplateEvent; };
