#include "Rovuve/Loading/Readers/FfmpegFileReader.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Loading/Readers/tests/ReaderFixtures.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

struct ReaderFormat {
    const char* file;
    float tolerance;
    int rate;
};

// Decoders shared with ffmpeg's reference give the same samples; FLAC scales
// by 1/32767 and Vorbis decodes through libvorbis rather than ffmpeg's own
// decoder, so those two differ by a little rounding.
const ReaderFormat kFormats[] = {
    {"wav16.wav", 0.0f, 44100},     {"wav24.wav", 0.0f, 44100},  {"wavfloat.wav", 0.0f, 44100},
    {"aiff.aiff", 0.0f, 44100},     {"flac.flac", 1e-4f, 44100}, {"oggflac.oga", 1e-4f, 44100},
    {"vorbis.ogg", 2e-3f, 44100},   {"mp3.mp3", 1e-6f, 44100},   {"aac.m4a", 1e-6f, 44100},
    {"mono22k.wav", 0.0f, 22050},
};

namespace {

// Compares frames [start, start + n) of a planar stereo read with the reference.
void expectStereoMatches(const std::vector<float>& ref, int refChannels, int64_t start, const std::vector<float>& l,
                         const std::vector<float>& r, int n, float tolerance, const char* what)
{
    int bad = 0;
    for (int i = 0; i < n && bad < 5; ++i) {
        const std::size_t k = static_cast<std::size_t>(start + i) * refChannels;
        const float wantL = ref[k];
        const float wantR = refChannels > 1 ? ref[k + 1] : ref[k];
        if (std::fabs(l[i] - wantL) > tolerance || std::fabs(r[i] - wantR) > tolerance) {
            ADD_FAILURE() << what << ": frame " << start + i << " is (" << l[i] << ", " << r[i] << "), reference ("
                          << wantL << ", " << wantR << ")";
            ++bad;
        }
    }
}

} // namespace

class Readers : public ::testing::TestWithParam<ReaderFormat>
{
protected:
    void SetUp() override
    {
        dir = readerfixtures::folder();
        ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
        files = std::make_shared<kivFileFactory>();
    }
    std::unique_ptr<kivAudioFormatReader> open(const std::string& name)
    {
        return createAudioFileReader(files, QString::fromStdString((dir / name).string()));
    }
    std::filesystem::path dir;
    std::shared_ptr<kivFileFactory> files;
};

TEST_P(Readers, ChunkedReadsEqualTheReferenceDecode)
{
    const ReaderFormat f = GetParam();
    auto reader = open(f.file);
    ASSERT_TRUE(reader);
    const std::vector<float> ref = readerfixtures::reference(dir / f.file);
    const int ch = reader->numChannels();
    ASSERT_GT(ch, 0);
    EXPECT_EQ(reader->sampleRate(), f.rate);
    const int64_t refFrames = static_cast<int64_t>(ref.size()) / ch;
    const int64_t length = reader->lengthInSamples();
    EXPECT_NEAR(static_cast<double>(length), static_cast<double>(refFrames), 2048.0) << "length in frames";

    constexpr int kChunk = 44100;
    std::vector<float> l(kChunk), r(kChunk);
    float* dest[2] = {l.data(), r.data()};
    int64_t done = 0;
    while (done < refFrames) {
        const int n = reader->readStereo(dest, done, kChunk);
        if (n <= 0)
            break;
        expectStereoMatches(ref, ch, done, l, r, static_cast<int>(std::min<int64_t>(n, refFrames - done)),
                            f.tolerance, "sequential");
        done += n;
    }
    EXPECT_GE(done, std::min(refFrames, length) - 1) << "frames read in sequence";
}

