#include "Rovuve/Loading/TrackDeck.h"

#include "Rovuve/TrackData/Modifiers/LoopRollModifier.h"
#include "Rovuve/TrackData/Modifiers/PlaybackModifier.h"
#include "Rovuve/TrackData/Reader/BeatAudioReader.h"
#include "Rovuve/TrackData/Reader/ElastiqueReader.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/TrackData/Modifiers/SlipModeModifier.h"
#include "kivUtils/MonotonicClock.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr double kRecordRate = 44100.0;
// Beats beyond this many are no playing position; their frames would leave
// the grid's integer range, which the grid answers with an exception.
constexpr double kLargestRecordedBeat = 1.0e9;
constexpr int kSlipPrefetchHead = 48;

// AUDIO THREAD: the grid frame of beat, 0 without a usable grid.
double frameOf(const BeatGrid* grid, double beat)
{
    if (!grid || grid->collection.anchors.size() < 2 || !std::isfinite(beat) || std::fabs(beat) > kLargestRecordedBeat)
        return 0.0;
    return grid->beatToSample(beat);
}

} // namespace


TrackDeck::TrackDeck(int deckIndex, int numberOfDecks)
    : m_positionModifiers(kiv::makeRef<PositionModifierStack>(deckIndex, numberOfDecks))
    , m_reader(PositionModifierStack::dummyReader())
    , m_sources(DeckSourcePool::create())
    , m_backing(ElastiqueReader::defaultBacking())
{
    m_positionModifiers->setReader(m_reader);
    m_sources->prepareSpare();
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
    queue.addHandler(this, &TrackDeck::onBeatGridUpdated);
    // The stack's listeners learn which deck is their own, so that grid
    // updates of this deck reach them.
    StackEvents::SetDeckIndex own;
    own.deckIndex = deckIndex;
    queue.dispatchDeferred(own);
}

bool TrackDeck::loadTrack(kiv::refptr<ITrackData> trackData, std::unique_ptr<kivAudioFormatReader> file,
                          kiv::refptr<BeatGrid> grid)
{
    if (!file || file->sampleRate() <= 0 || file->lengthInSamples() <= 0)
        return false;
    if (!grid && trackData)
        grid = trackData->beatGrid();
    // Nobody else reads this source until the audio thread takes the reader,
    // so the track can be put in force here.
    std::shared_ptr<DeckSource> source = m_sources->take();
    source->setSource(std::move(file));
    source->commitPendingTrack();
    waitForTrackStart(*source);
    // The reader owns its source: both leave together, where the deck lets
    // the reader go.
    std::shared_ptr<BeatAudioReaderBase> reader(
        new BeatAudioReader(source.get(), true, grid, m_backing.load()),
        [source](BeatAudioReaderBase* finished) mutable {
            delete finished;
            source.reset();
        });
    const double rate = sampleRate() > 0.0f ? double(sampleRate()) : m_positionModifiers->sampleRate();
    reader->setSampleRate(rate);
    reader->updateBeatRange();
    auto* load = new TrackDeckEvents::Load;
    load->reader = std::move(reader);
    load->trackData = std::move(trackData);
    return events().pushEvent(load);
}

