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

// The gig timer's count-down display: counts to the target time, then up
// again, and starts flashing within a second of it.
class GigTimerControl : public RefcountedStateNode
{
public:
    GigTimerControl(StateNode* parent, kiv::refptr<StateMap> map);

    static QString formatTime(int hours, int minutes, int seconds);
    void updateDisplay(qint64 nowMs);
    void setTargetTime(qint64 ms) { m_targetTime = ms; }
    qint64 currentTime() const { return m_currentTime; }

private:
    kiv::refptr<Property> m_isCounting, m_isEditing, m_isFlashing, m_timeValue;
    qint64 m_targetTime = 0;
    qint64 m_currentTime = 0;
};

// A plain QObject the client creates with the engine and the engine holds.
class OrvaneEngineHandler : public QObject
{
    Q_OBJECT
};
