#include "Orvane/Waveforms/TileRenderer.h"

#include "Orvane/Waveforms/TileRasterizer.h"
#include "Orvane/Waveforms/WaveformLogging.h"

#include <QElapsedTimer>

#include <sched.h>

namespace {

// Renderers started in this process, for the processor rotation.
std::atomic<int> g_startedRenderers{0};

TileBandColours bandColours(const QColor& heightColour, const QColor& strengthColour)
{
    const QColor h = heightColour.toRgb();
    const QColor s = strengthColour.toRgb();
    return {{uint8_t(h.red()), uint8_t(h.green()), uint8_t(h.blue()), uint8_t(h.alpha())},
            {uint8_t(s.red()), uint8_t(s.green()), uint8_t(s.blue()), uint8_t(s.alpha())}};
}

} // namespace

TileRenderer::Job::Job(QImage heights, QImage strengths, const TileSettings& tileSettings)
    : bandHeights(std::move(heights))
    , bandStrengths(std::move(strengths))
    , settings(tileSettings)
{
}

TileRenderer::TileRenderer()
{
    setPriority(kPriority);
}

TileRenderer::~TileRenderer()
{
    stop();
}

kiv::refptr<TileRenderer::Job> TileRenderer::enqueue(const QImage& bandHeights, const QImage& bandStrengths,
                                                     const TileSettings& settings)
{
    kiv::refptr<Job> job = kiv::makeRef<Job>(bandHeights.copy(), bandStrengths.copy(), settings);
    queue(job);
    return job;
}

void TileRenderer::queue(const kiv::refptr<Job>& job)
{
    while (!m_queue.push(job))
        sched_yield();
    {
        // Orders the push against a renderer that found the queue empty and is
        // about to wait.
        std::lock_guard<std::mutex> lock(mutex());
    }
    wakeCondition().notify_one();
}

int TileRenderer::processorForRenderer(int n)
{
    const int r = n % 3;
    return r == 0 ? 0 : r + 1;
}

void TileRenderer::run()
{
    // Wraps onto a processor the machine has, with one warning, where there
    // are fewer than four.
    setCurrentThreadAffinity(processorForRenderer(g_startedRenderers.fetch_add(1) + 1));
    for (;;) {
        if (stopRequested())
            return;
        if (m_queue.read_available() == 0) {
            std::unique_lock<std::mutex> lock(mutex());
            wakeCondition().wait(lock, [this] { return stopRequested() || m_queue.read_available() > 0; });
            continue;
        }
        kiv::refptr<Job> job;
        if (!m_queue.pop(job))
            continue;
        if (job->cancelled.load() != 0)
            continue;
        if (const RenderHook* hook = m_hook.load())
            (*hook)(*job);
        QElapsedTimer timer;
        timer.start();
        job->m_output = renderTile(*job);
        job->done.store(1);
        if (lcWaveformTileRenderer().isDebugEnabled())
            qCDebug(lcWaveformTileRenderer) << "Tile rendered in" << timer.elapsed() << "ms";
    }
}

QImage TileRenderer::renderTile(const Job& job)
{
    const TileSettings& s = job.settings;
    const int width = kSupersampling * s.width;
    const int height = static_cast<int>(s.height * double(kSupersampling));
    const int finalHeight = static_cast<int>(s.height);
    if (width <= 0 || height <= 0 || finalHeight <= 0)
        return QImage();
    const QImage heights = job.bandHeights.convertToFormat(QImage::Format_ARGB32)
                               .scaled(width, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage strengths = job.bandStrengths.convertToFormat(QImage::Format_ARGB32)
                                 .scaled(width, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage destination(width, height, QImage::Format_ARGB32_Premultiplied);
    rasterizeTile(reinterpret_cast<uint32_t*>(destination.bits()),
                  reinterpret_cast<const uint32_t*>(heights.constScanLine(0)),
                  reinterpret_cast<const uint32_t*>(strengths.constScanLine(0)),
                  bandColours(s.colours[0], s.colours[3]), bandColours(s.colours[1], s.colours[4]),
                  bandColours(s.colours[2], s.colours[5]), width, height);
    return destination.scaled(s.width, finalHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
