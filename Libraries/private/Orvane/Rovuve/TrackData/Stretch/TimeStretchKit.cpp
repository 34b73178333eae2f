#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {
// Input frames per block the real backings take, and their upper bound.
constexpr int kBlockFrames = 1024;
constexpr int kMaxFrames = 4096;
// Frames handed to the engine per step: a block's work comes in a few slices.
constexpr int kStepFrames = 64;

enum Error { kFine = 0, kBadArguments = 1, kNoBlock = 2, kTooLarge = 3 };

float safePitch(float stretch, float& pitch, float minimum)
{
    // Keep stretch x pitch at the minimum product (a little above it).
    if (stretch * pitch < minimum)
        pitch = (minimum / (stretch * pitch)) * 1.02f * pitch;
    return pitch;
}

// Common block handling of the real backings: a block is copied on
// processInput and handed to the engine in kStepFrames slices, one per step;
// the engine's output is kept until collected.
//
// An engine that hands out its output in bursts (SoundTouch: about three
// blocks' worth every third block) is smoothed: its output goes through a
// queue, each block collects the block's share (input frames x stretch), and
// the pre-roll keeps a reserve of two blocks in the queue, so that the
// reader, which plays one block while the next is made, never runs dry.
class SlicedKit : public TimeStretchKit
{
public:
    SlicedKit(int channels, bool smooth) : m_channels(channels), m_smooth(smooth)
    {
        m_input.assign(static_cast<std::size_t>(channels) * kMaxFrames, 0.0f);
        for (int c = 0; c < channels; ++c)
            m_inputPointers[c] = m_input.data() + static_cast<std::size_t>(c) * kMaxFrames;
        if (smooth) {
            m_queue.assign(static_cast<std::size_t>(channels) * kQueueFrames, 0.0f);
            for (int c = 0; c < channels; ++c)
                m_queuePointers[c] = m_queue.data() + static_cast<std::size_t>(c) * kQueueFrames;
        }
    }

    int processInput(float** input, int frames) override
    {
        if (frames < 0 || frames > kMaxFrames)
            return kTooLarge;
        for (int c = 0; c < m_channels; ++c)
            std::memcpy(m_inputPointers[c], input[c], static_cast<std::size_t>(frames) * sizeof(float));
        m_blockFrames = frames;
        m_fed = 0;
        return kFine;
    }
    int processStep() override
    {
        if (m_fed >= m_blockFrames)
            return kFine;
        const int n = std::min(kStepFrames, m_blockFrames - m_fed);
        const float* slice[8];
        for (int c = 0; c < m_channels; ++c)
            slice[c] = m_inputPointers[c] + m_fed;
        feed(slice, n);
        m_fed += n;
        m_fedTotal += n;
        return kFine;
    }
    int collectOutput(float** output) override { return handedOut(collect(output)); }
    int collect(float** output)
    {
        while (m_fed < m_blockFrames)
            processStep();
        if (!m_smooth)
            return drain(output, outputCapacity() - m_lead);
        fillQueue();
        // A shortfall is made up later, but by at most one block's share.
        const double share = m_blockFrames * static_cast<double>(m_stretch);
        m_owed = std::min(m_owed + share, 2.0 * share);
        const int n = std::min({static_cast<int>(m_owed), m_queued, outputCapacity()});
        m_owed -= n;
        return takeFromQueue(output, n);
    }
    int stepCount() const override { return std::max(1, (m_blockFrames + kStepFrames - 1) / kStepFrames); }
    int framesNeeded() const override { return kBlockFrames; }
    int maxFramesNeeded() const override { return kMaxFrames; }
    int preProcess(float** input, int frames, float** output) override
    {
        if (frames > kMaxFrames)
            return 0;
        processInput(input, frames);
        if (!m_smooth)
            return handedOut(collect(output));
        m_queued = 0;
        m_owed = 0.0;
        while (m_fed < m_blockFrames)
            processStep();
        fillQueue();
        const int reserve = static_cast<int>(std::ceil(2.0 * kBlockFrames * m_stretch));
        return handedOut(takeFromQueue(output, std::clamp(m_queued - reserve, 0, outputCapacity())));
    }
    // The input frames the output handed out so far stands for: the reader's
    // drift correction then sees the engine's latency (and the queue's
    // reserve) as input held inside, not as output missing, and does not
    // stretch the audio late to make up for it.
    int frameCounter() const override { return static_cast<int>(m_accounted); }

protected:
    static constexpr int kQueueFrames = 65536;
    static constexpr int kMaxChanges = 16;

