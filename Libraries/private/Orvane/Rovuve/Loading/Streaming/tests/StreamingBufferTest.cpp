// The streaming buffer seen from the play head: reads through it equal an
// ffmpeg reference decode, undecoded positions answer "not ready" with
// silence until the workers catch up, a short decode is tried again and, when
// it keeps failing, reported rather than played as ready silence, a track is
// swapped only when the audio side commits it, and the audio side neither
// allocates nor locks.
#include "Rovuve/Loading/Streaming/DirectAccessSource.h"
#include "Rovuve/Loading/Readers/tests/ReaderFixtures.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

namespace {

// A stereo signal that is nowhere zero, so a frame played as silence shows.
float signalAt(int64_t frame, int channel)
{
    const float v = 0.001f + static_cast<float>(frame % 997) / 1000.0f;
    return channel == 0 ? v : -v;
}

// Which decodes of the one chunk under test come back short.
struct DecodeScript {
    int64_t length = 6 * 44100;
    int64_t chunkStart = 2 * 44100;
    // Reads starting in the chunk that deliver only part of what was asked:
    // this many, each up to `reach` frames into the chunk.
    std::atomic<int> shortReads{0};
    int reach = 0;
};

// A reader of signalAt() that the streaming buffer decodes through like any
// file reader: its clones (one per decoding thread) share the script.
class ScriptedReader final : public kivAudioFormatReader
{
public:
    explicit ScriptedReader(std::shared_ptr<DecodeScript> script)
        : kivAudioFormatReader(nullptr), m_script(std::move(script))
    {
        m_isOpen = true;
    }
    bool open() override { return true; }
    std::unique_ptr<kivAudioFormatReader> clone() override { return std::make_unique<ScriptedReader>(m_script); }
    void closeFile() override {}
    int numChannels() override { return 2; }
    int sampleRate() override { return 44100; }
    int64_t lengthInSamples() override { return m_script->length; }
    int readInterleaved(float*, int64_t, int) override { return 0; }
    int readStereo(float** dest, int64_t startFrame, int numFrames) override
    {
        int64_t end = std::min(startFrame + numFrames, m_script->length);
        const int64_t chunkEnd = m_script->chunkStart + 44100;
        if (startFrame >= m_script->chunkStart && startFrame < chunkEnd && m_script->shortReads.fetch_sub(1) > 0)
            end = std::min(end, m_script->chunkStart + m_script->reach);
        const int n = static_cast<int>(std::max<int64_t>(end - startFrame, 0));
        for (int i = 0; i < n; ++i) {
            dest[0][i] = signalAt(startFrame + i, 0);
            dest[1][i] = signalAt(startFrame + i, 1);
        }
        return n;
    }

private:
    std::shared_ptr<DecodeScript> m_script;
};

// Reads one frame as the audio thread would, waiting for the workers when
// the chunk is not decoded yet.
template <class Source>
bool readWhenReady(Source& src, int64_t position, float* out)
{
    if (src.readFrameAt(position, 2, out))
        return true;
    return kiv::testing::waitFor([&] { return src.readFrameAt(position, 2, out); });
}

} // namespace

TEST(StreamingBuffer, WithoutASourceEverythingIsSilence)
{
    DeckSource src;
    float out[2] = {1.0f, 1.0f};
    EXPECT_TRUE(src.readFrameAt(100, 2, out));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FALSE(src.hasSource());
    EXPECT_FALSE(src.isReady(0, 0));
    EXPECT_FALSE(src.isLoadedOrRequest(0));
    EXPECT_EQ(src.sampleRate(), 44100.0);
}

