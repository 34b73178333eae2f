// The control side of one track deck, the node "/Rovuve/Deck%1/Track": owns
// the deck node, its transport controls and its load thread, publishes the
// loaded track's identity, metadata and load state, turns writes of its
// properties into deck events, receives the scratch controls' operations and
// mirrors the deck's slip-mode events into the state map.
//
// A load: a write of "TrackName" starts it; the load thread checks the file,
// has the factory make the track data and proves it decodes; back here the
// previous track is unloaded and the metadata published; the load thread
// installs the reader stack; back here "SongLoaded" is published and the
// track is handed to the play/cue machine. A load that fails leaves the
// previous track playing and fires "SongLoadingFailed" with a failure code
// in "ShowFileLoadError". Every load has a request id; a result that does not
// belong to the current request is dropped.
//
// Threads: built, wired and torn down on the main thread, where the
// property handler and the load slots run. The scratch
// receiver is called from the scratch controls' update operations; the move
// totals are accumulated there and taken by the engine's idle step. The
// slip-pause handler runs where the deck drains its queue (the audio thread);
// the slip-action handler runs on the thread that pushes the event.
// Owner: the engine's deck list (kiv::refptr); it holds the deck node.
// Never: touch the state map from the audio thread.
#pragma once

#include "Rovuve/Loading/Deck.h"
#include "Rovuve/Loading/ITrackDataFactory.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"
#include "Rovuve/Loading/TrackDeckControlValues.h"
#include "Rovuve/Loading/TrackDeckLinks.h"

