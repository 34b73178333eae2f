// The analysis against generated audio whose beats, key and level are known
// by construction (Analyzer/testing/TestSignals).
#include "Analyzer/Analysis.h"
#include "Analyzer/KeyDetector.h"
#include "Analyzer/testing/TestSignals.h"

#include "Rovuve/TrackData/KeyNotation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace kestrune;
namespace gen = kestrune::testing;
using kestrune::testing::DrumPattern;
using kestrune::testing::Stereo;

namespace {

AnalysisOutcome analyse(const Stereo& audio, AnalysisResult& result, AnalysisListener* listener = nullptr,
                        AnalysisSettings settings = AnalysisSettings())
{
    const float* channels[2] = {audio.left.data(), audio.right.data()};
    return analyzePcm(channels, 2, audio.frames(), audio.sampleRate, settings, result, listener);
}

struct TempoCase {
    const char* name;
    DrumPattern pattern;
    double sampleRate = 44100.0;
};

// Beats that must fall on the grid: fractional beat no further than this
// from a whole one (a 64th of a beat: 3 ms at 128 BPM).
constexpr double kOnBeatTolerance = 1.0 / 64.0;

} // namespace

TEST(KestruneTempo, GeneratedTracksGiveTempoGridAndDownbeat)
{
    const TempoCase cases[] = {
        {"90", {90.0, 60.0, 0.5, 0, 0.0, true}},
        {"120", {120.0, 60.0, 0.5, 0, 0.0, true}},
        {"126", {126.0, 60.0, 0.5, 0, 0.0, true}},
        {"140", {140.0, 60.0, 0.5, 0, 0.0, true}},
        {"174", {174.0, 60.0, 0.5, 0, 0.0, true}},
        {"126 swung", {126.0, 60.0, 2.0 / 3.0, 0, 0.0, true}},
        {"174 swung, drums only", {174.0, 60.0, 2.0 / 3.0, 0, 0.0, false}},
        {"120 then 128", {120.0, 60.0, 0.5, 64, 128.0, true}},
        {"128 at 48 kHz", {128.0, 60.0, 0.5, 0, 0.0, true}, 48000.0},
        {"100 at 22.05 kHz", {100.0, 60.0, 0.5, 0, 0.0, true}, 22050.0},
        {"132 after 5.3 s of pad", {132.0, 50.0, 0.5, 0, 0.0, true, 5.3}},
        {"124 with a 32-beat breakdown", {124.0, 60.0, 0.5, 0, 0.0, true, 0.0, 40, 32}},
        {"95 with a loud snare on 2 and 4", {95.0, 60.0, 0.5, 0, 0.0, true, 0.0, 0, 0, true}},
    };
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Stereo audio = gen::drumTrack(c.pattern, c.sampleRate);
        AnalysisResult result;
        ASSERT_EQ(analyse(audio, result), AnalysisOutcome::Finished);
        ASSERT_TRUE(result.grid);
        EXPECT_EQ(result.grid->sampleRate, c.sampleRate);
        const BeatGrid& grid = *result.grid;
        EXPECT_TRUE(grid.isValid);
        EXPECT_EQ(grid.source, 0);
        EXPECT_EQ(grid.lengthInSamples, double(audio.frames()));
        if (c.pattern.changeBpm == 0.0) {
            EXPECT_NEAR(result.bpm, c.pattern.bpm, 0.05);
            EXPECT_EQ(grid.collection.anchors.size(), 2u) << "a constant tempo is one stretch";
        } else {
            ASSERT_EQ(result.segmentBpms.size(), 2u);
            EXPECT_NEAR(result.segmentBpms[0], c.pattern.bpm, 0.1);
            EXPECT_NEAR(result.segmentBpms[1], c.pattern.changeBpm, 0.1);
        }
        // The first kick is a bar line, and beat 0 the first bar line of the
        // track: without an intro, the first kick itself.
        const std::vector<double> kicks = gen::beatFrames(c.pattern, c.sampleRate);
        const double firstKickBeat = std::round(grid.sampleToBeat(kicks.front()));
        EXPECT_EQ(std::fmod(firstKickBeat, 4.0), 0.0) << firstKickBeat;
        EXPECT_GE(grid.beatToSample(0.0), -0.005 * audio.sampleRate);
        EXPECT_LT(grid.beatToSample(0.0), grid.beatToSample(4.0) - grid.beatToSample(0.0));
        if (c.pattern.introSeconds == 0.0) {
            EXPECT_NEAR(grid.beatToSample(0.0), 0.0, 0.005 * audio.sampleRate);
        }
        // Every kick lies on a whole beat, numbered in order from the first.
        int offGrid = 0;
        for (std::size_t k = 0; k < kicks.size(); ++k) {
            const double beat = grid.sampleToBeat(kicks[k]) - firstKickBeat;
            if (std::abs(beat - double(k)) > kOnBeatTolerance) {
                if (++offGrid <= 3)
                    ADD_FAILURE() << "kick " << k << " at frame " << kicks[k] << " reads as beat " << beat;
            }
        }
        EXPECT_EQ(offGrid, 0);
        // The grid covers the whole track, and its anchors keep the grid's
        // invariants, also where the tempo changes.
        const std::vector<BeatAnchor>& anchors = grid.collection.anchors;
        EXPECT_LE(anchors.front().samplePosition, 0.0);
        EXPECT_GE(anchors.back().samplePosition, double(audio.frames()));
        EXPECT_EQ(anchors.back().beatsToNextAnchor, 0u);
        for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
            EXPECT_LT(anchors[i].samplePosition, anchors[i + 1].samplePosition);
            EXPECT_EQ(int64_t(anchors[i].beatsToNextAnchor), anchors[i + 1].beatNumber - anchors[i].beatNumber);
            EXPECT_GT(anchors[i].beatsToNextAnchor, 0u);
        }
        EXPECT_EQ(grid.collection.originalAnchors.size(), anchors.size());
    }
}