// LOAD THREAD: the stretcher's pre-roll reads the first frames when the
// reader is primed; they are decoded by then unless the decoder is stuck, in
// which case the track starts with its pre-roll silent rather than late.
void TrackDeck::waitForTrackStart(DeckSource& source)
{
    const auto* track = source.buffer().track();
    if (!track || track->length == 0)
        return;
    const int first = static_cast<int>(track->startOffset);
    const double deadline = monotonicRawSeconds() + kTrackStartWaitSeconds;
    while (!source.isLoadedOrRequest(first) && monotonicRawSeconds() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TrackDeck::unloadTrack()
{
    events().push(TrackDeckEvents::UnLoad{});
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
    queue.removeHandler(this, &TrackDeck::onBeatGridUpdated);
}

void TrackDeck::attachPositionProperties(StateMap& map)
{
    const std::string deck = std::to_string(m_positionModifiers->deckIndex() + 1);
    m_samplePositionProperty = map.getProperty("/Private/Deck" + deck + "/SamplePosition");
    m_midiSamplePositionProperty = map.getProperty("/Private/Deck" + deck + "/MidiSamplePosition");
    for (const kiv::refptr<Property>& ring : {m_samplePositionProperty, m_midiSamplePositionProperty})
        if (!LockFreeRingBufferTranslator::acceptsState(ring->getState()))
            ring->set(LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes), true);
    m_positionRing = m_samplePositionProperty->getState();
    m_midiPositionRing = m_midiSamplePositionProperty->getState();
    // Releases the ring to the audio thread, which starts writing once it
    // sees the flag.
    m_publishPositions.store(true, std::memory_order_release);
}

TrackDeck::PositionInfo TrackDeck::positionInfo() const
{
    PositionInfo info;
    info.stackPosition = m_lastStackPosition.load(std::memory_order_relaxed);
    info.lastBeat = m_lastLastBeat.load(std::memory_order_relaxed);
    info.tempo = m_lastTempo.load(std::memory_order_relaxed);
    info.recordedFrame = m_lastRecordedFrame.load(std::memory_order_relaxed);
    return info;
}

// AUDIO THREAD
double TrackDeck::playingPosition() const
{
    const SlipModeModifier* slip = m_positionModifiers->slipModeModifier();
    if (slip && slip->isInAction())
        return slip->slipPosition();
    return m_positionModifiers->position();
}

void TrackDeck::update()
{
    events().processEvents();
    m_positionModifiers->idle();
    // The observers take the waiting records from the ring; the property's
    // value itself stays as its owner installed it.
    if (m_positionsDirty.exchange(0) && m_samplePositionProperty)
        m_samplePositionProperty->notifyStateChanged();
    DeckSyncControlInjection* sync = m_syncControl.load(std::memory_order_acquire);
    if (m_scratchStarted.exchange(0)) {
        if (m_scratchInterrupted.exchange(0) && sync)
            sync->onPlaybackInterrupted();
        ScratchEvents::Start started;
        events().dispatchDeferred(started);
    }
    if (m_scratchStopped.exchange(0)) {
        ScratchEvents::Stop stopped;
        events().dispatchDeferred(stopped);
        if (sync)
            sync->onPlaybackInterrupted();
    }
    SlipModeModifier* slip = m_positionModifiers->slipModeModifier();
    BeatAudioReaderBase* reader = m_positionModifiers->idleReader();
    if (slip && reader && slip->publishedInAction())
        reader->prefetch(kSlipPrefetchHead, slip->publishedSlipPosition());
}

void TrackDeck::setScratchInterface(kiv::refptr<ScratchControlAudioInterface> audioInterface)
{
    // Publish the new pointer before the old reference goes.
    m_scratchAudio.store(audioInterface.get());
    m_scratchInterface.swap(audioInterface);
}

bool TrackDeck::setStreamInfo(vxStreamInfo* info)
{
    const bool result = kiv::Dsp::setStreamInfo(info);
    // A description without a rate (a device not yet configured) keeps the
    // stack's rate: speeds are divided by it.
    if (info && sampleRate() > 0.0f) {
        m_positionModifiers->setSampleRate(sampleRate());
        setHighPassFor(sampleRate());
    }
    return result;
}

void TrackDeck::setHighPassFor(float rate)
{
    // A first-order high-pass with its corner at 10 Hz, in single precision.
    const float m = 31.415928f / rate;
    m_a1 = -std::sin(0.7853982f - m) / std::sin(0.7853982f + m);
    m_b0 = (1.0f - m_a1) * 0.5f;
    m_b1 = -m_b0;
    std::fill(std::begin(m_filterState), std::end(m_filterState), 0.0f);
}

// AUDIO THREAD
void TrackDeck::process(int32_t, float**, int32_t channelCount, float** output, int32_t frames, int32_t*,
                        void*)
{
    events().tryProcessEvents();
    // From here a master-phase reset would meet a half-advanced phase.
    m_inProcess = true;
    // The stack carries out a pending beat jump once its target is decoded.
    m_jumpPending.store(0, std::memory_order_relaxed);
    if (ScratchControlAudioInterface* scratch = m_scratchAudio.load(std::memory_order_acquire)) {
        scratch->setDeckTempo(tempo());
        // The scratch control hands this block's platter movement to the
        // stack before it renders.
        const PlaybackModifier& playback = *m_positionModifiers->playbackModifier();
        const double original = playback.originalTempo();
        scratch->process(frames > 0 ? unsigned(frames) : 0u, original > 0.0 ? playback.playbackTempo() / original : 1.0);
    }
    if (frames > 0) {
        m_lastBlockFrames = frames;
        renderAndPublish(output, channelCount, frames);
    }
    m_inProcess = false;
    applyDeferredPhaseReset();
}

// AUDIO THREAD
void TrackDeck::renderAndPublish(float** output, int32_t channelCount, int32_t frames)
{
    m_positionModifiers->renderBlock(output, channelCount, frames);
    highPass(output, channelCount, frames);
    if (m_publishPositions.load(std::memory_order_acquire))
        recordPositions(frames);
    m_lastStackPosition.store(m_positionModifiers->position(), std::memory_order_relaxed);
    m_lastLastBeat.store(m_positionModifiers->reader()->beatRange().second, std::memory_order_relaxed);
    m_lastTempo.store(tempo(), std::memory_order_relaxed);
    m_lastRecordedFrame.store(m_lastRecord.frame, std::memory_order_relaxed);
}

// AUDIO THREAD
void TrackDeck::highPass(float** output, int32_t channelCount, int32_t frames)
{
    if (!output)
        return;
    for (int32_t ch = 0; ch < channelCount && ch < 2; ++ch) {
        float* samples = output[ch];
        if (!samples)
            continue;
        float s = m_filterState[ch];
        for (int32_t i = 0; i < frames; ++i) {
            const float x = samples[i];
            const float y = m_b0 * x + s;
            s = m_b1 * x - m_a1 * y;
            samples[i] = y;
        }
        m_filterState[ch] = s;
    }
}

// AUDIO THREAD
void TrackDeck::recordPositions(int32_t frames)
{
    PositionModifierStack& stack = *m_positionModifiers;
    const BeatGrid* grid = stack.hasDefaultBeatGrid() ? nullptr : stack.beatGrid().get();
    const double scale = grid && grid->sampleRate > 0.0 ? kRecordRate / grid->sampleRate : 1.0;
    const SlipModeModifier* slip = stack.slipModeModifier();
    const LoopRollModifier* roll = stack.loopRollModifier();
    const bool slipInAction = slip && slip->isInAction();

    PositionRecord record;
    record.frame = frameOf(grid, stack.position());
    record.slipFrame = slipInAction ? frameOf(grid, slip->slipPosition()) : record.frame;
    if (m_recordRestart) {
        record.previousFrame = record.frame;
        record.previousSlipFrame = record.slipFrame;
        m_recordRestart = false;
    } else {
        record.previousFrame = m_lastRecord.frame;
        record.previousSlipFrame = m_lastRecord.slipFrame;
    }
    record.duration = double(frames) / kRecordRate;
    if (roll) {
        record.rollStart = frameOf(grid, roll->roll().start);
        record.rollEnd = frameOf(grid, roll->roll().end);
        record.rollActive = roll->roll().active ? 1 : 0;
    }
    record.sliceLoopActive = m_sliceLoopActive.load(std::memory_order_relaxed);
    record.slipInAction = slipInAction ? 1 : 0;
    record.time = monotonicRawSeconds();

    if (std::memcmp(&record, &m_lastRecord, offsetof(PositionRecord, time)) != 0) {
        // A full ring (the display drains it every frame) drops the record whole.
        if (LockFreeRingBufferTranslator::writeRecord(m_positionRing, &record, sizeof record))
            m_positionsDirty.store(1, std::memory_order_release);
    }
    MidiPositionRecord midi;
    midi.previousFrame = record.previousFrame * scale;
    midi.frame = record.frame * scale;
    midi.previousSlipFrame = record.previousSlipFrame * scale;
    midi.slipFrame = record.slipFrame * scale;
    midi.duration = record.duration;
    midi.time = record.time;
    // A full ring (no script drains it) drops the record whole.
    LockFreeRingBufferTranslator::writeRecord(m_midiPositionRing, &midi, sizeof midi);
    m_lastRecord = record;
}

// AUDIO THREAD
void TrackDeck::followMaster(const std::shared_ptr<kiv::SyncInfo>& master, bool asMaster)
{
    const unsigned frames = unsigned(m_lastBlockFrames > 0 ? m_lastBlockFrames : 0);
    try {
        if (asMaster) {
            SyncEvents::SyncAsMaster block;
            block.SyncEvents::TempoAspect::value = tempo();
            block.SyncEvents::NumSamplesAspect::value = frames;
            events().dispatchImmediate(block);
            // A stopped master leaves the group's clock running on from
            // where it stood.
            SyncEvents::RequestMasterSyncInfo request;
            request.SyncEvents::SyncInfoAspect::value = master;
            request.SyncEvents::MasterPhaseStoppedAspect::value = participationMode();
            events().dispatchImmediate(request);
        } else {
            SyncEvents::SyncAsSlave block;
            block.SyncEvents::SyncInfoAspect::value = master;
            block.SyncEvents::SyncModeAspect::value = kiv::SyncDefinitions::Mode(syncMode());
            block.SyncEvents::NumSamplesAspect::value = frames;
            events().dispatchImmediate(block);
        }
    } catch (...) {
        // The sync modifier catches and reports its own failures; this is
        // the last guard before the audio thread for any other handler.
    }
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

bool TrackDeck::hasTrack() const
{
    return m_hasTrack.load(std::memory_order_acquire);
}

void TrackDeck::onLoad(const TrackDeckEvents::Load& event)
{
    // Queued events are the producers' heap objects; the exchange below is
    // how the former reader, track data and grid reach the idle thread.
    auto& load = const_cast<TrackDeckEvents::Load&>(event);
    if (!load.reader)
        load.reader = PositionModifierStack::dummyReader();
    m_reader.swap(load.reader);
    m_hasAudio.store(m_reader != PositionModifierStack::dummyReader(), std::memory_order_release);
    m_trackData.swap(load.trackData);
    m_hasTrack.store(m_trackData != nullptr, std::memory_order_release);
    load.processed = true;

    StackEvents::Start start;
    // A track without track data plays on the grid its reader was built with.
    start.beatGrid = m_trackData ? m_trackData->beatGrid() : m_reader->beatGrid();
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
    m_hasAudio.store(m_reader != PositionModifierStack::dummyReader(), std::memory_order_release);
    m_trackData.swap(unload.trackData);
    m_hasTrack.store(m_trackData != nullptr, std::memory_order_release);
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
    m_recordRestart = true;
}

void TrackDeck::onResetMasterPhase(const SyncEvents::ResetMasterPhase&)
{
    // In the middle of a block the stack's phase is half advanced: the
    // reset waits for the block's end.
    if (m_inProcess) {
        m_phaseResetPending = true;
        return;
    }
    SyncEvents::RequestPhaseReset request(m_positionModifiers->syncInfo()->beatPhase);
    events().dispatchImmediate(request);
}

void TrackDeck::resetPhaseTo(const double& phase)
{
    SyncEvents::ResetPhaseTo reset;
    reset.value = phase;
    events().dispatchImmediate(reset);
}

// AUDIO THREAD
void TrackDeck::applyDeferredPhaseReset()
{
    if (!m_phaseResetPending)
        return;
    m_phaseResetPending = false;
    SyncEvents::RequestPhaseReset request(m_positionModifiers->syncInfo()->beatPhase);
    events().dispatchImmediate(request);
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

void TrackDeck::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    // A grid of a track that has left the deck meanwhile changes nothing.
    if (!event.newGrid || !m_trackData || event.trackData != m_trackData)
        return;
    // The former grid's last release is the collector's, never this thread's.
    m_positionModifiers->setBeatGrid(event.newGrid);
}
