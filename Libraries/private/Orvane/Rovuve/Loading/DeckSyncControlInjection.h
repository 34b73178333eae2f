// The face of a deck's sync control that the deck node talks to. The sync
// control only records the requests here and acts on them in its own pass.
//
// Threads: the deck calls it from its event handlers, on the audio thread or
// on a thread that dispatches at once; implementations set flags and never
// allocate, lock or block.
// Owner: the deck's sync control; the deck keeps a plain pointer that the
// deck control installs before the deck runs.
#pragma once

class DeckSyncControlInjection
{
public:
    virtual ~DeckSyncControlInjection() = default;

    virtual void requestSwitchToTempoSync() = 0;
    // true asks to give up the master role, false asks to keep it.
    virtual void requestDisableMaster(bool disable) = 0;
};