TEST(KestruneTempo, TempoIsFoldedIntoTheRequestedRange)
{
    const Stereo audio = gen::drumTrack({140.0, 40.0, 0.5, 0, 0.0, true});
    struct Range {
        int min, max;
        double expected;
    };
    // A range of more than an octave (the unit's widest, 58-195) keeps the
    // beat the kicks mark, not every other one.
    for (const Range& r : {Range{50, 99, 70.0}, Range{100, 199, 140.0}, Range{200, 399, 280.0}, Range{58, 195, 140.0}}) {
        AnalysisSettings settings;
        settings.minTempo = r.min;
        settings.maxTempo = r.max;
        AnalysisResult result;
        ASSERT_EQ(analyse(audio, result, nullptr, settings), AnalysisOutcome::Finished);
        EXPECT_NEAR(result.bpm, r.expected, 0.05) << r.min << ".." << r.max;
    }
}

TEST(KestruneTempo, SilenceHasNoGrid)
{
    const Stereo audio = gen::sine(440.0, 0.0, 20.0);
    AnalysisResult result;
    ASSERT_EQ(analyse(audio, result), AnalysisOutcome::Finished);
    EXPECT_FALSE(result.grid);
    EXPECT_EQ(result.bpm, 0.0);
    EXPECT_TRUE(result.beatData().isEmpty());
    EXPECT_EQ(result.key, -1);
    EXPECT_EQ(result.loudnessLufs, -70.0);
}

TEST(KestruneKey, ChordProgressionsInAllKeys)
{
    int right = 0;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (bool minor : {false, true}) {
            const Stereo audio = gen::chordProgression(tonic, minor);
            KeyDetector detector(audio.sampleRate);
            std::vector<float> mono(audio.left.size());
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] = 0.5f * (audio.left[i] + audio.right[i]);
            detector.process(mono.data(), int(mono.size()));
            const int key = detector.finish();
            const int expected = keyIndexOf(tonic, minor);
            if (key == expected)
                ++right;
            else
                ADD_FAILURE() << "expected " << keyNameVariant(unsigned(expected), 0).toString().toStdString()
                              << ", got " << keyNameVariant(unsigned(key), 0).toString().toStdString();
        }
    }
    EXPECT_GE(right, 20);
}

TEST(KestruneKey, KeyIndexFollowsTheCircleOfFifths)
{
    EXPECT_EQ(keyIndexOf(0, false), 0);  // C
    EXPECT_EQ(keyIndexOf(9, true), 1);   // Am
    EXPECT_EQ(keyIndexOf(7, false), 2);  // G
    EXPECT_EQ(keyIndexOf(0, true), 19);  // Cm
    EXPECT_EQ(keyIndexOf(5, false), 22); // F
}