TEST(StreamingBuffer, FramesEqualTheReferenceDecodeInEveryFormat)
{
    struct Case {
        const char* file;
        float tolerance;
    };
    const Case cases[] = {{"wav16.wav", 0.0f},  {"wav24.wav", 0.0f},    {"wavfloat.wav", 0.0f},
                          {"aiff.aiff", 0.0f},  {"flac.flac", 1e-4f},   {"oggflac.oga", 1e-4f},
                          {"vorbis.ogg", 2e-3f}, {"mp3.mp3", 1e-6f},    {"aac.m4a", 1e-6f}};
    ASSERT_FALSE(readerfixtures::folder().empty()) << readerfixtures::kCannotMake;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto reader = readerfixtures::open(c.file);
        ASSERT_TRUE(reader);
        const std::vector<float> ref = readerfixtures::reference(readerfixtures::folder() / c.file);
        PlayerSource src;
        src.setSource(std::move(reader));
        EXPECT_FALSE(src.hasSource()) << "a prepared track waits for the audio side";
        ASSERT_TRUE(src.commitPendingTrack());
        ASSERT_TRUE(src.hasSource());
        const int64_t frames = std::min<int64_t>(src.length(), static_cast<int64_t>(ref.size() / 2));
        int bad = 0;
        for (int64_t i = 0; i < frames && bad < 5; ++i) {
            float out[2];
            ASSERT_TRUE(readWhenReady(src, i, out)) << "frame " << i;
            if (std::fabs(out[0] - ref[2 * i]) > c.tolerance || std::fabs(out[1] - ref[2 * i + 1]) > c.tolerance) {
                ADD_FAILURE() << "frame " << i << ": (" << out[0] << ", " << out[1] << ") vs (" << ref[2 * i] << ", "
                              << ref[2 * i + 1] << ")";
                ++bad;
            }
        }
    }
}

TEST(StreamingBuffer, ASeekIntoAnUndecodedChunkIsSilentThenPlays)
{
    auto reader = readerfixtures::open("wav16.wav");
    ASSERT_TRUE(reader) << readerfixtures::kCannotMake;
    const std::vector<float> ref = readerfixtures::reference(readerfixtures::folder() / "wav16.wav");
    DeckSource src(std::move(reader));
    // The first two chunks come without any read, through slot 0.
    EXPECT_TRUE(kiv::testing::waitFor([&] { return src.isLoadedOrRequest(0) && src.isLoadedOrRequest(44100); }));
    const int64_t far = 44100 * 3 + 17;
    float out[2] = {1.0f, 1.0f};
    EXPECT_FALSE(src.readFrameAt(far, 2, out)) << "not decoded yet";
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return src.readFrameAt(far, 2, out); }));
    EXPECT_EQ(out[0], ref[2 * far]);
    EXPECT_EQ(out[1], ref[2 * far + 1]);

    // Beyond the end is silence, and ready.
    EXPECT_TRUE(src.readFrameAt(src.length() + 1, 2, out));
    EXPECT_EQ(out[0], 0.0f);
    // Mirrored reading around a pivot.
    float mirrored[2];
    const double pivot = 100000.0;
    src.setDirection(1, pivot);
    ASSERT_TRUE(readWhenReady(src, static_cast<int64_t>(pivot) + 250, mirrored));
    src.setDirection(0, 0.0);
    float plain[2];
    ASSERT_TRUE(readWhenReady(src, static_cast<int64_t>(pivot) - 250, plain));
    EXPECT_EQ(mirrored[0], plain[0]);
    EXPECT_EQ(mirrored[1], plain[1]);
}

TEST(StreamingBuffer, InterpolationCrossesChunkBordersAndTheStart)
{
    auto reader = readerfixtures::open("wav16.wav");
    ASSERT_TRUE(reader) << readerfixtures::kCannotMake;
    const std::vector<float> ref = readerfixtures::reference(readerfixtures::folder() / "wav16.wav");
    DeckSource src(std::move(reader));
    float out[2];
    for (double position : {44099.5, 0.25}) {
        ASSERT_TRUE(kiv::testing::waitFor([&] { return src.readInterpolated(2, out, position); }));
        const int m = static_cast<int>(std::floor(position));
        auto y = [&](int i, int ch) { return i < 0 ? 0.0f : ref[2 * i + ch]; };
        const float v = static_cast<float>(position - m);
        const float want = (1 - v) * y(m, 0) + v * y(m + 1, 0);
        EXPECT_NEAR(out[0], want, 0.05f) << position;
    }
    double exact = 1000.0;
    ASSERT_TRUE(src.readInterpolatedAt(&exact, 2, out));
    EXPECT_EQ(out[0], ref[2000]);
}

