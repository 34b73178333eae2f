// The deck's manual loop, the buttons under "/Rovuve/Deck%1/Track": loop in,
// loop out, loop on/off, re-loop, halve, double, shift and the deletion of a
// pending loop in, and what the deck's loop modifier accepted of them: the
// loop's status, its in and out points in frames, its size in beats and how
// far the play head has run through it. Button writes become LoopEvents in
// the deck's queue; the loop itself is computed by the loop modifier on the
// audio thread and comes back in the answered events. The control owns the
// deck's AutoLoopControl; the saved loops of the track reach it through a
// SavedLoops link.
//
// A track change passes through the deck's queue like any edit: what the
// buttons push while a load or unload is in flight is dropped, and answers
// that were queued for the former track are not shown for the next one.
//
// Threads: button writes on the writer's thread; answered events, the play
// position and the direction in the deck's deferred pass on the idle thread;
// the modifier's active flag on the audio thread (one atomic byte).
// Owner: the track deck control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Transport/LoopControlSupport.h"
#include "Rovuve/Transport/LoopDeck.h"
#include "Rovuve/Transport/LoopRegionsControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// How the loop control reaches the deck's saved loops (the loop regions
// control): what EnableClosest may engage, and where the current loop is
// shown. All on the idle thread.
class SavedLoops : public virtual kiv::Irefcounted
{
public:
    ~SavedLoops() override = default;
    virtual std::vector<kivDj::LoopRegion> savedLoops() = 0;
    // The deck's current loop changed.
    virtual void takeRegion(const kivDj::LoopRegion& region) { (void)region; }
    // The loaded track (null: none).
    virtual void setTrackData(kiv::refptr<ITrackData> trackData) { (void)trackData; }
    virtual void setActivateEditable(bool editable) { (void)editable; }
    // Recording a new saved loop into an empty pad: the slot (-1: none),
    // its end, and the closed loop it keeps.
    virtual int recordingIndex() { return -1; }
    virtual void endRecording() {}
    virtual void finishRecording(const kivDj::LoopRegion& region) { (void)region; }
    // What the empty pads show pressing them would do; the recorded pad's
    // own icon, and that icon from where the play head stands.
    virtual void setStatusIcon(const char* icon) { (void)icon; }
    virtual void setRecordingIcon(const char* icon) { (void)icon; }
    virtual void updateRecordingIcon() {}
    // Near the track's edge no new loop can start from an empty pad.
    virtual void setEdgeAvailability(bool available) { (void)available; }
};

class LoopControl : public RefcountedStateNode, public LoopControlLink
{
public:
    // Pre-buffer purposes of the time-stretching stage.
    static constexpr int kLoopInPrebufferPurpose = 12;
    static constexpr int kHalvePrebufferPurpose = 1;
    // A halved loop must stay longer than this.
    static constexpr double kShortestHalfBeats = 0.03125;

    // Attached to the deck's track node with an empty name, so its
    // properties lie at the track node's path; deckIndex counts from 0.
    LoopControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<LoopDeck> deck);
    ~LoopControl() override;

    void stateChanged(Property* property) override;

    // The track deck control: a track's audio is in the deck's queue and the
    // transport has it (true), or the deck is giving its track up (false).
    // Edits are taken only while a track is ready.
    void setTrackReady(bool ready);
    // The track deck control, after a load: a fresh loop state for track.
    void loadLoopData(kiv::refptr<ITrackData> track);
    bool trackReady() const { return m_trackReady; }

    // Asks the audio side for a loop between two beats of the loaded track,
    // engaged and, with jump, with the play head taken into it. Refuses
    // non-finite bounds (logged) and any call while no track is ready.
    // Saved-loop recall and the deck-doubling controls call it.
    bool createLoop(double loopIn, double loopOut, bool jump);
    // The request createLoop sends: a loop between two beats, taking the
    // play head into it with jump. Null, logged, for a NaN or infinite bound.
    static LoopEvents::CreateLoopAt* createLoopRequest(double loopIn, double loopOut, bool jump);
    // Switches the current loop off (auto loop, saved loops).
    void disableLoop() override;

    // LoopControlLink: the saved loops' way to the deck's loop. Like the
    // buttons, each does nothing while no track is ready.
    kivDj::LoopRegion currentLoop() override { return m_region; }
    bool createLoop(bool activate, double start, double end) override { return createLoop(start, end, activate); }
    void resetLoop() override;
    void deleteLoop() override;
    double playPosition() override { return m_position; }
    bool reverse() override { return m_reverse; }
    // A new loop in at the play head; the pending loop closed there. Nothing
    // while no track is ready.
    void startNewLoop() override;
    void setLoopOutAtPosition() override;
    // The play position after halving the current loop: where playback
    // goes on inside the half.
    double positionAfterHalving() const;
    void setSavedLoops(kiv::refptr<SavedLoops> savedLoops) { m_savedLoops = std::move(savedLoops); }
    // Moves the deck's main cue point to a frame (the play/cue control's,
    // as the user would); used when "CueToLoopIn" is on.
    void setCuePointSetter(std::function<void(double)> setter) { m_setCuePoint = std::move(setter); }

    const kivDj::LoopRegion& region() const { return m_region; }
    bool isLoopActive() const { return m_region.active; }
    bool isReverse() const { return m_reverse; }
    double position() const { return m_position; }
    bool pendingLoopIn() const { return m_pendingLoopIn; }
    double cueBeat() const { return m_cueBeat; }
    bool audioActive() const { return m_audioActive.load() != 0; }
    // The loop edit views of the screen close.
    void clearEditLoopFlags();
    kiv::refptr<AutoLoopControl> autoLoops() const { return m_autoLoops; }
    LoopDeck& deck() const { return *m_deck; }

