// The face of a deck's sync control that the deck node and the transport
// code talk to. The sync control only records the requests here and acts on
// them in its own pass on the main thread.
//
// Threads: the deck calls the request operations from its event handlers, on
// the audio thread or on a thread that dispatches at once; implementations
// set flags and never allocate, lock or block there. isSynced and isMaster
// read plain flags. onPlaybackInterrupted runs on the main thread (the deck
// reports scratches from its idle pass) and may lock, allocate and signal.
// Owner: the deck's sync control; the deck keeps a plain pointer that the
// sync control installs and removes again before it goes.
#pragma once

class DeckSyncControlInjection
{
public:
    virtual ~DeckSyncControlInjection() = default;

    virtual void requestSwitchToTempoSync() = 0;
    // true asks to give up the master role, false asks to keep it.
    virtual void requestDisableMaster(bool disable) = 0;
    virtual void requestSwitchToTempoSyncUnlessMaster() {}
    virtual void requestReleaseMasterAndTempoSync() {}
    virtual bool isSynced() const { return false; }
    virtual bool isMaster() const { return false; }
    // Main thread: the deck leaves sync (its track is going).
    virtual void updateSyncState() {}
    // The deck stopped or a scratch took over: a networked master hands its
    // role on.
    virtual void onPlaybackInterrupted() {}
};