TEST(KestruneKey, KeyDetectionOffLeavesNoKey)
{
    AnalysisSettings settings;
    settings.keyDetection = false;
    AnalysisResult result;
    ASSERT_EQ(analyse(gen::chordProgression(0, false), result, nullptr, settings), AnalysisOutcome::Finished);
    EXPECT_EQ(result.key, -1);
    EXPECT_EQ(TrackDataChunk(result.trackData()).key, -1);
}

TEST(KestruneLoudness, SineReferenceLevels)
{
    // A stereo 1 kHz sine at -23 dBFS reads -23 LUFS (the standard's own
    // calibration case); -3 dB less level is 3 LU less loudness.
    struct Case {
        double dbfs, lufs;
    };
    for (const Case& c : {Case{-23.0, -23.0}, Case{-20.0, -20.0}, Case{-33.0, -33.0}}) {
        const Stereo audio = gen::sine(1000.0, std::pow(10.0, c.dbfs / 20.0), 10.0, 48000.0);
        AnalysisResult result;
        ASSERT_EQ(analyse(audio, result), AnalysisOutcome::Finished);
        EXPECT_NEAR(result.loudnessLufs, c.lufs, 0.1) << c.dbfs;
        EXPECT_NEAR(result.level, std::pow(10.0, result.loudnessLufs / 20.0), 1e-6);
        EXPECT_NEAR(result.peak, std::pow(10.0, c.dbfs / 20.0), 1e-3);

        // A mono track plays on both sides: as loud as the stereo one.
        const float* mono[1] = {audio.left.data()};
        AnalysisResult monoResult;
        ASSERT_EQ(analyzePcm(mono, 1, audio.frames(), audio.sampleRate, AnalysisSettings(), monoResult),
                  AnalysisOutcome::Finished);
        EXPECT_NEAR(monoResult.loudnessLufs, result.loudnessLufs, 1e-6);
    }
}

TEST(KestruneWaveform, BandsLandInTheirBytes)
{
    struct Case {
        double hz;
        int loudBand; // 0 low, 1 mid, 2 high
    };
    for (const Case& c : {Case{60.0, 0}, Case{1000.0, 1}, Case{8000.0, 2}}) {
        SCOPED_TRACE(c.hz);
        AnalysisResult result;
        ASSERT_EQ(analyse(gen::sine(c.hz, 0.8, 5.0), result), AnalysisOutcome::Finished);
        ASSERT_EQ(result.overview.entries.size(), std::size_t(kOverviewEntryCount));
        const auto& o = result.overview.entries[kOverviewEntryCount / 2];
        for (int b = 0; b < 3; ++b) {
            if (b == c.loudBand)
                EXPECT_GT(o[b], 150) << "overview band " << b;
            else
                EXPECT_LT(o[b], 60) << "overview band " << b;
        }
        // High resolution: bytes 0..2 are high, mid, low heights, 3..5 the
        // same bands' shares of the energy. An entry is shorter than a cycle
        // of the low sine: the loudest of a few cycles' entries is looked at.
        const int height = 2 - c.loudBand;
        const auto& entries = result.highResolution.entries;
        const std::size_t middle = entries.size() / 2;
        auto loudest = entries.begin() + std::ptrdiff_t(middle);
        for (std::size_t i = middle; i < middle + 40; ++i) {
            if (entries[i][height] > (*loudest)[height])
                loudest = entries.begin() + std::ptrdiff_t(i);
        }
        const auto& h = *loudest;
        EXPECT_GT(h[height], 150);
        EXPECT_GT(h[3 + height], 200);
        for (int b = 0; b < 3; ++b) {
            if (b != height) {
                EXPECT_LT(h[b], 50) << "height of byte " << b;
                EXPECT_LT(h[3 + b], 50) << "share of byte " << 3 + b;
            }
        }
    }
}

namespace {

// Records what a listener receives.
class Recorder : public AnalysisListener
{
public:
    void progress(float fraction) override { fractions.push_back(fraction); }
    void overviewWaveChunk(const QByteArray& chunk) override { ASSERT_TRUE(readOverviewWaveChunk(overview, chunk)); }
    void highResolutionWaveChunk(const QByteArray& chunk) override
    {
        ++highResolutionChunks;
        ASSERT_TRUE(readHighResolutionWaveChunk(highResolution, chunk));
    }
    bool stopRequested() override { return stopAfterProgress >= 0 && int(fractions.size()) > stopAfterProgress; }

