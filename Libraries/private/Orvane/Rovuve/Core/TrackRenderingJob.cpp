#include "Rovuve/Core/TrackRenderingJob.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcRendering, "kiv.orvane.rendering")
constexpr const char* kExtension = ".wav";
} // namespace

TrackRenderingJob::TrackRenderingJob(QObject* owner, std::shared_ptr<CompressedAudioSource> track,
                                     const QString& outputPath, double start, double end)
    : QObject(owner), m_outputPath(outputPath), m_track(std::move(track)), m_start(start), m_end(end)
{
    if (AudioFileWriters::registry().count(kExtension) == 0)
        qCWarning(lcRendering) << "Failed to find a suitable writer for" << kExtension;
}

TrackRenderingJob::~TrackRenderingJob() = default;

QThread* TrackRenderingJob::runOnOwnThread()
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("Render Track"));
    m_creator = QThread::currentThread();
    setParent(nullptr);
    moveToThread(thread);
    // A connection by name keeps no slot object that the job's thread would
    // call and the creator's thread later free.
    connect(thread, SIGNAL(started()), this, SLOT(render()));
    connect(this, &TrackRenderingJob::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return thread;
}

void TrackRenderingJob::fail(const char* message)
{
    qCWarning(lcRendering) << message;
    emit renderingError();
    end();
}

void TrackRenderingJob::end()
{
    emit finished();
    // The job is deleted where it was made: the slots of its connections ran
    // on that thread, so that is where they are freed too.
    if (QThread* creator = m_creator) {
        m_creator = nullptr;
        moveToThread(creator);
        deleteLater();
    }
}

void TrackRenderingJob::render()
{
    m_writer = AudioFileWriters::create(kExtension);
    if (!m_track || !m_writer || m_outputPath.isEmpty())
        return fail("TrackRenderingJob::render() Invalid rendering job!");
    const double span = m_end - m_start;
    const int64_t frames = std::isfinite(span) && span >= 1.0 ? int64_t(span) : 0;
    if (frames == 0)
        return fail("TrackRenderingJob::render() Will not render loop of 0 samples!");
    emit renderingStarted();
    const int rate = m_track->sampleRate();
    m_writer->setBitsPerSample(24);
    m_writer->setSampleRate(rate);
    m_writer->setNumChannels(kChannels);
    m_writer->setTotalFrames(frames);
    if (!m_writer->open(m_outputPath.toUtf8()))
        return fail("TrackRenderingJob::render() Couldn't initialize writer for destination file!");

    const int64_t length = m_track->lengthInSamples();
    std::vector<float> planar(std::size_t(kChannels * kChunkFrames));
    std::vector<float> interleaved(std::size_t(kChannels * kChunkFrames));
    const int64_t start = int64_t(std::floor(m_start));
    int64_t remaining = frames;
    while (remaining > 0) {
        const int64_t l = std::min(kChunkFrames, remaining);
        const int64_t p = start + (frames - remaining);
        std::fill(planar.begin(), planar.end(), 0.0f);
        // Frames before the track's start and after its end are silence.
        const int64_t lead = std::clamp<int64_t>(-p, 0, l);
        const int64_t from = p + lead;
        const int64_t wanted = std::clamp<int64_t>(std::min(l - lead, length - from), 0, l);
        if (wanted > 0) {
            float* dest[kChannels] = {planar.data() + lead, planar.data() + kChunkFrames + lead};
            m_track->read(dest, kChannels, from, int(wanted));
        }
        for (int64_t f = 0; f < l; ++f) {
            interleaved[std::size_t(2 * f)] = planar[std::size_t(f)];
            interleaved[std::size_t(2 * f + 1)] = planar[std::size_t(kChunkFrames + f)];
        }
        if (!m_writer->write(interleaved.data(), l))
            return fail("TrackRenderingJob::render() Couldn't write to destination file!");
        remaining -= l;
        emit renderingProgress(double(frames - remaining) / double(frames));
    }
    if (!m_writer->finish())
        return fail("TrackRenderingJob::render() Couldn't write to destination file!");
    emit renderingFinished();
    end();
}
