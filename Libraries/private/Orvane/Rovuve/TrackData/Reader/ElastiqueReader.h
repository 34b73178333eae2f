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
//
// Running ahead (the default): a kit block's steps and its collection run on
// the stretch-ahead worker as soon as the block's input is in, while the
// block before it plays; the audio thread takes the finished block when the
// play head gets there. Only when the play head needs it before the worker
// got to it does the audio thread run the block itself (or wait for the
// worker to finish it). The kit sees the same calls in the same order with
// the same values either way, so the audio is the same; only the thread and
// the moment differ. Anything that changes the kit's course (a reset, a new
// instance) first withdraws or waits for the block in flight.
// Owner: the stretch fader's stage.
#pragma once

#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <atomic>
#include <memory>
#include <vector>

class ElastiqueSampleProvider;
class RenderFaultLog;
class StretchAheadWorker;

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
    // Whether new readers run ahead on the shared worker (true unless set).
    static bool defaultRunAhead();
    static void setDefaultRunAhead(bool ahead);

    // Load thread, before the hand-over: run ahead on worker (null: every
    // block in the audio thread's own time, paced over the output frames).
    // False when the worker has no free slot (the reader then stays in time).
    bool setRunAhead(StretchAheadWorker* worker);
    bool runsAhead() const { return m_aheadWorker != nullptr; }
    // Kit blocks whose work the audio thread did itself while running ahead
    // (the worker had not taken them when the play head needed them), and
    // those it had to wait for; audio thread, for tests and traces.
    uint32_t blocksInBlock() const { return m_blocksInBlock; }
    uint32_t blocksWaited() const { return m_blocksWaited; }
    uint32_t blocksAhead() const { return m_blocksAhead; }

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
        // Current, next, and the one the worker fills while they play.
        ChannelBlock outputs[3];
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
    // The kit block's remaining steps and its collection into m_ahead; on
    // whichever thread claimed the job.
    static void runAheadJob(void* context);
    void runAheadWork();
    // AUDIO THREAD: posts the block's work (phase 1 when running ahead).
    void postAhead();
    // AUDIO THREAD: the block in flight, if done, becomes the next block;
    // with hurry it is run here or waited for first. False while in flight.
    bool takeAhead(bool hurry);
    // AUDIO THREAD: withdraws the block in flight (or waits for it), before
    // the kit's course changes.
    void dropAhead();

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

    StretchAheadWorker* m_aheadWorker = nullptr;
    int m_aheadSlot = -1;
    ChannelBlock* m_ahead = nullptr;
    // Written by the thread that ran the job, read after it is done.
    int m_aheadFrames = 0;
    int m_aheadError = 0;
    uint32_t m_blocksInBlock = 0;
    uint32_t m_blocksWaited = 0;
    uint32_t m_blocksAhead = 0;
};