    // A stretch value change: the output for input from `at` on (input
    // frames since the reset) is made at `stretch`.
    struct StretchChange {
        double at;
        float stretch;
    };

    // Each handed-out frame stands for 1 / stretch input frames, at the
    // stretch it was made with. The engine still holds its latency's worth
    // of input taken before a change, and hands that out at the old value:
    // counting it at the new one would put the reader's play head off the
    // audio by the latency times the change in speed, for good.
    int handedOut(int frames)
    {
        double remaining = frames;
        while (remaining > 0.0 && m_changeCount > 0) {
            const double room = (m_changes[0].at - m_accounted) * m_accountStretch;
            if (room > remaining)
                break;
            remaining -= std::max(0.0, room);
            m_accounted = std::max(m_accounted, m_changes[0].at);
            popChange();
        }
        m_accounted += remaining / m_accountStretch;
        return frames;
    }
    // Called by setFactors before m_stretch takes the new value.
    // Without tracking, every frame handed out from now on counts at it.
    void noteStretch(float stretch)
    {
        if (!m_trackChanges || (m_fedTotal == 0 && m_accounted == 0.0)) {
            // Nothing made yet: everything comes at the new value.
            m_changeCount = 0;
            m_accountStretch = stretch;
            return;
        }
        const float last = m_changeCount > 0 ? m_changes[m_changeCount - 1].stretch : m_accountStretch;
        if (stretch == last)
            return;
        if (m_changeCount == kMaxChanges)
            popChange();
        m_changes[m_changeCount++] = {std::max(static_cast<double>(m_fedTotal) + m_switchDelay, m_accounted), stretch};
    }
    void popChange()
    {
        m_accountStretch = m_changes[0].stretch;
        for (int i = 1; i < m_changeCount; ++i)
            m_changes[i - 1] = m_changes[i];
        --m_changeCount;
    }

    void fillQueue()
    {
        float* at[8];
        for (int c = 0; c < m_channels; ++c)
            at[c] = m_queuePointers[c] + m_queued;
        m_queued += drain(at, kQueueFrames - m_queued);
    }
    int takeFromQueue(float** output, int n)
    {
        for (int c = 0; c < m_channels; ++c) {
            std::memcpy(output[c], m_queuePointers[c], static_cast<std::size_t>(n) * sizeof(float));
            std::memmove(m_queuePointers[c], m_queuePointers[c] + n,
                         static_cast<std::size_t>(m_queued - n) * sizeof(float));
        }
        m_queued -= n;
        return n;
    }

    virtual void feed(const float* const* input, int frames) = 0;
    virtual int drain(float** output, int capacity) = 0;
    void resetCounters()
    {
        m_blockFrames = 0;
        m_fed = 0;
        m_queued = 0;
        m_owed = 0.0;
        m_accounted = 0.0;
        m_fedTotal = 0;
        m_changeCount = 0;
        m_accountStretch = m_stretch;
    }

    int m_channels;
    std::vector<float> m_input;
    float* m_inputPointers[8] = {};
    int m_blockFrames = 0;
    int m_fed = 0;
    // The stretch value in force, for the smoothing's shares.
    float m_stretch = 1.0f;
    bool m_smooth;
    std::vector<float> m_queue;
    float* m_queuePointers[8] = {};
    int m_queued = 0;
    double m_owed = 0.0;
    double m_accounted = 0.0;
    // Input frames fed to the engine since the reset.
    long long m_fedTotal = 0;
    // The stretch of the output being handed out, and the changes the
    // engine has yet to hand out, oldest first.
    float m_accountStretch = 1.0f;
    StretchChange m_changes[kMaxChanges] = {};
    int m_changeCount = 0;
    // Output frames the pre-roll reserved ahead of the engine's output.
    int m_lead = 0;
    // Whether a new stretch value is counted from where the engine applies
    // it (measured for each Rubber Band engine), rather than from the next
    // output handed out; and how many input frames past those fed that is
    // (negative: input the engine already holds).
    bool m_trackChanges = false;
    double m_switchDelay = 0.0;
};