    std::vector<float> fractions;
    OverviewWaveform overview;
    HighResolutionWaveform highResolution;
    int highResolutionChunks = 0;
    int stopAfterProgress = -1;
};

} // namespace

TEST(KestruneFile, DemoTrackThroughTheReadersAndBlobs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("demo-128.flac"));
    ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_PROGRAM),
                                {path, QStringLiteral("--seconds"), QStringLiteral("45"), QStringLiteral("--bpm"),
                                 QStringLiteral("128")}),
              0);
    Recorder recorder;
    AnalysisResult result;
    ASSERT_EQ(analyzeFile(path, AnalysisSettings(), result, &recorder), AnalysisOutcome::Finished) << result.error.toStdString();
    EXPECT_EQ(result.sampleRate, 44100.0);
    EXPECT_EQ(result.lengthInFrames, 45 * 44100);
    EXPECT_NEAR(result.bpm, 128.0, 0.05);
    ASSERT_TRUE(result.grid);
    EXPECT_NEAR(result.grid->beatToSample(0.0), 0.0, 0.005 * 44100.0) << "the downbeat is the first click";
    EXPECT_NE(result.key, -1);

    // Progress rises to 1; the chunks make up the result's waveforms, complete.
    ASSERT_FALSE(recorder.fractions.empty());
    EXPECT_TRUE(std::is_sorted(recorder.fractions.begin(), recorder.fractions.end()));
    EXPECT_EQ(recorder.fractions.back(), 1.0f);
    EXPECT_GT(recorder.highResolutionChunks, 1) << "the waveform arrives while the analysis runs";
    EXPECT_EQ(recorder.highResolution.entries, result.highResolution.entries);
    EXPECT_EQ(recorder.overview.entries, result.overview.entries);
    EXPECT_EQ(result.overview.entries.size(), std::size_t(result.overview.totalEntryCount));
    EXPECT_EQ(result.overview.totalEntryCount, kOverviewEntryCount);
    EXPECT_EQ(result.highResolution.entries.size(), std::size_t(result.highResolution.totalEntryCount));
    EXPECT_EQ(result.highResolution.totalEntryCount, int(std::ceil(45 * 44100 / kHighResolutionFramesPerEntry)));
    EXPECT_EQ(result.highResolution.samplesPerEntry, kHighResolutionFramesPerEntry);

    // The blobs read back with the track data's own readers.
    const auto grid = BeatGrid::fromByteArray(result.beatData());
    ASSERT_TRUE(grid);
    EXPECT_EQ(BeatGrid::toByteArray(*grid), result.beatData());
    EXPECT_NEAR(grid->averageBpm(), result.bpm, 1e-9);
    EXPECT_TRUE(grid->hasSampleOffset);
    EXPECT_EQ(grid->collection.originalAnchors.size(), grid->collection.anchors.size());
    const TrackDataChunk chunk(result.trackData());
    EXPECT_EQ(chunk.sampleRate, 44100.0);
    EXPECT_EQ(chunk.sampleCount, 45 * 44100);
    EXPECT_EQ(chunk.key, result.key);
    EXPECT_FLOAT_EQ(chunk.level, result.level);
}

TEST(KestruneFile, StopAndFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("drums.wav"));
    ASSERT_TRUE(gen::writeWav(path.toStdString(), gen::drumTrack({120.0, 30.0, 0.5, 0, 0.0, true})));

    Recorder stopping;
    stopping.stopAfterProgress = 2;
    AnalysisResult result;
    EXPECT_EQ(analyzeFile(path, AnalysisSettings(), result, &stopping), AnalysisOutcome::Stopped);
    EXPECT_EQ(stopping.fractions.size(), 3u);

    EXPECT_EQ(analyzeFile(dir.filePath(QStringLiteral("missing.wav")), AnalysisSettings(), result),
              AnalysisOutcome::Failed);
    EXPECT_FALSE(result.error.isEmpty());

    const QString garbage = dir.filePath(QStringLiteral("garbage.mp3"));
    {
        std::ofstream out(garbage.toStdString(), std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            out.put(static_cast<char>((i * 7919) & 0xff));
    }
    EXPECT_EQ(analyzeFile(garbage, AnalysisSettings(), result), AnalysisOutcome::Failed);
    EXPECT_FALSE(result.error.isEmpty());

    const float* none[1] = {nullptr};
    EXPECT_EQ(analyzePcm(none, 1, 100, 44100.0, AnalysisSettings(), result), AnalysisOutcome::Failed);
    const float silence[4] = {};
    const float* mono[1] = {silence};
    EXPECT_EQ(analyzePcm(mono, 1, 4, 0.0, AnalysisSettings(), result), AnalysisOutcome::Failed);
}