#include "Rovuve/Transport/LoopControl.h"
#include "Rovuve/Transport/LoopRollControl.h"
#include "Rovuve/Transport/DeckPerformanceControls.h"
#include "Rovuve/Transport/PlayCueControl.h"
#include "Rovuve/Transport/SlicerControl.h"
#include "Rovuve/Transport/ScratchControlAudioInterface.h"
#include "Rovuve/Transport/ScratchReceiver.h"
#include "Rovuve/Transport/TrackDeckControlInjection.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "Rovuve/StateMap/SimpleFilters.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TrackDeckControl : public QObject,
                         public Deck,
                         public ScratchReceiver,
                         public virtual TrackDeckControlInjection
{
    Q_OBJECT

public:
    static constexpr const char* kSlipModeActiveProperty = "SlipModeActive";
    static constexpr int kReaderTimeoutMs = 30000;
    // "ShowFileLoadError" after a failed installation, whatever step failed.
    static constexpr int kInstallationFailedCode = TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER;

    // The node "Track" under the deck's node ("/Rovuve/Deck%1"); deckIndex is
    // 0-based. The factory makes the track data of every load.
    TrackDeckControl(kiv::refptr<ITrackDataFactory> factory, StateNode* parent, int deckIndex,
                     kiv::refptr<StateMap> map);
    // The node "<parent>/<name>" with the file-only factory; the deck index
    // is taken from a "/Rovuve/Deck%1" parent (0 otherwise).
    TrackDeckControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map);
    ~TrackDeckControl() override;

    // Property::Observer: the property handler.
    void stateChanged(Property* property) override;

    // Main thread (a call from another thread is carried over to it): the
    // load requested by "TrackName".
    void loadTrack(Property* trackName);
    // Main thread: removes the loaded track from the deck.
    void unloadTrack();
    // Sets "KeyOffset" to 0 and tells the deck whether key lock is on.
    void setKeyLock(bool on);
    void writeOriginalKey(const QString& text);
    void writeSetOriginalKey(const QString& text);
    void setSongAnalyzed(bool analyzed);
    // Asks the track data to analyse with the library's analyzer settings;
    // true when an analysis was started.
    bool requestAnalysis(const kiv::refptr<ITrackData>& trackData);

    // The engine's periodic update, the property handler and the key-lock
    // handler: publishes the key the deck plays in ("CurrentKey",
    // "CurrentKeyIndex", "CurrentKeyCents", "PrevKey", "NextKey",
    // "KeyOffset") when it changed.
    void updateKeyDisplay();
    // The sync side installs the source of the deck's speed ratio (1.0
    // without one); the key display follows it while key lock is off.
    void setSpeedRatioSource(std::function<double()> source) { m_speedRatio = std::move(source); }
    // Whether the deck can take part in sync: a track whose analysis has
    // finished, and not scratched while inactive.
    bool isReadyForSync();
    // The loaded track's key for the key-following effects: the 1-based key
    // (0 without a key), its mode (1 or 2) and the pitch ratio it plays at.
    int keyCode(int& mode, double& ratio) const
    {
        mode = m_keyMode;
        ratio = m_keyRatio;
        return m_keyBase;
    }
    // Calls update(newValue) only when the value belongs to the loaded track
    // and changed.
    void updateTrackValueIfChanged(int newValue, int oldValue, const std::function<void(int)>& update,
                                   const kiv::refptr<ITrackData>& trackData);
    int slipModePosition();
    bool isSlipModeOn();
    // The filter every property of the deck node carries.
    static kiv::refptr<SimpleFilter> createDeckPropertyFilter();
    kiv::refptr<SimpleFilter> deckPropertyFilter() const { return m_deckFilter; }

    int deckIndex() const { return m_deckIndex; }
    kiv::refptr<ITrackData> trackData() const { return m_trackData; }
    QString loadedTrackPath() const { return m_loadedTrackPath; }
    bool isTrackLoaded() const { return m_trackDataComplete; }
    kiv::refptr<PlayCueControl> playCue() const { return m_playCueControl; }
    // The deck's loop, auto-loop, loop-roll and slicer controls (null after
    // the teardown).
    kiv::refptr<LoopControl> loopControl() const { return m_loopControl; }
    kiv::refptr<LoopRollControl> loopRollControl() const { return m_loopRollControl; }
    kiv::refptr<SlicerControl> slicerControl() const { return m_slicerControl; }
    // The engine's periodic update (main thread).
    void updateLoopControls();
    // Hot cues, beat jump, grid editing and saved loops (null after detach).
    DeckPerformanceControls* performanceControls() const { return m_performance.get(); }
    // A property of the node by name (null for a name it does not have).
    kiv::refptr<Property> property(const std::string& name) const;
    // The id of the load in flight (0 when none).
    uint64_t currentRequestId() const { return m_currentRequestId; }
    TrackDeckControlLoadWorker& loadWorker() { return *m_loadWorker; }

    // ScratchReceiver
    void startScratch() override;
    int32_t setScratchSource(const void* source, int32_t position) override;
    void stopScratch() override;
    void startRampUp() override;
    void stopRampUp() override;
    void startRampDown() override;
    void stopRampDown() override;
    void startNudge() override;
    void stopNudge() override;
    void nudge(double amount) override;
    void stopMovePaused() override;
    void startMovePaused() override;
    void endPhaseMove() override {}
    void beginPhaseMove() override {}
    void addPhaseMove(double delta) override { m_phaseMoveTotal.fetch_add(delta); }
    void endLoopInMove() override {}
    void beginLoopInMove() override {}
    void addLoopInMove(double delta) override { m_loopInMoveTotal.fetch_add(delta); }
    void endLoopOutMove() override {}
    void beginLoopOutMove() override {}
    void addLoopOutMove(double delta) override { m_loopOutMoveTotal.fetch_add(delta); }
    void setScratchParameter(int32_t which, double value) override;
    void setScratchControlAudioInterface(ScratchControlAudioInterface* audioInterface) override;
    // AUDIO THREAD, from the deck's scratch input once per block: the platter
    // movement of every frame of the block in degrees, for the deck's scratch
    // modifier; the values stay valid for the block. A negative count is none.
    void setScratchBuffer(const double* values, int count) override;

    // TrackDeckControlInjection
    kiv::refptr<PlayCueControlInjection> playCueControl() override;

    // The platter moves gathered so far. The take forms read and reset in one
    // step, so a step added meanwhile is never lost (main thread, idle step).
    double phaseMoveTotal() const { return m_phaseMoveTotal.load(); }
    double loopInMoveTotal() const { return m_loopInMoveTotal.load(); }
    double loopOutMoveTotal() const { return m_loopOutMoveTotal.load(); }
    double takePhaseMoveTotal() { return m_phaseMoveTotal.exchange(0.0); }
    double takeLoopInMoveTotal() { return m_loopInMoveTotal.exchange(0.0); }
    double takeLoopOutMoveTotal() { return m_loopOutMoveTotal.exchange(0.0); }

    bool isSlipModePaused() const { return m_slipModePaused.load() != 0; }

    // The deck's platter and nudge state for its modifiers: "NudgeForward"
    // (backward false) or "NudgeBackward" held or let go; the external
    // platter's motor; the ramp-down time (none while the motor turns).
    void nudgeButton(bool backward, bool pressed);
    void sendMotorState();
    void sendRampDownTime();

    kiv::refptr<TrackDeck> trackDeck() const { return m_trackDeck; }
    kiv::refptr<ScratchControlAudioInterface> scratchInterface() const { return m_scratchInterface; }
    kiv::refptr<Property> slipModeActiveProperty() const { return m_slipModeActive; }

    // The loaded track data without a reference of its own (null while no
    // track is loaded); the play-head handlers read the track through it.
    virtual ITrackData* loadedTrackData() const;
    // Where the beat handler stores the deck's position inside a bar of four
    // beats (the engine timer's bar phase), and what moves auto-play on at
    // the end of a track that played (when auto-play is on); set by the
    // engine's deck wiring.
    void setBarPhaseSink(std::function<void(int deckIndex, float phase)> sink) { m_barPhaseSink = std::move(sink); }
    void setAutoPlayAdvance(std::function<void(int deckIndex)> advance) { m_autoPlayAdvance = std::move(advance); }
    // What has the deck's speed slider take the deck's speed from its own
    // position again; run once the audio side has given a track up, unless
    // the deck was synced when it was unloaded. Set by the engine's deck
    // wiring.
    void setSpeedSliderRefresh(std::function<void()> refresh) { m_speedSliderRefresh = std::move(refresh); }
    // Whether the deck was synced when its last track was unloaded.
    bool wasSyncedAtUnload() const { return m_deckSynced; }
    // This deck is the one chosen by hand to lead key sync.
    bool isManualKeyMaster() const { return m_manualKeyMaster; }
    // Deferred handlers of the deck's queue (main thread).
    void onBeatChanged(const StackEvents::BeatChanged& event);
    void onReachedEnd(const StackEvents::ReachedEndEvent& event);
    void onTrackUnloaded(const TrackDeckEvents::UnLoad& event);

    // Teardown: gives up the deck's controls; controls that still ask for the
    // play/cue control get null from here on.
    void detach(bool recursive) override;

    // Main thread: the engine's decks by index. A finished load links this
    // deck with every other deck that holds the same track data (both
    // decks' stacks listen to the other); an unload parts it from all of
    // them. Detaching leaves the links.
    void joinDeckLinks(std::shared_ptr<TrackDeckLinks> links);

