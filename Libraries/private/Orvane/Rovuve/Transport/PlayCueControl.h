// The per-deck transport node behind the play, pause, stutter and cue
// buttons, at "/Rovuve/Deck%1/Track". It publishes the buttons and their LED
// states, owns the deck's PlayPauseCueStutterMachine, turns button writes into
// machine events and carries out the machine's actions
// (PlayCueControlFSMAccess) by queueing transport events into the deck's
// EventManager and setting the LED properties. It also follows the loaded
// track's data and main cue.
//
// Threads: built, torn down and driven on the main thread, which owns the
// machine. Machine events may be fired from any thread: one fired on another
// thread is queued to the main thread and processed there after the events
// that arrived before it, never dropped (a lost LoadTrack or AnalysisFinished
// would strand the deck). An event fired on the main thread from inside a
// transition is refused, as the machine's own return-to-cue relies on.
// The deck's queued transport events are handled on the idle (main) thread;
// the hot-cue state change arrives on the audio thread and only sets flags.
// Owner: the track deck control; other controls hold it as
// kiv::refptr<PlayCueControlInjection>.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/Transport/PlayCueAutoPlayLink.h"
#include "Rovuve/Transport/PlayCueControlFSMAccess.h"
#include "Rovuve/Transport/PlayCueDeck.h"
#include "Rovuve/Transport/PlayCueSyncLink.h"
#include "Rovuve/Transport/PlayPauseCueStutterMachine.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// The face of the play/cue control that other deck controls are given.
class PlayCueControlInjection : public virtual kiv::Irefcounted
{
public:
    ~PlayCueControlInjection() override = default;

    // Any thread: the engine's idle step fires Pause for the deck.
    virtual void requestPause() = 0;
};

