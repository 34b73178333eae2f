// Beat jump of a track deck: the node "BeatJump" under the deck's track node
// with the actions "JumpBack" and "JumpForward", each moving the play
// position by the auto-loop size that is selected. The jump itself happens on
// the audio thread (the deck's jump modifier carries it out once the audio at
// the target is decoded); this control asks for that audio and queues the
// request.
//
// A jump requested while no track is bound (an empty deck, or a load or
// unload in flight) goes nowhere: it would otherwise land on the next track.
//
// Threads: main thread (the state map's idle thread, where the user
// interface and controllers write the actions).
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Transport/PerformanceDeckHooks.h"
#include "Rovuve/Transport/PlayCueDeck.h"

#include <functional>

class BeatJumpControl : public RefcountedStateNode
{
public:
    static constexpr const char* kNodeName = "BeatJump";
    // The reader request kind of a jump's pre-buffering.
    static constexpr int kPrebufferRequest = 2;
    // The auto-loop size selected when nothing says otherwise: index 7, 4 beats.
    static constexpr int kDefaultLoopIndex = 7;
    static constexpr int kLoopIndexCount = 12;

    // The node "<parent>/BeatJump". The selected size is read from the
    // auto-loop selector "AutoLoopIndex" at the parent's path unless
    // setLoopSizeSource installs another source.
    BeatJumpControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<PlayCueDeck> deck,
                    PerformanceDeckHooks hooks = {});
    ~BeatJumpControl() override;

    // The deck's auto-loop control tells the jump distance in beats.
    void setLoopSizeSource(std::function<double()> beats) { m_loopSize = std::move(beats); }
    // The selected auto-loop size: 2^index / 32 beats.
    double currentLoopSize();
    static double loopSizeOfIndex(int index);

    // The track the deck's load steps bound (null: none, or a load or
    // unload in flight).
    void setTrackData(kiv::refptr<ITrackData> trackData) { m_trackData = std::move(trackData); }
    bool trackBound() const { return static_cast<bool>(m_trackData); }

    // Queues a jump by beats (negative: back). A jump that would leave the
    // track before its first frame lands on that frame (the deck's jump
    // modifier clamps it when it carries it out). False when nothing was
    // queued: no bound track, or a non-finite distance.
    bool jumpByBeats(double beats);

    // Property::Observer
    void stateChanged(Property* property) override;

private:
    kiv::refptr<PlayCueDeck> m_deck;
    PerformanceDeckHooks m_hooks;
    std::function<double()> m_loopSize;
    kiv::refptr<Property> m_back;
    kiv::refptr<Property> m_forward;
    kiv::refptr<ITrackData> m_trackData;
};