TEST_P(Readers, SeeksLandOnTheRequestedFrame)
{
    const ReaderFormat f = GetParam();
    auto first = open(f.file);
    ASSERT_TRUE(first);
    auto reader = first->clone();
    ASSERT_TRUE(reader) << "a clone over a duplicate of the file";
    const std::vector<float> ref = readerfixtures::reference(dir / f.file);
    const int ch = reader->numChannels();
    const int64_t refFrames = static_cast<int64_t>(ref.size()) / ch;
    std::vector<float> l(1000), r(1000);
    float* dest[2] = {l.data(), r.data()};
    for (int64_t at : {refFrames / 2, int64_t(7), refFrames - 1500, std::min<int64_t>(44100 * 2 - 3, refFrames - 1000), int64_t(0)}) {
        SCOPED_TRACE(at);
        const int n = reader->readStereo(dest, at, 1000);
        ASSERT_EQ(n, 1000);
        expectStereoMatches(ref, ch, at, l, r, n, f.tolerance, "after a seek");
    }
    // Interleaved reads that continue each other equal one read.
    std::vector<float> a(2048 * ch), b(2048 * ch);
    ASSERT_EQ(reader->readInterleaved(a.data(), 5000 * ch, 2048 * ch), 2048 * ch);
    ASSERT_EQ(reader->readInterleaved(b.data(), 5000 * ch, 1024 * ch), 1024 * ch);
    ASSERT_EQ(reader->readInterleaved(b.data() + 1024 * ch, 6024 * ch, 1024 * ch), 1024 * ch);
    EXPECT_EQ(a, b);
    if (ch > 1) {
        EXPECT_EQ(reader->readInterleaved(a.data(), 3, 8), 0) << "reads start on frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Readers, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<ReaderFormat>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ReaderFactory, PicksByExtensionAndRefusesWhatItCannotRead)
{
    const auto dir = readerfixtures::folder();
    ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
    auto files = std::make_shared<kivFileFactory>();
    const auto upper = dir / "Track.MP3";
    std::filesystem::copy_file(dir / "mp3.mp3", upper, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(createAudioFileReader(files, QString::fromStdString(upper.string()))) << "extensions are lower-cased";

    kiv::testing::LogCapture log;
    for (const char* name : {"track", "track.", "x.opus", "x.wma"}) {
        EXPECT_FALSE(createAudioFileReader(files, QString::fromStdString((dir / name).string()))) << name;
    }
    EXPECT_EQ(log.count("Failed to find a suitable reader for"), 4);
    const auto ext = supportedAudioFileExtensions();
    EXPECT_EQ(ext.size(), 10u);
    EXPECT_TRUE(ext.count("oga") && ext.count("aiff") && !ext.count("opus"));
}

TEST(ReaderFactory, TruncatedAndRandomFilesFailCleanly)
{
    const auto dir = readerfixtures::folder();
    ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
    auto files = std::make_shared<kivFileFactory>();
    std::mt19937 rng(42);
    for (const char* name : {"wav16.wav", "aiff.aiff", "flac.flac", "oggflac.oga", "vorbis.ogg", "mp3.mp3", "aac.m4a"}) {
        SCOPED_TRACE(name);
        std::ifstream in(dir / name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string ext = std::filesystem::path(name).extension().string();
        for (std::size_t keep : {bytes.size() / 2, std::size_t(200), std::size_t(10), std::size_t(0)}) {
            const auto cut = dir / ("cut" + std::to_string(keep) + ext);
            std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(keep));
            auto reader = createAudioFileReader(files, QString::fromStdString(cut.string()));
            if (reader) {
                std::vector<float> l(44100), r(44100);
                float* dest[2] = {l.data(), r.data()};
                for (int64_t at : {int64_t(0), reader->lengthInSamples() - 100, int64_t(1) << 40})
                    EXPECT_LE(reader->readStereo(dest, std::max<int64_t>(at, 0), 44100), 44100);
            }
        }
        std::vector<char> noise(bytes.size() / 4);
        for (char& c : noise)
            c = static_cast<char>(rng());
        const auto random = dir / ("random" + ext);
        std::ofstream(random, std::ios::binary).write(noise.data(), static_cast<std::streamsize>(noise.size()));
        auto reader = createAudioFileReader(files, QString::fromStdString(random.string()));
        if (reader) {
            std::vector<float> l(4096), r(4096);
            float* dest[2] = {l.data(), r.data()};
            reader->readStereo(dest, 0, 4096);
        }
    }
}

TEST(ReaderChannels, MonoStereoAndExtraChannels)
{
    const auto dir = readerfixtures::folder();
    ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
    auto files = std::make_shared<kivFileFactory>();
    auto mono = createAudioFileReader(files, QString::fromStdString((dir / "mono22k.wav").string()));
    ASSERT_TRUE(mono);
    std::vector<float> l(512), r(512), c2(512, 1.0f), c3(512, 1.0f);
    float* dest[4] = {l.data(), r.data(), c2.data(), c3.data()};
    ASSERT_EQ(mono->readStereo(dest, 100, 512), 512);
    EXPECT_EQ(l, r);
    auto stereo = createAudioFileReader(files, QString::fromStdString((dir / "wav16.wav").string()));
    ASSERT_TRUE(stereo);
    ASSERT_EQ(stereo->readPlanar(dest, 0, 512, 4), 512);
    EXPECT_EQ(c2, std::vector<float>(512, 0.0f));
    EXPECT_EQ(c3, std::vector<float>(512, 0.0f));
    std::vector<float> m(512);
    ASSERT_EQ(stereo->readMono(m.data(), 0, 512), 512);
    EXPECT_FLOAT_EQ(m[10], 0.5f * (l[10] + r[10]));

    float left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0.0011f, 0};
    EXPECT_TRUE(isSilent({left, right}, 2, 0, 0.001f));
    EXPECT_FALSE(isSilent({left, right}, 4, 0, 0.001f));
    EXPECT_TRUE(isSilent({left, right}, 0, 0, 0.001f));
}

// Sixteen channels are more than a frame holds in its fixed data pointers:
// every channel must come from its own plane, up to the last.
TEST(ReaderChannels, SixteenChannelAacEqualsTheReferenceOnEveryChannel)
{
    const auto dir = readerfixtures::folder();
    ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
    auto reader = readerfixtures::open("aac16.m4a");
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->numChannels(), 16);
    const std::vector<float> ref = readerfixtures::reference(dir / "aac16.m4a");
    const int64_t refFrames = static_cast<int64_t>(ref.size()) / 16;
    constexpr int kFrames = 3000;
    std::vector<float> got(16 * kFrames);
    // In sequence from the top, then after a seek back into the middle.
    for (int64_t at : {int64_t(0), int64_t(kFrames), int64_t(2 * kFrames), refFrames / 2}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(reader->readInterleaved(got.data(), at * 16, 16 * kFrames), 16 * kFrames);
        int bad = 0;
        for (int i = 0; i < 16 * kFrames && bad < 5; ++i) {
            const float want = ref[static_cast<std::size_t>(at * 16 + i)];
            if (std::fabs(got[i] - want) > 1e-6f) {
                ADD_FAILURE() << "frame " << at + i / 16 << " channel " << i % 16 << ": " << got[i] << ", reference "
                              << want;
                ++bad;
            }
        }
    }
    // The stereo read mixes all sixteen down; it only has to deliver.
    std::vector<float> l(kFrames), r(kFrames);
    float* dest[2] = {l.data(), r.data()};
    EXPECT_EQ(reader->readStereo(dest, 100, kFrames), kFrames);
}

// Frames that change from stereo to mono: after the stream is opened again on
// a reader that has read into the mono part, every read still delivers the
// channel count the reader reports, never more than was asked for.
TEST(ReaderChannels, AStreamThatTurnsMonoKeepsItsChannelCountAcrossReopens)
{
    const auto dir = readerfixtures::folder();
    ASSERT_FALSE(dir.empty()) << readerfixtures::kCannotMake;
    auto reader = readerfixtures::open("stereo-then-mono.mp3");
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->numChannels(), 2);
    const std::vector<float> ref = readerfixtures::reference(dir / "stereo-then-mono.mp3");
    constexpr int kFrames = 4096;
    constexpr float kUntouched = 1234.5f;
    std::vector<float> l(kFrames), r(kFrames);
    float* dest[2] = {l.data(), r.data()};
    const int64_t monoPart = 3 * 44100;
    ASSERT_EQ(reader->readStereo(dest, monoPart, kFrames), kFrames);
    EXPECT_EQ(l, r) << "mono frames play on both sides";

    reader->selectAudioStream(0);
    const int ch = reader->numChannels();
    EXPECT_EQ(ch, 2) << "the stream's channel count is that of its first frame";
    // Room for exactly what is asked, then a guard the read must not touch.
    std::vector<float> buffer(static_cast<std::size_t>(ch) * kFrames + 64, kUntouched);
    const int got = reader->readInterleaved(buffer.data(), 0, ch * kFrames);
    EXPECT_TRUE(std::all_of(buffer.begin() + ch * kFrames, buffer.end(), [](float v) { return v == kUntouched; }))
        << "the read wrote past the samples it was asked for";
    ASSERT_EQ(got, 2 * kFrames);
    for (int i = 0; i < 2 * kFrames; ++i)
        ASSERT_NEAR(buffer[i], ref[i], 1e-6f) << "sample " << i;
    // The mono part through every read: the same samples on both channels.
    std::vector<float> planarL(kFrames, kUntouched), planarR(kFrames, kUntouched), mono(kFrames + 16, kUntouched);
    float* planar[2] = {planarL.data(), planarR.data()};
    ASSERT_EQ(reader->readPlanar(planar, monoPart, kFrames, 2), kFrames);
    EXPECT_EQ(planarL, l);
    EXPECT_EQ(planarR, r);
    ASSERT_EQ(reader->readMono(mono.data(), monoPart, kFrames), kFrames);
    EXPECT_EQ(std::vector<float>(mono.begin(), mono.begin() + kFrames), l);
    EXPECT_TRUE(std::all_of(mono.begin() + kFrames, mono.end(), [](float v) { return v == kUntouched; }));
}

// FFmpeg's allocation cap is set while the program starts, not as a side
// effect of whichever reader happens to be made first: a fresh process (the
// death test runs the test program anew) has it before any reader exists.
TEST(ReaderSetUp, FfmpegAllocationsAreCappedBeforeAnyReaderExists)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* tooBig = av_malloc(kMaxFfmpegAllocationBytes + 1);
            void* fits = av_malloc(1 << 20);
            const bool capped = tooBig == nullptr && fits != nullptr;
            av_free(tooBig);
            av_free(fits);
            std::exit(capped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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
