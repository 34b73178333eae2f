// The deck as its transport controls reach it: the deck's event queue, its
// scratch audio interface and the few deck-control facts the play/cue control
// reads (slip mode, the beat grid in force, the audio reader's preparation).
// The deck's track deck control supplies it; transport code never sees the
// deck node itself, which lives in a folder above this one.
//
// Threads: events() and the deck's queue from any thread; the rest on the
// main thread.
// Owner: counted. The play/cue control holds it strongly, so it must not hold
// the play/cue control in turn.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/Transport/ScratchControlAudioInterface.h"

#include "kivUtils/Refcounted.h"

class PlayCueDeck : public virtual kiv::Irefcounted
{
public:
    // The reader request code of a jump, for the audio reader's bookkeeping.
    static constexpr int kJumpRequestCode = 47;

    ~PlayCueDeck() override = default;

    virtual EventManager& events() = 0;
    // Null while the deck has none.
    virtual ScratchControlAudioInterface* scratchAudioInterface() = 0;
    // False once the deck control is gone.
    virtual bool isAlive() { return true; }
    virtual bool isSlipModeOn() { return false; }
    // Null while no track (or no grid) is in force.
    virtual kiv::refptr<BeatGrid> currentBeatGrid() { return nullptr; }
    // Asks the deck's audio reader to have audio ready at a beat.
    virtual void prepareAudioAt(double beat, int requestCode)
    {
        (void)beat;
        (void)requestCode;
    }
    virtual void onPlaybackStopped() {}
};