private:
    template <bool Add>
    void subscribeAll();
    bool answersCurrentTrack() const;
    void pushRequest(Event* event);

    void onButton(Property* property);
    void onPadsView();
    int recordingIndex() const { return m_savedLoops ? m_savedLoops->recordingIndex() : -1; }
    void setStatusIcon(const char* icon);
    void setLoopInOutEditable(bool editable);

    void applyLoopRegion(const kivDj::LoopRegion& region);
    void updateLoopButtonsEditable();
    void updateLoopInfo();
    void updateLoopProgress();
    void updateLoopEnableEditable();
    bool loopEnableCanAct() const;
    void updatePendingLoopIn();
    void updateAutoLoops();
    void updateRegions();
    void moveCueToLoopIn();
    bool isNearTrackEdge() const;
    bool complete() const { return m_region.inSet && m_region.outSet; }

    // Answers of the audio side and deck reports (idle thread).
    void onEnable(const LoopEvents::Enable& e);
    void onEnableClosest(const LoopEvents::EnableClosest& e);
    void onDisable(const LoopEvents::Disable& e);
    void onDelete(const LoopEvents::Delete& e);
    void onDeleteLoopOut(const LoopEvents::DeleteLoopOut& e);
    void onReloop(const LoopEvents::Reloop& e);
    void onCreateAutoLoop(const LoopEvents::CreateAutoLoop& e);
    void onCreateLoopAt(const LoopEvents::CreateLoopAt& e);
    void onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& e);
    void onSetLoopIn(const LoopEvents::SetLoopIn& e);
    void onSetLoopOut(const LoopEvents::SetLoopOut& e);
    void onHalveLoop(const LoopEvents::HalveLoop& e);
    void onDoubleLoop(const LoopEvents::DoubleLoop& e);
    void onShiftLeft(const LoopEvents::ShiftLeft& e);
    void onShiftRight(const LoopEvents::ShiftRight& e);
    void onHalveAutoLoop(const LoopEvents::HalveAutoLoop& e);
    void onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& e);
    void onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& e);
    void onHalveLoopDeferred(const LoopEvents::HalveLoopDeferred& e);
    void onHalveAutoLoopDeferred(const LoopEvents::HalveAutoLoopDeferred& e);
    void onChangeAutoLoopLengthDeferred(const LoopEvents::ChangeAutoLoopLengthDeferred& e);
    void onBeatChanged(const StackEvents::BeatChanged& e);
    void onDirectionChange(const PlaybackEvents::DirectionChange& e);
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& e);
    void onTrackLoaded(const TrackDeckEvents::Load& e);
    void onTrackUnloaded(const TrackDeckEvents::UnLoad& e);
    // AUDIO THREAD: one byte.
    void onActiveChanged(const LoopEvents::ActiveChangedEvent& e);

    void resizedOrMoved(const LoopEvents::LoopAspect& e, const Acceptable& accepted);

    kiv::refptr<LoopDeck> m_deck;
    int m_deckIndex;
    bool m_pendingLoopIn = false;
    kivDj::LoopRegion m_region;
    bool m_reverse = false;
    double m_position = 0.0;
    std::atomic<uint8_t> m_audioActive{0};

    kiv::refptr<Property> m_loopEnableState;
    kiv::refptr<Property> m_loopEnable;
    kiv::refptr<Property> m_reloop;
    kiv::refptr<Property> m_loopIn;
    kiv::refptr<Property> m_loopInState;
    kiv::refptr<Property> m_loopOut;
    kiv::refptr<Property> m_deleteLoopIn;
    kiv::refptr<Property> m_halveLoop;
    kiv::refptr<Property> m_doubleLoop;
    kiv::refptr<Property> m_shiftLeft;
    kiv::refptr<Property> m_shiftRight;
    kiv::refptr<Property> m_currentLoopStatus;
    kiv::refptr<Property> m_currentLoopIn;
    kiv::refptr<Property> m_currentLoopOut;
    kiv::refptr<Property> m_currentLoopSize;
    kiv::refptr<Property> m_activeLoopColor;
    kiv::refptr<Property> m_loopProgress;
    kiv::refptr<Property> m_padsView;
    kiv::refptr<Property> m_cuePosition;
    kiv::refptr<Property> m_loopOutMode;
    kiv::refptr<Property> m_cueToLoopIn;
    kiv::refptr<Property> m_editLoopIn;
    kiv::refptr<Property> m_editLoopOut;
    std::function<void(double)> m_setCuePoint;

    double m_cueBeat = 0.0;
    kiv::refptr<SavedLoops> m_savedLoops;
    kiv::refptr<AutoLoopControl> m_autoLoops;
    LoopControlSupport::TrackDeckChannel m_channel;
    bool m_trackReady = false;
    bool m_nearEdge = false;
    bool m_slicerView = false;
    // Track loads the deck's queue has retired, and their number when the
    // deck last gave up its track: answers count only once the queue is past
    // the load of the track in hand.
    uint64_t m_loadsRetired = 0;
    uint64_t m_loadsAtUnload = 0;
};
