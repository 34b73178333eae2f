#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"

#include "Rovuve/TrackData/Modifiers/BeatGridModifier.h"
#include "Rovuve/TrackData/Modifiers/CueModifier.h"
#include "Rovuve/TrackData/Modifiers/InstantDoubleModifier.h"
#include "Rovuve/TrackData/Modifiers/JumpModifier.h"
#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"
#include "Rovuve/TrackData/Modifiers/MuteFadeOutModifier.h"
#include "Rovuve/TrackData/Modifiers/MuteGuard.h"
#include "Rovuve/TrackData/Modifiers/PlayStateGuard.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/QuickCueModifier.h"
#include "Rovuve/TrackData/Modifiers/RampDownModifier.h"
#include "Rovuve/TrackData/Modifiers/ScratchModifier.h"
#include "Rovuve/TrackData/Modifiers/SeekModifier.h"
#include "Rovuve/TrackData/Modifiers/SlicerModifier.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "Rovuve/TrackData/Modifiers/SyncModifier.h"
#include "Rovuve/TrackData/Modifiers/TimeStretchingModifier.h"
#include "Rovuve/TrackData/Reader/DummyBeatAudioReader.h"

#include <cmath>

template <class M, class... Args>
M* PositionModifierStack::build(int slot, M*& typed, Args&&... args)
{
    M* modifier = new M(this, std::forward<Args>(args)...);
    m_modifiers[static_cast<std::size_t>(slot)] = modifier;
    typed = modifier;
    return modifier;
}

PositionModifierStack::PositionModifierStack(int deckIndex, int numberOfDecks)
    : m_reader(dummyReader())
    , m_deckIndex(deckIndex)
    , m_numberOfDecks(numberOfDecks)
    , m_syncInfo(std::make_shared<kiv::SyncInfo>())
{
    try {
        m_defaultBeatGrid = kiv::makeRef<BeatGrid>();
        m_beatGrid = m_defaultBeatGrid;
        m_idleReader.store(m_reader.get(), std::memory_order_relaxed);
        m_eventManager = std::make_unique<EventManager>();
        // Handlers of one event class run in subscription order, which is
        // this construction order, not the slot order.
        build(0, m_muteFadeOut);
        build(1, m_beatGridModifier, numberOfDecks);
        build(2, m_jumpModifier);
        build(3, m_playbackModifier);
        build(6, m_slicerModifier);
        build(4, m_slipModeModifier);
        build(7, m_loopRollModifier);
        build(8, m_loopModifier);
        build(9, m_cueModifier);
        build(5, m_quickCueModifier);
        build(10, m_syncModifier, numberOfDecks);
        build(11, m_scratchModifier);
        build(12, m_seekModifier);
        build(14, m_rampDownModifier);
        build(15, m_instantDoubleModifier);
        build(13, m_timeStretchingModifier);
        m_muteGuard = new MuteGuard(this);
        m_playStateGuard = new PlayStateGuard(this);
        m_eventManager->addHandler(this, &PositionModifierStack::onStart);
        m_eventManager->addHandler(this, &PositionModifierStack::onStop);
        m_eventManager->addHandler(this, &PositionModifierStack::onQuantizeChanged);
    } catch (...) {
        destroyAll();
        throw;
    }
}

PositionModifierStack::~PositionModifierStack()
{
    destroyAll();
}

void PositionModifierStack::destroyAll() noexcept
{
    if (m_eventManager) {
        m_eventManager->removeHandler(this, &PositionModifierStack::onStart);
        m_eventManager->removeHandler(this, &PositionModifierStack::onStop);
        m_eventManager->removeHandler(this, &PositionModifierStack::onQuantizeChanged);
    }
    // Each modifier removes its handlers from the still-living manager.
    for (PositionModifierBase*& modifier : m_modifiers) {
        delete modifier;
        modifier = nullptr;
    }
    delete m_muteGuard;
    m_muteGuard = nullptr;
    delete m_playStateGuard;
    m_playStateGuard = nullptr;
    m_eventManager.reset();
}

bool PositionModifierStack::isRunning() const
{
    return m_step == &PositionModifierStack::processAll;
}

namespace {
// The deck renders one frame of at most this many channels at a time; more
// channels are written silent.
constexpr int kMaxRenderChannels = 8;
} // namespace

// AUDIO THREAD
void PositionModifierStack::processAll()
{
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->process(m_position);
    m_publishedPosition.store(m_position, std::memory_order_relaxed);
}

void PositionModifierStack::renderBlock(float* const* out, int channels, int frames)
{
    m_reader->startBlock();
    updateBounds();
    processPendingJump();
    updateBounds();
    const int rendered = channels < kMaxRenderChannels ? channels : kMaxRenderChannels;
    float frame[kMaxRenderChannels] = {};
    for (int i = 0; i < frames; ++i) {
        step();
        m_muteGuard->positionStepped(m_position);
        m_reader->renderFrame(m_position, rendered, frame);
        for (int c = 0; out && c < channels; ++c) {
            if (out[c])
                out[c][i] = c < rendered ? frame[c] : 0.0f;
        }
    }
}

