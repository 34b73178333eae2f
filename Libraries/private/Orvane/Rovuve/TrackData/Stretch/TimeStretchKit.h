// The time-stretching and pitch-shifting kit a deck's stretching reader
// drives: exactly the operations that reader calls. The kit takes planar
// float input in blocks it sizes itself, stretches by a stretch value and
// shifts pitch by a pitch value (product at least the minimum given at
// creation), lets one block's processing be split into steps that the
// reader spreads over the output frames, and reports what it needs.
//
// Backings: Rubber Band in real-time mode (R2 or R3), SoundTouch, and a fake
// kit for the pacing code's tests that reports many steps per block.
//
// Threads: created and destroyed on the load thread; every other operation
// on the one audio thread that renders the deck. Buffers are sized at
// creation for the largest block the kit reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class TimeStretchKit
{
public:
    // The Fast forms leave out Rubber Band's pitch-consistency mode, which
    // doubles its cost: a pitch (key) change then takes effect with a small
    // discontinuity instead of a glide.
    enum class Backing { RubberBandR2, RubberBandR3, RubberBandR3Short, SoundTouch, Fake, RubberBandR2Fast,
                         RubberBandR3ShortFast };

    virtual ~TimeStretchKit() = default;

    // Feeds the pre-roll (preRollFrames() frames) and writes what output it
    // yields into out; returns the frames written.
    virtual int preProcess(float** input, int frames, float** output) = 0;
    // Takes one block of framesNeeded() frames; 0 = fine, else an error code.
    virtual int processInput(float** input, int frames) = 0;
    // One of stepCount() steps of the block's work; 0 = fine.
    virtual int processStep() = 0;
    // After the last step: writes the block's output; returns frames written.
    virtual int collectOutput(float** output) = 0;
    virtual int stepCount() const = 0;
    virtual int preRollFrames() const = 0;
    virtual int framesNeeded() const = 0;
    virtual int maxFramesNeeded() const = 0;
    // stretch: output length over input length; pitch may be raised by the
    // kit to keep the product at its minimum. flag 1: apply from the next block.
    virtual int setFactors(float stretch, float& pitch, int flag) = 0;
    virtual void reset() = 0;
    // Input frames taken since the last reset.
    virtual int frameCounter() const = 0;

    // Largest output one block may give at the smallest product.
    int outputCapacity() const;

    // Null on failure, with the reason in error (non-zero).
    static std::unique_ptr<TimeStretchKit> create(Backing backing, int channels, float sampleRate, int mode,
                                                  float minCombinedFactor, int& error);

protected:
    float m_minCombinedFactor = 0.05f;
};

// The fake kit, visible to tests: passes input through unchanged in length
// scaled by the stretch value (nearest frame), in stepCount() steps.
class FakeTimeStretchKit final : public TimeStretchKit
{
public:
    FakeTimeStretchKit(int channels, int stepsPerBlock, int blockFrames);

    int preProcess(float** input, int frames, float** output) override;
    int processInput(float** input, int frames) override;
    int processStep() override;
    int collectOutput(float** output) override;
    int stepCount() const override { return m_stepsPerBlock; }
    int preRollFrames() const override { return m_blockFrames; }
    int framesNeeded() const override { return m_blockFrames; }
    int maxFramesNeeded() const override { return 4096; }
    int setFactors(float stretch, float& pitch, int flag) override;
    void reset() override;
    int frameCounter() const override { return m_frameCounter; }

    int stepsRun() const { return m_stepsRun; }
    float stretch() const { return m_stretch; }
    // The next processStep / processInput returns code (a failing engine).
    // These three may be called from a test's thread while another thread
    // (a reader running ahead) drives the kit.
    void failNextStep(int code) { m_stepError = code; }
    void failNextInput(int code) { m_inputError = code; }
    // The next output handed out carries a NaN in its middle (a kit whose
    // state went bad).
    void poisonNextOutput() { m_poison = true; }
    int resets() const { return m_resets; }
    // Whether any input sample the kit took was not finite.
    bool tookNonFinite() const { return m_tookNonFinite; }

private:
    int render(float** output);

    int m_channels;
    int m_stepsPerBlock;
    int m_blockFrames;
    std::unique_ptr<float[]> m_block; // channels x 4096, planar
    int m_blockLength = 0;
    int m_stepsRun = 0;
    int m_stepsThisBlock = 0;
    int m_frameCounter = 0;
    float m_stretch = 1.0f;
    float m_pitch = 1.0f;
    std::atomic<int> m_stepError{0};
    std::atomic<int> m_inputError{0};
    std::atomic<bool> m_poison{false};
    int m_resets = 0;
    bool m_tookNonFinite = false;
};
