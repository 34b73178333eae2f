// The root of the engine, the state node "Rovuve": owns the engine controls
// and drives all periodic engine work. A 35 ms QTimer on the main thread runs
// the update pass; the audio host calls processAudio on its output thread,
// which feeds the mixer, decides the silence state and advances the clock.
//
// Threads: construction, initialize, idle and the property handlers on the
// main thread; processAudio and setSampleRate on the audio output thread,
// where nothing allocates or locks (the mixer, the silence decision and the
// clock advance only). The mixer pointer the audio thread reads is fixed
// before the engine is attached to the host and released only after the
// host let go of it.
// Ownership: kiv::refcounted, held by the client, which attaches it to the
// audio host and detaches it before the last release.
#pragma once

#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QMutex>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class AutoPlayControl;
class BeatInfoSenderControl;
class BeatKeeperControl;
class DeckDoubleControl;
class DeckPairing;
class DeckAudibleTimeCalculator;
class DeckControl;
class GigTimerControl;
class MasterControl;
class Mixer;
class MixerControl;
class SilenceControl;
class SimplePlayer;
class ZonePlayer;
class ZonePlayerList;
class EventManager;
class SyncControl;
class TrackDeck;
namespace kiv {
class SyncUpdater;
}
namespace kivNetworkExchange {
class Network;
}
namespace networkService {
class BeatInfoSender;
}

// The old per-deck tempo path "/Rovuve/Deck%1/Track/CurrentBPM" reads through
// to "/Rovuve/Deck%1/CurrentBPM"; the state map keeps the redirects.
class LegacyControl : public RefcountedStateNode
{
public:
    LegacyControl(StateNode* engineNode, kiv::refptr<StateMap> map, unsigned deckCount);
};

// Engine controls whose behaviour belongs to later work: they exist under
// their nodes so that the set-up order and the links between controls hold.
class EngineShellControl : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
};

class OrvaneEngine : public QObject,
                     public RefcountedStateNode,
                     public OrvaneTimer::TimeReceiver,
                     public kivClient,
                     public kivDeviceListObserver
{
    Q_OBJECT

public:
    static constexpr int kIdleIntervalMs = 35;
    static constexpr double kPanicThresholdSeconds = 5.0;
    static constexpr const char* kStateFileName = "OrvaneEngineState.json";

    OrvaneEngine(kiv::refptr<StateMap> map, kiv::refptr<OrvaneTimer> timer);
    ~OrvaneEngine() override;

    // Main thread, once: builds every control below "/Rovuve" in the order
    // later controls rely on, closes the state file's restore window, replays
    // the state map to the new controls, starts the idle timer and marks the
    // engine running.
    void setupControls();
    // Main thread, before setupControls: the device link. With one, the
    // engine shares its decks' beat information with linked units.
    void setNetwork(kiv::refptr<kivNetworkExchange::Network> network);
    const kiv::refptr<networkService::BeatInfoSender>& beatInfoSender() const { return m_beatInfoSender; }
    const kiv::refptr<BeatInfoSenderControl>& beatInfoSenderControl() const { return m_beatInfoSenderControl; }
    void initialize() { setupControls(); }
    // Main thread: the audio format of the host. An equal rate with a block
    // that fits changes nothing.
    virtual void setAudioFormat(unsigned sampleRate, unsigned blockFrames);
    // The body of the idle slot; a subclass may replace it.
    virtual void idle();
    // An idle pass and one round of Qt events: long initialisation steps
    // keep the user interface alive with it.
    void idleAndProcessEvents();
    // Writes "OrvaneEngineState.json" into the "StatePath" location.
    bool saveState();
    // A plain child node of the engine's tree.
    static kiv::refptr<RefcountedStateNode> makeChildStateNode(StateNode* parent, const std::string& name,
                                                               kiv::refptr<StateMap> map);

    void stateChanged(Property* property) override;
    void timeUpdated(OrvaneTimer* timer, double time, double delta) override;

    // kivClient, AUDIO THREAD.
    void processAudio(void* context, int32_t inputChannels, float** inputs, int32_t outputChannels, float** outputs,
                      int32_t frames) override;
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* message) override;
    bool setSampleRate(uint32_t rate) override;
    // AUDIO THREAD (output): counted here, published by the idle pass as
    // kMissedDeadlinesPath and, while it grows, in one log line a minute.
    void outputDeadlineMissed() override;
    uint64_t missedDeadlines() const { return m_missedDeadlines.load(std::memory_order_relaxed); }
    static constexpr const char* kMissedDeadlinesPath = "/Rovuve/Audio/MissedDeadlines";
    // Main thread: the idle pass's publication of the count at `now` (the
    // idle pass gives the steady clock's time; a test its own minutes).
    void publishMissedDeadlines(std::chrono::steady_clock::time_point now);
    // The audio host's thread: event 6 starts a job on the global pool that
    // settles the pending flag under the engine mutex.
    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender) override;
    int deviceChangePending() const { return m_deviceChangePending.load(); }

    bool isRunning() const { return m_running; }
    double sampleRate() const { return m_sampleRate.load(); }
    unsigned maxBlockFrames() const { return m_maxBlockFrames.load(); }
    const kiv::refptr<OrvaneTimer>& timer() const { return m_timer; }
    const kiv::refptr<MixerControl>& mixerControl() const { return m_mixerControl; }
    const kiv::refptr<Mixer>& mixer() const { return m_mixer; }
    const kiv::refptr<SilenceControl>& silenceControl() const { return m_silenceControl; }
    // The browser's preview player on the mixer's preview channel (null
    // without one); its controller drives it through its events.
    const kiv::refptr<SimplePlayer>& previewPlayer() const { return m_previewPlayer; }
    // The zone-out player on the zone output and the list it follows (null
    // without "/Configuration/ZoneOut").
    const kiv::refptr<ZonePlayer>& zonePlayer() const { return m_zonePlayer; }
    ZonePlayerList* zonePlayerList() const { return m_zonePlayerList.get(); }
    const kiv::refptr<MasterControl>& masterControl() const { return m_masterControl; }
    unsigned deckCount() const { return m_deckCount; }
    const std::vector<kiv::refptr<DeckControl>>& deckControls() const { return m_deckControls; }
    DeckControl* deckControl(unsigned index) const
    {
        return index < m_deckControls.size() ? m_deckControls[index].get() : nullptr;
    }
    const kiv::refptr<SyncControl>& syncControl() const { return m_syncControl; }
    const kiv::refptr<DeckDoubleControl>& deckDoubleControl() const { return m_deckDoubleControl; }
    // How long each deck has been heard without a break, in deck order.
    const std::vector<kiv::refptr<DeckAudibleTimeCalculator>>& audibleTimes() const { return m_audibleTimes; }
    const kiv::refptr<kiv::SyncUpdater>& syncUpdater() const { return m_syncUpdater; }
    bool controlsCreated() const { return m_controlsCreated; }
    bool audioCallbackRan() const { return m_audioCallbackRan.load(std::memory_order_relaxed); }

    bool isInitialised() const { return m_running; }