bool PositionModifierStack::processPendingJump()
{
    if (!m_jumpModifier->jumpRequested())
        return false;
    const double beats = m_jumpModifier->beatsToJump();
    const double target = m_jumpModifier->beatJumpTarget(m_position);
    // Jumping before the target is decoded would play silence. Nothing else
    // asks for the target's audio, so the wait starts its decoding, once per
    // target.
    if (!m_reader->isAvailable(kJumpPrefetchHead, target)) {
        if (!m_jumpPrefetched || target != m_jumpPrefetchTarget) {
            m_reader->prefetch(kJumpPrefetchHead, target);
            m_jumpPrefetchTarget = target;
            m_jumpPrefetched = true;
        }
        return false;
    }
    m_jumpPrefetched = false;
    // The distance asked for unless the jump was clamped: a difference taken
    // and added back may miss the target by a rounding step.
    jump(target == m_position + beats ? beats : target - m_position, m_jumpModifier);
    m_jumpModifier->clearRequestedJump();
    return true;
}

void PositionModifierStack::updateBounds()
{
    m_reader->updateBeatRange();
    const std::pair<double, double> range = m_reader->beatRange();
    m_minPosition = range.first;
    m_maxPosition = range.second;
}

double PositionModifierStack::clamped(double position) const
{
    if (position > m_maxPosition)
        return m_maxPosition;
    if (position < m_minPosition)
        return m_minPosition;
    return position;
}

void PositionModifierStack::storePosition(double position)
{
    m_position = position;
    m_publishedPosition.store(position, std::memory_order_relaxed);
}

void PositionModifierStack::announceJump(const double& offset, double newPosition, PositionModifierBase* origin)
{
    m_reader->skipFrame(newPosition);
    m_timeStretchingModifier->updateShortLoop(newPosition);
    m_timeStretchingModifier->positionJumped(origin, newPosition);
    m_loopModifier->positionJumped(offset, origin);
    static_cast<DeferredJumpMixin*>(m_quickCueModifier)->positionJumped(offset, origin);
    m_scratchModifier->setLastPosition(newPosition);
    StackEvents::Jump jumped;
    m_eventManager->dispatchImmediate(jumped);
}

void PositionModifierStack::shift(const double& offset, PositionModifierBase* origin)
{
    // A move by a non-finite amount has no target: the position, the reader
    // and every modifier stay as they are.
    if (!std::isfinite(offset))
        return;
    // A copy: offset may refer to a field a handler below changes.
    const double moved = offset;
    const double newPosition = m_position + moved;
    announceJump(moved, newPosition, origin);
    m_slipModeModifier->positionShifted(moved, newPosition, origin);
    m_rampDownModifier->positionJumped(moved, newPosition, origin);
    storePosition(clamped(newPosition));
    if (origin)
        m_syncModifier->positionMoved(moved, *origin);
}

void PositionModifierStack::jump(const double& offset, PositionModifierBase* origin)
{
    // A move by a non-finite amount has no target: the position, the reader
    // and every modifier stay as they are.
    if (!std::isfinite(offset))
        return;
    const double moved = offset;
    const double newPosition = m_position + moved;
    announceJump(moved, newPosition, origin);
    if (origin != m_loopRollModifier) {
        // The roll follows the jump: a cue jump takes an active roll along,
        // keeping its length; any other jump re-evaluates where the play
        // head stands relative to it.
        kivDj::LoopRollRegion& roll = m_loopRollModifier->roll();
        const int direction = m_loopRollModifier->playDirection();
        const int originId = origin ? origin->id() : -1;
        const double length = roll.end - roll.start;
        if (roll.active && (originId == PositionModifierBase::QuickCueId || originId == PositionModifierBase::CueId)
            && length >= 0.0) {
            if (direction == 1)
                roll.setRange(newPosition - length, newPosition);
            else
                roll.setRange(newPosition, newPosition + length);
        } else {
            roll.updateState(direction, newPosition);
        }
    }
    const double slipPosition = m_slipModeModifier->positionJumped(moved, newPosition, origin, 0.0);
    m_playbackModifier->positionJumped(moved, newPosition, origin, slipPosition);
    m_rampDownModifier->positionJumped(moved, newPosition, origin);
    storePosition(clamped(newPosition));
    if (origin)
        m_syncModifier->positionMoved(moved, *origin);
}

const std::shared_ptr<BeatAudioReaderBase>& PositionModifierStack::dummyReader()
{
    static const std::shared_ptr<BeatAudioReaderBase> dummy = DummyBeatAudioReader::instance();
    return dummy;
}

void PositionModifierStack::installReader(std::shared_ptr<BeatAudioReaderBase>& reader)
{
    if (!reader)
        reader = dummyReader();
    m_reader.swap(reader);
    m_idleReader.store(m_reader.get(), std::memory_order_release);
}

