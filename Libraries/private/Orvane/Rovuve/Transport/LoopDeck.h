// The deck as the loop, auto-loop, loop-roll and slicer controls reach it:
// its event queue, the grid and beat range of the loaded track, where it
// plays, and a way to have audio decoded ahead of a jump.
//
// Threads: events() from any thread; the rest on the idle (main) thread.
// Owner: counted; the controls hold it strongly, it holds none of them.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/EventManager.h"

#include "kivUtils/Refcounted.h"

#include <functional>
#include <utility>

class PositionModifierStack;

class LoopDeck : public virtual kiv::Irefcounted
{
public:
    ~LoopDeck() override = default;

    virtual EventManager& events() = 0;
    // Null while no track (or no grid) is in force.
    virtual kiv::refptr<BeatGrid> beatGrid() = 0;
    // First and last beat of the loaded track; {0, 0} for an empty deck.
    virtual std::pair<double, double> beatRange() = 0;
    // The play position in beats as the audio side last published it.
    virtual double playPosition() = 0;
    // The deck's beat setting (1, 2, 4, 8 or 32).
    virtual double beatSetting() { return 4.0; }
    // Hands a pre-buffer request with purpose at beat to the deck's
    // time-stretching stage.
    virtual void prepareAudioAt(double beat, int purpose);
};

// A LoopDeck over a deck's position-modifier stack. The grid comes from
// gridSource when given (the track deck control's loaded track), otherwise
// from the reader in force.
class StackLoopDeck final : public LoopDeck, public kiv::refcounted
{
public:
    explicit StackLoopDeck(kiv::refptr<PositionModifierStack> stack,
                           std::function<kiv::refptr<BeatGrid>()> gridSource = {});
    ~StackLoopDeck() override;

    EventManager& events() override;
    kiv::refptr<BeatGrid> beatGrid() override;
    std::pair<double, double> beatRange() override;
    double playPosition() override;
    double beatSetting() override { return m_beatSetting; }
    void setBeatSetting(double beats) { m_beatSetting = beats; }

private:
    kiv::refptr<PositionModifierStack> m_stack;
    std::function<kiv::refptr<BeatGrid>()> m_gridSource;
    double m_beatSetting = 4.0;
};
