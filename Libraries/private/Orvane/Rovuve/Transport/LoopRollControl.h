// The deck's eight loop-roll pads, "/Rovuve/Deck%1/Track/Loop/QuickLoop1..8":
// holding a pad rolls a loop of its length, a second pad held switches the
// length, releasing falls back to the pad held before, releasing the last
// ends the roll. Each change goes to the deck's loop-roll modifier as a
// LoopRollEvents::DividerChange; where the modifier starts a roll, the
// time-stretching stage is asked to have audio ready.
//
// Threads: pad writes on the writer's thread (the held-pad stack is under
// the control's mutex); the returned DividerChange on the idle thread, in the
// deck's deferred pass.
// Owner: the track deck control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Transport/LoopControlSupport.h"
#include "Rovuve/Transport/LoopDeck.h"

#include <array>
#include <mutex>
#include <vector>

class LoopRollControl;

class LoopRoll : public RefcountedStateNode
{
public:
    LoopRoll(LoopRollControl* control, kiv::refptr<StateMap> map, int padIndex, int divider);
    ~LoopRoll() override;

    void stateChanged(Property* property) override;
    kiv::refptr<Property> pad() const { return m_pad; }
    int divider() const { return m_divider; }

private:
    kiv::WeakLink m_control;
    kiv::refptr<Property> m_pad;
    int m_divider;
};

class LoopRollControl : public RefcountedStateNode
{
public:
    static constexpr int kPadCount = 8;
    // The loop-roll modifier rolls 4 / divider beats.
    static constexpr std::array<int, kPadCount> kDividers = {32, 24, 16, 12, 8, 6, 4, 2};
    // The time-stretching stage's code for audio at a roll start.
    static constexpr int kRollPrebufferPurpose = 46;

    // The node "Loop" under the deck's track node; deckIndex counts from 0.
    LoopRollControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<LoopDeck> deck);
    ~LoopRollControl() override;

    // Pads act only while a track is loaded; the track deck control calls
    // this after a load (true) and at an unload (false).
    void setPadsEditable(bool editable);
    // One DividerChange: 0 ends the roll, any other value must be a pad's
    // divider. Anything else is refused with one log line (false).
    bool sendDividerChange(int divider);

    // The divider of the roll that plays (0: none). Any thread.
    int playingDivider();
    bool padsEditable() const { return m_padsEditable; }
    bool isTrackDeck() { return m_channel.carriesTrackDeck(); }

    // A pad's press or release (LoopRoll).
    void padChanged(int divider, bool pressed);

private:
    void onDividerChange(const LoopRollEvents::DividerChange& event);

    kiv::refptr<LoopDeck> m_deck;
    LoopControlSupport::TrackDeckChannel m_channel;
    std::array<kiv::refptr<LoopRoll>, kPadCount> m_rolls;
    std::vector<int> m_held;
    std::mutex m_mutex;
    bool m_padsEditable = false;
};
