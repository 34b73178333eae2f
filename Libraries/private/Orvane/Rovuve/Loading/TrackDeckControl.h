// The control side of one track deck: owns the deck node and its transport
// controls, receives the scratch controls' operations and mirrors the deck's
// slip-mode events into the state map.
//
// Threads: built, wired and torn down on the main thread. The scratch
// receiver is called from the scratch controls' update operations; the move
// totals are accumulated there and taken by the engine's idle step. The
// slip-pause handler runs where the deck drains its queue (the audio thread);
// the slip-action handler runs on the thread that pushes the event.
// Owner: the engine's deck list (kiv::refptr); it holds the deck node.
// Never: touch the state map from the audio thread.
#pragma once

#include "Rovuve/Loading/Deck.h"
#include "Rovuve/Loading/TrackDeck.h"

#include "Rovuve/Transport/PlayCueControl.h"
#include "Rovuve/Transport/ScratchControlAudioInterface.h"
#include "Rovuve/Transport/ScratchReceiver.h"
#include "Rovuve/Transport/TrackDeckControlInjection.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <string>

class TrackDeckControl : public QObject,
                         public Deck,
                         public ScratchReceiver,
                         public virtual TrackDeckControlInjection
{
    Q_OBJECT

public:
    static constexpr const char* kSlipModeActiveProperty = "SlipModeActive";

    // The node is "<parent>/<name>", "/Rovuve/Deck%1/Track" in the engine.
    TrackDeckControl(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map);
    ~TrackDeckControl() override;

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
    void setScratchBuffer(const double* values, int count);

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

    kiv::refptr<TrackDeck> trackDeck() const { return m_trackDeck; }
    kiv::refptr<ScratchControlAudioInterface> scratchInterface() const { return m_scratchInterface; }
    kiv::refptr<Property> slipModeActiveProperty() const { return m_slipModeActive; }

    // Teardown: gives up the deck's controls; controls that still ask for the
    // play/cue control get null from here on.
    void detach(bool recursive) override;

private:
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onSlipInActionChanged(const SlipModeEvents::InActionChanged& event);

    kiv::refptr<ScratchControlAudioInterface> m_scratchInterface;
    kiv::refptr<TrackDeck> m_trackDeck;
    kiv::refptr<PlayCueControl> m_playCueControl;
    kiv::refptr<Property> m_slipModeActive;
    std::atomic<double> m_phaseMoveTotal{0.0};
    std::atomic<double> m_loopInMoveTotal{0.0};
    std::atomic<double> m_loopOutMoveTotal{0.0};
    std::atomic<uint8_t> m_slipModePaused{0};
};
