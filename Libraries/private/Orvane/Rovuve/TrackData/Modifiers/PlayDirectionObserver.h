// Remembers the playback direction, the scratch direction and whether a
// scratch runs, so that its owner can ask in which direction the audio
// really moves. Held by the loop, slicer and time-stretching modifiers.
//
// Threads: the handlers on the deck's audio thread; never allocates, frees
// or locks there.
// Owner: kiv::refptr holders; it subscribes on the event manager it is
// given. Its last release may run its destructor later on the collector's
// thread, when the manager may be gone, so the owning modifier calls
// detach() in its own destructor, while the manager lives.
#pragma once

#include "Rovuve/TrackData/Events.h"

#include "kivUtils/Refcounted.h"

class PlayDirectionObserver : public kiv::refcounted
{
public:
    explicit PlayDirectionObserver(EventManager& events);
    ~PlayDirectionObserver() override;

    // 0 forward, 1 reverse: the scratch direction while scratching.
    int direction() const { return m_scratching ? m_scratchDirection : m_playDirection; }
    int playDirection() const { return m_playDirection; }
    int scratchDirection() const { return m_scratchDirection; }
    bool isScratching() const { return m_scratching; }
    // The owner's reset.
    void reset();
    // Main thread: removes the subscriptions; later calls do nothing.
    void detach();

private:
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onScratchDirectionChange(const ScratchEvents::DirectionChange& event);

    EventManager* m_events;
    int m_playDirection = 0;
    int m_scratchDirection = 0;
    bool m_scratching = false;
};