class RubberBandKit final : public SlicedKit
{
public:
    RubberBandKit(int channels, float sampleRate, RubberBand::RubberBandStretcher::Options engine)
        : SlicedKit(channels, false)
        , m_stretcher(static_cast<size_t>(sampleRate), static_cast<size_t>(channels),
                      RubberBand::RubberBandStretcher::OptionProcessRealTime | engine)
        , m_r2Engine(!(engine & RubberBand::RubberBandStretcher::OptionEngineFiner))
    {
        m_stretcher.setMaxProcessSize(kMaxFrames);
        m_trackChanges = true;
        const double switchDelay = m_r2Engine ? kR2SwitchDelay : kR3SwitchDelay;
        m_switchDelay = switchDelay * static_cast<double>(m_stretcher.getStartDelay());
    }
    // The engine's start delay, less the start pad it would have wanted (the
    // pre-roll stands in for the pad, which would cost a pad's processing on
    // every jump), is dropped from the output, so that the output's first
    // frame is the pre-roll's first frame: a key-locked deck plays in time
    // with the grid, not its latency late. Slowed down, the pad stands for
    // more output than the delay holds back: silence then leads the output,
    // or the deck would play early by the difference (with the R3 engine's
    // larger pad, over 2 ms at 5 % slower). The R2 engine's output also
    // starts off its reported delay by a share of that delay for every unit
    // the stretch is away from 1 (measured: 0.81 of it, early when slowed
    // down, late when sped up), which the lead takes back as well; the R3
    // engine's starts where its delay says.
    int preProcess(float** input, int frames, float** output) override
    {
        const double delay = static_cast<double>(m_stretcher.getStartDelay());
        const double pad = static_cast<double>(m_stretcher.getPreferredStartPad()) * m_stretch;
        const double skew = m_r2Engine ? kR2StartSkew * delay * (static_cast<double>(m_stretch) - 1.0) : 0.0;
        const long lead = std::lround(delay - pad - skew);
        m_toDrop = static_cast<int>(std::max(0L, lead));
        const int silence = static_cast<int>(std::clamp(-lead, 0L, static_cast<long>(outputCapacity() / 2)));
        if (silence == 0)
            return SlicedKit::preProcess(input, frames, output);
        float* after[8];
        for (int c = 0; c < m_channels; ++c) {
            std::fill(output[c], output[c] + silence, 0.0f);
            after[c] = output[c] + silence;
        }
        handedOut(silence);
        m_lead = silence;
        const int n = SlicedKit::preProcess(input, frames, after);
        m_lead = 0;
        return silence + n;
    }
    int preRollFrames() const override
    {
        return std::min<int>(static_cast<int>(m_stretcher.getPreferredStartPad()), kMaxFrames);
    }
    int setFactors(float stretch, float& pitch, int) override
    {
        if (!(stretch > 0.0f) || !(pitch > 0.0f))
            return kBadArguments;
        safePitch(stretch, pitch, m_minCombinedFactor);
        noteStretch(stretch);
        m_stretch = stretch;
        m_stretcher.setTimeRatio(stretch);
        m_stretcher.setPitchScale(pitch);
        return kFine;
    }
    void reset() override
    {
        m_stretcher.reset();
        resetCounters();
        m_toDrop = 0;
    }

private:
    void feed(const float* const* input, int frames) override
    {
        m_stretcher.process(input, static_cast<size_t>(frames), false);
    }
    int drain(float** output, int capacity) override
    {
        while (m_toDrop > 0) {
            const int n = std::min({std::max(0, m_stretcher.available()), m_toDrop, capacity});
            if (n <= 0)
                return 0;
            m_stretcher.retrieve(output, static_cast<size_t>(n));
            m_toDrop -= n;
        }
        const int available = std::max(0, m_stretcher.available());
        const int n = std::min(available, capacity);
        return n > 0 ? static_cast<int>(m_stretcher.retrieve(output, static_cast<size_t>(n))) : 0;
    }

