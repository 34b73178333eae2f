// What the position modifiers and the deck node ask of a deck's reader: audio
// and answers about the track in beat terms. BeatAudioReader reads a loaded
// track; DummyBeatAudioReader stands in on an empty deck so that the audio
// thread always has a reader to call and never tests for null.
//
// Threads: construction, setSampleRate before the hand-over, prepareSampleRate
// and idle run off the audio thread; everything else on the deck's audio
// thread, where no operation allocates, locks or throws.
// Owner: std::shared_ptr holders (the stack, the deck, the load event).
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"

#include "kivUtils/Refcounted.h"

#include <memory>
#include <utility>

class ElastiqueFader;

class BeatAudioReaderBase
{
public:
    virtual ~BeatAudioReaderBase() = default;

    // AUDIO THREAD: one output frame of `channels` floats at beat.
    virtual void renderFrame(const double& beat, int channels, float* out) = 0;
    // AUDIO THREAD: the play head passes beat without sound (one fade step).
    virtual void skipFrame(const double& beat) = 0;
    // Before the hand-over, or on the audio thread once the reader plays:
    // there it never builds a stretcher instance; one prepared for the rate
    // by prepareSampleRate is taken over instead.
    virtual void setSampleRate(const double& rate) = 0;
    virtual double sampleRate() const = 0;
    virtual double sourceSampleRate() const = 0;
    virtual void setBeatGrid(kiv::refptr<BeatGrid> grid) = 0;
    virtual kiv::refptr<BeatGrid> beatGrid() const = 0;
    virtual double endBeat() const = 0;
    // Frames of the decoded file.
    virtual double length() const = 0;
    virtual double samplePosition() const = 0;
    virtual double beatPosition() const = 0;
    virtual bool isPastEnd() const = 0;
    virtual double firstBeat() const = 0;
    virtual double lastBeat() const = 0;
    virtual bool isBeforeStart(const double& beat) const = 0;
    virtual bool isAtEnd(const double& beat) const = 0;
    virtual bool isBeatInRange(double beat) const = 0;
    // head: the streaming buffer's prefetch head (the deck's slip head is 48).
    virtual void prefetch(const int& head, double beat) = 0;
    virtual bool isAvailable(const int& head, double beat) = 0;
    virtual bool wake(double beat) = 0;
    // The time-stretching stage; null without one.
    virtual std::shared_ptr<ElastiqueFader> stretcher() const = 0;
    // Starts a 20 ms fade down (true) or up (false).
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    // Output frames a fade down would still take from the current gain.
    virtual unsigned muteFadeFrames() const = 0;
    // Recomputes and returns the last playable beat.
    virtual double updateBeatRange() = 0;
    virtual std::pair<double, double> beatRange() const = 0;

    // AUDIO THREAD, before the frames of each block: a stage that failed
    // during the previous block is reset here (it stayed silent meanwhile).
    virtual void startBlock() {}
    // Any thread but the audio thread: builds the stretcher instance a later
    // setSampleRate(rate) on the audio thread swaps in.
    virtual void prepareSampleRate(double rate) {}
    // Idle thread: logs, once each, the render faults recorded on the audio
    // thread since the last call, and frees what the audio thread retired.
    virtual void idle() {}
};