public slots:
    void onTrackDataDetectionStopped();
    void onTrackDataDetectionFinished(double bpm);
    void onTrackDataDetectionError();
    void onTrackDataLoaded(QString path, kiv::refptr<ITrackData> trackData);
    void onTrackDataChanged();
    void onFinishedLoadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info);
    void onFinishedReaderCreation(kiv::refptr<ReaderPreparationInfo> info);

private:
    void construct();
    // The platter's and the nudge buttons' properties; true when it was one.
    void observeScratchProperties();
    bool scratchPropertyChanged(Property* property);
    void createProperties();
    kiv::refptr<Property> make(const char* name, const State& state, int flags);
    kiv::refptr<Property> lookUp(const std::string& path, bool observe);
    bool isTrackDeck();
    // A value written back to a track data only while it is the loaded track.
    bool belongsToLoadedTrack(const kiv::refptr<ITrackData>& trackData);
    void handleFailedPreparation(TrackDeckControlLoadWorker::PreparationError error);
    void abortLoading();
    void onReaderTimeout();
    void clearMetadata();
    bool isSupportedSuffix(const QString& path);
    void handOverToTransport(const kiv::refptr<ITrackData>& trackData);
    void resetTuneToDefault();
    // Hands the deck's stack the quantise step of the profile's grid and the
    // master switch.
    void applyQuantizeStep();
    void changeTune(float semitones);
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onSlipInActionChanged(const SlipModeEvents::InActionChanged& event);
    void subscribePlayHeadHandlers();
    void unsubscribePlayHeadHandlers();
    // The loop controls: built with the node, told when the deck takes a
    // track in and gives it up, let go at the teardown.
    void createLoopControls();
    void loopControlsTrackLoaded(const kiv::refptr<ITrackData>& trackData);
    void loopControlsTrackLeaving();
    void releaseLoopControls();
    void leaveDeckLinks();
    void linkWithDecksHolding(const kiv::refptr<ITrackData>& trackData);
    void unlinkFromOtherDecks();

    int m_deckIndex = 0;
    kiv::refptr<ITrackDataFactory> m_factory;
    kiv::refptr<ScratchControlAudioInterface> m_scratchInterface;
    kiv::refptr<TrackDeck> m_trackDeck;
    std::map<std::string, kiv::refptr<Property>> m_properties;
    kiv::refptr<SimpleFilter> m_deckFilter;
    kiv::refptr<Property> m_samplePosition;
    kiv::refptr<Property> m_midiSamplePosition;
    kiv::refptr<Property> m_keyDisplayMode;
    std::function<double()> m_speedRatio;
    int m_lastTrackKey = -1;
    int m_keyBase = 0;
    int m_keyMode = 0;
    int m_displayedKeyMode = -1;
    double m_keyRatio = 1.0;
    bool m_scratching = false;
    bool m_active = false;
    // Observed properties outside the node.
    kiv::refptr<Property> m_supportedFileTypesProperty;
    kiv::refptr<Property> m_trackWasPlayed;
    kiv::refptr<Property> m_resetPlayedTracks;
    kiv::refptr<Property> m_rejectedContentFlash;
    kiv::refptr<Property> m_albumArt;
    kiv::refptr<Property> m_dspType;
    kiv::refptr<Property> m_quantizeToGrid;
    kiv::refptr<Property> m_quantizeEnabled;
    bool m_quantizeOffEntry = false;
    // What the deck's stack was last sent; it starts with quantising off.
    TrackDeckControlValues::QuantizeStep m_sentQuantizeStep;
    kiv::refptr<Property> m_manualKeyMasterDeck;
    bool m_manualKeyMaster = false;
    bool m_deckSynced = false;
    std::function<void()> m_speedSliderRefresh;
    kiv::refptr<ITrackData> m_trackData;
    kiv::refptr<ITrackData> m_trackDataToUnload;
    QString m_loadedTrackPath;
    QStringList m_supportedFileTypes;
    uint64_t m_currentRequestId = 0;
    uint64_t m_lastRequestId = 0;
    double m_cachedSampleRate = 44100.0;
    double m_lastDisplayedRatio = -99.0;
    uint32_t m_lengthInSamples32 = 0;
    uint32_t m_fileBytes32 = 0;
    float m_currentTune = 0.0f;
    bool m_restoringTrackName = false;
    bool m_trackDataComplete = false;
    bool m_keyRefreshPending = false;
    bool m_keyLockEnabled = true;
    bool m_played = false;
    bool m_originalKeyGuard = false;
    bool m_setOriginalKeyGuard = false;
    bool m_transportMode = false;
    bool m_midiBeatFlash = false;
    std::unique_ptr<kivAudioFormatReader> m_validatedReader;
    QTimer m_readerTimer;
    std::unique_ptr<TrackDeckControlLoadWorker> m_loadWorker;
    kiv::refptr<PlayCueControl> m_playCueControl;
    kiv::refptr<LoopControl> m_loopControl;
    kiv::refptr<LoopRollControl> m_loopRollControl;
    kiv::refptr<SlicerControl> m_slicerControl;
    kiv::refptr<Property> m_slipModeActive;
    std::atomic<double> m_phaseMoveTotal{0.0};
    std::atomic<double> m_loopInMoveTotal{0.0};
    std::atomic<double> m_loopOutMoveTotal{0.0};
    std::atomic<uint8_t> m_slipModePaused{0};
    kiv::refptr<Property> m_playPosition;
    std::function<void(int, float)> m_barPhaseSink;
    std::function<void(int)> m_autoPlayAdvance;
    kiv::refptr<Property> m_platterMotorOn, m_platterLayerActive, m_platterOutOfRange, m_rampDownTime;
    std::shared_ptr<TrackDeckLinks> m_deckLinks;
    // Last: its controls leave the deck's queue before the deck goes.
    std::unique_ptr<DeckPerformanceControls> m_performance;
};