    // Measured on the R2 engine at 44.1 kHz, in shares of its start delay:
    // where its output starts against the delay it reports, per unit of
    // stretch away from 1; and how far past the input fed so far a new
    // stretch value takes hold.
    // The R3 engine applies a new value to input it already holds: from
    // 0.87 of its start delay before the input fed so far (measured at
    // 44.1 kHz between 0.9 and 1.1, standard and short window, within 0.15).
    static constexpr double kR2StartSkew = 0.81;
    static constexpr double kR2SwitchDelay = 0.2;
    static constexpr double kR3SwitchDelay = -0.87;

    RubberBand::RubberBandStretcher m_stretcher;
    const bool m_r2Engine;
    // Output frames still to drop: the engine's start delay.
    int m_toDrop = 0;
};

// SoundTouch changes only its tempo here: a change of its own pitch (rate)
// designs a new anti-alias filter on the heap, which the audio thread must
// not do on a key change. The key is shifted by the kit's own resampler
// after it instead, whose buffers are made at construction: SoundTouch
// stretches by (1 / stretch) / pitch, and the resampler reads its output
// pitch frames per frame, which gives the stretch asked for at the pitch
// asked for.
class SoundTouchKit final : public SlicedKit
{
public:
    SoundTouchKit(int channels, float sampleRate) : SlicedKit(channels, true)
    {
        m_touch.setSampleRate(static_cast<unsigned>(sampleRate));
        m_touch.setChannels(static_cast<unsigned>(channels));
        m_interleaved.assign(static_cast<std::size_t>(channels) * 64 * kMaxFrames, 0.0f);
        m_resampled.assign(static_cast<std::size_t>(channels) * kResampleFrames, 0.0f);
        for (int c = 0; c < channels; ++c)
            m_resamplePointers[c] = m_resampled.data() + static_cast<std::size_t>(c) * kResampleFrames;
        // SoundTouch grows its buffers to what a tempo needs the first time
        // it runs at it: run the extremes once, so that no tempo later grows
        // them on the audio thread.
        for (const double tempo : {kLowestTempo, kHighestTempo}) {
            m_touch.setTempo(tempo);
            for (int i = 0; i < 8; ++i) {
                m_touch.putSamples(m_interleaved.data(), kBlockFrames);
                m_touch.receiveSamples(m_interleaved.data(), static_cast<unsigned>(m_interleaved.size()) /
                                                                 static_cast<unsigned>(channels));
            }
        }
        m_touch.clear();
        m_touch.setTempo(1.0);
        std::fill(m_interleaved.begin(), m_interleaved.end(), 0.0f);
        resetResampler();
    }
    // Enough for a burst beyond the queue's reserve.
    int preRollFrames() const override { return kMaxFrames; }
    int setFactors(float stretch, float& pitch, int) override
    {
        if (!(stretch > 0.0f) || !(pitch > 0.0f))
            return kBadArguments;
        safePitch(stretch, pitch, m_minCombinedFactor);
        noteStretch(stretch);
        m_stretch = stretch;
        m_pitch = static_cast<double>(pitch);
        m_touch.setTempo(std::clamp((1.0 / static_cast<double>(stretch)) / m_pitch, kLowestTempo, kHighestTempo));
        return kFine;
    }
    void reset() override
    {
        m_touch.clear();
        resetCounters();
        resetResampler();
    }

private:
    static constexpr int kResampleFrames = 65536;
    static constexpr double kLowestTempo = 0.05;
    static constexpr double kHighestTempo = 20.0;