TEST(StreamingBuffer, AFullPoolYieldsSilenceWithoutBlocking)
{
    auto reader = readerfixtures::open("wav16.wav");
    ASSERT_TRUE(reader) << readerfixtures::kCannotMake;
    PlayerSource src(std::move(reader));
    auto& buffer = src.buffer();
    std::vector<PlayerStreamingBuffer::ChunkRef> held;
    for (uint32_t k = 0; k < 11; ++k) {
        if (auto r = buffer.acquireChunk(k * 44100))
            held.push_back(std::move(r));
    }
    EXPECT_EQ(buffer.referencedChunks(), static_cast<int>(PlayerStreamingBuffer::kPoolSize));
    float out[2] = {1.0f, 1.0f};
    EXPECT_FALSE(buffer.acquireChunk(44100 * 11)) << "nothing is evicted";
    EXPECT_FALSE(src.readFrameAt(44100 * 11 + 3, 2, out));
    EXPECT_EQ(out[0], 0.0f);
    held.clear();
}

TEST(StreamingBuffer, AShortDecodeIsTriedAgainAndNeverPlaysAsReadySilence)
{
    struct Case {
        const char* name;
        int shortReads;
        int reach; // frames into the chunk that a short read delivers
        bool heals;
    };
    const Case cases[] = {
        {"one decode stops halfway", 1, 22050, true},
        {"two decodes deliver nothing", 2, 0, true},
        {"every decode stops halfway", INT_MAX, 22050, false},
        {"every decode delivers nothing", INT_MAX, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<DecodeScript>();
        script->shortReads = c.shortReads;
        script->reach = c.reach;
        kiv::testing::LogCapture log;
        PlayerSource src(std::make_unique<ScriptedReader>(script));
        const int64_t chunk = script->chunkStart;
        const int64_t delivered = chunk + c.reach;
        const int64_t missing = chunk + 30000;

        // What a short decode delivered plays; the audio side asking for the
        // rest is what makes the workers try again.
        float out[2] = {1.0f, 1.0f};
        if (c.reach > 0) {
            ASSERT_TRUE(readWhenReady(src, delivered - 1, out));
            EXPECT_EQ(out[0], signalAt(delivered - 1, 0));
        }
        if (c.heals) {
            for (int64_t frame : {missing, chunk, chunk + 44099}) {
                ASSERT_TRUE(readWhenReady(src, frame, out)) << frame;
                EXPECT_EQ(out[0], signalAt(frame, 0)) << "frame " << frame << " is decoded audio";
                EXPECT_EQ(out[1], signalAt(frame, 1)) << "frame " << frame;
            }
            EXPECT_TRUE(src.isLoadedOrRequest(static_cast<int>(missing)));
            EXPECT_LE(script->shortReads.load(), 0) << "every short decode happened";
            EXPECT_EQ(log.count("could not be decoded"), 0);
            continue;
        }
        ASSERT_TRUE(kiv::testing::waitFor([&] {
            src.readFrameAt(missing, 2, out);
            return log.contains("could not be decoded");
        })) << "a chunk that cannot be decoded is reported";
        const QString expected = QStringLiteral("frames %1 to %2 of the track could not be decoded in 3 attempts")
                                     .arg(delivered)
                                     .arg(chunk + 44099);
        EXPECT_EQ(log.count(expected), 1) << log.texts().join('\n').toStdString();
        out[0] = out[1] = 1.0f;
        EXPECT_FALSE(src.readFrameAt(missing, 2, out)) << "a frame never decoded is not reported ready";
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_TRUE(src.isLoadedOrRequest(static_cast<int>(missing))) << "nothing waits for it any longer";
        // The chunks around it are whole.
        ASSERT_TRUE(readWhenReady(src, chunk + 44100, out));
        EXPECT_EQ(out[0], signalAt(chunk + 44100, 0));
        EXPECT_EQ(log.count("could not be decoded"), 1) << "reported once";
    }
}

TEST(StreamingBuffer, TwentyMinutesHaveNoClickAtAnyChunkJoin)
{
    const auto dir = readerfixtures::folder(1200);
    ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
    // Two steady tones: smooth everywhere, so a frame out of place at a join
    // shows as a jump in the slope.
    auto reader = createAudioFileReader(std::make_shared<kivFileFactory>(),
                                        QString::fromStdString((dir / "mp3.mp3").string()));
    ASSERT_TRUE(reader);
    DeckSource src(std::move(reader));
    const int64_t joins = src.length() / 44100;
    ASSERT_GE(joins, 1190);
    double worst = 0.0;
    int64_t worstAt = 0;
    for (int64_t k = 1; k < joins; ++k) {
        float f[4][2];
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(readWhenReady(src, k * 44100 - 2 + i, f[i]));
        // Compare the step across the join with the steps on either side.
        const double across = f[2][1] - f[1][1];
        const double before = f[1][1] - f[0][1];
        const double after = f[3][1] - f[2][1];
        const double kink = std::fabs(across - 0.5 * (before + after));
        if (kink > worst) {
            worst = kink;
            worstAt = k;
        }
    }
    EXPECT_LT(worst, 0.02) << "chunk join " << worstAt;
}

TEST(StreamingBuffer, ATrackIsSwappedOnlyWhenTheAudioSideCommitsIt)
{
    auto first = readerfixtures::open("wav16.wav");
    auto second = readerfixtures::open("mono22k.wav");
    ASSERT_TRUE(first && second) << readerfixtures::kCannotMake;
    const auto ref = readerfixtures::reference(readerfixtures::folder() / "wav16.wav");
    DeckSource src(std::move(first));
    src.setSource(std::move(second));
    float out[2];
    ASSERT_TRUE(readWhenReady(src, 10, out));
    EXPECT_EQ(out[0], ref[20]) << "the pending track is not played yet";
    EXPECT_EQ(src.sampleRate(), 44100.0);
    ASSERT_TRUE(src.commitPendingTrack());
    EXPECT_EQ(src.sampleRate(), 22050.0);
    ASSERT_TRUE(readWhenReady(src, 10, out));
    EXPECT_EQ(out[0], out[1]) << "the mono track on both sides";

    // Loads racing an audio thread that reads and commits.
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread audio([&] {
        float o[2];
        while (!stop.load()) {
            src.commitPendingTrack();
            for (int i = 0; i < 64; ++i)
                src.readFrameAt((reads.load() * 977) % 200000, 2, o);
            ++reads;
        }
    });
    for (int i = 0; i < 20; ++i)
        src.setSource(readerfixtures::open(i % 2 ? "wav16.wav" : "flac.flac"));
    src.setSource(nullptr);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return !src.hasSource(); }));
    stop = true;
    audio.join();
    EXPECT_GT(reads.load(), 0);
}

TEST(StreamingBuffer, TheAudioSideNeitherAllocatesNorLocks)
{
    auto reader = readerfixtures::open("wav16.wav");
    auto next = readerfixtures::open("flac.flac");
    ASSERT_TRUE(reader && next) << readerfixtures::kCannotMake;
    DeckSource src(std::move(reader));
    src.setSource(std::move(next));
    kiv::testing::RealtimeCounts counts;
    std::thread audio([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        float out[2];
        for (int64_t i = 0; i < 200000; i += 13)
            src.readFrameAt(i, 2, out);
        src.readInterpolated(2, out, 1234.5);
        src.prefetchSlot(300000, 48);
        src.isReady(300000, 48);
        src.isLoadedOrRequest(150000);
        src.commitPendingTrack();
        src.readFrameAt(5, 2, out);
        counts = watch.stop();
    });
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}

namespace {
class RemoveFixtures : public ::testing::Environment
{
public:
    void TearDown() override { readerfixtures::removeAll(); }
};
[[maybe_unused]] ::testing::Environment* const g_removeFixtures =
    ::testing::AddGlobalTestEnvironment(new RemoveFixtures);
} // namespace
