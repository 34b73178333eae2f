// The render tool end to end: a tone written by the test goes through the
// file reader, the streaming buffer, the beat reader with its stretching
// stage and a deck's modifier stack, and comes back as a WAV file that the
// file readers decode again.
#include "Render/TrackRender.h"
#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/Reader/tests/AudioMeasures.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr int kRate = 44100;

bool writeTone(const QString& path, double seconds, double hz)
{
    const auto frames = static_cast<int64_t>(seconds * kRate);
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
        samples[static_cast<std::size_t>(2 * i)] = v;
        samples[static_cast<std::size_t>(2 * i + 1)] = v;
    }
    WavFileWriter wav;
    wav.setBitsPerSample(32);
    wav.setSampleRate(kRate);
    wav.setNumChannels(2);
    return wav.open(path.toUtf8()) && wav.write(samples.data(), frames) && wav.finish();
}

std::vector<float> readLeft(const QString& path, int& rate)
{
    auto reader = createAudioFileReader(std::make_shared<kivFileFactory>(), path);
    if (!reader)
        return {};
    rate = reader->sampleRate();
    const int64_t frames = reader->lengthInSamples();
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    float* planes[2] = {left.data(), right.data()};
    left.resize(static_cast<std::size_t>(std::max(0, reader->readStereo(planes, 0, static_cast<int>(frames)))));
    return left;
}

QString program()
{
    return QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvane-render").string());
}

} // namespace

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        input = dir.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(writeTone(input, kSeconds, 440.0));
    }
    static constexpr double kSeconds = 6.0;
    QTemporaryDir dir;
    QString input;
};

TEST_F(RenderTool, KeyLockKeepsTheToneAndTheLengthFollowsTheSpeed)
{
    struct Case {
        const char* name;
        bool keyLock;
        double hz;
    };
    const Case cases[] = {{"key lock", true, 440.0}, {"no key lock", false, 475.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = defaultRenderSettings();
        settings.input = input;
        settings.output = dir.filePath(QStringLiteral("out.wav"));
        settings.speed = 1.08;
        settings.keyLock = c.keyLock;
        const RenderResult result = renderTrack(settings);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.faults, 0);
        const double expected = kSeconds * kRate / 1.08;
        EXPECT_NEAR(static_cast<double>(result.outputFrames), expected, 1.0);

        int rate = 0;
        const std::vector<float> left = readLeft(settings.output, rate);
        EXPECT_EQ(rate, kRate);
        ASSERT_NEAR(static_cast<double>(left.size()), expected, 1.0) << "the file holds what was rendered";
        const std::vector<float> steady(left.begin() + kRate / 2, left.end() - kRate / 4);
        const double hz = audiomeasures::frequency(steady, kRate);
        EXPECT_NEAR(hz, c.hz, 0.5) << audiomeasures::keep(left, std::string("render-") + c.name);
        EXPECT_GT(audiomeasures::quietestWindow(steady, 0, 1024), 0.2) << "no gap";
    }
}

TEST_F(RenderTool, TheProgramWritesTheFileOrRefusesWithoutOne)
{
    const QString output = dir.filePath(QStringLiteral("cli.wav"));
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        bool writes;
    };
    const Case cases[] = {
        {"key-locked render", {input, output, "--speed", "1.08", "--keylock", "--backing", "r3short"}, 0, true},
        {"unknown backing", {input, output, "--backing", "elastic"}, 2, false},
        {"speed out of range", {input, output, "--speed", "40"}, 1, false},
        {"missing input", {dir.filePath("none.wav"), output}, 1, false},
        {"one path", {input}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(output);
        QProcess process;
        process.start(program(), c.args);
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), c.exitCode) << process.readAllStandardError().toStdString();
        EXPECT_EQ(QFile::exists(output), c.writes);
        EXPECT_TRUE(QDir(dir.path()).entryList({"*.rendering"}, QDir::Hidden | QDir::Files).isEmpty())
            << "no partial file is left behind";
    }
}
