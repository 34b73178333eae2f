#include "Rovuve/Loading/TrackDeck.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/Reader/BeatAudioReader.h"

#include <QCoreApplication>

TrackDeck::TrackDeck(int deckIndex, int numberOfDecks)
    : m_positionModifiers(kiv::makeRef<PositionModifierStack>(deckIndex, numberOfDecks))
    , m_source(std::make_unique<DeckSource>())
    , m_reader(PositionModifierStack::dummyReader())
{
    m_positionModifiers->setReader(m_reader);
    // The order of registration is the order in which handlers of one event
    // type run (the stack's modifiers come first); each is added only once
    // per receiver and member function.
    EventManager& queue = events();
    queue.addHandler(this, &TrackDeck::onRequestSwitchToTempoSync);
    queue.addHandler(this, &TrackDeck::onRequestDisableMaster);
    queue.addHandler(this, &TrackDeck::onRequestPhaseReset);
    queue.addHandler(this, &TrackDeck::onLoad);
    queue.addHandler(this, &TrackDeck::onUnLoad);
    queue.addHandler(this, &TrackDeck::onJump);
    queue.addHandler(this, &TrackDeck::onResetMasterPhase);
    queue.addHandler(this, &TrackDeck::onTransportRunningChanged);
    queue.addHandler(this, &TrackDeck::onActiveSliceLoopChanged);
    queue.addHandler(this, &TrackDeck::onSlicerDeactivate);
    queue.addHandler(this, &TrackDeck::onKeyLockActive);
}

TrackDeck::~TrackDeck()
{
    // The stack may outlive the deck in the collector; no handler of the
    // deck may stay in its table.
    EventManager& queue = events();
    queue.removeHandler(this, &TrackDeck::onRequestSwitchToTempoSync);
    queue.removeHandler(this, &TrackDeck::onRequestDisableMaster);
    queue.removeHandler(this, &TrackDeck::onRequestPhaseReset);
    queue.removeHandler(this, &TrackDeck::onLoad);
    queue.removeHandler(this, &TrackDeck::onUnLoad);
    queue.removeHandler(this, &TrackDeck::onJump);
    queue.removeHandler(this, &TrackDeck::onResetMasterPhase);
    queue.removeHandler(this, &TrackDeck::onTransportRunningChanged);
    queue.removeHandler(this, &TrackDeck::onActiveSliceLoopChanged);
    queue.removeHandler(this, &TrackDeck::onSlicerDeactivate);
    queue.removeHandler(this, &TrackDeck::onKeyLockActive);
}

void TrackDeck::setScratchInterface(kiv::refptr<ScratchControlAudioInterface> audioInterface)
{
    // Publish the new pointer before the old reference goes.
    m_scratchAudio.store(audioInterface.get());
    m_scratchInterface.swap(audioInterface);
}

bool TrackDeck::useTimeStretcher()
{
    static const bool disabled =
        QCoreApplication::arguments().contains(QStringLiteral("--disableElastiqueOnTrackDeck"));
    return !disabled;
}

// LOAD THREAD
bool TrackDeck::loadTrack(kiv::refptr<ITrackData> trackData)
{
    if (!trackData)
        return false;
    std::unique_ptr<kivAudioFormatReader> decoder = trackData->createTrackReader(false);
    if (!decoder || !decoder->isOpen())
        return false;
    m_source->setSource(std::move(decoder));
    auto reader = std::make_shared<BeatAudioReader>(m_source.get(), useTimeStretcher(), trackData->beatGrid());
    if (sampleRate() > 0.0f)
        reader->setSampleRate(sampleRate());
    reader->updateBeatRange();
    auto* event = new TrackDeckEvents::Load;
    event->reader = std::move(reader);
    event->trackData = std::move(trackData);
    events().pushEvent(event);
    return true;
}

bool TrackDeck::setStreamInfo(vxStreamInfo* info)
{
    const bool result = kiv::Dsp::setStreamInfo(info);
    // A description without a rate (a device not yet configured) keeps the
    // stack's rate: speeds are divided by it.
    if (info && sampleRate() > 0.0f)
        m_positionModifiers->setSampleRate(sampleRate());
    return result;
}