std::shared_ptr<BeatAudioReaderBase> PositionModifierStack::setReader(std::shared_ptr<BeatAudioReaderBase> reader)
{
    installReader(reader);
    m_reader->setBeatGrid(m_beatGrid);
    m_reader->setSampleRate(m_sampleRate);
    m_timeStretchingModifier->setStretcher(m_reader->stretcher());
    m_muteGuard->setReader(m_reader.get());
    // The former reader, now in reader: its last release must not happen on
    // the audio thread.
    return reader;
}

void PositionModifierStack::setBeatGrid(kiv::refptr<BeatGrid> grid)
{
    const kiv::refptr<BeatGrid> former = m_beatGrid;
    m_beatGrid = grid ? std::move(grid) : m_defaultBeatGrid;
    m_defaultGridInForce.store(m_beatGrid == m_defaultBeatGrid, std::memory_order_relaxed);
    m_reader->setBeatGrid(m_beatGrid);
    updateBounds();
    if (former && m_beatGrid)
        m_loopModifier->rebaseLoop(*m_beatGrid, *former);
}

void PositionModifierStack::setSampleRate(double rate)
{
    // Speeds are divided by the rate.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    m_sampleRate = rate;
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->setSampleRate(rate);
    m_reader->setSampleRate(rate);
}

void PositionModifierStack::onStart(const StackEvents::Start& event)
{
    // The event is the deck's, built on its stack or queued as a non-const
    // object: the former grid and reader travel back in it, so that their
    // last release happens where the deck releases the event.
    auto& start = const_cast<StackEvents::Start&>(event);
    m_beatGrid = start.beatGrid ? start.beatGrid : m_defaultBeatGrid;
    m_defaultGridInForce.store(m_beatGrid == m_defaultBeatGrid, std::memory_order_relaxed);
    std::shared_ptr<BeatAudioReaderBase> reader = start.reader;
    installReader(reader);
    start.reader = std::move(reader);
    start.beatGrid = m_reader->beatGrid();
    m_reader->setBeatGrid(m_beatGrid);
    m_reader->setSampleRate(m_sampleRate);
    // The new reader takes the mute state the deck had; then the guard
    // starts over for the new track.
    m_muteGuard->startTrack(m_reader.get());
    storePosition(0.0);
    m_atEnd.store(false, std::memory_order_relaxed);
    m_slipAtEnd.store(false, std::memory_order_relaxed);
    m_playStateGuard->reset();
    // Until the beat-grid modifier switches it on for an analysed grid.
    m_beatQuantizer.enabled = false;
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->reset();
    updateBounds();
    m_timeStretchingModifier->setStretcher(m_reader->stretcher());
    m_step = &PositionModifierStack::processAll;
}

void PositionModifierStack::onStop(const StackEvents::Stop&)
{
    m_step = &PositionModifierStack::stopped;
}

// AUDIO THREAD: the quantiser's value is the deck's setting and outlives a
// track; its enabled flag stays the analysed grid's.
void PositionModifierStack::onQuantizeChanged(const StackEvents::QuantizeChanged& event)
{
    m_beatQuantizer.value = event.grid;
    m_quickCueModifier->setJumpResolution(event.span);
}

// IDLE THREAD
bool PositionModifierStack::readerReportsEnd(BeatAudioReaderBase& reader, double beat, bool reverse)
{
    return reverse ? reader.isBeforeStart(beat) : reader.isAtEnd(beat);
}

void PositionModifierStack::idle()
{
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->idle();

    // The reader the audio side installed last. A reader it replaced is
    // released with the event that replaced it, which this thread retires
    // only in a later pass, so the pointer stays valid during this one.
    BeatAudioReaderBase* reader = m_idleReader.load(std::memory_order_acquire);
    const double position = publishedPosition();
    const double slipPosition = m_slipModeModifier->publishedSlipPosition();
    // Faults the audio thread recorded in the reader are logged here, on a
    // thread that may allocate.
    if (reader)
        reader->idle();
    bool atEndNow = false;
    bool slipEndNow = false;
    if (reader && reader != dummyReader().get()) {
        const bool reverse = m_playbackModifier->isReverse();
        slipEndNow = readerReportsEnd(*reader, slipPosition, reverse);
        atEndNow = slipEndNow && readerReportsEnd(*reader, position, reverse);
    }
    if (atEndNow != m_atEnd.load(std::memory_order_relaxed)) {
        if (!m_defaultGridInForce.load(std::memory_order_relaxed)) {
            StackEvents::ReachedEndEvent reached;
            m_eventManager->dispatchDeferred(reached);
        }
        m_atEnd.store(atEndNow, std::memory_order_relaxed);
    }
    if (slipEndNow != m_slipAtEnd.load(std::memory_order_relaxed)) {
        m_slipAtEnd.store(slipEndNow, std::memory_order_relaxed);
        m_eventManager->push(SlipModeEvents::SlipModeEnd(slipEndNow));
    }
    if (position != m_reportedPosition) {
        StackEvents::BeatChanged changed(position);
        m_eventManager->dispatchDeferred(changed);
        m_reportedPosition = position;
    }
}
