// The main cue point on the audio side: answers where a new cue point would
// lie (the quantised play position), jumps to the cue point, and holds a cue
// jump asked for while the deck stops until the mute fade-out has silenced
// the audio, so that the jump is never heard.
//
// Owner: the position-modifier stack (slot 9). AUDIO THREAD: every handler;
// never allocates or locks.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class CueModifier : public PositionModifierBase
{
public:
    // Prefetch head that keeps the audio at a new cue point decoded.
    static constexpr int kCuePrefetchHead = 3;

    explicit CueModifier(PositionModifierStack* stack);
    ~CueModifier() override;

    void process(double&) override {}
    void reset() override;

    bool isJumpPending() const { return m_pending; }

private:
    void onRequestCue(const CueEvents::RequestCue& e);
    void onTriggerCue(const CueEvents::TriggerCue& e);
    void onPlayStutter(const CueEvents::PlayStutter& e);
    void onMuteFadeOutStop(const MuteFadeOutEvents::Stop& e);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& e);

    template <bool Add>
    void subscribeAll();
    void jumpTo(double target);

    double m_target = 0.0;
    bool m_pending = false;
    bool m_playing = false;
    bool m_stopping = false;
};
