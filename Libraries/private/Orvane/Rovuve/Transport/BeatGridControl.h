// The beat-grid editing commands of a track deck: shift the grid by a beat,
// nudge its phase while a button is held, change, double, halve, reset and
// tap the tempo, insert or delete an anchor at the play position and lock the
// grid. It decides which of them are possible at the play position (their
// editable flags) and publishes the grid's tempo there.
//
// Every edit is made on a private copy of the grid and committed: a
// BeatGridUpdated event carries the new grid and the track it was made on
// through the deck's queue. The deck's grid modifier puts it in force on the
// audio thread, keeping the audible position; in the idle pass the grid is
// handed to the track's data it was made on. Edits are taken only while a
// track is bound, and the deck unbinds before it queues the track's unload,
// so an edit made while a load or unload is in flight reaches the track it
// was made on, or nothing; never the next track.
//
// Threads: property handler, timers and the idle-pass handlers on the main
// thread. The grid copy for edits is taken under the mutex.
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/Modifiers/OtherStackListener.h"
#include "Rovuve/Transport/PerformanceDeckHooks.h"
#include "Rovuve/Transport/PlayCueDeck.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// What the deck's speed slider and sync controls learn of grid edits. The
// deck control fills it; every member may be empty (the control then skips
// that step).
struct GridTempoLink
{
    // The speed slider's track tempo (BPM at speed 1): set, and read.
    std::function<void(double)> setTrackTempo;
    std::function<double()> trackTempo;
    // The deck's playback rate (1.0 at normal speed).
    std::function<double()> speedRatio;
    // The deck now plays at this tempo (BPM): sync hears of it, or a deck
    // that follows a master takes the master's tempo back.
    std::function<void(double)> playbackTempoChanged;
    // Before a commit that asks for it: the deck's sync state is worked out
    // again.
    std::function<void()> resync;
    // After every commit: whether the grid has more than one tempo segment.
    std::function<void(bool)> gridCommitted;
};

class BeatGridControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr const char* kLockedProperty = "IsBeatGridLocked";
    static constexpr double kNudgeSpeed = 0.6;
    // Seconds of audio a held nudge moves the grid per second held, at speed 1.
    static constexpr double kNudgeSecondsPerSecond = 0.03;
    static constexpr double kTempoStep = 0.03;
    static constexpr int kNudgeTickMs = 35;
    static constexpr int kRepeatDelayMs = 1000;
    static constexpr int kRepeatIntervalMs = 50;
    // Options of a commit: bit 0 re-evaluates sync; 2 marks a grid handed on
    // from another deck.
    static constexpr int kOptionResync = 1;
    static constexpr int kOptionFromOtherDeck = 2;

    // A node "<parent>/<name>" (an empty name puts the properties at the
    // parent's path). deck and hooks may be null / empty: the control then
    // only publishes its properties.
    BeatGridControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                    kiv::refptr<PlayCueDeck> deck = nullptr, int deckIndex = 0, PerformanceDeckHooks hooks = {});
    ~BeatGridControl() override;

    // False while the property holds no two-state translator: nothing has
    // locked the grid then, and a missing lock must not crash an edit.
    bool isBeatGridLocked();
    kiv::refptr<Property> lockedProperty() const { return m_locked; }

    // The deck finished loading a track (null: the deck is empty or a load
    // is in flight). Edits act on the bound track only.
    void setTrackData(kiv::refptr<ITrackData> trackData);
    kiv::refptr<ITrackData> trackData() const { return m_trackData; }
    kiv::refptr<BeatGrid> grid() const;

    // The editing side. Each commits a new grid (or nothing, see each).
    kiv::refptr<BeatGrid> editableCopy() const;
    void commitBeatGrid(kiv::refptr<BeatGrid> grid, int options);
    void tempoChangeAtCursor(double bpm);
    void changeTempoRelative(double ratio);
    // Only a one-segment grid moves.
    void shiftGrid(int options, double beats);
    // Moves every anchor by frames (the phase nudge).
    void shiftGridFrames(int options, double frames);
    void resetTempo();
    void setGridLocked(bool locked);
    void deleteAnchorAt(double beat);
    void insertAnchorAt(double beat);
    // A tempo drag on the waveform: delta is the drag's amount; the tempo
    // moves at once and then as the held drag repeats, until stopTempoDrag.
    void startTempoDrag(double delta);
    void stopTempoDrag();
    // One step of the drag: the new tempo rounded to the step size of the
    // change, and snapped to a quarter BPM on the first step.
    void tempoDragTick();
    bool tempoDragActive() const { return m_dragActive; }

    // One step of a held nudge: seconds held since the last step.
    void nudgeTick(double seconds);
    double nudgeSpeed() const { return m_nudgeSpeed; }

    // Editability and the displayed tempo at the play position.
    void getEditability(bool skipTempoButtons, double tempo);
    // The play position in beats (the deck's stack; 0 without one).
    double playBeat() const;
    double tempoMinLimit() const { return m_tempoMin; }
    double tempoMaxLimit() const { return m_tempoMax; }

    // The deck's speed slider and sync: the slider takes the track's tempo
    // after every grid commit (the tempo of the segment at the play head),
    // and tells the playback rate taps are measured at.
    void setTempoLink(GridTempoLink link);
    // Hands the tempo of the grid's segment at beat to the speed slider, the
    // deck's playback and sync. A multi-segment grid remembers the segment's
    // beats, so that a slip-mode beat outside them hands its tempo on again.
    // With onlyOnChange the deck and sync hear only of a tempo not handed on
    // last time.
    void applyGridTempo(double beat, bool onlyOnChange = false);
    // True when beat lies outside the segment last handed on (never for a
    // grid of one segment).
    bool outsideAppliedSegment(double beat) const;

    // Whether Shift is held: it halves the nudge, the tempo steps and the
    // tempo drag. The keyboard's Shift unless replaced.
    void setShiftSource(std::function<bool()> shiftHeld) { m_shiftSource = std::move(shiftHeld); }

    // The clock taps are timed with (seconds, monotonic); the control's own
    // elapsed-time clock unless replaced.
    void setTapClock(std::function<double()> clock) { m_tapClock = std::move(clock); }

    // Grids of other decks this deck follows: two decks that hold one track
    // follow each other's edits. The deck's own queue keeps the set of decks
    // listened to (StackEvents::StartListeningToOtherDeck and its pair); these
    // put the control's handler into, and take it out of, the other deck's
    // queue.
    void startListening(EventManager* otherDeck);
    void stopListening(EventManager* otherDeck);
    bool isListeningTo(int deckIndex) const;

    // Property::Observer
    void stateChanged(Property* property) override;

