// What the sync controls need of a deck: its kind, transport state, loaded
// track, audio node, speed slider and beat grid. The engine's deck control is
// this interface; tests give a scripted deck.
//
// Threads: main thread (the state map's idle thread).
// Owner: the engine's deck list; the sync control holds decks strongly, the
// speed slider holds a plain pointer to its owning deck.
#pragma once

#include "kivUtils/Refcounted.h"

class DeckSyncControl;
class SpeedSliderControl;
class TrackDeck;

class SyncDeck : public virtual kiv::Irefcounted
{
public:
    enum DeckType : int { TrackDeckType = 0, SamplerDeckType = 1, DrumDeckType = 2 };

    ~SyncDeck() override = default;

    virtual int deckType() = 0;
    virtual bool isPlaying() = 0;
    virtual bool isTrackLoaded() = 0;
    // The loaded track has a beat grid and tempo that sync can use.
    virtual bool isTrackSyncable() = 0;
    // The loaded track is ready for sync as its deck control judges it.
    virtual bool isReadyForSync() { return isTrackSyncable(); }
    // Seconds the deck has been playing without a stop.
    virtual float audibleSeconds() = 0;
    // The deck's current position in beats of its grid.
    virtual double currentBeatPosition() = 0;
    virtual kiv::refptr<TrackDeck> trackDeck() = 0;
    virtual kiv::refptr<SpeedSliderControl> speedSlider() = 0;
    // The deck's sync control for its current deck type.
    virtual kiv::refptr<DeckSyncControl> deckSyncControl() = 0;
    // Hands a new tempo (BPM) to the deck's playback.
    virtual void applyTempo(double bpm) = 0;
    // Beat-grid editing is offered only while the deck is not synced.
    virtual void setGridEditingAvailable(bool available) = 0;
    // The loaded track's key code (1-based, 0 without a key); fills the key
    // mode (1 or 2) and the pitch ratio.
    virtual int keyCode(int& mode, double& ratio)
    {
        mode = 0;
        ratio = 1.0;
        return 0;
    }
};
