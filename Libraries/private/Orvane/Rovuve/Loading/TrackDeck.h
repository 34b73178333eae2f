// The per-deck audio node: plays the loaded track into the mixer, takes part
// in beat sync and reacts to the typed events of the deck's event queue: the
// handlers the deck registers on its own EventManager, the tempo query and
// the fields the handlers write.
//
// Threads: built and wired on the main thread. process() and the handlers
// run on the audio thread when the queue is drained there, or on the thread
// that dispatches an event at once; neither allocates, locks or frees. The
// handlers write single bytes only. Every block ends with a 10 Hz
// high-pass (sub-audio offsets of stretched or scratched audio would push
// the mixer's limiter) and a play-position record: the 72-byte record goes
// into the ring inside the SamplePosition property's State when it differs
// from the last one (the waveform's position node drains it), the 48-byte
// record into the ring inside the MidiSamplePosition property's State every
// block while it has room (controller scripts' position items drain it).
// The idle thread turns a new record into a notification of the
// SamplePosition property.
// Owner: the track deck control (kiv::refptr); chains hold further
// references. The last release goes to the collector.
#pragma once

#include "Rovuve/Loading/DeckSourcePool.h"
#include "Rovuve/Loading/DeckSyncControlInjection.h"

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Audio/Sync.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/EventManager.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"
#include "Rovuve/Transport/ScratchControlAudioInterface.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class TrackDeck : public kiv::Dsp, public kiv::Syncable, public Property::Observer
{
public:
    // The deck's index and the number of decks its stack may listen to.
    explicit TrackDeck(int deckIndex = 0, int numberOfDecks = kDefaultNumberOfDecks);
    ~TrackDeck() override;

    static constexpr int kDefaultNumberOfDecks = 4;

    // AUDIO THREAD: drains the event queue, hands the deck tempo to the
    // scratch control and renders the block through the position-modifier
    // stack and the deck's reader (silence from an empty deck's reader).
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    // IDLE THREAD: retires the delivered events through the deferred
    // handlers, then lets the stack report end, slip end and position.
    // Also turns a waiting position record into a property notification,
    // reports scratch starts and stops (to the sync control as well), and
    // keeps the slip position's audio decoded while slip mode holds one.
    void update() override;
    void syncChanged(int32_t, double) override {}
    // The stream-format operation: the stack and its reader follow the
    // output rate.
    bool setStreamInfo(vxStreamInfo* info) override;

    // kiv::Syncable. The tempo is the deck's current tempo.
    double getTempo() override { return tempo(); }
    // AUDIO THREAD, before the block renders: the block's sync role reaches
    // the stack's sync modifier (as master it also fills the group's
    // information). Nothing thrown there leaves this call.
    void followMaster(const std::shared_ptr<kiv::SyncInfo>& master, bool asMaster) override;
    void becomeMaster() override {}
    void resetPhase(double&) override {}

    // The deck observes no property.
    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    void stateChanged(Property*) override {}

    // Any thread: the tempo of the position-modifier stack's sync information.
    double tempo() const { return m_positionModifiers->syncInfo()->tempo; }

    // LOAD THREAD: puts file into a streaming source of its own, builds the
    // reader over it with grid (null: trackData's), primes the reader with
    // the track's start and queues both for the audio thread, which swaps
    // them in when it drains the deck's queue. The track that plays meanwhile
    // reads its own source undisturbed. False, with nothing queued, without
    // a file or a usable rate and length.
    bool loadTrack(kiv::refptr<ITrackData> trackData, std::unique_ptr<kivAudioFormatReader> file,
                   kiv::refptr<BeatGrid> grid = {});
    // Main thread: empties the deck; the audio thread gives up the reader
    // and the track when it drains the deck's queue.
    void unloadTrack();
    // The time stretcher of every reader loadTrack builds.
    void setTimeStretchBacking(TimeStretchKit::Backing backing) { m_backing.store(backing); }
    // Any thread: whether the deck plays a file's audio, as its last load or
    // unload left it (a load without track data counts too).
    bool hasAudio() const { return m_hasAudio.load(std::memory_order_acquire); }
    // The sources of the deck's loads; a source returns with its reader.
    const DeckSourcePool& sources() const { return *m_sources; }

    // The deck's queue is its position-modifier stack's.
    EventManager& events() { return m_positionModifiers->eventManager(); }
    PositionModifierStack& positionModifiers() { return *m_positionModifiers; }

    // Main thread, before the deck receives sync events.
    void setSyncControl(DeckSyncControlInjection* control) { m_syncControl.store(control); }
    DeckSyncControlInjection* syncControl() const { return m_syncControl.load(); }

    // Written by the global sync control for every deck, without a lock.
    void setAnyOtherSyncedDeckPlaying(bool playing) { m_anyOtherSyncedDeckPlaying.store(playing ? 1 : 0); }
    bool anyOtherSyncedDeckPlaying() const { return m_anyOtherSyncedDeckPlaying.load() != 0; }

    // Control thread: installs (or with null removes) the scratch control's
    // audio interface; the previous one is released through the collector.
    void setScratchInterface(kiv::refptr<ScratchControlAudioInterface> audioInterface);
    kiv::refptr<ScratchControlAudioInterface> scratchInterface() const { return m_scratchInterface; }

    // The play-position record of one block: frames of the track's grid,
    // durations and times in seconds.
    struct PositionRecord
    {
        double previousFrame = 0.0;
        double frame = 0.0;
        double duration = 0.0;
        double previousSlipFrame = 0.0;
        double slipFrame = 0.0;
        double rollStart = 0.0;
        double rollEnd = 0.0;
        uint8_t sliceLoopActive = 0;
        uint8_t slipInAction = 0;
        uint8_t rollActive = 0;
        uint8_t reserved[5] = {};
        double time = 0.0;
    };
    static_assert(sizeof(PositionRecord) == 72, "readers take the record as 72 bytes");
    // The record for controllers: the same frames scaled to 44100 Hz.
    struct MidiPositionRecord
    {
        double previousFrame = 0.0;
        double frame = 0.0;
        double previousSlipFrame = 0.0;
        double slipFrame = 0.0;
        double duration = 0.0;
        double time = 0.0;
    };
    static_assert(sizeof(MidiPositionRecord) == 48, "readers take the record as 48 bytes");

    // Main thread, before the deck is in the graph: the deck publishes its
    // play position through "/Private/Deck%1/SamplePosition" and
    // "/Private/Deck%1/MidiSamplePosition" of map (created when absent).
    // Both kinds of record go into the ring each property holds, which the
    // deck's control installed (or this call does, when the property holds
    // none); the deck keeps those States and writes into them without a
    // lock, so the rings must stay installed (their translator never
    // replaces one on a request), and one deck only may write into one
    // property. Without it the deck keeps no records.
    void attachPositionProperties(StateMap& map);
    const kiv::refptr<Property>& samplePositionProperty() const { return m_samplePositionProperty; }
    const kiv::refptr<Property>& midiSamplePositionProperty() const { return m_midiSamplePositionProperty; }

    // Any thread: the values the last block ended with.
    struct PositionInfo
    {
        double stackPosition = 0.0;
        double lastBeat = 0.0;
        double tempo = 0.0;
        double recordedFrame = 0.0;
    };
    PositionInfo positionInfo() const;
    // AUDIO THREAD: where the deck plays: the slip position while slip mode
    // holds one, otherwise the stack's position.
    double playingPosition() const;

    // The scratch input, on its thread (the audio thread for platters and
    // jogs): a scratch started, interrupting playback unless slip mode keeps
    // the deck's place, or stopped. Never locks or allocates: the idle pass
    // reports each once, to the deferred handlers and, for an interruption
    // and every stop, to the sync control, whose reaction (a networked
    // master handing its role on) locks, allocates and signals. The sync
    // hears of a start before the deferred handlers and of a stop after
    // them, as the immediate handlers heard of both on the scratch's thread.
    void noteScratchStarted(bool interruptsPlayback)
    {
        if (interruptsPlayback)
            m_scratchInterrupted.store(1);
        m_scratchStarted.store(1);
    }
    void noteScratchStopped() { m_scratchStopped.store(1); }
    // Any thread: whether a scratch control moves the paused deck by hand.
    // The receiver raises it before the deck's handlers hear the move start
    // and lowers it before they hear it end, so they read it in step.
    void setMovingWhilePaused(bool moving) { m_movingWhilePaused.store(moving ? 1 : 0); }
    bool isMovingWhilePaused() const { return m_movingWhilePaused.load() != 0; }

    // The high-pass coefficients in force (feedback a1, gain b0 and b1).
    float highPassA1() const { return m_a1; }
    float highPassB0() const { return m_b0; }
    float highPassB1() const { return m_b1; }

    // Any thread that may run the deck's immediate handlers: delivers
    // SyncEvents::ResetPhaseTo with phase to them at once.
    void resetPhaseTo(const double& phase);
    // AUDIO THREAD: a master-phase reset that arrived while the deck was
    // processing is delivered now (once), as SyncEvents::RequestPhaseReset
    // with the stack's phase. process() calls it at its end.
    void applyDeferredPhaseReset();
    bool phaseResetPending() const { return m_phaseResetPending; }

    bool jumpPending() const { return m_jumpPending.load() != 0; }
    // AUDIO THREAD (or while the deck's audio does not run).
    const std::shared_ptr<BeatAudioReaderBase>& reader() const { return m_reader; }
    const kiv::refptr<ITrackData>& trackData() const { return m_trackData; }
    // Any thread: whether the deck holds a track, as its last load or
    // unload left it.
    bool hasTrack() const;
    bool sliceLoopActive() const { return m_sliceLoopActive.load() != 0; }

private:
    static constexpr double kTrackStartWaitSeconds = 2.0;
    static void waitForTrackStart(DeckSource& source);

    // AUDIO THREAD (or the dispatching thread): the event handlers.
    void onRequestSwitchToTempoSync(const SyncEvents::RequestSwitchToTempoSync&);
    void onRequestDisableMaster(const SyncEvents::RequestDisableMaster& event);
    void onRequestPhaseReset(const SyncEvents::RequestPhaseReset& event);
    void onLoad(const TrackDeckEvents::Load&);
    void onUnLoad(const TrackDeckEvents::UnLoad&);
    void onJump(const StackEvents::Jump&);
    void onResetMasterPhase(const SyncEvents::ResetMasterPhase&);
    void onTransportRunningChanged(const SyncEvents::TransportRunningChanged& event);
    void onActiveSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event);
    void onSlicerDeactivate(const SlicerEvents::Deactivate&);
    void onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event);
    // AUDIO THREAD: a new grid for the installed track (after its analysis).
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    // AUDIO THREAD: the end-of-block steps of process().
    void renderAndPublish(float** output, int32_t channelCount, int32_t frames);
    void highPass(float** output, int32_t channelCount, int32_t frames);
    void recordPositions(int32_t frames);
    void setHighPassFor(float rate);

    kiv::refptr<PositionModifierStack> m_positionModifiers;
    // The deck's reader and track: exchanged with the load and unload events,
    // so that the former ones are released with the event on the idle
    // thread. The reader is never null: an empty deck holds the dummy.
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    kiv::refptr<ITrackData> m_trackData;
    // Whether m_trackData is set, for the threads that may not read it.
    std::atomic<bool> m_hasTrack{false};

    // Whether m_reader reads a file (not the dummy).
    std::atomic<bool> m_hasAudio{false};

    // One spare is built with the deck, so a first load starts no threads.
    std::shared_ptr<DeckSourcePool> m_sources;
    std::atomic<TimeStretchKit::Backing> m_backing;

    std::atomic<DeckSyncControlInjection*> m_syncControl{nullptr};
    std::atomic<uint8_t> m_anyOtherSyncedDeckPlaying{0};
    // The owning reference is changed on the control thread only; the audio
    // side reads the plain pointer. A replaced interface waits in the
    // collector for at least one collector period, far longer than a block,
    // so a block that read the old pointer finishes with it safely.
    kiv::refptr<ScratchControlAudioInterface> m_scratchInterface;
    std::atomic<ScratchControlAudioInterface*> m_scratchAudio{nullptr};
    std::atomic<uint8_t> m_jumpPending{0};
    std::atomic<uint8_t> m_sliceLoopActive{0};

    // Audio thread only.
    bool m_inProcess = false;
    // The sync group runs before the block: the length of the one before
    // stands in for it.
    int32_t m_lastBlockFrames = 0;
    bool m_phaseResetPending = false;

    float m_filterState[8] = {};
    float m_a1 = -0.99857622f;
    float m_b0 = 0.99928808f;
    float m_b1 = -0.99928808f;

    kiv::refptr<Property> m_samplePositionProperty;
    kiv::refptr<Property> m_midiSamplePositionProperty;
    // The two properties' rings, held so that the audio thread never asks a
    // property (whose snapshot takes its lock) for its ring.
    State m_positionRing;
    State m_midiPositionRing;
    std::atomic<bool> m_publishPositions{false};
    PositionRecord m_lastRecord;
    std::atomic<uint8_t> m_positionsDirty{0};
    // Set by a jump: the next record starts afresh from the new position.
    bool m_recordRestart = true;
    std::atomic<int> m_scratchStarted{0};
    std::atomic<int> m_scratchInterrupted{0};
    std::atomic<int> m_scratchStopped{0};
    std::atomic<uint8_t> m_movingWhilePaused{0};

    std::atomic<double> m_lastStackPosition{0.0};
    std::atomic<double> m_lastLastBeat{0.0};
    std::atomic<double> m_lastTempo{0.0};
    std::atomic<double> m_lastRecordedFrame{0.0};
};