TEST(KestruneSettings, RecordLayout)
{
    AnalysisSettings settings;
    settings.minTempo = 70;
    settings.maxTempo = 140;
    settings.keyDetection = false;
    settings.importKeysFromSongs = true;
    settings.force = true;
    settings.spare = 0x5a;
    const QByteArray record = settings.toRecord();
    ASSERT_EQ(record.size(), AnalysisSettings::kRecordBytes);
    EXPECT_EQ(record, QByteArray::fromHex("460000008c0000000001015a"));
    AnalysisSettings read;
    ASSERT_TRUE(AnalysisSettings::fromRecord(record + "/music/track.mp3", read));
    EXPECT_EQ(read.toRecord(), record);
    EXPECT_FALSE(AnalysisSettings::fromRecord(record.left(11), read));

    // The start message: record, then the path in UTF-8.
    QString path;
    const QByteArray umlaut = QStringLiteral("/music/Gr\u00FC\u00DFe.flac").toUtf8();
    ASSERT_TRUE(parseStartPayload(record + umlaut, read, path));
    EXPECT_EQ(path, QStringLiteral("/music/Gr\u00FC\u00DFe.flac"));
    EXPECT_EQ(read.maxTempo, 140);
    for (const QByteArray& bad : {record, record.left(5) + "/a.mp3", record + QByteArray("/a\0b.mp3", 8),
                                  record + QByteArray("/a\xff.mp3")}) {
        EXPECT_FALSE(parseStartPayload(bad, read, path)) << bad.toHex().toStdString();
    }

    // A missing or too narrow range falls back to the analyzer's own.
    struct Range {
        int min, max, usedMin, usedMax;
    };
    for (const Range& r : {Range{0, 0, kDefaultMinTempo, kDefaultMaxTempo}, Range{120, 130, kDefaultMinTempo, kDefaultMaxTempo},
                           Range{60, 119, 60, 119}, Range{-5, 300, kDefaultMinTempo, kDefaultMaxTempo},
                           Range{2000000000, 2100000000, kDefaultMinTempo, kDefaultMaxTempo},
                           Range{100, 5000, kDefaultMinTempo, kDefaultMaxTempo}}) {
        AnalysisSettings s;
        s.minTempo = r.min;
        s.maxTempo = r.max;
        EXPECT_EQ(s.effectiveMinTempo(), r.usedMin) << r.min << ".." << r.max;
        EXPECT_EQ(s.effectiveMaxTempo(), r.usedMax) << r.min << ".." << r.max;
    }
}

TEST(KestruneProgram, AnalyzeCommandPrintsResults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("drums.wav"));
    ASSERT_TRUE(gen::writeWav(path.toStdString(), gen::drumTrack({140.0, 20.0, 0.5, 0, 0.0, true})));
    QProcess program;
    program.start(QStringLiteral(KESTRUNE_PROGRAM), {QStringLiteral("--analyze"), path});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    // The tempo line, to the same tolerance as the analysis itself.
    const int at = out.indexOf(QStringLiteral("bpm: "));
    ASSERT_GE(at, 0) << out.toStdString();
    EXPECT_NEAR(out.mid(at + 5, out.indexOf(QLatin1Char('\n'), at) - at - 5).toDouble(), 140.0, 0.05) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("key: Am"))) << out.toStdString();

    program.start(QStringLiteral(KESTRUNE_PROGRAM), {QStringLiteral("--analyze"), dir.filePath(QStringLiteral("none.wav"))});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 1);
    program.start(QStringLiteral(KESTRUNE_PROGRAM), {QStringLiteral("--analyze")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 2);
}