class PlayCueControl : public QObject,
                       public RefcountedStateNode,
                       public PlayCueControlFSMAccess,
                       public PlayCueControlInjection
{
    Q_OBJECT

public:
    using Machine = PlayPauseCueStutterMachine;

    static constexpr double kSampleRate = 44100.0;
    static constexpr int kPlayedAfterMs = 30000;
    // Codes of ScratchControlAudioInterface::setPlayState.
    static constexpr int kPlayStateIdle = 0;
    static constexpr int kPlayStateStoppedImmediately = 1;
    static constexpr int kPlayStateSlipping = 2;
    static constexpr int kPlayStateCueing = 3;
    static constexpr int kPlayStatePlaying = 4;

    // The node has an empty name: its properties live at the parent's path.
    PlayCueControl(StateNode* parent, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<PlayCueDeck> deck);
    ~PlayCueControl() override;

    // Any thread. See the class comment for what happens off the main thread.
    template <class E>
    void processEventOnStateMachine(const E& event)
    {
        Fired fired{E::id, 0, 0.0, false};
        if constexpr (E::id == Machine::EventId::QuickCueDown || E::id == Machine::EventId::QuickCueUp) {
            fired.index = event.index;
            fired.position = event.position;
        }
        fire(fired);
    }
    // A hot-cue pad went down / up: the event remembers whether the deck was
    // running when it is processed.
    void fireQuickCueDown(int index, double position);
    void fireQuickCueUp(int index, double position);

    void updatePlayState();
    void pressPlayUnlessRunning();
    void pressPlayPauseIfPlaying();
    bool endReversePlay();

    // PlayCueControlInjection
    void requestPause() override { m_pauseRequested.store(true); }
    // The engine's idle step: fires Pause when one was requested.
    void firePauseIfRequested();

    // Deck wiring and the deck's load step.
    void setSyncLink(PlayCueSyncLink* link);
    void setAutoPlayLink(PlayCueAutoPlayLink* link);
    // The deck wiring puts the track-skip filter on these.
    kiv::refptr<Property> nextTrackProperty() const { return m_nextTrack; }
    kiv::refptr<Property> previousTrackProperty() const { return m_previousTrack; }
    void setTrackBounds(int64_t start, uint64_t length);
    void setScratchedSinceLoad(bool scratched) { m_scratchedSinceLoad.store(scratched); }

    // The main cue as a beat of the track's grid; 0 without track data, grid
    // or cue data.
    double mainCueBeat();
    // Deck copy.
    std::string saveMachineState() const;
    bool restoreMachineState(const std::string& saved);

    Machine::State machineState() const { return m_machine->currentState(); }
    const Machine& machine() const { return *m_machine; }
    int lastPlayState() const { return m_lastPlayState; }
    bool isPlayingFlag() const { return m_playing.load(); }
    bool isHotCueActive() const { return m_hotCueActive.load(); }
    bool isDeckAudible() const { return m_deckAudible.load(); }
    kiv::refptr<ITrackData> trackData() const { return m_trackData; }

    void setCuePoint(bool byUser, double frames);
    void resetCuePoint();

    // Property::Observer
    void stateChanged(Property* property) override;

    // PlayCueControlFSMAccess
    int deckIndex() override { return m_deckIndex; }
    void startPlayback(bool withoutPlayEvent) override;
    void startPlaybackSynced(bool withoutPlayEvent) override;
    void stopPlayback(bool immediately) override;
    void jumpToTrackStart() override;
    void jumpToCuePoint(bool stutter) override;
    void stutterFromCuePointSynced() override;
    void returnToCuePoint() override;
    void playFromCuePoint() override;
    void stopAndReleaseQuickCue(double position) override;
    void triggerQuickCue(double position) override;
    void releaseQuickCue(double position) override;
    void requestCue() override;
    void setTransportEditable(bool editable) override;
    void allLedsOff() override;
    void setPlayStutterLed(bool on) override;
    void setPauseLed(bool on) override;
    void setPlayLeds(bool on) override;
    void setCueLed(bool on) override;
    void setCueLedFlashing(bool flashing) override;
    void claimMasterIfAlone() override;
    bool startsAtCuePosition() override;
    bool isPlayingOrCueing() override;
    bool loadAllowed() override;
    void retriggerQuickCue(double position) override;
    void releaseQuickCueFromSlicer(double position) override;
    bool scratchedSinceLoad() override { return m_scratchedSinceLoad.load(); }
    bool quickCueFromPlaying() override { return m_quickCueFromPlaying; }

public slots:
    void reconnectTrackData(kiv::refptr<ITrackData> trackData);
    void onPlayedTimerTimeout();
    void onTrackDataDetectionFinished();
    void onCueDataChanged(int deckIndex);

private:
    struct Fired
    {
        Machine::EventId id;
        int index;
        double position;
        bool quickCue;
    };

    void fire(const Fired& event);
    void deliver(const Fired& event);
    // Main thread: the events other threads handed over, in arrival order.
    void runPendingEvents();
    void syncOnStart();
    void leaveSlicerPadView();
    void setCuePositionProperty(double frames);
    void songPositionChanged();
    void writeTwoState(const kiv::refptr<Property>& property, bool on);
    kiv::refptr<PlayCueSyncLink> syncLink();
    bool cancelReverse();
    void nextTrack();
    void previousTrack();

    // Deck event handlers (see the class comment for their threads).
    void onRequestCue(const CueEvents::RequestCue& event);
    void onTriggerQuickCue(const CueEvents::TriggerQuickCue& event);
    void onPlay(const PlaybackEvents::Play& event);
    void onStop(const PlaybackEvents::Stop& event);
    void onStopImmediately(const PlaybackEvents::StopImmediately& event);
    void onUnload(const TrackDeckEvents::UnLoad& event);
    void onLoad(const TrackDeckEvents::Load& event);
    void onHotCueStateChanged(const CueEvents::StateChanged& event);
    void playbackStopped();

    kiv::refptr<PlayCueDeck> m_deck;

    kiv::refptr<Property> m_playPause;
    kiv::refptr<Property> m_playPauseLed;
    kiv::refptr<Property> m_playStutter;
    kiv::refptr<Property> m_playStutterLed;
    kiv::refptr<Property> m_pause;
    kiv::refptr<Property> m_pauseLed;
    kiv::refptr<Property> m_cueAction;
    kiv::refptr<Property> m_cueLed;
    kiv::refptr<Property> m_setCuePoint;
    kiv::refptr<Property> m_sync;
    kiv::refptr<Property> m_syncLed;
    kiv::refptr<Property> m_cuePosition;
    kiv::refptr<Property> m_playPauseImmediately;
    kiv::refptr<Property> m_setSongPosition;
    kiv::refptr<Property> m_controlMode;
    kiv::refptr<Property> m_slipModeActive;
    kiv::refptr<Property> m_playPosition;
    kiv::refptr<Property> m_trackWasPlayed;
    kiv::refptr<Property> m_nextTrack;
    kiv::refptr<Property> m_previousTrack;
    kiv::refptr<Property> m_trackEndReached;
    kiv::refptr<Property> m_direction;
    kiv::refptr<Property> m_songLoading;
    kiv::refptr<Property> m_loadButtonPressed;
    kiv::refptr<Property> m_lockPlayingDeck;
    kiv::refptr<Property> m_pausedHotCueBehaviour;
    kiv::refptr<Property> m_defaultPlayBackPosition;
    kiv::refptr<Property> m_padsView;
    kiv::refptr<Property> m_deckPlay;

    int m_deckIndex;
    int64_t m_trackStart = 0;
    uint64_t m_trackLength = 0;
    kiv::WeakLink m_syncLink;
    kiv::WeakLink m_autoPlayLink;
    kiv::refptr<ITrackData> m_trackData;
    std::unique_ptr<Machine> m_machine;

    // Events handed over by other threads, oldest first.
    std::mutex m_pendingMutex;
    std::deque<Fired> m_pending;
    bool m_firing = false;

    bool m_enabled = false;
    std::atomic<bool> m_pauseRequested{false};
    std::atomic<bool> m_scratchedSinceLoad{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_hotCueActive{false};
    std::atomic<bool> m_deckAudible{false};
    bool m_quickCueFromPlaying = false;

    // Deleted through its own thread's loop: the control's last release may
    // come on the collector thread, which must not stop a running timer.
    QTimer* m_playedTimer = nullptr;
    int m_lastPlayState = 0;
};
