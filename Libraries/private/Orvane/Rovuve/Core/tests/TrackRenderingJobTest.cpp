// The rendering of a track region into a WAV file on the job's own thread:
// the region's length and samples (so its pitch) as in the track, silence
// where the region lies outside the track, progress per chunk, and the
// failures that end a job with an error.
#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Core/TrackRenderingJob.h"
#include "Rovuve/Core/tests/WavTestSupport.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <vector>

namespace {

constexpr int kRenderRate = 44100;
constexpr double kToneHz = 440.0;
constexpr int64_t kTrackFrames = 3 * kRenderRate;

struct Outcome
{
    std::vector<double> progress;
    bool started = false, finishedOk = false, error = false, finished = false;
};

struct RenderFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString trackPath;
    std::vector<int32_t> trackSamples;
    QObject receiver; // lives on the test's thread: the job's signals arrive queued

    void SetUp() override
    {
        trackPath = dir.filePath("tone.wav");
        WavFileWriter writer;
        writer.setBitsPerSample(24);
        writer.setSampleRate(kRenderRate);
        writer.setNumChannels(2);
        std::vector<float> samples(std::size_t(2 * kTrackFrames));
        for (int64_t f = 0; f < kTrackFrames; ++f) {
            const float v = 0.5f * float(std::sin(2.0 * M_PI * kToneHz * double(f) / kRenderRate));
            samples[std::size_t(2 * f)] = v;
            samples[std::size_t(2 * f + 1)] = -v;
        }
        ASSERT_TRUE(writer.open(trackPath.toUtf8()) && writer.write(samples.data(), kTrackFrames) && writer.finish());
        const auto w = wavtest::read(trackPath);
        ASSERT_TRUE(w);
        trackSamples = w->samples;
    }
    std::shared_ptr<CompressedAudioSource> source()
    {
        auto reader = createAudioFileReader(std::make_shared<kivFileFactory>(), trackPath);
        return reader ? std::make_shared<CompressedAudioSource>(reader) : nullptr;
    }
    Outcome run(std::shared_ptr<CompressedAudioSource> track, const QString& out, double start, double end)
    {
        Outcome o;
        auto* job = new TrackRenderingJob(nullptr, std::move(track), out, start, end);
        QObject::connect(job, &TrackRenderingJob::renderingStarted, &receiver, [&] { o.started = true; });
        QObject::connect(job, &TrackRenderingJob::renderingProgress, &receiver,
                         [&](double p) { o.progress.push_back(p); });
        QObject::connect(job, &TrackRenderingJob::renderingFinished, &receiver, [&] { o.finishedOk = true; });
        QObject::connect(job, &TrackRenderingJob::renderingError, &receiver, [&] { o.error = true; });
        QObject::connect(job, &TrackRenderingJob::finished, &receiver, [&] { o.finished = true; });
        QPointer<TrackRenderingJob> alive(job);
        QPointer<QThread> thread = job->runOnOwnThread();
        EXPECT_EQ(thread->objectName(), "Render Track");
        // The job is deleted on this thread, the one its signals reached.
        EXPECT_TRUE(kiv::testing::waitFor([&] { return o.finished && thread.isNull() && alive.isNull(); }));
        return o;
    }
};

TEST_F(RenderFixture, TheRegionHasItsLengthAndTheTracksOwnSamples)
{
    const QString out = dir.filePath("loop.wav");
    const Outcome o = run(source(), out, 1000.0, 71000.0);
    EXPECT_TRUE(o.started);
    EXPECT_TRUE(o.finishedOk);
    EXPECT_FALSE(o.error);
    // Two chunks: 44100 and 25900 frames.
    ASSERT_EQ(o.progress.size(), 2u);
    EXPECT_NEAR(o.progress[0], 0.63, 0.001);
    EXPECT_EQ(o.progress[1], 1.0);

    const auto w = wavtest::read(out);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->info.bitsPerSample, 24);
    EXPECT_EQ(w->info.sampleRate, uint32_t(kRenderRate));
    ASSERT_EQ(w->samples.size(), std::size_t(2 * 70000));
    for (std::size_t i = 0; i < w->samples.size(); ++i)
        ASSERT_EQ(w->samples[i], trackSamples[2 * 1000 + i]) << "sample " << i;
    // The pitch, from the rising zero crossings of the left channel.
    std::vector<double> crossings;
    for (std::size_t f = 1; f < w->samples.size() / 2; ++f) {
        const double a = w->samples[2 * (f - 1)], b = w->samples[2 * f];
        if (a < 0 && b >= 0)
            crossings.push_back(double(f - 1) + a / (a - b));
    }
    ASSERT_GT(crossings.size(), 100u);
    EXPECT_NEAR(double(crossings.size() - 1) * kRenderRate / (crossings.back() - crossings.front()), kToneHz, 0.01);
    EXPECT_FALSE(wavtest::ffprobe().isEmpty()) << "ffprobe is not installed (scripts/install-deps.sh)";
    EXPECT_EQ(wavtest::probe(out), QStringLiteral("pcm_s24le,%1,2,70000").arg(kRenderRate));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".rendering").size(), 0);
}

TEST_F(RenderFixture, OutsideTheTrackIsSilence)
{
    const struct
    {
        const char* name;
        double start, end;
        int64_t silentBefore, silentAfter;
    } rows[] = {{"before.wav", -500.0, 1500.0, 500, 0},
                {"after.wav", double(kTrackFrames - 100), double(kTrackFrames + 400), 0, 400}};
    for (const auto& row : rows) {
        const QString out = dir.filePath(row.name);
        const Outcome o = run(source(), out, row.start, row.end);
        ASSERT_TRUE(o.finishedOk) << row.name;
        const auto w = wavtest::read(out);
        ASSERT_TRUE(w) << row.name;
        const int64_t frames = int64_t(row.end - row.start);
        ASSERT_EQ(w->samples.size(), std::size_t(2 * frames)) << row.name;
        for (int64_t f = 0; f < frames; ++f) {
            const int64_t at = int64_t(row.start) + f;
            const bool outside = f < row.silentBefore || f >= frames - row.silentAfter;
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t expected = outside ? 0 : trackSamples[std::size_t(2 * at + ch)];
                ASSERT_EQ(w->samples[std::size_t(2 * f + ch)], expected) << row.name << " frame " << f;
            }
        }
    }
}

TEST_F(RenderFixture, AJobThatCannotRenderEndsWithAnError)
{
    kiv::testing::LogCapture log;
    const struct
    {
        bool track;
        QString out;
        double start, end;
        const char* message;
    } rows[] = {{false, dir.filePath("x.wav"), 0.0, 100.0, "Invalid rendering job!"},
                {true, QString(), 0.0, 100.0, "Invalid rendering job!"},
                {true, dir.filePath("y.wav"), 100.0, 100.5, "Will not render loop of 0 samples!"},
                {true, dir.filePath("no/folder/z.wav"), 0.0, 100.0, "Couldn't initialize writer for destination file!"}};
    for (const auto& row : rows) {
        const Outcome o = run(row.track ? source() : nullptr, row.out, row.start, row.end);
        EXPECT_TRUE(o.error) << row.message;
        EXPECT_FALSE(o.finishedOk) << row.message;
        EXPECT_TRUE(log.contains(row.message)) << row.message;
    }
}

} // namespace
