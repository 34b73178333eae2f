// The beat-grid editing commands of a track deck: shift the grid by a beat,
// nudge its phase while a button is held, change, double, halve, reset and
// tap the tempo, insert or delete an anchor at the play position and lock the
// grid. It decides which of them are possible at the play position (their
// editable flags) and publishes the grid's tempo there.
//
// Every edit is made on a private copy of the grid and committed: a
// BeatGridUpdated event carries the new grid and the track it was made on
// through the deck's queue. On the audio thread the grid is put in force
// (keeping the audible position) only when that track is still the one the
// deck plays; in the idle pass the grid is handed to that track's data. So an
// edit made while a load or unload is in flight reaches the track it was made
// on, or nothing; never the next track.
//
// Threads: property handler, timers and the idle-pass handlers on the main
// thread; the grid installation and the anchor-request answers on the deck's
// audio thread (they never allocate, lock or free: the replaced grid leaves
// inside the event). The grid copy for edits is taken under the mutex.
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/Transport/PerformanceDeckHooks.h"
#include "Rovuve/Transport/PlayCueDeck.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <mutex>
#include <string>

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
    // One step of a held nudge: seconds held since the last step.
    void nudgeTick(double seconds);
    double nudgeSpeed() const { return m_nudgeSpeed; }

    // Editability and the displayed tempo at the play position.
    void getEditability(bool skipTempoButtons, double tempo);
    // The play position in beats (the deck's stack; 0 without one).
    double playBeat() const;
    double tempoMinLimit() const { return m_tempoMin; }
    double tempoMaxLimit() const { return m_tempoMax; }

    // The clock taps are timed with (seconds, monotonic); the control's own
    // elapsed-time clock unless replaced.
    void setTapClock(std::function<double()> clock) { m_tapClock = std::move(clock); }

    // Grids of other decks this deck follows (deck copy).
    void startListening(EventManager* otherDeck);
    void stopListening(EventManager* otherDeck);

    // Property::Observer
    void stateChanged(Property* property) override;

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
    bool pushBound(Event* event);
    bool takePending(const Event& event);

    // AUDIO THREAD
    void onGridUpdatedAudio(const BeatGridEvents::BeatGridUpdated& event);
    void onInsertAnchorAudio(const BeatGridEvents::InsertAnchorAtPlayPosition& event);
    void onDeleteAnchorAudio(const BeatGridEvents::DeleteAnchorAtPlayPosition& event);
    // IDLE THREAD
    void onGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event);
    void onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);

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
    QTimer m_tempoRepeat;
    QTimer m_nudgeTimer;
    QElapsedTimer m_nudgeClock;
    double m_nudgeSpeed = 0.0;
    TapTempo m_tap;
    QElapsedTimer m_sinceConstruction;
    std::function<double()> m_tapClock;
};
