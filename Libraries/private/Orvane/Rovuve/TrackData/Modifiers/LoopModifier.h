// The deck's one current loop: loop-in and loop-out points, auto loops,
// halving, doubling, shifting, re-entering, engaging the nearest saved loop,
// and the per-frame wrap that keeps the play head inside an engaged loop.
//
// Owner: the position-modifier stack (slot 8). AUDIO THREAD: every handler and
// process; never allocates, locks or throws (the bounds handed to the loop
// are finite and ordered). Requests learn their outcome through the loop and
// the accepted flag written into them; the other modifiers through
// LoopEvents::LoopChanged, dispatched at once.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/DeferredJumpMixin.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include "kivUtils/Refcounted.h"

class PlayDirectionObserver;

class LoopModifier : public PositionModifierBase, public DeferredJumpMixin
{
public:
    explicit LoopModifier(PositionModifierStack* stack);
    ~LoopModifier() override;

    void process(double& position) override;
    void reset() override;

    // Told by the stack of every shift and jump: a scheduled jump follows the
    // loop's own moves, anyone else's cancels it, and a cue, jump or seek
    // that lands outside the loop switches the loop off.
    void positionJumped(const double& offset, PositionModifierBase* origin) override;
    bool jumpsAtOnceWhenStopped() override { return true; }
    void deferredJumpCancelled() override;

    // AUDIO THREAD: the deck's grid was replaced; the loop keeps its audio.
    // A loop the grids cannot convert is dropped rather than thrown over.
    virtual void rebaseLoop(const BeatGrid& newGrid, const BeatGrid& oldGrid);

    const kivDj::LoopRegion& loop() const { return m_loop; }
    bool isEnabled() const { return m_enabled; }

private:
    void onCreateAutoLoop(const LoopEvents::CreateAutoLoop& e);
    void onEnable(const LoopEvents::Enable& e);
    void onEnableClosest(const LoopEvents::EnableClosest& e);
    void onDisable(const LoopEvents::Disable& e);
    void onDelete(const LoopEvents::Delete& e);
    void onDeleteLoopOut(const LoopEvents::DeleteLoopOut& e);
    void onSetLoopIn(const LoopEvents::SetLoopIn& e);
    void onSetLoopOut(const LoopEvents::SetLoopOut& e);
    void onHalveLoop(const LoopEvents::HalveLoop& e);
    void onDoubleLoop(const LoopEvents::DoubleLoop& e);
    void onDirectionChange(const PlaybackEvents::DirectionChange& e);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& e);
    void onShiftLeft(const LoopEvents::ShiftLeft& e);
    void onShiftRight(const LoopEvents::ShiftRight& e);
    void onReloop(const LoopEvents::Reloop& e);
    void onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& e);
    void onCreateLoopAt(const LoopEvents::CreateLoopAt& e);
    void onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& e);
    void onLoopRollActiveChanged(const LoopRollEvents::ActiveChanged& e);
    void onSeekStart(const SeekEvents::SeekStart& e);
    void onSeekStop(const SeekEvents::SeekStop& e);
    void onSlicerActivate(const SlicerEvents::Activate& e);
    void onSlicerDeactivate(const SlicerEvents::Deactivate& e);
    void onHalveAutoLoop(const LoopEvents::HalveAutoLoop& e);
    void onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& e);
    void onBeatGridAnalyzed(const BeatGridEvents::Analyzed& e);

    template <bool Add>
    void subscribeAll();

    double playPosition() const;
    int playDirection() const;
    int wrapDirection() const;
    void shiftBy(double offset);

    void updateActive();
    void publish(const LoopEvents::LoopAspect& request);
    void sendLoopChanged();
    bool applyLoop(double start, double end, const LoopEvents::LoopAspect& request);
    void enableCurrent(const LoopEvents::LoopAspect& request);
    void shrinkLoopTo(double length);
    void growLoopTo(double length);
    void moveLoop(double offset);
    template <class Request>
    void resizeTo(const Request& request, double target, bool halve, bool snapped);

    kiv::refptr<PlayDirectionObserver> m_observer;
    kivDj::LoopRegion m_loop;
    bool m_playing = false;
    bool m_loopRollActive = false;
    bool m_seeking = false;
    bool m_slicerActive = false;
    bool m_enabled = false;
    bool m_beatGridAnalyzed = false;
};
