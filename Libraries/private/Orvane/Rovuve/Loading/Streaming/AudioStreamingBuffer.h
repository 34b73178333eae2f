// The decoded track held in a fixed pool of one-second chunks (ChunkFrames
// stereo float frames each), filled by two worker threads around the play
// head and around positions that callers keep ready in numbered slots. The
// audio thread only looks chunks up, copies samples out and wakes the
// workers; a chunk that is not decoded yet reads as silence and "not ready".
//
// A chunk counts as loaded ("ready") only when it holds every frame the track
// has in it. A decode that comes back short keeps what it delivered (those
// frames play) and is tried again, continuing where it stopped, whenever the
// chunk is asked for; after kLoadAttempts attempts the missing frames are
// reported once, in the log, and the chunk is loaded with them missing: they
// read as silence and "not ready", and nothing waits for them any longer.
//
// A new track is installed in two steps: setSource (load thread) prepares
// it, and commitPendingTrack, called by the audio side when it drains the
// deck's load event, puts it in force with one pointer exchange. Nothing the
// audio thread reads is ever reallocated: the chunk map has a fixed size and
// every chunk carries the generation of the track it was assigned for, so
// entries of an earlier track simply stop matching. Replaced tracks are freed
// by a later setSource under the write lock, after the workers let go.
//
// Threads: readFrame, prefetchSlot, isReady, isLoadedOrRequest and
// commitPendingTrack on the audio thread (lock-free, no allocation); each slot
// has one owner thread; setSource on the load thread; "Audio Streaming" and
// "Playhead Streamer" decode while holding the read lock.
// Owner: DirectAccessSource.
#pragma once

#include "Rovuve/Loading/Streaming/CompressedAudioSource.h"

#include <QThread>

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <vector>

namespace streaming {
// Counts the starts of one thread body per buffer instantiation, so worker
// threads spread over the CPUs.
int nextCpuFor(std::atomic<int>& counter);
void pinCurrentThread(int cpu);
} // namespace streaming

template <uint32_t ChunkFrames, uint32_t ExtraChunks, uint32_t SlotCount>
class AudioStreamingBuffer
{
public:
    static constexpr uint32_t kPoolSize = 3 * SlotCount + ExtraChunks;
    // Fixed, so that it is never reallocated under a reader: 65536 chunks
    // cover 18 hours at 44.1 kHz; frames beyond read as silence.
    static constexpr uint32_t kMapEntries = 65536;
    static constexpr uint8_t kNoChunk = 255;
    static constexpr int32_t kLoadAttempts = 3;
    static_assert(kPoolSize < kNoChunk, "pool indexes are bytes");

    enum State : int32_t { Idle = 0, Queued = 1, Loading = 2, Reassigning = 3 };

    struct Chunk {
        std::unique_ptr<float[]> samples; // left [0, ChunkFrames), right [ChunkFrames, 2 ChunkFrames)
        std::atomic<int32_t> start{-1};
        std::atomic<int32_t> users{0};
        std::atomic<int32_t> state{Idle};
        // Frames [0, validFrames) hold decoded audio the audio thread may read.
        std::atomic<int32_t> validFrames{0};
        std::atomic<int32_t> loaded{0};
        // Decodes of this assignment that came back short.
        std::atomic<int32_t> failedLoads{0};
        std::atomic<uint32_t> generation{0};
        std::atomic<int64_t> sourceOffset{0};
        uint8_t poolIndex = 0;
    };

    // A counted hold on a chunk; the chunk is not reassigned while held.
    class ChunkRef
    {
    public:
        ChunkRef() = default;
        explicit ChunkRef(Chunk* counted) : m_chunk(counted) {}
        ChunkRef(ChunkRef&& o) noexcept : m_chunk(o.m_chunk) { o.m_chunk = nullptr; }
        ChunkRef& operator=(ChunkRef&& o) noexcept
        {
            if (this != &o) {
                reset();
                m_chunk = o.m_chunk;
                o.m_chunk = nullptr;
            }
            return *this;
        }
        ChunkRef(const ChunkRef&) = delete;
        ChunkRef& operator=(const ChunkRef&) = delete;
        ~ChunkRef() { reset(); }
        void reset()
        {
            if (m_chunk)
                m_chunk->users.fetch_sub(1);
            m_chunk = nullptr;
        }
        ChunkRef share() const
        {
            if (m_chunk)
                m_chunk->users.fetch_add(1);
            return ChunkRef(m_chunk);
        }
        Chunk* get() const { return m_chunk; }
        Chunk* operator->() const { return m_chunk; }
        explicit operator bool() const { return m_chunk != nullptr; }