    void feed(const float* const* input, int frames) override
    {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < m_channels; ++c)
                m_interleaved[static_cast<std::size_t>(i) * m_channels + c] = input[c][i];
        m_touch.putSamples(m_interleaved.data(), static_cast<unsigned>(frames));
    }
    int drain(float** output, int capacity) override
    {
        int produced = resample(output, 0, capacity);
        while (produced < capacity) {
            const int room = std::min<int>(kResampleFrames - m_resampleCount,
                                           static_cast<int>(m_interleaved.size()) / m_channels);
            if (room <= 0)
                break;
            const int n = static_cast<int>(m_touch.receiveSamples(m_interleaved.data(), static_cast<unsigned>(room)));
            if (n <= 0)
                break;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < m_channels; ++c)
                    m_resamplePointers[c][m_resampleCount + i] =
                        m_interleaved[static_cast<std::size_t>(i) * m_channels + c];
            m_resampleCount += n;
            produced += resample(output, produced, capacity);
        }
        return produced;
    }

    // Four-point (Catmull-Rom) interpolation through SoundTouch's output,
    // advancing m_pitch frames per output frame; at pitch 1 it passes the
    // frames through unchanged. Frames no longer needed are dropped.
    int resample(float** output, int at, int capacity)
    {
        int n = 0;
        while (at + n < capacity) {
            const int i = static_cast<int>(m_resamplePosition);
            if (i + 2 >= m_resampleCount)
                break;
            const float t = static_cast<float>(m_resamplePosition - i);
            for (int c = 0; c < m_channels; ++c) {
                const float* x = m_resamplePointers[c] + i;
                const float a = x[-1], b = x[0], d = x[1], e = x[2];
                output[c][at + n] =
                    b + 0.5f * t * ((d - a) + t * ((2.0f * a - 5.0f * b + 4.0f * d - e) + t * (3.0f * (b - d) + e - a)));
            }
            m_resamplePosition += m_pitch;
            ++n;
        }
        const int keepFrom = std::min(static_cast<int>(m_resamplePosition) - 1, m_resampleCount);
        if (keepFrom > 0) {
            for (int c = 0; c < m_channels; ++c)
                std::memmove(m_resamplePointers[c], m_resamplePointers[c] + keepFrom,
                             static_cast<std::size_t>(m_resampleCount - keepFrom) * sizeof(float));
            m_resampleCount -= keepFrom;
            m_resamplePosition -= keepFrom;
        }
        return n;
    }
    // One silent frame of history before SoundTouch's first.
    void resetResampler()
    {
        for (int c = 0; c < m_channels; ++c)
            m_resamplePointers[c][0] = 0.0f;
        m_resampleCount = 1;
        m_resamplePosition = 1.0;
    }

    soundtouch::SoundTouch m_touch;
    std::vector<float> m_interleaved;
    std::vector<float> m_resampled;
    float* m_resamplePointers[8] = {};
    int m_resampleCount = 0;
    double m_resamplePosition = 1.0;
    double m_pitch = 1.0;
};
} // namespace

int TimeStretchKit::outputCapacity() const
{
    return static_cast<int>((static_cast<float>(maxFramesNeeded()) / 2.0f) / m_minCombinedFactor) + 100;
}

