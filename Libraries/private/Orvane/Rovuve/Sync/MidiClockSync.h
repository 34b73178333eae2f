// What the global clock needs of the controller assignments' MIDI clock
// sync, to send MIDI clock to an attached device: whether the clock output
// is on and to which device, whether a start waits for the next bar line,
// and the latency to make up for. The global clock runs the clock step
// itself, once per block, and keeps its own scratch values.
//
// Threads: every operation is called on the audio thread and must neither
// block nor allocate; the implementation takes the user's settings from its
// own thread through atomics.
// Owner: the controller assignments. They clear the global clock's link
// (GlobalSyncable::setMidiSync(nullptr)) before the object goes.
#pragma once

class MidiClockDevice
{
public:
    virtual ~MidiClockDevice() = default;
    // The output's latency at a tempo, in seconds.
    virtual double latencySeconds(double bpm) = 0;
    virtual void startClock(double bpm) = 0;
    virtual void tempoChanged(double bpm) = 0;
    virtual bool isClockRunning() = 0;
};

class MidiClockSync
{
public:
    virtual ~MidiClockSync() = default;
    virtual bool isActive() = 0;
    // Null while no output is chosen.
    virtual MidiClockDevice* device() = 0;
    virtual bool isStartPending() = 0;
    virtual void setStartPending(bool pending) = 0;
    virtual bool addsExtraLatency() = 0;
    virtual double extraLatencySeconds() = 0;
    virtual double offsetSeconds() = 0;
    // True once after the latency settings changed.
    virtual bool takeRecomputeRequest() = 0;
};
