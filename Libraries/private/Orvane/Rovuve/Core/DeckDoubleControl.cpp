#include "Rovuve/Core/DeckDoubleControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/LoopModifier.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/Transport/PlayCueControl.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Transport/AutoLoopControl.h"
#include "Rovuve/Transport/DeckPerformanceControls.h"
#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Transport/LoopRegionsControl.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcDeckDouble, "orvane.engine.deckdouble")

constexpr const char* kDoubleLockPlayingDeckPath = "/Client/Preferences/Profile/Application/LockPlayingDeck";

std::string doublePath(unsigned deck)
{
    return "/Rovuve/Deck" + std::to_string(deck + 1) + "/";
}

} // namespace

DeckDoubleControl::DeckDoubleControl(StateNode* engineNode, kiv::refptr<StateMap> map,
                                     std::vector<kiv::refptr<DeckControl>> decks, kiv::refptr<SyncControl> syncControl)
    : RefcountedStateNode(engineNode, "DeckDouble", map)
    , m_syncControl(std::move(syncControl))
    , m_decks(std::move(decks))
    , m_followSource(std::make_unique<std::atomic<int>[]>(m_decks.size()))
    , m_linedUpLoop(std::make_unique<LinedUpLoop[]>(m_decks.size()))
    , m_linedUp(std::make_unique<std::atomic<bool>[]>(m_decks.size()))
{
    const unsigned count = unsigned(m_decks.size());
    for (unsigned i = 0; i < count; ++i) {
        m_followSource[i].store(-1);
        m_linedUp[i].store(false);
    }
    for (unsigned from = 1; from <= count; ++from) {
        for (unsigned to = 1; to <= count; ++to) {
            if (from == to)
                continue;
            const std::string name = "CopyDeckFrom" + std::to_string(from) + "To" + std::to_string(to);
            m_copyProperties.push_back(createProperty(name, State::makeTwoState("No", "Yes", 0), Observe | IdleOnly));
        }
    }
    for (unsigned d = 0; d < count; ++d)
        m_rejectFlashProperties.push_back(map->getProperty(doublePath(d) + "RejectedContentFlash"));
    connect(this, &DeckDoubleControl::doubleDeck, this, &DeckDoubleControl::doubleDeckSlot);
}

DeckDoubleControl::~DeckDoubleControl()
{
    for (const kiv::refptr<Property>& p : m_copyProperties)
        p->removeObserver(this);
}

void DeckDoubleControl::reject(unsigned deck)
{
    if (deck >= m_rejectFlashProperties.size())
        return;
    Property* flash = m_rejectFlashProperties[deck].get();
    if (!PropertyValues::setTwoState(flash, true))
        flash->set(State::makeTwoState("Off", "On", 1), true);
}

void DeckDoubleControl::doubleDeckSlot(unsigned int from, unsigned int to)
{
    if (from >= m_decks.size() || to >= m_decks.size() || from == to)
        return;
    DeckControl* source = m_decks[from].get();
    DeckControl* target = m_decks[to].get();
    if (source->deckType() != SyncDeck::TrackDeckType) {
        reject(from);
        return;
    }
    // A deck without a track has nothing to copy.
    if (!source->trackDeckControl() || !source->isTrackLoaded()) {
        reject(from);
        return;
    }
    StateMap* map = stateMap().get();
    if (PropertyValues::twoState(map->getProperty(doublePath(from) + "Track/SlipModeActive").get())) {
        reject(from);
        return;
    }
    const QVariant lock = StateMap::getPropertyString(map, kDoubleLockPlayingDeckPath);
    if (lock.isValid() && lock.toString() == QLatin1String("On") && target->isPlaying()) {
        reject(to);
        return;
    }
    if (target->deckType() != source->deckType()) {
        const kiv::refptr<Property> type = map->getProperty(doublePath(to) + "Type");
        PropertyValues::setListIndex(type.get(), source->deckType());
    }
    copyDeck(from, to);
}

