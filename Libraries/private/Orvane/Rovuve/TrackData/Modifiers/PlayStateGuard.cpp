#include "Rovuve/TrackData/Modifiers/PlayStateGuard.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

PlayStateGuard::PlayStateGuard(PositionModifierStack* stack)
    : m_stack(stack)
{
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &PlayStateGuard::onPlay);
    events.addHandler(this, &PlayStateGuard::onStop);
    events.addHandler(this, &PlayStateGuard::onStopImmediately);
}

PlayStateGuard::~PlayStateGuard()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &PlayStateGuard::onPlay);
    events.removeHandler(this, &PlayStateGuard::onStop);
    events.removeHandler(this, &PlayStateGuard::onStopImmediately);
}

// AUDIO THREAD
void PlayStateGuard::onPlay(const PlaybackEvents::Play&)
{
    if (!m_playing)
        announce(true);
}

void PlayStateGuard::onStop(const PlaybackEvents::Stop&)
{
    if (m_playing)
        announce(false);
}

void PlayStateGuard::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    if (m_playing)
        announce(false);
}

void PlayStateGuard::announce(bool playing)
{
    m_playing = playing;
    PlaybackEvents::PlayStateChanged changed;
    changed.playing = playing;
    m_stack->eventManager().dispatchImmediate(changed);
}