public slots:
    void idleSlot() { idle(); }

private:
    kiv::refptr<OrvaneTimer> m_timer;
    kiv::refptr<Property> m_initialized, m_saveState, m_midiPanic, m_configuration;
    std::atomic<double> m_sampleRate{44100.0};
    std::atomic<unsigned> m_maxBlockFrames{32};
    std::atomic<uint32_t> m_pendingRate{0};
    bool m_running = false;
    bool m_pathHandlerRegistered = false;
    unsigned m_deckCount = 0;
    kiv::refptr<SilenceControl> m_silenceControl;
    kiv::refptr<MixerControl> m_mixerControl;
    kiv::refptr<SimplePlayer> m_previewPlayer;
    kiv::refptr<ZonePlayer> m_zonePlayer;
    kiv::refptr<kivNetworkExchange::Network> m_network;
    kiv::refptr<networkService::BeatInfoSender> m_beatInfoSender;
    kiv::refptr<BeatInfoSenderControl> m_beatInfoSenderControl;
    std::unique_ptr<ZonePlayerList> m_zonePlayerList;
    kiv::refptr<Mixer> m_mixer;
    kiv::refptr<MasterControl> m_masterControl;
    kiv::refptr<RefcountedStateNode> m_controlStates, m_controlStatesForFaders;
    kiv::refptr<AutoPlayControl> m_autoPlayControl;
    std::vector<kiv::refptr<DeckControl>> m_deckControls;
    bool m_controlsCreated = false;
    kiv::refptr<GigTimerControl> m_gigTimerControl;
    kiv::refptr<Property> m_mixerModeProperty, m_deckCountProperty;
    kiv::refptr<kiv::SyncUpdater> m_syncUpdater;
    kiv::refptr<SyncControl> m_syncControl;
    kiv::refptr<DeckDoubleControl> m_deckDoubleControl;
    kiv::refptr<BeatKeeperControl> m_beatKeeperControl;
    std::unique_ptr<DeckPairing> m_deckPairing;
    std::vector<kiv::refptr<EngineShellControl>> m_instantDoubleControls;
    kiv::refptr<LegacyControl> m_legacyControl;
    QTimer m_idleTimer;
    double m_smoothedDelta = 0.0;
    double m_panicThreshold = kPanicThresholdSeconds;
    QMutex m_mutex;
    std::atomic<int> m_deviceChangePending{0};
    // The decks' audio nodes as the audio block walks them, fixed before
    // the engine runs.
    std::vector<TrackDeck*> m_audioDecks;
    std::vector<kiv::refptr<DeckAudibleTimeCalculator>> m_audibleTimes;
    std::atomic<bool> m_audioCallbackRan{false};
    std::atomic<uint64_t> m_missedDeadlines{0};
    kiv::refptr<Property> m_missedDeadlinesProperty;
    uint64_t m_missedAtLastLog = 0;
    std::chrono::steady_clock::time_point m_lastMissedLog;

    // The steps of one audio block, in the order they run.
    void snapshotNetworkBeatInfo();
    void followInstantDouble(unsigned deck);
    // Decks that hold one track follow each other's grid edits.
    void updateDeckPairs();
    void storeSyncPositions();
    void advanceGigTimer(int32_t frames);
    void render(int32_t outputChannels, float** outputs, int32_t frames);
};
