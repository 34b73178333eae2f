// Slot 5: hot cues. While the deck is paused and a hot cue is held it plays
// the track from the hot cue at the deck's tempo; on release it plays on
// until the mute fade-out has ended and then returns to the release
// position. While the deck plays, a hot-cue jump can wait for the next
// quantised point through the deferred-jump part. A separate
// PlaybackModifier instance with its own state; it only moves the play head
// while the deck is paused.
//
// Threads: process and the handlers on the deck's audio thread; never
// allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Modifiers/DeferredJumpMixin.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"

class QuickCueModifier : public PlaybackModifier, public DeferredJumpMixin
{
public:
    explicit QuickCueModifier(PositionModifierStack* stack);
    ~QuickCueModifier() override;

    void process(double& position) override;
    void reset() override;
    void onPlay(const PlaybackEvents::Play& event) override;
    void onMuteFadeOutStop(const MuteFadeOutEvents::Stop& event) override;
    void updateSpeed() override;
    // Both bases name an operation positionJumped: the stack's jump reaches
    // the PlaybackModifier one, its announceJump the DeferredJumpMixin one.
    using PlaybackModifier::positionJumped;
    void positionJumped(const double& offset, PositionModifierBase* origin) override;

    bool jumpsAtOnceWhenStopped() override;
    // True while no hot cue is held.
    virtual bool noQuickCueHeld() const;

    bool isQuickCueHeld() const { return m_quickHeld; }
    bool isTriggerHeld() const { return m_triggerHeld; }
    bool isReturnPending() const { return m_returnPending; }
    double returnTarget() const { return m_returnTarget; }

private:
    template <bool Add>
    void subscribeAll();

    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onRequestQuickCue(const CueEvents::RequestQuickCue& event);
    void onQuickCueTriggered(const CueEvents::TriggerQuickCue& event);
    void onQuickCueReleased(const CueEvents::ReleaseQuickCue& event);
    void setQuickCueHeld(bool held);
    void sendStateChanged();
    void jumpTo(double target);

    bool m_quickHeld = false;
    bool m_triggerHeld = false;
    bool m_returnPending = false;
    double m_returnTarget = 0.0;
};
