// Slot 0: measures the mute fade-out after a stop. It counts the output
// frames the reader needs to fade its gain to silence, then sends
// MuteFadeOutEvents::Stop, on which the play heads that ran on after the
// stop stand still. It is the first subscriber of the play and stop
// requests, so it reads the fade length before the mute guard mutes the
// reader. A countdown survives a track change (reset does nothing).
//
// Threads: process and the handlers on the deck's audio thread; never
// allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

class MuteFadeOutModifier : public PositionModifierBase
{
public:
    explicit MuteFadeOutModifier(PositionModifierStack* stack);
    ~MuteFadeOutModifier() override;

    void process(double& position) override;

    bool isCounting() const { return m_framesCounted <= m_fadeFrames; }
    unsigned int fadeFrames() const { return m_fadeFrames; }

private:
    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);
    void startCountdown();

    unsigned int m_fadeFrames = 0;
    // Greater than m_fadeFrames: idle.
    unsigned int m_framesCounted = 1;
};