    private:
        Chunk* m_chunk = nullptr;
    };

    struct Track {
        std::unique_ptr<CompressedAudioSource> source;
        int64_t length = 0;
        double startOffset = 0.0;
        double sampleRate = 44100.0;
        uint32_t generation = 0;
        uint32_t mapEntries = 0;
    };

    AudioStreamingBuffer();
    ~AudioStreamingBuffer();
    AudioStreamingBuffer(const AudioStreamingBuffer&) = delete;
    AudioStreamingBuffer& operator=(const AudioStreamingBuffer&) = delete;

    // Load thread: prepares the next track (none: silence); it is put in
    // force by commitPendingTrack. Waits for decoding in progress.
    void setSource(std::unique_ptr<CompressedAudioSource> source, int64_t length, double sampleRate);
    // AUDIO THREAD: puts the prepared track in force and queues its first
    // chunks (slot 0 at frame 0). Returns false when nothing was pending.
    bool commitPendingTrack();
    // Any thread: the track in force (null before the first commit).
    const Track* track() const { return m_track.load(std::memory_order_acquire); }

    ChunkRef acquireChunk(uint32_t frame);
    // AUDIO THREAD. Relative frames (after the start offset).
    bool readFrame(int32_t frame, float* out);
    void prefetchSlot(int slot, int frame);
    bool isReady(int frame, int slot);
    bool isLoadedOrRequest(int frame);
    // Queues the chunk holding a relative frame.
    void request(int64_t frame);

    // The buffer's own view, for tests and diagnostics.
    const Chunk& chunk(uint32_t poolIndex) const { return m_pool[poolIndex]; }
    int referencedChunks() const;

private:
    class StreamingThread;
    class PlayHeadStreamingThread;
    friend class StreamingThread;
    friend class PlayHeadStreamingThread;

    struct ReadLock {
        explicit ReadLock(pthread_rwlock_t& l);
        ~ReadLock() { pthread_rwlock_unlock(&lock); }
        pthread_rwlock_t& lock;
    };

    void queue(Chunk* c);
    void load(Chunk& c, const Track& t);
    void streamingPass();
    void playHeadPass();
    void retire(Track* old);

    ChunkRef m_lastChunk;
    ChunkRef m_currentChunk;
    std::atomic<Chunk*> m_currentPublished{nullptr};
    ChunkRef m_previousChunk;
    ChunkRef m_nextChunk;
    std::atomic<Track*> m_track{nullptr};
    std::atomic<Track*> m_pending{nullptr};
    std::array<std::atomic<Track*>, 4> m_retired{};
    uint32_t m_generations = 0;
    pthread_rwlock_t m_lock;
    std::counting_semaphore<> m_streamingSemaphore{0};
    std::counting_semaphore<> m_playHeadSemaphore{0};
    std::atomic<bool> m_stop{false};
    std::vector<ChunkRef> m_workList;
    struct Slot {
        ChunkRef current;
        ChunkRef previous;
        ChunkRef next;
    };
    std::array<Slot, SlotCount> m_slots;
    std::unique_ptr<std::atomic<uint8_t>[]> m_map;
    std::array<Chunk, kPoolSize> m_pool;
    std::unique_ptr<QThread> m_streamingThread;
    std::unique_ptr<QThread> m_playHeadThread;
};

using DeckStreamingBuffer = AudioStreamingBuffer<44100, 5, 49>;
using PlayerStreamingBuffer = AudioStreamingBuffer<44100, 7, 1>;
extern template class AudioStreamingBuffer<44100, 5, 49>;
extern template class AudioStreamingBuffer<44100, 7, 1>;
