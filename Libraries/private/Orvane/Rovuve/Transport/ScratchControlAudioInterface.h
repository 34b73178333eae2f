// The audio-side face of a scratch control (jog wheel, motorised platter,
// mouse): what the deck node calls while it processes.
//
// Threads: the deck calls every operation on the audio thread, so none may
// allocate, lock or block. Installed by the deck control on a control thread.
// Owner: counted; the deck and its deck control each hold one reference, and
// the last release goes to the collector, never the audio thread.
#pragma once

#include "kivUtils/Refcounted.h"

#include <cstdint>

class ScratchControlAudioInterface : public virtual kiv::Irefcounted
{
public:
    ~ScratchControlAudioInterface() override = default;

    // AUDIO THREAD: the deck hands over its current tempo once per block.
    virtual void setDeckTempo(double tempo) = 0;
    virtual double deckTempo() const = 0;
    // AUDIO THREAD or control thread: a value the deck control passes through
    // unchanged from the scratch control's owner.
    virtual void setScratchParameter(int32_t which, double value) = 0;
    // AUDIO THREAD: whether key lock is on, for the scratch control's own use.
    virtual void setKeyLockActive(bool active) = 0;
    // Main thread: the deck's transport state as the play/cue control sends
    // it (0 idle, 1 stopped at once, 2 slipping, 3 cueing, 4 playing). A
    // scratch control that does not care keeps the empty default.
    virtual void setPlayState(int code) { (void)code; }
    // AUDIO THREAD, once per block before the deck renders it: frames of the
    // block and the deck's speed against the track's own tempo.
    virtual void process(unsigned frames, double speedFactor) { (void)frames, (void)speedFactor; }
};

// Stands in while no scratch control is attached, so the deck never tests
// for null on the audio thread.
class DummyScratchControlAudioInterface : public ScratchControlAudioInterface, public kiv::refcounted
{
public:
    void setDeckTempo(double tempo) override { m_tempo = tempo; }
    double deckTempo() const override { return m_tempo; }
    void setScratchParameter(int32_t, double) override {}
    void setKeyLockActive(bool) override {}

private:
    double m_tempo = 0.0;
};
