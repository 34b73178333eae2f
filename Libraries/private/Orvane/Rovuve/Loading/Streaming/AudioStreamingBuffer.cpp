#include "Rovuve/Loading/Streaming/AudioStreamingBuffer.h"

#include "kivUtils/HandOff.h"
#include "kivUtils/Thread.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace streaming {

int nextCpuFor(std::atomic<int>& counter)
{
    return (counter.fetch_add(1) + 1) % 4;
}

void pinCurrentThread(int cpu)
{
    setCurrentThreadAffinity(cpu);
}

} // namespace streaming

namespace {
Q_LOGGING_CATEGORY(lcStreaming, "kiv.orvane.engine.streaming")

// Counters per instantiation and thread kind.
template <uint32_t SlotCount>
std::atomic<int>& streamingCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}
template <uint32_t SlotCount>
std::atomic<int>& playHeadCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}
} // namespace

template <uint32_t CF, uint32_t EC, uint32_t SC>
AudioStreamingBuffer<CF, EC, SC>::ReadLock::ReadLock(pthread_rwlock_t& l) : lock(l)
{
    int rc;
    while ((rc = pthread_rwlock_rdlock(&lock)) == EAGAIN) {
    }
    if (rc == EDEADLK)
        throw std::system_error(rc, std::generic_category(), "AudioStreamingBuffer read lock");
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
AudioStreamingBuffer<CF, EC, SC>::AudioStreamingBuffer()
    : m_map(new std::atomic<uint8_t>[kMapEntries])
{
    pthread_rwlock_init(&m_lock, nullptr);
    for (uint32_t i = 0; i < kMapEntries; ++i)
        m_map[i].store(kNoChunk, std::memory_order_relaxed);
    for (uint32_t i = 0; i < kPoolSize; ++i) {
        m_pool[i].samples.reset(new float[2 * CF]());
        m_pool[i].poolIndex = static_cast<uint8_t>(i);
    }
    m_workList.reserve(64);
    m_streamingThread.reset(QThread::create([this] {
        streaming::pinCurrentThread(streaming::nextCpuFor(streamingCounter<SC>()));
        while (!m_stop.load()) {
            m_streamingSemaphore.acquire();
            kiv::handOffAcquire(&m_streamingSemaphore);
            if (m_stop.load())
                break;
            streamingPass();
        }
        kiv::handOffRelease(m_streamingThread.get());
    }));
    m_streamingThread->setObjectName("Audio Streaming");
    m_streamingThread->start(QThread::NormalPriority);
    m_playHeadThread.reset(QThread::create([this] {
        streaming::pinCurrentThread(streaming::nextCpuFor(playHeadCounter<SC>()));
        while (!m_stop.load()) {
            m_playHeadSemaphore.acquire();
            kiv::handOffAcquire(&m_playHeadSemaphore);
            if (m_stop.load())
                break;
            playHeadPass();
        }
        kiv::handOffRelease(m_playHeadThread.get());
    }));
    m_playHeadThread->setObjectName("Playhead Streamer");
    m_playHeadThread->start(QThread::NormalPriority);
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
AudioStreamingBuffer<CF, EC, SC>::~AudioStreamingBuffer()
{
    if (Track* t = m_track.load())
        if (t->source)
            t->source->interrupt();
    m_stop.store(true);
    kiv::handOffRelease(&m_playHeadSemaphore);
    m_playHeadSemaphore.release();
    kiv::handOffRelease(&m_streamingSemaphore);
    m_streamingSemaphore.release();
    m_playHeadThread->wait();
    m_streamingThread->wait();
    kiv::handOffAcquire(m_playHeadThread.get());
    kiv::handOffAcquire(m_streamingThread.get());
    m_lastChunk.reset();
    m_currentChunk.reset();
    m_previousChunk.reset();
    m_nextChunk.reset();
    for (Slot& s : m_slots) {
        s.current.reset();
        s.previous.reset();
        s.next.reset();
    }
    m_workList.clear();
    delete m_pending.exchange(nullptr);
    delete m_track.exchange(nullptr);
    for (auto& r : m_retired)
        delete r.exchange(nullptr);
    pthread_rwlock_destroy(&m_lock);
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::setSource(std::unique_ptr<CompressedAudioSource> source, int64_t length,
                                                 double sampleRate)
{
    auto* next = new Track;
    next->startOffset = source ? static_cast<double>(source->startPts()) : 0.0;
    next->source = std::move(source);
    next->length = next->source ? std::max<int64_t>(length, 0) : 0;
    next->sampleRate = next->source ? sampleRate : 44100.0;
    next->mapEntries = static_cast<uint32_t>(std::min<int64_t>((next->length + CF) / CF, kMapEntries));
    if (next->length == 0)
        next->mapEntries = 0;

    const int rc = pthread_rwlock_wrlock(&m_lock);
    if (rc == EDEADLK)
        throw std::system_error(rc, std::generic_category(), "AudioStreamingBuffer write lock");
    next->generation = ++m_generations;
    // A track retired two loads ago can no longer be in anyone's hands.
    for (auto& r : m_retired) {
        Track* old = r.load();
        if (old && old->generation + 2 <= next->generation && r.compare_exchange_strong(old, nullptr))
            delete old;
    }
    // A track prepared but never put in force was never seen by a reader.
    delete m_pending.exchange(next);
    pthread_rwlock_unlock(&m_lock);
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::retire(Track* old)
{
    if (!old)
        return;
    for (auto& r : m_retired) {
        Track* expected = nullptr;
        if (r.compare_exchange_strong(expected, old))
            return;
    }
    // Every slot busy means four loads without a setSource in between, which
    // cannot happen: each commit follows its own setSource. Keep the oldest
    // slot's track rather than free it here, on the audio thread.
}

// AUDIO THREAD
template <uint32_t CF, uint32_t EC, uint32_t SC>
bool AudioStreamingBuffer<CF, EC, SC>::commitPendingTrack()
{
    Track* next = m_pending.exchange(nullptr);
    if (!next)
        return false;
    m_currentPublished.store(nullptr);
    m_currentChunk.reset();
    m_lastChunk.reset();
    retire(m_track.exchange(next, std::memory_order_acq_rel));
    if (next->length > 0)
        prefetchSlot(0, static_cast<int>(next->startOffset));
    return true;
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
typename AudioStreamingBuffer<CF, EC, SC>::ChunkRef AudioStreamingBuffer<CF, EC, SC>::acquireChunk(uint32_t frame)
{
    const Track* t = m_track.load(std::memory_order_acquire);
    if (!t)
        return {};
    const uint32_t k = frame / CF;
    if (k >= t->mapEntries)
        return {};
    const int32_t wantedStart = static_cast<int32_t>(k * CF);
    ChunkRef held;
    const uint8_t entry = m_map[k].load();
    if (entry != kNoChunk) {
        Chunk& c = m_pool[entry];
        c.users.fetch_add(1);
        held = ChunkRef(&c);
        if (c.generation.load() == t->generation && c.start.load() == wantedStart)
            return held;
    }
    // No order of recent use: the lowest free chunk wins.
    for (uint32_t i = 0; i < kPoolSize; ++i) {
        Chunk& c = m_pool[i];
        if (c.users.load() != 0)
            continue;
        int32_t s = Idle;
        if (!c.state.compare_exchange_strong(s, Reassigning)) {
            s = Queued;
            if (!c.state.compare_exchange_strong(s, Reassigning))
                continue;
        }
        if (c.users.load() != 0) {
            c.state.store(s);
            continue;
        }
        const int32_t oldStart = c.start.exchange(-1);
        c.validFrames.store(0);
        c.loaded.store(0);
        c.failedLoads.store(0);
        if (oldStart >= 0) {
            uint8_t mine = static_cast<uint8_t>(i);
            const uint32_t oldK = static_cast<uint32_t>(oldStart) / CF;
            if (oldK < kMapEntries)
                m_map[oldK].compare_exchange_strong(mine, kNoChunk);
        }
        c.generation.store(t->generation);
        c.sourceOffset.store(static_cast<int64_t>(t->startOffset));
        c.users.fetch_add(1);
        c.start.store(wantedStart);
        m_map[k].store(static_cast<uint8_t>(i));
        c.state.store(Idle);
        return ChunkRef(&c);
    }
    return {};
}

// AUDIO THREAD
template <uint32_t CF, uint32_t EC, uint32_t SC>
bool AudioStreamingBuffer<CF, EC, SC>::readFrame(int32_t frame, float* out)
{
    const Track* t = m_track.load(std::memory_order_acquire);
    if (!t || frame < 0 || frame > t->length || t->mapEntries == 0) {
        out[0] = out[1] = 0.0f;
        return true;
    }
    Chunk* c = m_currentChunk.get();
    if (!c || c->generation.load() != t->generation || frame < c->start.load()
        || frame >= c->start.load() + static_cast<int32_t>(CF)) {
        m_lastChunk = m_currentChunk.share();
        m_currentChunk = acquireChunk(static_cast<uint32_t>(frame));
        m_currentPublished.store(m_currentChunk.get());
        kiv::handOffRelease(&m_playHeadSemaphore);
        m_playHeadSemaphore.release();
        c = m_currentChunk.get();
        if (!c) {
            out[0] = out[1] = 0.0f;
            return false;
        }
    }
    const int32_t r = frame - c->start.load();
    if (r >= 0 && r < c->validFrames.load()) {
        out[0] = c->samples[r];
        out[1] = c->samples[r + CF];
        return true;
    }
    // A chunk whose decode came back short is tried again while it is played.
    if (c->failedLoads.load() > 0)
        queue(c);
    out[0] = out[1] = 0.0f;
    return false;
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::queue(Chunk* c)
{
    if (!c || c->loaded.load())
        return;
    int32_t s = Idle;
    if (c->state.compare_exchange_strong(s, Queued)) {
        kiv::handOffRelease(&m_streamingSemaphore);
        m_streamingSemaphore.release();
    }
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::prefetchSlot(int slot, int frame)
{
    const Track* t = m_track.load(std::memory_order_acquire);
    if (!t || slot < 0 || slot >= static_cast<int>(SC))
        return;
    Slot& s = m_slots[static_cast<std::size_t>(slot)];
    const int f = static_cast<int>(frame - t->startOffset);
    s.current = f >= 0 ? acquireChunk(static_cast<uint32_t>(f)) : ChunkRef();
    if (s.current) {
        const int32_t start = s.current->start.load();
        s.previous = start >= static_cast<int32_t>(CF) ? acquireChunk(static_cast<uint32_t>(start) - CF) : ChunkRef();
        s.next = acquireChunk(static_cast<uint32_t>(start) + CF);
    } else {
        s.previous.reset();
        s.next.reset();
    }
    queue(s.current.get());
    queue(s.previous.get());
    queue(s.next.get());
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
bool AudioStreamingBuffer<CF, EC, SC>::isReady(int frame, int slot)
{
    const Track* t = m_track.load(std::memory_order_acquire);
    if (!t || t->length == 0 || slot < 0 || slot >= static_cast<int>(SC))
        return false;
    const int f = static_cast<int>(frame - t->startOffset);
    if (f < 0 || f > t->length || t->mapEntries == 0)
        return true;
    Slot& s = m_slots[static_cast<std::size_t>(slot)];
    for (const ChunkRef* r : {&s.current, &s.previous, &s.next}) {
        Chunk* c = r->get();
        if (c && c->generation.load() == t->generation && c->start.load() <= f
            && f < c->start.load() + static_cast<int32_t>(CF))
            return c->loaded.load() != 0;
    }
    prefetchSlot(slot, frame);
    return false;
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
bool AudioStreamingBuffer<CF, EC, SC>::isLoadedOrRequest(int frame)
{
    const Track* t = m_track.load(std::memory_order_acquire);
    if (!t || t->length == 0)
        return false;
    const int f = static_cast<int>(frame - t->startOffset);
    if (f < 0 || f > t->length || t->mapEntries == 0)
        return false;
    ChunkRef c = acquireChunk(static_cast<uint32_t>(f));
    if (!c)
        return false;
    if (c->loaded.load())
        return true;
    queue(c.get());
    return false;
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::request(int64_t frame)
{
    if (frame < 0 || frame > INT32_MAX)
        return;
    ChunkRef c = acquireChunk(static_cast<uint32_t>(frame));
    queue(c.get());
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::load(Chunk& c, const Track& t)
{
    c.users.fetch_add(1);
    const int32_t start = c.start.load();
    if (c.generation.load() == t.generation && start >= 0 && !c.loaded.load()) {
        constexpr auto kFrames = static_cast<int32_t>(CF);
        // The frames the track has in this chunk; past its end only silence.
        const auto wanted = static_cast<int32_t>(std::clamp<int64_t>(t.length - start, 0, kFrames));
        // An attempt continues after what earlier ones delivered, which the
        // audio thread may be reading already.
        const int32_t have = c.validFrames.load();
        float* dest[2] = {c.samples.get() + have, c.samples.get() + CF + have};
        int32_t n = t.source && have < kFrames
                        ? t.source->read(dest, 2, start + have + c.sourceOffset.load(), kFrames - have)
                        : 0;
        n = std::clamp(n, 0, kFrames - have);
        std::fill(dest[0] + n, c.samples.get() + CF, 0.0f);
        std::fill(dest[1] + n, c.samples.get() + 2 * CF, 0.0f);
        const int32_t got = have + n;
        if (got >= wanted) {
            c.validFrames.store(kFrames);
            c.loaded.store(1);
        } else if (c.failedLoads.fetch_add(1) + 1 < kLoadAttempts) {
            c.validFrames.store(got);
        } else {
            c.validFrames.store(got);
            c.loaded.store(1);
            qCWarning(lcStreaming).nospace() << "frames " << start + got << " to " << start + wanted - 1
                                             << " of the track could not be decoded in " << kLoadAttempts
                                             << " attempts; they play as silence";
        }
    }
    c.users.fetch_sub(1);
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::streamingPass()
{
    ReadLock lock(m_lock);
    const Track* t = m_track.load(std::memory_order_acquire);
    if (!t)
        return;
    for (Chunk& c : m_pool) {
        if (c.start.load() < 0 || c.generation.load() != t->generation)
            continue;
        int32_t s = Queued;
        if (c.state.compare_exchange_strong(s, Loading)) {
            c.users.fetch_add(1);
            m_workList.emplace_back(&c);
        }
    }
    std::sort(m_workList.begin(), m_workList.end(),
              [](const ChunkRef& a, const ChunkRef& b) { return a->start.load() < b->start.load(); });
    for (ChunkRef& r : m_workList) {
        if (!r->loaded.load())
            load(*r.get(), *t);
        r->state.store(Idle);
    }
    m_workList.clear();
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
void AudioStreamingBuffer<CF, EC, SC>::playHeadPass()
{
    ReadLock lock(m_lock);
    const Track* t = m_track.load(std::memory_order_acquire);
    Chunk* published = m_currentPublished.load();
    if (!t || !published)
        return;
    published->users.fetch_add(1);
    ChunkRef current(published);
    const int32_t start = current->start.load();
    if (start < 0 || current->generation.load() != t->generation)
        return;
    ChunkRef next = acquireChunk(static_cast<uint32_t>(start) + CF);
    ChunkRef previous = start >= static_cast<int32_t>(CF) ? acquireChunk(static_cast<uint32_t>(start) - CF) : ChunkRef();
    for (Chunk* c : {current.get(), next.get(), previous.get()}) {
        if (!c || c->loaded.load())
            continue;
        int32_t s = Idle;
        if (c->state.compare_exchange_strong(s, Loading)) {
            if (!c->loaded.load())
                load(*c, *t);
            c->state.store(Idle);
        }
    }
    m_nextChunk = std::move(next);
    m_previousChunk = std::move(previous);
}

template <uint32_t CF, uint32_t EC, uint32_t SC>
int AudioStreamingBuffer<CF, EC, SC>::referencedChunks() const
{
    int n = 0;
    for (const Chunk& c : m_pool)
        n += c.users.load() != 0 ? 1 : 0;
    return n;
}

template class AudioStreamingBuffer<44100, 5, 49>;
template class AudioStreamingBuffer<44100, 7, 1>;