private slots:
    void onTrackGridChanged();

private:
    struct TapTempo
    {
        double last = -1.0; // seconds of the tap clock; negative: no series
        int count = 0;
        double sum = 0.0;
        void clear()
        {
            count = 0;
            sum = 0.0;
        }
    };

    kiv::refptr<Property> make(const char* name, const State& state, int flags);
    void tap();
    void measureTap(double interval);
    void startTempoRepeat(int direction);
    void stopTempoRepeat();
    void tempoStep();
    double zoomScale();
    bool shiftHeld();
    double speedRatio() const;
    bool pushBound(Event* event);
    bool takePending(const Event& event);

    // IDLE THREAD
    void onGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event);
    void onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onSlipBeatChanged(const SlipModeEvents::BeatChanged& event);

    class Follower;

    kiv::refptr<PlayCueDeck> m_deck;
    int m_deckIndex = 0;
    PerformanceDeckHooks m_hooks;
    mutable std::mutex m_gridMutex;
    kiv::refptr<BeatGrid> m_grid;
    kiv::refptr<ITrackData> m_trackData;
    std::map<const Event*, kiv::refptr<ITrackData>> m_pending;
    std::map<std::string, kiv::refptr<Property>> m_properties;
    kiv::refptr<Property> m_locked;
    kiv::refptr<Property> m_playPosition;
    double m_tempoMin = 30.0;
    double m_tempoMax = 250.0;
    int m_direction = 0;
    bool m_repeating = false;
    int m_tempoDirection = 0;
    double m_tempoStep = kTempoStep;
    QTimer m_tempoRepeat;
    QTimer m_dragRepeat;
    double m_dragAmount = 0.0;
    bool m_dragActive = false;
    bool m_quarterSnap = false;
    QTimer m_nudgeTimer;
    QElapsedTimer m_nudgeClock;
    double m_nudgeSpeed = 0.0;
    TapTempo m_tap;
    QElapsedTimer m_sinceConstruction;
    std::function<double()> m_tapClock;
    std::function<bool()> m_shiftSource;
    GridTempoLink m_link;
    // Beats of the segment last handed on; an empty range for one segment.
    double m_segmentFirst = 0.0;
    double m_segmentEnd = 0.0;
    bool m_segmentCached = false;
    double m_appliedTempo = 0.0;
    double m_appliedPlayback = 0.0;
    kiv::refptr<Property> m_slipPosition;
    std::unique_ptr<Follower> m_follower;
};
