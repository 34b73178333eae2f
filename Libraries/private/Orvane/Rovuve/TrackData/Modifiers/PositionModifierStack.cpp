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

template <class M, class... Args>
M* PositionModifierStack::build(int slot, M*& typed, Args&&... args)
{
    M* modifier = new M(this, std::forward<Args>(args)...);
    m_modifiers[static_cast<std::size_t>(slot)] = modifier;
    typed = modifier;
    return modifier;
}

PositionModifierStack::PositionModifierStack(int deckIndex, int numberOfDecks)
    : m_deckIndex(deckIndex)
    , m_numberOfDecks(numberOfDecks)
    , m_syncInfo(std::make_shared<kiv::SyncInfo>())
{
    try {
        m_defaultBeatGrid = kiv::makeRef<BeatGrid>();
        m_beatGrid = m_defaultBeatGrid;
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

// AUDIO THREAD
void PositionModifierStack::processAll()
{
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->process(m_position);
    m_publishedPosition.store(m_position, std::memory_order_relaxed);
}

void PositionModifierStack::renderBlock(float* const*, int, int) {}
bool PositionModifierStack::processPendingJump() { return false; }
void PositionModifierStack::updateBounds() {}
void PositionModifierStack::jump(const double&, PositionModifierBase*) {}
void PositionModifierStack::shift(const double&, PositionModifierBase*) {}
void PositionModifierStack::setReader(std::shared_ptr<BeatAudioReaderBase>) {}
void PositionModifierStack::setBeatGrid(kiv::refptr<BeatGrid>) {}
void PositionModifierStack::setSampleRate(double) {}
void PositionModifierStack::idle() {}
void PositionModifierStack::onStart(const StackEvents::Start&) {}
void PositionModifierStack::onStop(const StackEvents::Stop&) {}
void PositionModifierStack::announceJump(const double&, double, PositionModifierBase*) {}
double PositionModifierStack::clamped(double position) const { return position; }
void PositionModifierStack::storePosition(double) {}
bool PositionModifierStack::readerReportsEnd(double) const { return false; }
