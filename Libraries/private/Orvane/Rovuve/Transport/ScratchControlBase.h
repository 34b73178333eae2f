// The common part of every source of hand movement on a deck (motorised
// platter, jog wheel, touch or mouse scratch): it turns the source's movement
// state into the deck's scratch, nudge, move-while-paused and ramp steps, and
// makes sure only one source drives a deck at a time.
//
// ScratchControl is the deck's side of that arbitration: it hands out the
// deck's ScratchReceiver to one scratch control at a time and remembers which
// one drives the deck.
//
// Threads: the hand-over is lock-free: which control drives the deck is one
// atomic pointer, taken by a compare-and-swap from the writer's thread (a
// move or touch) or the audio thread (a queued move, a platter state) and
// given back by a compare-and-swap, mostly on the audio thread after 300 ms
// without input. A control holds the deck exactly while it is the active
// one, so no interleaving leaves a control driving the deck without being
// active. handlePlatterState runs on the audio thread once the deck runs.
// The receiver delivers its events at once on the calling thread.
// Owner: scratch controls are counted state nodes; whoever lists them (the
// dispatcher) keeps them alive for as long as the deck may run, so the
// active pointer needs no reference of its own.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Transport/ScratchReceiver.h"

#include "kivUtils/Refcounted.h"

#include <atomic>

class ScratchControlBase;

class ScratchControl
{
public:
    explicit ScratchControl(kiv::refptr<ScratchReceiver> receiver);
    virtual ~ScratchControl();
    ScratchControl(const ScratchControl&) = delete;
    ScratchControl& operator=(const ScratchControl&) = delete;

    kiv::refptr<ScratchReceiver> receiver() const { return m_receiver; }
    // Any thread, lock-free: the control that drives the deck, or null.
    ScratchControlBase* activeControl() const { return m_active.load(std::memory_order_acquire); }

    // Gives the deck back on behalf of a control outside its own state
    // changes. Throws std::logic_error while the control nudges, moves the
    // paused deck or scratches: it must leave that state first.
    void releaseReceiver(ScratchControlBase* control);

protected:
    // Main thread, while the deck does not run: the deck's receiver arrives
    // after the owner when the deck is built later.
    void setReceiver(kiv::refptr<ScratchReceiver> receiver);

private:
    friend class ScratchControlBase;
    // True when the control was the active one and no longer is.
    bool giveBack(ScratchControlBase* control);

    kiv::refptr<ScratchReceiver> m_receiver;
    // m_receiver's object, for the audio thread's reads.
    std::atomic<ScratchReceiver*> m_deck{nullptr};
    std::atomic<ScratchControlBase*> m_active{nullptr};
};

class ScratchControlBase : public RefcountedStateNode
{
public:
    enum PlatterState : int {
        Idle = 0,
        Nudging = 1,
        MovingPaused = 2,
        // Receiver-defined moves: the beat grid's phase, the loop in, the loop out.
        PhaseMove = 3,
        LoopInMove = 4,
        LoopOutMove = 5,
        Scratching = 6,
        ScratchHeld = 7,
        ScratchHeldAlt = 8,
        RampingUp = 9,
        RampingDown = 10,
        // Receiver-defined states without actions; leaving them for a nudge
        // continues a movement the receiver already knows of.
        Coasting = 11,
        CoastingAlt = 12,
    };

    ScratchControlBase(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                       ScratchControl* owner);
    ~ScratchControlBase() override;

    // Takes the deck for this control; false while another control drives it.
    bool acquireReceiver();
    void handlePlatterState(int newState);
    virtual void startScratch() { handlePlatterState(Scratching); }
    // Clears the motion values and returns to idle, leaving the previous
    // state through its usual steps.
    virtual void reset();

    int platterState() const { return m_platterState.load(std::memory_order_relaxed); }
    // Any thread: this control drives the deck.
    bool holdsReceiver() const { return m_owner && m_owner->activeControl() == this; }

    // The dispatcher's calls. update on the engine's idle pass; process once
    // per audio block on the audio thread (no allocation, no waiting lock);
    // the others on the thread of the change they report.
    virtual void update() {}
    virtual void setSampleRate(float rate);
    virtual void process(unsigned frames);
    virtual void setPlaying(bool playing) { m_playing = playing; }
    virtual void setSpeedFactor(const double& factor) { (void)factor; }
    virtual void onPlayStateChanged(const int& value) { (void)value; }

    static constexpr unsigned kMaxBlockFrames = 2048;
    float sampleRate() const { return m_sampleRate; }
    double platterAngle() const { return m_platterPosition; }
    // Revolutions per minute over the last block.
    double platterSpeed() const { return m_platterSpeed; }
    bool isPlaying() const { return m_playing.load(std::memory_order_relaxed); }

protected:
    // Called each time the state returns to idle.
    virtual void onIdle() {}
    ScratchControl* owner() const { return m_owner; }
    // The receiver while this control drives the deck (null otherwise). The
    // owner keeps it alive while the deck runs.
    ScratchReceiver* heldReceiver() const
    {
        return holdsReceiver() ? m_owner->m_deck.load(std::memory_order_acquire) : nullptr;
    }

    // Degrees the platter turns in each frame of the current block.
    double m_displacement[kMaxBlockFrames] = {};
    float m_sampleRate = 44100.0f;
    float m_sampleTime = 1.0f / 44100.0f;
    // Written by the play-state hand-over, read on the audio thread.
    std::atomic<bool> m_playing{false};

    double m_platterPosition = 0.0;
    double m_previousPlatterPosition = 0.0;
    double m_platterSpeed = 0.0;
    double m_platterAcceleration = 0.0;
    float m_motionTimeMs = 0.0f;

private:
    friend class ScratchControl;
    void leave(ScratchReceiver& receiver, int state);
    void enter(ScratchReceiver& receiver, int state);

    ScratchControl* m_owner;
    // Written on the audio thread (and by set-up before the deck runs); read
    // anywhere.
    std::atomic<int> m_platterState{Idle};
};
