// The engine's mixing graph: one MixerChannel per deck, the seven bus chains,
// the recorder, twelve stream descriptions and up to three channel workers
// that render deck channels 2 to 4 in parallel with the audio thread.
//
// Threads: built and re-described on the main thread; process runs on the
// audio output thread once per block; each MixerChannelThread renders its
// deck channel only between the release of its start semaphore and the
// audio thread's acquire of its done semaphore, which is the whole
// synchronisation of a block. The hand-over spins before it sleeps (see
// kiv::SpinSignal): the audio thread spins for the workers up to the block's
// length, a worker for the next block a short while. The routine selector and the preview pair are
// single words written by the mixer control and read every block.
// Never on the audio or a worker thread: allocation, locks, frees.
// Ownership: kiv::refcounted, held by the mixer control and the engine.
#pragma once

#include "Rovuve/Core/MixerChannels.h"

#include "kivUtils/Refcounted.h"
#include "kivUtils/SpinSignal.h"
#include "kivUtils/Thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class vxStreamInfo;

struct MixerChannelJob
{
    kiv::refptr<MixerChannel> channel;
    StereoPair pair;
    int32_t frames = 0;
};

// The deck channels of one block, each taken by whichever thread gets to it
// first: the audio thread starts with deck 1, worker k with deck k + 2, and
// a thread that is done takes any deck nobody has started. A worker that
// wakes late (its CPU busy with other work, or taken away by the machine)
// then costs the block one more deck on another thread, not its own delay.
//
// Threads: set and open on the audio thread before the workers are
// released; take on the audio thread and the workers inside the block;
// wait on the audio thread. Nothing here allocates, locks or frees.
class MixerJobBoard
{
public:
    static constexpr unsigned kMaxJobs = 4;

    // Main thread, once per deck at construction.
    void bind(unsigned index, kiv::refptr<MixerChannel> channel) { m_jobs[index].channel = std::move(channel); }
    // AUDIO THREAD: the block's pair and length for deck index; then open()
    // makes the first `count` decks available.
    void set(unsigned index, const StereoPair& pair, int32_t frames);
    void open(unsigned count);
    // Renders deck `first` when nobody took it, then every deck still free;
    // returns how many this thread rendered. traceWorker: the worker's index
    // for the block trace, -1 for the audio thread.
    unsigned take(unsigned first, int traceWorker);
    // AUDIO THREAD: waits until the decks that others took are in; `own` is
    // what take() returned to the audio thread. Spins up to spinFor.
    void waitForOthers(unsigned own, std::chrono::nanoseconds spinFor);

    const MixerChannelJob& job(unsigned index) const { return m_jobs[index]; }

private:
    std::array<MixerChannelJob, kMaxJobs> m_jobs;
    std::array<std::atomic<bool>, kMaxJobs> m_taken{};
    unsigned m_count = 0;
    std::atomic<unsigned> m_open{0};
    // One post per deck a worker rendered.
    kiv::SpinSignal m_done;
};

class MixerChannelThread : public kiv::Thread
{
public:
    // SCHED_FIFO 45: just below the output thread (49), so that a worker
    // never delays the thread that writes to the card, and above every
    // thread that is not real-time.
    static constexpr int kPriorityLevel = 10;
    // How long a worker that finished its decks looks for the next block
    // before it sleeps: a wake-up costs less than spinning through the rest
    // of the block on three cores.
    static constexpr std::chrono::microseconds kIdleSpin{50};

    MixerChannelThread(kiv::SpinSignal& start, MixerJobBoard& board, int cpu, int index);
    ~MixerChannelThread() override;

    int cpu() const { return m_cpu; }
    int index() const { return m_index; }
    // Main thread: wakes a waiting worker and ends it.
    void finish();

protected:
    void run() override;

private:
    kiv::SpinSignal& m_start;
    MixerJobBoard& m_board;
    int m_cpu;
    int m_index;
    std::atomic<bool> m_stopFlag{false};
};

class Mixer : public kiv::refcounted
{
public:
    static constexpr int kMaxDecks = 4;
    static constexpr int kMaxWorkers = kMaxDecks - 1;
    static constexpr int kStreamInfoCount = 12;
    static constexpr int kStreamChannels = 6;
    // Longest slice a chain renders at once; longer blocks go in slices.
    static constexpr int32_t kMaxSliceFrames = 1024;
    enum StreamIndex { MainInfo = 4, RecorderInfo = 5, OutputInfo = 6, CueInfo = 7, ZoneInfo = 8,
                       SpeakerInfo = 9, PreviewInfo = 10, HeadphoneInfo = 11 };
    enum class Routine : uint8_t { Default, ExternalSingle, ExternalThreaded, InternalThreaded };

