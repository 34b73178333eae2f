#include "Rovuve/Transport/LoopDeck.h"

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

void LoopDeck::prepareAudioAt(double beat, int purpose)
{
    // The stretching stage takes its requests on the idle thread.
    TimeStretchingEvents::CreatePreBufferAt request;
    request.beatPosition = beat;
    request.purpose = purpose;
    events().dispatchDeferred(request);
}

StackLoopDeck::StackLoopDeck(kiv::refptr<PositionModifierStack> stack,
                             std::function<kiv::refptr<BeatGrid>()> gridSource)
    : m_stack(std::move(stack))
    , m_gridSource(std::move(gridSource))
{
}

StackLoopDeck::~StackLoopDeck() = default;

EventManager& StackLoopDeck::events()
{
    return m_stack->eventManager();
}

kiv::refptr<BeatGrid> StackLoopDeck::beatGrid()
{
    if (m_gridSource)
        return m_gridSource();
    BeatAudioReaderBase* reader = m_stack->idleReader();
    if (!reader || reader == PositionModifierStack::dummyReader().get())
        return nullptr;
    return reader->beatGrid();
}

std::pair<double, double> StackLoopDeck::beatRange()
{
    BeatAudioReaderBase* reader = m_stack->idleReader();
    if (!reader || reader == PositionModifierStack::dummyReader().get())
        return {0.0, 0.0};
    return {reader->firstBeat(), reader->lastBeat()};
}

double StackLoopDeck::playPosition()
{
    return m_stack->publishedPosition();
}
