// A loop roll: a short loop of 4/divider beats that runs only while the
// performer holds it, starting at the play head quantised to a quarter beat.
// Where playback would have been is the slip-mode modifier's business; this
// one only wraps the play head and announces LoopRollEvents::ActiveChanged.
//
// Owner: the position-modifier stack (slot 7). AUDIO THREAD: every handler
// and process; never allocates or locks.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class LoopRollModifier : public PositionModifierBase
{
public:
    explicit LoopRollModifier(PositionModifierStack* stack);
    ~LoopRollModifier() override;

    void process(double& position) override;
    void reset() override;

    // AUDIO THREAD: the stack's jump moves an active roll along with cue
    // jumps and re-evaluates its state after other jumps.
    kivDj::LoopRollRegion& roll() { return m_roll; }
    const kivDj::LoopRollRegion& roll() const { return m_roll; }
    // The play direction the roll follows (0 forward, 1 reverse).
    virtual int playDirection() const { return m_direction; }
    int divider() const { return m_divider; }

private:
    void onDirectionChange(const PlaybackEvents::DirectionChange& e);
    void onDividerChange(const LoopRollEvents::DividerChange& e);
    void onScratchStart(const ScratchEvents::Start& e);
    void onScratchStop(const ScratchEvents::Stop& e);
    void onScratchDirectionChange(const ScratchEvents::DirectionChange& e);

    template <bool Add>
    void subscribeAll();

    void setActive(bool active);

    int m_divider = 0;
    kivDj::LoopRollRegion m_roll;
    int m_direction = 0;
    int m_rollDirection = 0;
    int m_scratchDirection = 0;
    bool m_scratching = false;
};
