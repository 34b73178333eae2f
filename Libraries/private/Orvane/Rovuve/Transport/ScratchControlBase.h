// The common part of every source of hand movement on a deck (motorised
// platter, jog wheel, touch or mouse scratch): it turns the source's movement
// state into the deck's scratch, nudge, move-while-paused and ramp steps, and
// makes sure only one source drives a deck at a time.
//
// ScratchControl is the deck's side of that arbitration: it hands out the
// deck's ScratchReceiver to one scratch control at a time and remembers which
// one drives the deck.
//
// Threads: handlePlatterState runs on the thread that reads the platter or
// jog data; acquiring and releasing happen on that thread as well. The
// receiver delivers its events at once on the calling thread.
// Owner: scratch controls are counted state nodes; the deck's ScratchControl
// outlives them and holds the active one.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Transport/ScratchReceiver.h"

#include "kivUtils/Refcounted.h"

class ScratchControlBase;

class ScratchControl
{
public:
    explicit ScratchControl(kiv::refptr<ScratchReceiver> receiver);
    virtual ~ScratchControl();
    ScratchControl(const ScratchControl&) = delete;
    ScratchControl& operator=(const ScratchControl&) = delete;

    kiv::refptr<ScratchReceiver> receiver() const { return m_receiver; }
    ScratchControlBase* activeControl() const { return m_active.get(); }

    // Gives the deck back on behalf of a control outside its own state
    // changes. Throws std::logic_error while the control nudges, moves the
    // paused deck or scratches: it must leave that state first.
    void releaseReceiver(ScratchControlBase* control);

protected:
    // The deck's receiver arrives after the owner when the deck is built
    // later; the control that holds the deck keeps the one it took.
    void setReceiver(kiv::refptr<ScratchReceiver> receiver) { m_receiver = std::move(receiver); }

private:
    friend class ScratchControlBase;
    kiv::refptr<ScratchReceiver> m_receiver;
    kiv::refptr<ScratchControlBase> m_active;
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

    int platterState() const { return m_platterState; }
    bool holdsReceiver() const { return bool(m_receiver); }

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
    bool isPlaying() const { return m_playing; }

protected:
    // Called each time the state returns to idle.
    virtual void onIdle() {}
    ScratchControl* owner() const { return m_owner; }
    // The receiver while this control drives the deck (null otherwise).
    const kiv::refptr<ScratchReceiver>& heldReceiver() const { return m_receiver; }

    // Degrees the platter turns in each frame of the current block.
    double m_displacement[kMaxBlockFrames] = {};
    float m_sampleRate = 44100.0f;
    float m_sampleTime = 1.0f / 44100.0f;
    bool m_playing = false;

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
    kiv::refptr<ScratchReceiver> m_receiver;
    int m_platterState = Idle;
};