std::unique_ptr<TimeStretchKit> TimeStretchKit::create(Backing backing, int channels, float sampleRate, int mode,
                                                       float minCombinedFactor, int& error)
{
    error = kFine;
    if (channels < 1 || channels > 8 || !(sampleRate > 0.0f) || !(minCombinedFactor > 0.0f) || mode != 1) {
        error = kBadArguments;
        return nullptr;
    }
    std::unique_ptr<TimeStretchKit> kit;
    using RB = RubberBand::RubberBandStretcher;
    switch (backing) {
    // R2's transient detection resets phases on steady material every few
    // hundred milliseconds, which a pure tone hears as a wobble of several
    // hertz: the deck's R2 forms keep phases smooth.
    case Backing::RubberBandR2:
        kit = std::make_unique<RubberBandKit>(
            channels, sampleRate, RB::OptionEngineFaster | RB::OptionTransientsSmooth | RB::OptionPitchHighConsistency);
        break;
    case Backing::RubberBandR3:
        kit = std::make_unique<RubberBandKit>(channels, sampleRate,
                                              RB::OptionEngineFiner | RB::OptionPitchHighConsistency);
        break;
    case Backing::RubberBandR3Short:
        kit = std::make_unique<RubberBandKit>(
            channels, sampleRate, RB::OptionEngineFiner | RB::OptionWindowShort | RB::OptionPitchHighConsistency);
        break;
    case Backing::RubberBandR2Fast:
        kit = std::make_unique<RubberBandKit>(channels, sampleRate, RB::OptionEngineFaster | RB::OptionTransientsSmooth);
        break;
    case Backing::RubberBandR3ShortFast:
        kit = std::make_unique<RubberBandKit>(channels, sampleRate, RB::OptionEngineFiner | RB::OptionWindowShort);
        break;
    case Backing::SoundTouch:
        kit = std::make_unique<SoundTouchKit>(channels, sampleRate);
        break;
    case Backing::Fake:
        kit = std::make_unique<FakeTimeStretchKit>(channels, 64, kBlockFrames);
        break;
    }
    kit->m_minCombinedFactor = minCombinedFactor;
    return kit;
}

FakeTimeStretchKit::FakeTimeStretchKit(int channels, int stepsPerBlock, int blockFrames)
    : m_channels(channels)
    , m_stepsPerBlock(stepsPerBlock)
    , m_blockFrames(std::min(blockFrames, 4096))
    , m_block(new float[static_cast<std::size_t>(channels) * 4096]())
{
}

int FakeTimeStretchKit::processInput(float** input, int frames)
{
    if (const int error = m_inputError.exchange(0))
        return error;
    if (frames < 0 || frames > 4096)
        return kTooLarge;
    for (int c = 0; c < m_channels; ++c) {
        std::memcpy(m_block.get() + static_cast<std::size_t>(c) * 4096, input[c],
                    static_cast<std::size_t>(frames) * sizeof(float));
        for (int i = 0; i < frames; ++i)
            m_tookNonFinite = m_tookNonFinite || !std::isfinite(input[c][i]);
    }
    m_blockLength = frames;
    m_stepsThisBlock = 0;
    m_frameCounter += frames;
    return kFine;
}

int FakeTimeStretchKit::processStep()
{
    if (const int error = m_stepError.exchange(0))
        return error;
    ++m_stepsThisBlock;
    ++m_stepsRun;
    return m_stepsThisBlock > m_stepsPerBlock ? kNoBlock : kFine;
}

int FakeTimeStretchKit::render(float** output)
{
    const int frames = std::min(static_cast<int>(std::lround(m_blockLength * m_stretch)), outputCapacity());
    for (int i = 0; i < frames; ++i) {
        const int from = std::min(static_cast<int>(i / m_stretch), m_blockLength - 1);
        for (int c = 0; c < m_channels; ++c)
            output[c][i] = from >= 0 ? m_block[static_cast<std::size_t>(c) * 4096 + from] : 0.0f;
    }
    if (frames > 0 && m_poison.exchange(false)) {
        output[0][frames / 2] = std::numeric_limits<float>::quiet_NaN();
        m_poison = false;
    }
    return std::max(frames, 0);
}

int FakeTimeStretchKit::collectOutput(float** output)
{
    return render(output);
}

int FakeTimeStretchKit::preProcess(float** input, int frames, float** output)
{
    if (processInput(input, frames) != kFine)
        return 0;
    return render(output);
}

int FakeTimeStretchKit::setFactors(float stretch, float& pitch, int)
{
    if (!(stretch > 0.0f) || !(pitch > 0.0f))
        return kBadArguments;
    safePitch(stretch, pitch, m_minCombinedFactor);
    m_stretch = stretch;
    m_pitch = pitch;
    return kFine;
}

void FakeTimeStretchKit::reset()
{
    ++m_resets;
    m_blockLength = 0;
    m_stepsThisBlock = 0;
    m_frameCounter = 0;
}
