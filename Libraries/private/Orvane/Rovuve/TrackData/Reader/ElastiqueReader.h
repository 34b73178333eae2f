// Drives one time-stretching kit instance for one deck: feeds it from the
// deck's sample provider in the blocks it asks for, keeps its output in two
// output blocks, and lets the stretch fader read that output one frame at a
// time at a steadily advancing output position. A block's work is split into
// the kit's steps, paced by the output position, so that every output frame
// costs about the same; a drift correction keeps input and output together.
// When the play head reaches the end of what the current block holds (right
// after a reset: the kit's latency), the next blocks are made at once.
//
// Positions are output-rate frames scaled by the ratio (1 / stretch speed).
//
// Threads: construction and the first setSampleRate on the load thread; then
// the deck's audio thread, where nothing allocates, locks or throws. A kit for
// a new output rate is built off the audio thread (prepareSampleRate) and
// taken over lock-free by setSampleRate on the audio thread; the instance it
// replaces is freed off the audio thread (collectRetired, the destructor).
// What would have to stop the program (a kit step error, a pre-roll or fetch
// larger than the input block) marks the reader faulted instead: it renders
// silence until its owner resets it, and the fault goes to the fault log.
// Non-finite samples never reach the kit nor leave it: they become silence
// (logged), and a kit that gave one restarts where the play head is.
// Owner: the stretch fader's stage.
#pragma once

#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <atomic>
#include <memory>
#include <vector>

class ElastiqueSampleProvider;
class RenderFaultLog;

class ElastiqueReader
{
public:
    // Planar frames of up to kMaxChannels channels, with the table of channel
    // pointers handed to the kit.
    struct ChannelBlock {
        std::vector<float> samples[8];
        float* pointers[8] = {};
        double start = 0.0;
        int frames = 0;
    };
    static constexpr int kMaxChannels = 8;
    // Input frames of the kit's counter after which drift is measured and the
    // factors may be sent again.
    static constexpr int kFactorIntervalFrames = 4096;
    // Pipeline phases a starving reader may run in one step (four kit blocks).
    static constexpr int kCatchUpPhases = 16;

    ElastiqueReader(ElastiqueSampleProvider* provider, int channels,
                    TimeStretchKit::Backing backing = defaultBacking());
    ~ElastiqueReader();
    ElastiqueReader(const ElastiqueReader&) = delete;
    ElastiqueReader& operator=(const ElastiqueReader&) = delete;

    // The backing new readers use when none is given (the program's choice).
    static TimeStretchKit::Backing defaultBacking();
    static void setDefaultBacking(TimeStretchKit::Backing backing);

    // Without a kit (load thread): builds one for rate; throws
    // std::runtime_error("Elastique creation failed") when the kit refuses.
    // With one: takes over a kit prepared for rate, or, when none is, keeps
    // the current instance and only re-targets the input resampling.
    void setSampleRate(double rate);
    // Off the audio thread: builds a kit for rate for setSampleRate to take.
    // Returns false (and logs) when the kit refuses.
    bool prepareSampleRate(double rate);
    // Off the audio thread: frees an instance the audio thread replaced.
    void collectRetired();

    // AUDIO THREAD.
    void reset(double t);
    void applyRatio();
    void step();
    void sampleAt(float* out, int channel, double position) const;
    void fetchDirect(int count, int start);
    void fetchResampled(int count, int start);
    void updateFactors(bool force);
    void frameRendered() { ++m_framesSinceFactors; }
    // Sets the fractional part of both output blocks' starts.
    void alignBlocks(double fraction);
    // The current output block's sample at trunc(position), the index
    // clamped into the block.
    float currentSample(int channel, double position) const;
    // Forgets a fault (the owner resets the reader next).
    void clearFault();

    bool hasKit() const { return m_kit != nullptr; }
    TimeStretchKit* kit() const { return m_kit ? m_kit->kit.get() : nullptr; }
    TimeStretchKit::Backing backing() const { return m_backing; }
    bool faulted() const { return m_fault != nullptr; }
    const char* fault() const { return m_fault; }
    // Faults go here as well as marking the reader; may be null.
    void setFaultLog(RenderFaultLog* log) { m_faultLog = log; }

    const ChannelBlock& input() const { return m_kit->input; }
    const ChannelBlock& current() const { return *m_current; }
    const ChannelBlock& next() const { return *m_next; }
    int maxInputFrames() const { return m_kit ? m_kit->maxInputFrames : 0; }
    int blockCapacity() const { return m_kit ? m_kit->blockCapacity : 0; }
    int channels() const { return m_channels; }
    int phase() const { return m_phase; }
    double lastOutputRate() const { return m_lastOutputRate; }
    float sentRatio() const { return m_sentRatio; }
    float lastSentPitch() const { return m_lastSentPitch; }
    // The stretch and pitch values last handed to the kit (after the pitch
    // was raised to keep the product).
    float kitStretchValue() const { return m_lastSentValues[0]; }
    float kitPitchValue() const { return m_lastSentValues[1]; }

    // Output-block frames for a kit whose largest input block is maxFrames.
    static int blockCapacityFor(int maxFrames, double rate);

    double outputPosition = -1.0;
    double ratio = 1.0;
    double requestedRatio = 1.0;
    double correction = 1.0;
    // Written by the time-stretching modifier; sent with the next factors.
    float pitchFactor = 1.0f;

private:
    // A kit instance with the blocks sized for it; built off the audio
    // thread, swapped in as a whole.
    struct Instance {
        std::unique_ptr<TimeStretchKit> kit;
        ChannelBlock input;
        ChannelBlock outputs[2];
        int maxInputFrames = 0;
        int blockCapacity = 0;
        double rate = 0.0;
    };
    using FetchFunction = void (ElastiqueReader::*)(int, int);
    using FactorUpdate = void (ElastiqueReader::*)(bool);

    std::unique_ptr<Instance> buildInstance(double rate, int& error) const;
    void warmUp(Instance& instance) const;
    void adopt(std::unique_ptr<Instance> instance);
    void selectFetch(double rate);
    void advance(bool hurry);
    bool isStarving() const;
    void fail(const char* message, long code = 0);
    void scrubInput(int frames);
    void scrubOutput(ChannelBlock& block, bool restart);
    void noFactorUpdate(bool) {}

    FetchFunction m_fetchFunction = &ElastiqueReader::fetchDirect;
    std::unique_ptr<Instance> m_kit;
    std::atomic<Instance*> m_prepared{nullptr};
    std::atomic<Instance*> m_retired{nullptr};
    TimeStretchKit::Backing m_backing;
    int m_channels;
    ChannelBlock* m_current = nullptr;
    ChannelBlock* m_next = nullptr;
    float m_sentRatio = 1.0f;
    float m_lastSentRatio = 1.0f;
    ElastiqueSampleProvider* m_provider;
    double m_inputStart = 0.0;
    float m_lastSentPitch = 1.0f;
    float m_scratch[2][kMaxChannels] = {};
    int m_stepsNeeded = 0;
    int m_stepsDone = 0;
    double m_framesPerStep = 0.0;
    double m_collectAt = 0.0;
    double m_budget = 0.0;
    int m_phase = 0;
    FactorUpdate m_factorUpdate = &ElastiqueReader::noFactorUpdate;
    double m_lastOutputRate = 1.0;
    int m_framesSinceFactors = 0;
    float m_lastSentValues[2] = {1.0f, 1.0f};
    const char* m_fault = nullptr;
    // The kit gave a non-finite sample: it restarts at the next step.
    bool m_restartPending = false;
    RenderFaultLog* m_faultLog = nullptr;
};
