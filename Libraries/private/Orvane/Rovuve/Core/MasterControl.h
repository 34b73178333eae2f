// "/Rovuve/Master": the engine-wide settings and signals that belong to no
// deck (master deck and phase, master tempo, MIDI clock requests, waveform
// zoom, EQ band frequencies and kill depths, time-stretch mode, metronome
// and quantize switches, neutral "blank" targets).
//
// Threads: the handler, the zoom repeaters and publishing run on the main
// thread; setPendingMasterTempo may be called from any thread (a double and
// a flag; the engine's idle pass writes the property).
// Ownership: kiv::refcounted, held by the engine.
#pragma once

#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/StateMap/StateNode.h"

#include <atomic>
#include <memory>

class OrvaneEngine;

class MasterControl : public RefcountedStateNode
{
public:
    MasterControl(StateNode* engineNode, kiv::refptr<StateMap> map, OrvaneEngine* engine, OrvaneTimer* timer);
    ~MasterControl() override;

    void stateChanged(Property* property) override;
    virtual void setPendingMasterTempo(double bpm);
    virtual void setMasterDeckIndex(int index);
    virtual void setWaitingForDownbeat(bool waiting);
    // Main thread, from the engine's idle pass.
    void publishPendingMasterTempo();

    int masterDeckIndex() const { return m_masterDeckIndex; }
    bool cueExclusive() const { return m_cueExclusive; }

private:
    void zoomStep(int direction);

    kiv::WeakLink m_engine;
    unsigned m_numberOfDecks = 0;
    int m_masterDeckIndex = 0;
    std::atomic<double> m_pendingMasterTempo{-1.0};
    std::atomic<bool> m_masterTempoPending{false};
    bool m_cueExclusive = false;
    std::unique_ptr<Orvane::Utils::TimedRepeater> m_zoomIn, m_zoomOut;
    kiv::refptr<Property> m_masterDeck, m_masterPhase, m_autoMasterDeck, m_sendMidiDownBeat, m_sendMidiStop,
        m_waitingForDownbeat, m_anchorEditMode, m_waveformZoom, m_incrementZoom, m_decrementZoom, m_defaultZoom,
        m_masterTempo, m_masterTempoLock, m_timeStretchMode, m_metronome, m_visibleDeckCount, m_cueExclusiveSource,
        m_capsLock, m_mixerMode;
    std::vector<kiv::refptr<Property>> m_plain;
};