    // The arguments of one block; a null pointer is a missing reference, a
    // pair with a null channel an absent output. outputPairs has one pair
    // per deck.
    struct Block
    {
        const StereoPair* main = nullptr;
        const StereoPair* outputPairs = nullptr;
        const StereoPair* headphone = nullptr;
        const StereoPair* zone = nullptr;
        const StereoPair* speaker = nullptr;
        const StereoPair* input = nullptr;
        const StereoPair* cueInput = nullptr;
        int32_t frames = 0;
    };

    // Throws when a worker cannot be created; nothing is left running then.
    explicit Mixer(unsigned deckCount);
    ~Mixer() override;

    // Main thread.
    void setSampleRate(float rate);
    // Main thread: the master tempo into every stream description, each
    // handed again to the node that reads it. An unchanged tempo is skipped
    // unless a redistribution is pending.
    void setTempo(float bpm);
    bool streamInfoPending() const { return m_streamInfoPending; }
    // The next setTempo or setSampleRate hands the descriptions out again.
    void requestStreamInfoRedistribution() { m_streamInfoPending = true; }
    void setRoutine(Routine routine) { m_routine.store(routine, std::memory_order_relaxed); }
    Routine routine() const { return m_routine.load(std::memory_order_relaxed); }
    void setPreviewSourceIndex(unsigned index) { m_previewSourceIndex.store(index, std::memory_order_relaxed); }
    unsigned previewSourceIndex() const { return m_previewSourceIndex.load(std::memory_order_relaxed); }
    // The routine "InternalMixerMode" selects.
    static Routine routineFor(bool internalMixerMode, unsigned deckCount);

    // AUDIO THREAD
    void process(const Block& block);
    void processDefault(const Block& b);
    void processExternalSingle(const Block& b);
    void processExternalThreaded(const Block& b);
    void processInternalThreaded(const Block& b);

    // Main thread: the channels' idle steps.
    void idle();

    unsigned channelCount() const { return m_channelCount; }
    unsigned workerCount() const { return m_workerCount; }
    const MixerChannelThread* worker(unsigned k) const { return k < m_workerCount ? m_workers[k].get() : nullptr; }
    MixerChannel* channel(unsigned deck) const { return deck < m_channels.size() ? m_channels[deck].get() : nullptr; }
    const kiv::refptr<CueChannel>& cue() const { return m_cue; }
    const kiv::refptr<ZoneChannel>& zone() const { return m_zone; }
    const kiv::refptr<SpeakerChannel>& speaker() const { return m_speaker; }
    const kiv::refptr<MainChannel>& main() const { return m_main; }
    const kiv::refptr<OutputChannel>& output() const { return m_output; }
    const kiv::refptr<PreviewChannel>& preview() const { return m_preview; }
    const kiv::refptr<HeadphoneChannel>& headphone() const { return m_headphone; }
    const kiv::refptr<ChannelRecorder>& recorder() const { return m_recorder; }
    vxStreamInfo* streamInfo(int index) const { return m_streamInfos[std::size_t(index)].get(); }

private:
    void dispatch(const Block& block);
    // The deck channels of a block on the audio thread and the workers:
    // into `pairs` (one per deck; an absent pair skips its deck) or, with
    // ownBuffers, into each channel's own buffer.
    void renderDecks(const StereoPair* pairs, bool ownBuffers, int32_t frames);
    void stopWorkers();
    void addPreviewTo(const Block& b);

    std::atomic<Routine> m_routine{Routine::Default};
    bool m_streamInfoPending = true;
    std::vector<kiv::refptr<MixerChannel>> m_channels;
    kiv::refptr<CueChannel> m_cue;
    kiv::refptr<ZoneChannel> m_zone;
    kiv::refptr<SpeakerChannel> m_speaker;
    kiv::refptr<MainChannel> m_main;
    kiv::refptr<OutputChannel> m_output;
    kiv::refptr<PreviewChannel> m_preview;
    kiv::refptr<HeadphoneChannel> m_headphone;
    kiv::refptr<ChannelRecorder> m_recorder;
    std::vector<std::unique_ptr<vxStreamInfo>> m_streamInfos;
    std::array<kiv::SpinSignal, kMaxWorkers> m_startSignals;
    MixerJobBoard m_board;
    // The frame rate of the stream descriptions, for the spin budget.
    std::atomic<float> m_sampleRate{44100.0f};
    std::array<std::unique_ptr<MixerChannelThread>, kMaxWorkers> m_workers;
    unsigned m_workerCount = 0;
    unsigned m_channelCount = 0;
    std::atomic<unsigned> m_previewSourceIndex{0};
};
