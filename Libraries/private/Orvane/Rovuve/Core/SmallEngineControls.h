// Small engine nodes and helpers: the per-deck sub-mix node with its twelve
// redirects, the embedded-unit preferences (core dumps, player colours), the
// gig timer's display and the engine's handler object.
//
// Threads: main thread (the state map's idle thread); the embedded
// preferences' current player is read atomically from any thread.
// Ownership: kiv::refcounted nodes held by their creators.
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <vector>

class RedirectProperty;

class DeckSubMixControl : public RefcountedStateNode
{
public:
    static constexpr int kBuses = 4;
    enum Kind { TrackDeck = 0, SamplerDeck = 1 };

    DeckSubMixControl(StateNode* deckNode, kiv::refptr<StateMap> map, int deckIndex);
    ~DeckSubMixControl() override;

    // Points the twelve redirects at the track deck's or the sampler's sub-mix.
    void pointAt(Kind kind);
    Kind kind() const { return m_kind; }
    const std::vector<kiv::refptr<RedirectProperty>>& volume() const { return m_volume; }

private:
    Kind m_kind = TrackDeck;
    std::vector<kiv::refptr<RedirectProperty>> m_volume, m_dualFilter, m_meter;
    int m_deckIndex;
};

class EmbeddedPreferencesControl : public RefcountedStateNode
{
public:
    // Creates the embedded unit's settings under the preferences node: screen
    // brightness, layer B, the layer view (consoles), "Player",
    // "CoreDumpEnabled", record-and-play and the platter action display.
    EmbeddedPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map);
    ~EmbeddedPreferencesControl() override;

    void stateChanged(Property* property) override;
    int currentPlayer() const { return m_currentPlayer.load(); }
    // The seam of the process's dumpable flag (prctl); tests replace it.
    void setDumpableSetter(std::function<void(bool)> setter) { m_setDumpable = std::move(setter); }

private:
    void copyColor(Property* from, Property* to);

    bool m_player = false, m_console = false;
    kiv::refptr<Property> m_playerProperty, m_coreDump;
    std::atomic<int> m_currentPlayer{0};
    std::vector<kiv::refptr<Property>> m_colorA, m_colorB, m_consoleColor, m_deckColor;
    std::vector<kiv::refptr<RedirectProperty>> m_jogColor;
    std::function<void(bool)> m_setDumpable;
};

// The performer's set timer: counts down a duration ("StartTimer") or to a
// clock time ("EndTimer"), shows the time left in "TimeValue", flashes from a
// second before the end and then counts the time since. Times are wall-clock
// times, so a count survives the engine being busy; a new start while
// counting begins again from the new input.
//
// Threads: main thread (the state map's idle thread and the tick timer).
class GigTimerControl : public RefcountedStateNode
{
public:
    static constexpr int kTickMs = 100;
    // Milliseconds since the epoch; tests replace the wall clock.
    using Clock = std::function<qint64()>;

    GigTimerControl(StateNode* parent, kiv::refptr<StateMap> map);
    ~GigTimerControl() override;

    static QString formatTime(int hours, int minutes, int seconds);
    void stateChanged(Property* property) override;
    // The tick timer's timeout.
    void tick();
    // The tick's display step at a given wall-clock time.
    void updateDisplay(qint64 nowMs);
    void setTargetTime(qint64 ms) { m_targetTime = ms; }
    qint64 targetTime() const { return m_targetTime; }
    qint64 currentTime() const { return m_currentTime; }
    bool ticking() const { return m_tickTimer.isActive(); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Whether the locale shows times on a 12-hour clock; tests fix it.
    void setTwelveHourClock(std::function<bool()> twelveHour) { m_twelveHour = std::move(twelveHour); }

private:
    void start();
    void end();
    void reset();
    void normalise();
    QStringList timeParts() const;
    void setIdle(Property* trigger);

    kiv::refptr<Property> m_startTimer, m_endTimer, m_resetTimer, m_timeValue, m_isEditing, m_isCounting,
        m_isFlashing;
    QTimer m_tickTimer;
    Clock m_clock;
    std::function<bool()> m_twelveHour;
    bool m_formatting = false;
    qint64 m_targetTime = 0;
    qint64 m_currentTime = 0;
    qint64 m_startTime = 0;
};

// A plain QObject the client creates with the engine and the engine holds.
class OrvaneEngineHandler : public QObject
{
    Q_OBJECT
};