void DeckDoubleControl::copyDeck(unsigned from, unsigned to)
{
    if (from >= m_decks.size() || to >= m_decks.size())
        return;
    DeckControl* sourceDeck = m_decks[from].get();
    DeckControl* targetDeck = m_decks[to].get();
    const kiv::refptr<TrackDeckControl> s = sourceDeck->trackDeckControl();
    const kiv::refptr<TrackDeckControl> t = targetDeck->trackDeckControl();
    if (!s || !t)
        return;
    StateMap* map = stateMap().get();
    const auto at = [&](unsigned deck, const char* name) { return map->getProperty(doublePath(deck) + name); };

    // The track: the target loads it on its own load thread.
    PropertyValues::setInteger(at(to, "Track/TrackLoadSource").get(), kTrackLoadSourceDouble);
    const QString path = StateMap::getPropertyString(map, doublePath(from) + "Track/TrackName").toString();
    PropertyValues::setText(at(to, "Track/TrackName").get(), path);

    for (const char* name : {"Track/SlipMode", "Track/KeyLock"})
        PropertyValues::setTwoState(at(to, name).get(), PropertyValues::twoState(at(from, name).get()));
    PropertyValues::setInteger(at(to, "Track/SlipModePosition").get(),
                               PropertyValues::integer(at(from, "Track/SlipModePosition").get()));

    const kiv::refptr<SpeedSliderControl> sourceSlider = sourceDeck->speedSlider();
    const kiv::refptr<SpeedSliderControl> targetSlider = targetDeck->speedSlider();
    if (sourceSlider && targetSlider) {
        targetSlider->setRangeIndex(sourceSlider->rangeIndex());
        targetSlider->setSliderValue(sourceSlider->baseTempo());
        targetSlider->setSpeed(std::max(sourceSlider->speed(), kMinimumSpeed));
    }

    const kiv::refptr<DeckSyncControl> sourceSync = sourceDeck->deckSyncControl();
    const kiv::refptr<DeckSyncControl> targetSync = targetDeck->deckSyncControl();
    if (sourceSync && targetSync) {
        if (sourceSync->isSynced() && !targetSync->isSynced())
            targetSync->enableSync(sourceSync->storedSyncMode(), false);
        else if (!sourceSync->isSynced() && targetSync->isSynced())
            targetSync->updateSyncState();
    }

    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&](const PendingCopy& p) { return p.to == to; }),
                    m_pending.end());
    m_pending.push_back(PendingCopy{from, to, path});
    update();
}

void DeckDoubleControl::update()
{
    // First, so that no copy below asks for a new line-up of a target whose
    // last one is still unread.
    showLinedUpLoops();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        DeckControl* target = m_decks[it->to].get();
        const kiv::refptr<TrackDeckControl> t = target->trackDeckControl();
        StateMap* map = stateMap().get();
        const bool loaded = PropertyValues::twoState(map->getProperty(doublePath(it->to) + "Track/SongLoaded").get());
        const QString name = StateMap::getPropertyString(map, doublePath(it->to) + "Track/TrackName").toString();
        if (!t || name != it->path) {
            // The target went on to another track: the copy is void.
            it = m_pending.erase(it);
            continue;
        }
        if (!loaded || !target->isTrackLoaded()) {
            ++it;
            continue;
        }
        const PendingCopy copy = *it;
        it = m_pending.erase(it);
        finishCopy(copy);
    }
}

void DeckDoubleControl::finishCopy(const PendingCopy& copy)
{
    const kiv::refptr<TrackDeckControl> s = m_decks[copy.from]->trackDeckControl();
    const kiv::refptr<TrackDeckControl> t = m_decks[copy.to]->trackDeckControl();
    if (!s || !t || !s->playCue() || !t->playCue())
        return;
    copyLoopChoice(*s, *t);
    // The target lines up with the source in the next block, before the
    // play/cue state's events (queued now) reach its audio side.
    m_followSource[copy.to].store(int(copy.from), std::memory_order_release);
    if (!t->playCue()->restoreMachineState(s->playCue()->saveMachineState()))
        qCWarning(lcDeckDouble) << "Deck" << copy.to + 1 << "could not take the play state of deck" << copy.from + 1;
    if (m_syncControl)
        m_syncControl->updateDeckSyncStates();
}

