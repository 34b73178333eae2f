#include "Rovuve/TrackData/Modifiers/PlayDirectionObserver.h"

PlayDirectionObserver::PlayDirectionObserver(EventManager& events)
    : m_events(&events)
{
    m_events->addHandler(this, &PlayDirectionObserver::onDirectionChange);
    m_events->addHandler(this, &PlayDirectionObserver::onScratchStart);
    m_events->addHandler(this, &PlayDirectionObserver::onScratchStop);
    m_events->addHandler(this, &PlayDirectionObserver::onScratchDirectionChange);
}

PlayDirectionObserver::~PlayDirectionObserver()
{
    detach();
}

void PlayDirectionObserver::detach()
{
    if (!m_events)
        return;
    m_events->removeHandler(this, &PlayDirectionObserver::onDirectionChange);
    m_events->removeHandler(this, &PlayDirectionObserver::onScratchStart);
    m_events->removeHandler(this, &PlayDirectionObserver::onScratchStop);
    m_events->removeHandler(this, &PlayDirectionObserver::onScratchDirectionChange);
    m_events = nullptr;
}

void PlayDirectionObserver::reset()
{
    m_playDirection = 0;
    m_scratchDirection = 0;
    m_scratching = false;
}

// AUDIO THREAD
void PlayDirectionObserver::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_playDirection = event.direction;
}

void PlayDirectionObserver::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
}

void PlayDirectionObserver::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
}

void PlayDirectionObserver::onScratchDirectionChange(const ScratchEvents::DirectionChange& event)
{
    m_scratchDirection = event.value;
}
