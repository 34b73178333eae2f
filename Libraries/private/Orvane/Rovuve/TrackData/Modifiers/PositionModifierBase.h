// The base of the sixteen position modifiers of a deck's stack.
//
// Threads: process, reset and the immediate handlers a modifier subscribes
// run on the deck's audio thread; idle runs on the idle (main) thread after
// the deck's processEvents; setSampleRate runs in the deck's stream-format
// operation, while the audio of the deck does not run.
// Owner: the PositionModifierStack, which builds its modifiers in its
// constructor and deletes them in slot order in its destructor.
// Never: process and the immediate handlers must not allocate, free, lock or
// throw.
#pragma once

class PositionModifierStack;

class PositionModifierBase
{
public:
    // Who asked for a jump. A plain int enumeration: the jump operations
    // compare these values. The time-stretching modifier shares the jump
    // modifier's id, so jumps it is told about look like plain jumps.
    enum ModifierId : int {
        MuteFadeOutId = 0,
        BeatGridId = 1,
        JumpId = 2,
        PlaybackId = 3,
        SlipModeId = 4,
        QuickCueId = 5,
        SlicerId = 6,
        LoopRollId = 7,
        LoopId = 8,
        CueId = 9,
        SyncId = 10,
        ScratchId = 11,
        SeekId = 12,
        TimeStretchingId = 2,
        RampDownId = 14,
        InstantDoubleId = 15,
    };

    PositionModifierBase(PositionModifierStack* stack, int id);
    virtual ~PositionModifierBase();
    PositionModifierBase(const PositionModifierBase&) = delete;
    PositionModifierBase& operator=(const PositionModifierBase&) = delete;

    // AUDIO THREAD, once per output frame while the stack runs, in slot
    // order. A modifier may move the position; later slots see the result.
    virtual void process(double& position) = 0;
    // IDLE THREAD: reports state changes as events.
    virtual void idle() {}
    // Stores the rate, then tells the modifier. Not overridden.
    virtual void setSampleRate(const double& rate);
    // AUDIO THREAD: a new track starts on the stack.
    virtual void reset() {}
    virtual void sampleRateChanged(const double&) {}

    int id() const { return m_id; }
    double sampleRate() const { return m_sampleRate; }
    PositionModifierStack* stack() const { return m_stack; }

protected:
    PositionModifierStack* m_stack;
    int m_id;
    double m_sampleRate = 44100.0;
};
