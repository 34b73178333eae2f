#include "kivUtils/BlockTrace.h"

#include <sys/resource.h>

#include <algorithm>

#include <time.h>

namespace kiv {
namespace {
// The deck the calling thread is rendering, for the kit's notes; -1 outside
// a deck. Static TLS of a static library: one load, no allocation.
thread_local int t_deck = -1;
} // namespace

BlockTrace& BlockTrace::instance()
{
    static BlockTrace trace;
    return trace;
}

int64_t BlockTrace::nowNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t BlockTrace::threadCpuNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BlockTrace::arm(std::size_t blocks)
{
    disarm();
    m_ring = std::make_unique<Record[]>(blocks > 0 ? blocks : 1);
    m_capacity = blocks > 0 ? blocks : 1;
    m_blocks.store(0);
    m_armed.store(true);
}

void BlockTrace::disarm()
{
    m_armed.store(false);
}

BlockTrace::Record* BlockTrace::current() noexcept
{
    const uint64_t n = m_blocks.load(std::memory_order_acquire);
    return n == 0 ? nullptr : &m_ring[(n - 1) % m_capacity];
}

// AUDIO THREAD
void BlockTrace::beginBlock(uint32_t frames) noexcept
{
    if (!armed())
        return;
    Record& r = m_ring[m_blocks.load(std::memory_order_relaxed) % m_capacity];
    r = Record{};
    r.frames = frames;
    r.at[Start] = nowNs();
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    m_faultsAtStart = usage.ru_minflt;
    m_majorAtStart = usage.ru_majflt;
    m_switchesAtStart = usage.ru_nivcsw;
    m_voluntaryAtStart = usage.ru_nvcsw;
    m_cpuAtStart = threadCpuNs();
    // Publishes the cleared record to the workers of this block.
    m_blocks.fetch_add(1, std::memory_order_release);
}

// AUDIO THREAD
void BlockTrace::mark(Point point) noexcept
{
    if (!armed())
        return;
    if (Record* r = current())
        r->at[point] = nowNs();
}

// AUDIO THREAD
void BlockTrace::endBlock() noexcept
{
    if (!armed())
        return;
    Record* r = current();
    if (!r)
        return;
    r->at[End] = nowNs();
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    r->minorFaults = int32_t(usage.ru_minflt - m_faultsAtStart);
    r->majorFaults = int32_t(usage.ru_majflt - m_majorAtStart);
    r->involuntarySwitches = int32_t(usage.ru_nivcsw - m_switchesAtStart);
    r->voluntarySwitches = int32_t(usage.ru_nvcsw - m_voluntaryAtStart);
    r->cpuNs = threadCpuNs() - m_cpuAtStart;
}

// AUDIO THREAD
void BlockTrace::markWritten() noexcept
{
    mark(Written);
}

// CHANNEL WORKER
void BlockTrace::markWorker(int k, bool end) noexcept
{
    if (!armed() || k < 0 || k >= kMaxWorkers)
        return;
    Record* r = current();
    if (!r)
        return;
    (end ? r->workerEnd : r->workerStart)[k] = nowNs();
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const long switches = usage.ru_nvcsw + usage.ru_nivcsw;
    const long faults = usage.ru_minflt + usage.ru_majflt;
    if (end) {
        r->workerCpuNs[k] = threadCpuNs() - m_workerCpuAtStart[k];
        r->workerSwitches[k] = int32_t(switches - m_workerSwitchesAtStart[k]);
        r->workerFaults[k] = int32_t(faults - m_workerFaultsAtStart[k]);
    } else {
        m_workerCpuAtStart[k] = threadCpuNs();
        m_workerSwitchesAtStart[k] = switches;
        m_workerFaultsAtStart[k] = faults;
    }
}

// AUDIO THREAD or CHANNEL WORKER
void BlockTrace::markDeck(int deck, int thread, bool end) noexcept
{
    if (!armed() || deck < 0 || deck >= kMaxDecks) {
        t_deck = -1;
        return;
    }
    Record* r = current();
    if (!r) {
        t_deck = -1;
        return;
    }
    if (end) {
        r->deckEnd[deck] = nowNs();
        t_deck = -1;
    } else {
        r->deckThread[deck] = int8_t(thread);
        r->deckStart[deck] = nowNs();
        t_deck = deck;
    }
}

void BlockTrace::noteKit(KitWork work, int count) noexcept
{
    const int deck = t_deck;
    if (deck < 0 || !armed())
        return;
    if (Record* r = current()) {
        uint16_t& n = r->kitWork[deck][work];
        n = uint16_t(std::min(65535, int(n) + count));
    }
}

std::vector<BlockTrace::Record> BlockTrace::records() const
{
    std::vector<Record> out;
    const uint64_t n = m_blocks.load();
    if (!m_ring || n == 0)
        return out;
    const uint64_t first = n > m_capacity ? n - m_capacity : 0;
    out.reserve(std::size_t(n - first));
    for (uint64_t i = first; i < n; ++i)
        out.push_back(m_ring[i % m_capacity]);
    return out;
}

void BlockTrace::writeCsv(std::FILE* out) const
{
    std::fprintf(out, "block,frames,events_us,mixer_start_us,own_done_us,workers_done_us,mixer_done_us,end_us,"
                      "written_us,w0_start_us,w0_end_us,w1_start_us,w1_end_us,w2_start_us,w2_end_us,"
                      "minor_faults,major_faults,involuntary_switches,cpu_us,w0_cpu_us,w1_cpu_us,w2_cpu_us,"
                      "voluntary_switches,w0_switches,w1_switches,w2_switches,w0_faults,w1_faults,w2_faults");
    for (int d = 0; d < kMaxDecks; ++d)
        std::fprintf(out, ",d%d_thread,d%d_start_us,d%d_end_us,d%d_steps,d%d_collects,d%d_resets,d%d_catchups,"
                          "d%d_fallbacks,d%d_waits",
                     d, d, d, d, d, d, d, d, d);
    std::fprintf(out, "\n");
    const std::vector<Record> all = records();
    auto us = [](const Record& r, int64_t t) { return t == 0 ? -1.0 : double(t - r.at[Start]) / 1000.0; };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Record& r = all[i];
        std::fprintf(out, "%zu,%u", i, r.frames);
        for (int p = EventsDone; p < PointCount; ++p)
            std::fprintf(out, ",%.1f", us(r, r.at[p]));
        for (int k = 0; k < kMaxWorkers; ++k)
            std::fprintf(out, ",%.1f,%.1f", us(r, r.workerStart[k]), us(r, r.workerEnd[k]));
        std::fprintf(out, ",%d,%d,%d,%.1f", r.minorFaults, r.majorFaults, r.involuntarySwitches, double(r.cpuNs) / 1000.0);
        for (int k = 0; k < kMaxWorkers; ++k)
            std::fprintf(out, ",%.1f", double(r.workerCpuNs[k]) / 1000.0);
        std::fprintf(out, ",%d", r.voluntarySwitches);
        for (int k = 0; k < kMaxWorkers; ++k)
            std::fprintf(out, ",%d", r.workerSwitches[k]);
        for (int k = 0; k < kMaxWorkers; ++k)
            std::fprintf(out, ",%d", r.workerFaults[k]);
        for (int d = 0; d < kMaxDecks; ++d) {
            std::fprintf(out, ",%d,%.1f,%.1f", int(r.deckThread[d]), us(r, r.deckStart[d]), us(r, r.deckEnd[d]));
            for (int w = 0; w < KitWorkCount; ++w)
                std::fprintf(out, ",%u", unsigned(r.kitWork[d][w]));
        }
        std::fprintf(out, "\n");
    }
}

} // namespace kiv