// AUDIO THREAD
void TrackDeck::process(int32_t, float**, int32_t channelCount, float** output, int32_t frames, int32_t*,
                        void*)
{
    events().tryProcessEvents();
    // The stack carries out a pending beat jump once its target is decoded.
    m_jumpPending.store(0, std::memory_order_relaxed);
    if (ScratchControlAudioInterface* scratch = m_scratchAudio.load(std::memory_order_acquire))
        scratch->setDeckTempo(tempo());
    if (frames > 0)
        m_positionModifiers->renderBlock(output, channelCount, frames);
}

// AUDIO THREAD (all handlers below)
void TrackDeck::onRequestSwitchToTempoSync(const SyncEvents::RequestSwitchToTempoSync&)
{
    DeckSyncControlInjection* control = m_syncControl.load(std::memory_order_acquire);
    if (!control)
        return;
    // With another synced deck playing this deck must not stay master, or
    // both would try to lead the tempo.
    if (m_anyOtherSyncedDeckPlaying.load(std::memory_order_relaxed))
        control->requestDisableMaster(false);
    control->requestSwitchToTempoSync();
}

void TrackDeck::onRequestDisableMaster(const SyncEvents::RequestDisableMaster& event)
{
    DeckSyncControlInjection* control = m_syncControl.load(std::memory_order_acquire);
    if (!control)
        return;
    // Alone, a deck keeps the master role unless asked to give it up.
    if (m_anyOtherSyncedDeckPlaying.load(std::memory_order_relaxed))
        control->requestDisableMaster(event.value);
    else if (event.value)
        control->requestDisableMaster(true);
}

void TrackDeck::onRequestPhaseReset(const SyncEvents::RequestPhaseReset& event)
{
    requestGroupPhase(event.value);
}

void TrackDeck::onLoad(const TrackDeckEvents::Load& event)
{
    // Queued events are the producers' heap objects; the exchange below is
    // how the former reader, track data and grid reach the idle thread.
    auto& load = const_cast<TrackDeckEvents::Load&>(event);
    if (!load.reader)
        load.reader = PositionModifierStack::dummyReader();
    m_source->commitPendingTrack();
    m_reader.swap(load.reader);
    m_trackData.swap(load.trackData);
    load.processed = true;

    StackEvents::Start start;
    if (m_trackData)
        start.beatGrid = m_trackData->beatGrid();
    start.reader = m_reader;
    events().dispatchImmediate(start);
    load.formerGrid = std::move(start.beatGrid);
}

void TrackDeck::onUnLoad(const TrackDeckEvents::UnLoad& event)
{
    auto& unload = const_cast<TrackDeckEvents::UnLoad&>(event);
    StackEvents::Stop stop;
    events().dispatchImmediate(stop);
    // The deck takes the silent reader the event carries.
    if (!unload.reader)
        unload.reader = PositionModifierStack::dummyReader();
    m_reader.swap(unload.reader);
    m_trackData.swap(unload.trackData);
    unload.processed = true;
    m_positionModifiers->setBeatGrid(nullptr);
    // The stack's former reader is the one the event now holds, so letting
    // go of it here is never the last release.
    m_positionModifiers->setReader(m_reader);
    m_sliceLoopActive.store(0, std::memory_order_relaxed);
}

void TrackDeck::onJump(const StackEvents::Jump&)
{
    m_jumpPending.store(1, std::memory_order_relaxed);
}

void TrackDeck::onResetMasterPhase(const SyncEvents::ResetMasterPhase&)
{
    // The master phase is reset by the sync pass that follows.
}

void TrackDeck::onTransportRunningChanged(const SyncEvents::TransportRunningChanged& event)
{
    // A stopped deck takes part in the group passively.
    setParticipationMode(!event.value);
}

void TrackDeck::onActiveSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event)
{
    m_sliceLoopActive.store(event.loop.active ? 1 : 0, std::memory_order_relaxed);
}

void TrackDeck::onSlicerDeactivate(const SlicerEvents::Deactivate&)
{
    m_sliceLoopActive.store(0, std::memory_order_relaxed);
}

void TrackDeck::onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event)
{
    if (ScratchControlAudioInterface* scratch = m_scratchAudio.load(std::memory_order_acquire))
        scratch->setKeyLockActive(event.active);
}
