// A per-block timeline of the audio path, for finding where a block's time
// goes: when the block started, when each channel worker started and ended
// its deck, when the audio thread's own deck and the wait for the workers
// ended, and when the block was written out; with the audio thread's page
// faults and involuntary context switches over the block.
//
// One process-wide ring, preallocated by arm() on a control thread; the
// audio thread and the workers only write timestamps into the record of the
// block in progress. Disarmed (the default) every mark is one relaxed load.
// The ring is read after the run (records(), writeCsv()), never while it is
// written.
//
// Threads: arm, disarm and the readers on a control thread while no block
// runs; beginBlock, mark and endBlock on the audio output thread; markWorker
// on a channel worker inside a block. Marks never allocate, lock or block.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace kiv {

class BlockTrace
{
public:
    static constexpr int kMaxWorkers = 3;
    static constexpr int kMaxDecks = 4;

    // What a deck's time-stretching kit did inside the block: steps run,
    // outputs collected (a kit block finished), resets (a jump's pre-roll)
    // and phases run at once because the play head had caught up with the
    // kit's output (a whole kit block paid in one audio block). A kit that
    // runs ahead: blocks whose work the deck's thread did itself because the
    // play head needed them before the worker took them (fallbacks), and
    // blocks it waited for the worker to finish. Steps run on the worker
    // belong to no block and are not counted.
    enum KitWork : int { KitSteps, KitCollects, KitResets, KitCatchUps, KitFallbacks, KitWaits, KitWorkCount };

    // Points of a block on the audio thread, in their usual order.
    enum Point : int {
        Start,        // the engine took the block
        EventsDone,   // the decks' events and the sync groups are done
        MixerStart,   // the mixer's routine begins (workers released)
        OwnDone,      // the audio thread finished its own deck
        WorkersDone,  // every worker's deck is in
        MixerDone,    // buses mixed
        End,          // the engine returned the block
        Written,      // the device (or the program standing for it) took the block
        PointCount
    };

    struct Record {
        uint32_t frames = 0;
        int64_t at[PointCount] = {};
        int64_t workerStart[kMaxWorkers] = {};
        int64_t workerEnd[kMaxWorkers] = {};
        // CPU time each thread spent on the block: the audio thread over the
        // whole block, a worker over its deck. Wall time well above it with
        // no involuntary switch is time the machine took from the thread
        // (another virtual CPU's turn, an interrupt storm).
        int64_t cpuNs = 0;
        int64_t workerCpuNs[kMaxWorkers] = {};
        // Over the block, on the audio thread (getrusage of the thread).
        int32_t minorFaults = 0;
        int32_t majorFaults = 0;
        int32_t involuntarySwitches = 0;
        // The audio thread gave up its CPU (it waited: the spin ran out, a
        // futex, a page to read).
        int32_t voluntarySwitches = 0;
        // Each worker over its decks: switches of either kind and faults.
        int32_t workerSwitches[kMaxWorkers] = {};
        int32_t workerFaults[kMaxWorkers] = {};
        // Per deck: the thread that rendered it (0 the audio thread, k + 1
        // worker k, -1 not rendered), when, and what its kit did.
        int8_t deckThread[kMaxDecks] = {-1, -1, -1, -1};
        int64_t deckStart[kMaxDecks] = {};
        int64_t deckEnd[kMaxDecks] = {};
        uint16_t kitWork[kMaxDecks][KitWorkCount] = {};
    };

    static BlockTrace& instance();

    // Control thread: a ring of `blocks` records, emptied; marks count from now.
    void arm(std::size_t blocks);
    void disarm();
    bool armed() const { return m_armed.load(std::memory_order_relaxed); }
    // Blocks begun since arm(); any thread.
    uint64_t blocksBegun() const { return m_blocks.load(std::memory_order_relaxed); }

    // AUDIO THREAD
    void beginBlock(uint32_t frames) noexcept;
    void mark(Point point) noexcept;
    void endBlock() noexcept;
    // AUDIO THREAD, after endBlock: the block reached the device.
    void markWritten() noexcept;
    // CHANNEL WORKER k, inside the block.
    void markWorker(int k, bool end) noexcept;
    // AUDIO THREAD or CHANNEL WORKER: the calling thread (0 the audio
    // thread, k + 1 worker k) starts or ends deck `deck`; kit work noted in
    // between counts for that deck.
    void markDeck(int deck, int thread, bool end) noexcept;
    // Whichever thread renders a deck: its kit did `count` of `work`.
    void noteKit(KitWork work, int count = 1) noexcept;

    // Control thread, after the run: the recorded blocks, oldest first.
    std::vector<Record> records() const;
    // One line per block: times in microseconds from the block's start.
    void writeCsv(std::FILE* out) const;

    static int64_t nowNs() noexcept;
    static int64_t threadCpuNs() noexcept;

private:
    BlockTrace() = default;
    Record* current() noexcept;

    std::atomic<bool> m_armed{false};
    std::unique_ptr<Record[]> m_ring;
    std::size_t m_capacity = 0;
    // Blocks begun since arm(); the block in progress is (m_blocks - 1).
    std::atomic<uint64_t> m_blocks{0};
    // The audio thread's counters at the block's start.
    long m_faultsAtStart = 0, m_majorAtStart = 0, m_switchesAtStart = 0, m_voluntaryAtStart = 0;
    long m_workerSwitchesAtStart[kMaxWorkers] = {};
    long m_workerFaultsAtStart[kMaxWorkers] = {};
    int64_t m_cpuAtStart = 0;
    int64_t m_workerCpuAtStart[kMaxWorkers] = {};
};

} // namespace kiv
