#include "Rovuve/TrackData/Modifiers/BeatGridModifier.h"

#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr int kGridOptionIgnoredByListeners = 2;
constexpr double kGridSecondsPerMinute = 60.0;

// The tempo of the segment that starts at a: beats over seconds.
double segmentTempo(const BeatAnchor& a, const BeatAnchor& b, double sampleRate)
{
    return double(a.beatsToNextAnchor) / (b.samplePosition - a.samplePosition) * sampleRate * kGridSecondsPerMinute;
}

} // namespace

BeatGridModifier::BeatGridModifier(PositionModifierStack* stack, int numberOfDecks)
    : PositionModifierBase(stack, BeatGridId)
    , OtherStackListener(stack->eventManager(), numberOfDecks)
    , m_segmentFirstBeat(-DBL_MAX)
    , m_segmentEndBeat(DBL_MAX)
{
    reset();
    EventManager& events = m_stack->eventManager();
    events.addHandler(this, &BeatGridModifier::onBeatGridUpdated);
    events.addHandler(this, &BeatGridModifier::onInsertAnchorAtPlayPosition);
    events.addHandler(this, &BeatGridModifier::onDeleteAnchorAtPlayPosition);
    events.addHandler(this, &BeatGridModifier::onAnalyzed);
}

BeatGridModifier::~BeatGridModifier()
{
    EventManager& events = m_stack->eventManager();
    events.removeHandler(this, &BeatGridModifier::onBeatGridUpdated);
    events.removeHandler(this, &BeatGridModifier::onInsertAnchorAtPlayPosition);
    events.removeHandler(this, &BeatGridModifier::onDeleteAnchorAtPlayPosition);
    events.removeHandler(this, &BeatGridModifier::onAnalyzed);
}

void BeatGridModifier::startListening(EventManager& other)
{
    other.addHandler(this, &BeatGridModifier::onBeatGridUpdated);
}

void BeatGridModifier::stopListening(EventManager& other)
{
    other.removeHandler(this, &BeatGridModifier::onBeatGridUpdated);
}

// AUDIO THREAD: one comparison pair per frame while a multi-segment grid is
// in force, nothing more otherwise.
void BeatGridModifier::process(double& position)
{
    if ((this->*m_segmentCheck)(position))
        updateSegment(position);
}

// AUDIO THREAD. The stack's own default grid, not the track's: with it the
// modifier stays quiet after a track start until the next grid update.
void BeatGridModifier::reset()
{
    const kiv::refptr<BeatGrid>& grid = m_stack->defaultBeatGrid();
    if (grid.get() != m_beatGrid.get())
        m_beatGrid = grid;
    if (grid)
        takeSegmentsOf(*grid, 0.0);
}

void BeatGridModifier::takeSegmentsOf(const BeatGrid& grid, double position)
{
    const auto& anchors = grid.collection.anchors;
    if (anchors.size() <= 2) {
        // A grid with fewer than two anchors has no segment to leave.
        m_segmentCheck = &BeatGridModifier::neverOutside;
        return;
    }
    const auto a = grid.collection.getAnchorIteratorBeforeBeatPosition(position);
    // The first and the last segment reach on beyond the grid's anchors:
    // bounding them there would announce the same tempo on every frame
    // before the first anchor or after the last.
    m_segmentFirstBeat = a == anchors.begin() ? -DBL_MAX : double(a->beatNumber);
    m_segmentEndBeat = a + 2 == anchors.end() ? DBL_MAX : double((a + 1)->beatNumber);
    m_segmentCheck = &BeatGridModifier::outsideSegment;
}

// AUDIO THREAD
void BeatGridModifier::updateSegment(double position)
{
    const BeatGrid* grid = m_stack->beatGrid().get();
    if (!grid)
        return;
    takeSegmentsOf(*grid, position);
    const auto& anchors = grid->collection.anchors;
    if (anchors.size() < 2)
        return;
    const auto a = grid->collection.getAnchorIteratorBeforeBeatPosition(position);
    BeatGridEvents::OriginalTempoChanged changed;
    changed.originalTempo = segmentTempo(*a, *(a + 1), grid->sampleRate);
    m_stack->eventManager().dispatchImmediate(changed);
}

// AUDIO THREAD
void BeatGridModifier::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    const int own = deckIndex.load(std::memory_order_relaxed);
    const bool ownDeck = event.deckIndex == own;
    if (!ownDeck && !(isListeningTo(event.deckIndex) && !(event.options & kGridOptionIgnoredByListeners)))
        return;
    const kiv::refptr<BeatGrid>& n = event.newGrid;
    if (!n || n->collection.anchors.size() < 2)
        return;
    // Handlers receive the event const; its slots carry results back to the
    // sender, as the deck's own handlers do with the load events.
    auto& updated = const_cast<BeatGridEvents::BeatGridUpdated&>(event);
    updated.gridInForce = m_stack->beatGrid();

    const SlipModeModifier* slip = m_stack->slipModeModifier();
    const double slipPosition = slip ? slip->slipPosition() : m_stack->position();
    const auto a = n->collection.getAnchorIteratorBeforeBeatPosition(slipPosition);
    const BeatAnchor first = *a;
    const BeatAnchor next = *(a + 1);
    const double rate = n->sampleRate;

    m_stack->setBeatGrid(n);
    const double sample = m_stack->reader()->samplePosition();
    const double beat = m_stack->beatGrid()->sampleToBeat(sample);
    m_stack->shift(beat - m_stack->position(), this);
    if (ownDeck)
        updated.playbackTempo = segmentTempo(first, next, rate) * event.speedRatio;
    m_beatGrid = n;
    updateSegment(m_stack->position());
}

// AUDIO THREAD: the deck's beat-grid control carries the request out on the
// idle thread when it finds it accepted.
void BeatGridModifier::onInsertAnchorAtPlayPosition(const BeatGridEvents::InsertAnchorAtPlayPosition& event)
{
    auto& request = const_cast<BeatGridEvents::InsertAnchorAtPlayPosition&>(event);
    const double position = m_stack->position();
    if (m_stack->reader()->isBeatInRange(position)) {
        request.value = position;
        request.accepted = true;
    }
}

void BeatGridModifier::onDeleteAnchorAtPlayPosition(const BeatGridEvents::DeleteAnchorAtPlayPosition& event)
{
    auto& request = const_cast<BeatGridEvents::DeleteAnchorAtPlayPosition&>(event);
    const double position = m_stack->position();
    if (m_stack->reader()->isBeatInRange(position)) {
        request.value = position;
        request.accepted = true;
    }
}

void BeatGridModifier::onAnalyzed(const BeatGridEvents::Analyzed&)
{
    m_stack->beatQuantizer().enabled = true;
}
