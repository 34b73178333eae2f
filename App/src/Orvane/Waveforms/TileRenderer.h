// The thread that turns waveform tile jobs into tile images, so that Qt
// Quick's render thread never waits for one: the render thread queues a job
// with the tile's two source rows and polls its done flag on later frames.
//
// Threads: enqueue() on the render thread only (the single producer); run()
// on the renderer's own thread (the single consumer). The queue is a fixed
// ring of 1024 jobs: pushing and popping never allocate or lock; the
// producer takes the thread's mutex only for an instant around the wake-up,
// so that a renderer about to sleep never misses a job.
// Owner: the WaveFormItem, by value; started by its constructor, stopped by
// its destructor. Jobs are shared (kiv::refptr) by the queue, the tile cache
// and the renderer while it works on one.
#pragma once

#include "kivUtils/Refcounted.h"
#include "kivUtils/Thread.h"

#include <QColor>
#include <QImage>

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <functional>

class TileRenderer : public kiv::Thread
{
public:
    static constexpr int kQueueCapacity = 1024;
    // Level 3 runs under batch scheduling, below every real-time thread.
    static constexpr int kPriority = 3;
    // Tiles are drawn this many times larger in both directions, then scaled
    // down smoothly.
    static constexpr int kSupersampling = 3;

    // What a tile is drawn with: copies of the item's settings, taken on the
    // render thread while the GUI thread waits, so the renderer never reads
    // the item.
    struct TileSettings
    {
        int width = 1024;
        qreal height = 0.0;
        // heightLow, heightMid, heightHigh, colorLow, colorMid, colorHigh.
        QColor colours[6];
    };

    class Job : public kiv::refcounted
    {
    public:
        Job(QImage bandHeights, QImage bandStrengths, const TileSettings& settings);

        // Read with a full barrier; the output is valid once done is 1.
        bool isDone() const { return done.load() != 0; }
        void cancel() { cancelled.store(1); }
        bool isCancelled() const { return cancelled.load() != 0; }
        const QImage& output() const { return m_output; }

        std::atomic<int> done{0};
        std::atomic<int> cancelled{0};
        const QImage bandHeights;
        const QImage bandStrengths;
        const TileSettings settings;

    private:
        friend class TileRenderer;
        QImage m_output;
    };

    TileRenderer();
    ~TileRenderer() override;

    // RENDER THREAD: makes a job holding copies of both rows, queues it and
    // wakes the renderer. A full queue makes the caller yield until the
    // renderer has taken a job; nothing is dropped.
    kiv::refptr<Job> enqueue(const QImage& bandHeights, const QImage& bandStrengths, const TileSettings& settings);
    // RENDER THREAD: the queueing part of enqueue(), which never allocates.
    void queue(const kiv::refptr<Job>& job);

    // The image of one job as the renderer makes it (any thread).
    static QImage renderTile(const Job& job);
    // The processor of the n-th renderer started in the process (n from 1):
    // 2, 3, 0, 2, ... Processor 1 runs the GUI.
    static int processorForRenderer(int n);
    // Jobs waiting in the queue (any thread; a snapshot).
    std::size_t queuedJobs() const { return m_queue.read_available(); }

    // For tests: called on the renderer thread before each job it renders;
    // the caller keeps the function alive until it sets null again.
    using RenderHook = std::function<void(const Job&)>;
    void setRenderHook(const RenderHook* hook) { m_hook.store(hook); }

protected:
    void run() override;

private:
    boost::lockfree::spsc_queue<kiv::refptr<Job>, boost::lockfree::capacity<kQueueCapacity>> m_queue;
    std::atomic<const RenderHook*> m_hook{nullptr};
};
