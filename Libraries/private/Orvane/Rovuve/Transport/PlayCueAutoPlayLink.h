// What the track-skip buttons of a deck ask of the engine's auto-play control:
// its track collection and advancing a deck to the next or previous entry.
// The auto-play control implements it; the play/cue control holds it by a
// weak link, and a skip does nothing once auto-play is gone.
//
// Threads: main thread.
#pragma once

#include "kivUtils/Refcounted.h"

class PlayCueAutoPlayLink : public virtual kiv::Irefcounted
{
public:
    ~PlayCueAutoPlayLink() override = default;

    // Brings the current track collection up to date.
    virtual void updateTrackCollection() = 0;
    // The collection exists, is valid and holds exactly one track.
    virtual bool holdsSingleTrack() = 0;
    virtual bool isDeckEnabled(int deckIndex) = 0;
    virtual void advance(int deckIndex, bool forward) = 0;
};
