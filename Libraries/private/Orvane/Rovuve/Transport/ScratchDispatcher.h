// The deck's scratch dispatcher: stands between the deck's audio node and
// the deck's scratch controls (jog wheel, mouse or touch strip, motorised
// platter). The deck sees only its ScratchControlAudioInterface; each call
// goes on to the control that needs it: the platter control always, the
// control that holds the deck's receiver for the per-block work.
//
// Its node has an empty name under the deck's node, so the controls'
// properties appear directly under "/Rovuve/Deck%1".
//
// Threads: process and the play-state hand-over on the calls' threads (the
// audio thread for process); it takes no lock and allocates nothing there.
// Controls are added and the deck attached on the main thread before the
// deck runs. update on the engine's idle pass.
// Owner: kiv::refptr (the deck control; the attached deck holds it as its
// audio interface). It holds every control it lists.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Transport/ScratchControlAudioInterface.h"
#include "Rovuve/Transport/ScratchControlBase.h"

#include <atomic>
#include <vector>

class ScratchDispatcher : public RefcountedStateNode, public ScratchControl, public ScratchControlAudioInterface
{
public:
    ScratchDispatcher(StateNode* deckNode, kiv::refptr<StateMap> map);
    ~ScratchDispatcher() override;

    // Main thread, before the deck runs: the controls in creation order (jog
    // wheel, mouse, platter); a platter control also receives every process
    // and update call.
    void addControl(kiv::refptr<ScratchControlBase> control, bool isPlatter = false);
    const std::vector<kiv::refptr<ScratchControlBase>>& controls() const { return m_controls; }
    ScratchControlBase* platterControl() const { return m_platter.get(); }

    // Main thread: the deck's receiver; the deck takes this dispatcher as its
    // scratch audio interface. Null gives the deck back its own.
    void attach(kiv::refptr<ScratchReceiver> deck);

    // Engine idle pass: the platter's publications, and a speed factor the
    // audio thread saw change reaches the controls here.
    void update();
    void setSampleRate(double rate);
    double sampleRate() const { return m_sampleRate; }
    void setSpeedFactor(const double& factor);
    double speedFactor() const { return m_speedFactor.load(std::memory_order_relaxed); }
    bool absoluteSpinThresholds() const { return m_absoluteSpinThresholds.load(std::memory_order_relaxed); }
    void setAbsoluteSpinThresholds(bool absolute) { m_absoluteSpinThresholds.store(absolute); }
    void onPlayStateChanged(const int& value);
    void resetPlatter();

    // ScratchControlAudioInterface
    void setDeckTempo(double tempo) override { m_tempo.store(tempo, std::memory_order_relaxed); }
    double deckTempo() const override { return m_tempo.load(std::memory_order_relaxed); }
    void setScratchParameter(int32_t, double) override {}
    // Key lock on: the spin thresholds are absolute; off: they scale with
    // the deck's speed.
    void setKeyLockActive(bool active) override { setAbsoluteSpinThresholds(active); }
    void setPlayState(int code) override { onPlayStateChanged(code); }
    void process(unsigned frames, double speedFactor) override;

private:
    std::vector<kiv::refptr<ScratchControlBase>> m_controls;
    kiv::refptr<ScratchControlBase> m_platter;
    kiv::refptr<ScratchReceiver> m_deck;
    double m_sampleRate = 0.0;
    std::atomic<double> m_tempo{0.0};
    std::atomic<double> m_speedFactor{1.0};
    // The factor the controls were last told of (idle pass only).
    double m_passedSpeedFactor = 1.0;
    std::atomic<bool> m_absoluteSpinThresholds{true};
};
