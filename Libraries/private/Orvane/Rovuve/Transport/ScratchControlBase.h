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

protected:
    // Called each time the state returns to idle.
    virtual void onIdle() {}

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
