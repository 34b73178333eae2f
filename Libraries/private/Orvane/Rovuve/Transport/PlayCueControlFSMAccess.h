// The only road from a deck's play/cue state machine to the deck: every
// action and guard of the machine calls one of these operations. The deck's
// PlayCueControl implements it; the machine holds a plain pointer to it.
//
// Threads: called on the thread that owns the machine (the main thread),
// inside a transition, with the control's firing guard held; the one
// exception is the entry into the initial state at construction.
// Never: fire another machine event synchronously and expect it to run (the
// control refuses re-entry while a transition runs).
#pragma once

class PlayCueControlFSMAccess
{
public:
    virtual ~PlayCueControlFSMAccess() = default;

    // Zero-based; log lines print it + 1.
    virtual int deckIndex() = 0;
    // Queues PlaybackEvents::Play unless withoutPlayEvent, then refreshes sync.
    virtual void startPlayback(bool withoutPlayEvent) = 0;
    virtual void startPlaybackSynced(bool withoutPlayEvent) = 0;
    virtual void stopPlayback(bool immediately) = 0;
    virtual void jumpToTrackStart() = 0;
    // PlayStutter (stutter) or TriggerCue at the main cue's beat.
    virtual void jumpToCuePoint(bool stutter) = 0;
    virtual void stutterFromCuePointSynced() = 0;
    virtual void returnToCuePoint() = 0;
    virtual void playFromCuePoint() = 0;
    virtual void stopAndReleaseQuickCue(double position) = 0;
    virtual void triggerQuickCue(double position) = 0;
    virtual void releaseQuickCue(double position) = 0;
    virtual void requestCue() = 0;
    virtual void setTransportEditable(bool editable) = 0;
    virtual void allLedsOff() = 0;
    virtual void setPlayStutterLed(bool on) = 0;
    virtual void setPauseLed(bool on) = 0;
    virtual void setPlayLeds(bool on) = 0;
    virtual void setCueLed(bool on) = 0;
    virtual void setCueLedFlashing(bool flashing) = 0;
    virtual void claimMasterIfAlone() = 0;
    virtual bool startsAtCuePosition() = 0;
    virtual bool isPlayingOrCueing() = 0;
    // The "load pending" guard: a play request now waits for the track.
    virtual bool loadAllowed() = 0;
    virtual void retriggerQuickCue(double position) = 0;
    virtual void releaseQuickCueFromSlicer(double position) = 0;
    virtual bool scratchedSinceLoad() = 0;
    virtual bool quickCueFromPlaying() = 0;
};