void DeckDoubleControl::showLinedUpLoops()
{
    for (unsigned to = 0; to < m_decks.size(); ++to) {
        if (!m_linedUp[to].exchange(false, std::memory_order_acquire))
            continue;
        const LinedUpLoop loop = m_linedUpLoop[to];
        const kiv::refptr<TrackDeckControl> target = m_decks[to]->trackDeckControl();
        const kiv::refptr<LoopControl> control = target ? target->loopControl() : nullptr;
        if (!control)
            continue;
        // The same loop once more through the queue: the audio side already
        // plays it and does not move, and the answer reaches the controls.
        if (!loop.complete) {
            control->deleteLoop();
        } else if (control->createLoop(loop.start, loop.end, false) && !loop.active) {
            control->disableLoop();
        }
    }
}

void DeckDoubleControl::copyLoopChoice(TrackDeckControl& source, TrackDeckControl& target)
{
    // A saved loop goes over by its slot: two slots may hold the same
    // bounds, and the target's pads must light the one the source plays.
    // Its bounds follow on the audio side with the position, as a free
    // loop's do.
    const DeckPerformanceControls* sourcePads = source.performanceControls();
    const DeckPerformanceControls* targetPads = target.performanceControls();
    if (sourcePads && targetPads && sourcePads->loopRegions() && targetPads->loopRegions()) {
        LoopRegionsControl& from = *sourcePads->loopRegions();
        const int region = from.selectedIndex();
        if (region != -1 && from.isCurrentRegionActive())
            targetPads->loopRegions()->recallSavedLoop(region);
    }
    const kiv::refptr<LoopControl> sourceLoop = source.loopControl();
    const kiv::refptr<LoopControl> targetLoop = target.loopControl();
    const kiv::refptr<AutoLoopControl> sourceSizes = sourceLoop ? sourceLoop->autoLoops() : nullptr;
    const kiv::refptr<AutoLoopControl> targetSizes = targetLoop ? targetLoop->autoLoops() : nullptr;
    if (!sourceSizes || !targetSizes)
        return;
    for (int size = 0; size < AutoLoopControl::kSizeCount; ++size) {
        if (sourceSizes->autoLoopState(size)) {
            targetSizes->setAutoLoopState(size, true);
            return;
        }
    }
}

// AUDIO THREAD
void DeckDoubleControl::followSources(const std::vector<TrackDeck*>& decks)
{
    for (unsigned t = 0; t < decks.size() && t < m_decks.size(); ++t) {
        int s = m_followSource[t].load(std::memory_order_acquire);
        if (s < 0 || unsigned(s) >= decks.size() || !decks[t] || !decks[unsigned(s)])
            continue;
        PositionModifierStack& source = decks[unsigned(s)]->positionModifiers();
        PositionModifierStack& target = decks[t]->positionModifiers();
        // The play state reaches the target's audio side through its queue:
        // it lines up once it runs as the source does.
        if (target.playbackModifier()->isPlaying() != source.playbackModifier()->isPlaying())
            continue;
        // A copy asked for meanwhile lines up in the next block.
        if (!m_followSource[t].compare_exchange_strong(s, -1, std::memory_order_acq_rel))
            continue;
        EventManager& events = target.eventManager();
        const kivDj::LoopRegion& loop = source.loopModifier()->loop();
        m_linedUpLoop[t] = LinedUpLoop{loop.start, loop.end, loop.isComplete(), loop.active};
        if (loop.isComplete()) {
            LoopEvents::CreateLoopAt create;
            create.loop = loop;
            create.LoopEvents::JumpAspect::value = false;
            events.dispatchImmediate(create);
            if (!loop.active) {
                LoopEvents::Disable disable;
                events.dispatchImmediate(disable);
            }
        } else if (target.loopModifier()->loop().isComplete()) {
            // A target that held a loop of its own would wrap where the
            // source plays on.
            LoopEvents::Delete remove;
            events.dispatchImmediate(remove);
        }
        // A deck plays the frame it jumped to before it moves on, while the
        // source first moves on: the target lands one source frame ahead.
        InstantDoubleEvents::Jump jump(source.position() + source.playbackModifier()->speed());
        events.dispatchImmediate(jump);
        m_linedUp[t].store(true, std::memory_order_release);
    }
}
