#include "Rovuve/Audio/Host/ALSACombinedDevice.h"
#include "Rovuve/Audio/Host/tests/HostTestSupport.h"

#include "kivUtils/GarbageCollection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hosttest;
using kivAlsa::FakeAlsaApi;
using kivAlsa::FakeCard;

namespace {

constexpr double kScale = 2147483647.5;

// Truncation toward zero with saturation, computed independently of the
// device code.
int32_t expectedS32(float x)
{
    const long double v = (long double)x * kScale;
    if (v >= 2147483647.0L)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0L)
        return std::numeric_limits<int32_t>::min();
    return int32_t(std::trunc(v));
}

} // namespace

class CombinedDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        collector.start();
        FakeAlsaApi::Options options;
        options.pace = 0.05;
        api = std::make_shared<FakeAlsaApi>(options);
    }
    void TearDown() override
    {
        device.reset();
        collector.shutdown();
    }
    void build(std::vector<kivAlsa::FakePcmDevice> pcms, bool withInput)
    {
        api->setCards({FakeCard{"Card", std::move(pcms)}});
        out = kiv::makeRef<ALSAOutDevice>("Card Out", "hw:0,0", api);
        ASSERT_TRUE(out->open());
        device = kiv::makeRef<ALSACombinedDevice>(&callback);
        device->setWatcherPeriod(std::chrono::milliseconds(50));
        device->setInputStartDelay(std::chrono::milliseconds(0));
        device->addDevice(out, true);
        if (withInput) {
            in = kiv::makeRef<ALSAInDevice>("Card Out", "hw:0,0", api);
            ASSERT_TRUE(in->open());
            device->addDevice(in, false);
        }
    }
    kivAlsa::FakeStream& playback() { return *api->stream(0, 0, 0); }
    kivAlsa::FakeStream& capture() { return *api->stream(0, 0, 1); }

    kiv::GarbageCollection collector;
    std::shared_ptr<FakeAlsaApi> api;
    PatternCallback callback;
    kiv::refptr<ALSAOutDevice> out;
    kiv::refptr<ALSAInDevice> in;
    kiv::refptr<ALSACombinedDevice> device;
};

TEST_F(CombinedDeviceTest, WrittenFramesAreTheCallbacksSamplesAsSaturatedS32)
{
    build({duplex(0, "Card Out")}, false);
    const float values[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 1e-9f, -0.999999f, 0.25f, std::nanf("")};
    constexpr int n = sizeof(values) / sizeof(values[0]);
    callback.pattern = [&](int ch, long f) { return ch == 0 ? values[f % n] : -values[f % n]; };
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return playback().writes() > 10; }));
    device->stop();

    // After the silent pre-fill of bufferFrames / periodFrames periods comes
    // the callback's audio, interleaved.
    const std::size_t period = playback().periodFrames();
    const std::size_t prefill = playback().bufferFrames() / period * period * 2;
    ASSERT_EQ(playback().opString().substr(0, 7), "OPSPWWS");
    const int32_t* s = playback().samples();
    for (std::size_t i = 0; i < prefill; ++i)
        ASSERT_EQ(s[i], 0) << i;
    const std::size_t frames = 4 * period;
    ASSERT_GE(playback().samplesLogged(), prefill + frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const float x = values[f % n];
        const int32_t left = std::isnan(x) ? 0 : expectedS32(x);
        const int32_t right = std::isnan(x) ? 0 : expectedS32(-x);
        ASSERT_EQ(s[prefill + 2 * f], left) << "frame " << f << " value " << x;
        ASSERT_EQ(s[prefill + 2 * f + 1], right) << "frame " << f;
    }
}

TEST_F(CombinedDeviceTest, AnEpipeOnWriteLogsXrunReprepareAndPrefillsSilence)
{
    build({duplex(0, "Card Out")}, false);
    callback.pattern = [](int, long) { return 0.5f; };
    playback().epipeOnWrite = 6;   // 2 pre-fill writes, then the 4th streaming write
    kiv::testing::LogCapture log;
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return playback().writes() > 12; }));
    device->stop();
    EXPECT_TRUE(log.contains("xrun write"));
    // Open, the thread's first prepare and start attempt, then the restart
    // loop: prepare, pre-fill, start, stream; EPIPE; prepare, pre-fill, start.
    const std::string ops = playback().opString();
    const auto e = ops.find('E');
    ASSERT_NE(e, std::string::npos) << ops;
    EXPECT_EQ(ops.substr(e, 5), "EPWWS") << ops;
    // The two writes after the error are silence.
    const std::size_t period = playback().periodFrames();
    const std::size_t writesBefore = 5;   // W count before E: 2 pre-fill + 3 streaming
    const int32_t* s = playback().samples();
    for (std::size_t i = 0; i < 2 * period * 2; ++i)
        ASSERT_EQ(s[writesBefore * period * 2 + i], 0) << i;
    EXPECT_EQ(s[(writesBefore + 2) * period * 2], expectedS32(0.5f));
}

// A block ready more than a period after the device took the previous one,
// and an xrun, each count once and reach the callback.
TEST_F(CombinedDeviceTest, ALateBlockAndAnXrunAreMissedDeadlines)
{
    build({duplex(0, "Card Out")}, false);
    const double periodMs = 1000.0 * double(out->getBufferSize()) / double(out->getSampleRate());
    callback.slowCall = 4;
    callback.sleepMs = int(3.0 * periodMs) + 5;
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.outputCalls > 8; }));
    EXPECT_GE(device->missedDeadlines(), 1u);
    EXPECT_EQ(long(device->missedDeadlines()), callback.missedDeadlines.load());
    const uint64_t afterLateBlock = device->missedDeadlines();
    playback().epipeOnWrite = playback().writes() + 2;
    ASSERT_TRUE(kiv::testing::waitFor([&] { return device->missedDeadlines() > afterLateBlock; }));
    device->stop();
    EXPECT_EQ(long(device->missedDeadlines()), callback.missedDeadlines.load());
}

TEST_F(CombinedDeviceTest, AFailedPrepareMarksTheDeviceFailedAndTheWatcherRestartsIt)
{
    build({duplex(0, "Card Out")}, false);
    kiv::testing::LogCapture log;
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return playback().writes() > 4; }));
    // Every prepare fails from now on: the next xrun ends the thread.
    playback().failingPrepares = 3;
    playback().epipeOnWrite = playback().writes() + 2;
    ASSERT_TRUE(kiv::testing::waitFor([&] { return log.contains("not able to prepare the device"); }));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return log.contains("Restarting the audio output device"); }));
    const long writesAtRestart = playback().writes();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return device->outputRunning() && playback().writes() > writesAtRestart + 10; }));
    EXPECT_FALSE(out->failed.load());
    EXPECT_TRUE(device->isRunning());
    // The watcher closed the PCM before opening it again.
    EXPECT_NE(playback().opString().find("CO"), std::string::npos) << playback().opString();
}

TEST_F(CombinedDeviceTest, AThrowingCallbackPlaysSilenceForThatBlockAndGoesOn)
{
    build({duplex(0, "Card Out")}, false);
    callback.pattern = [](int, long) { return 0.25f; };
    callback.throwOnCall = 3;
    kiv::testing::LogCapture log;
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.outputCalls > 10; }));
    device->stop();
    EXPECT_EQ(log.count("audio callback threw"), 1);
    const std::size_t period = playback().periodFrames();
    const int32_t* s = playback().samples();
    // Pre-fill 2 writes, then calls 1 and 2 with audio, call 3 silent, call 4 audio.
    EXPECT_EQ(s[(2 + 1) * period * 2], expectedS32(0.25f));
    EXPECT_EQ(s[(2 + 2) * period * 2], 0);
    EXPECT_EQ(s[(2 + 3) * period * 2 + 7], expectedS32(0.25f));
}

TEST_F(CombinedDeviceTest, SettingsWithoutOrWithTheCurrentDevice)
{
    api->setCards({FakeCard{"Card", {duplex(0, "Card Out")}}});
    device = kiv::makeRef<ALSACombinedDevice>(&callback);
    EXPECT_EQ(device->getBufferSize(), 512u);
    EXPECT_FALSE(device->start()) << "no output device";
    out = kiv::makeRef<ALSAOutDevice>("Card Out", "hw:0,0", api);
    ASSERT_TRUE(out->open());
    EXPECT_TRUE(device->addDevice(out, false));
    EXPECT_FALSE(device->addDevice(out, true)) << "already listed";
    EXPECT_EQ(device->currentDevice(), out) << "but made current";
    EXPECT_FALSE(device->setBufferSize(100));
    EXPECT_TRUE(device->setBufferSize(256)) << "the current value";
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(device->addDevice(kiv::refptr<kivDevice>(), false));
}

TEST_F(CombinedDeviceTest, ACaptureDeviceWithoutChannelsTakesTheOutputCount)
{
    auto pcm = duplex(0, "Card Out");
    pcm.capture->channelsMin = pcm.capture->channelsMax = 0;
    build({pcm}, true);
    ASSERT_TRUE(device->start());
    EXPECT_EQ(device->inputChannels(), 2u);
    EXPECT_EQ(device->outputChannels(), 2u);
    device->stop();
}

TEST_F(CombinedDeviceTest, UpsamplingOnlyWithoutACaptureDevice)
{
    build({duplex(0, "Card Out")}, false);
    EXPECT_TRUE(device->setUpsamplingRate(96000));
    EXPECT_TRUE(device->hasResampler());
    EXPECT_EQ(out->getSampleRate(), 96000u);
    EXPECT_EQ(device->getSampleRate(), 44100u) << "the engine keeps its rate";
    ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.outputCalls > 5; }));
    device->stop();

    in = kiv::makeRef<ALSAInDevice>("Card Out", "hw:0,0", api);
    ASSERT_TRUE(in->open());
    device->addDevice(in, false);
    EXPECT_TRUE(device->setUpsamplingRate(96000));
    EXPECT_FALSE(device->hasResampler());
    device->stop();
}

TEST_F(CombinedDeviceTest, InputGivesUpAfterAHundredXrunsAndOverlongReadsAreNotXruns)
{
    build({duplex(0, "Card Out")}, true);
    capture().overlongReadOn = 2;
    kiv::testing::LogCapture log;
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.inputCalls > 3; }));
    EXPECT_TRUE(log.contains("read more frames than expected"));
    EXPECT_FALSE(log.contains("xrun read"));
    EXPECT_EQ(callback.lastInputChannels.load(), 2);
    EXPECT_NEAR(callback.lastInputSample.load(), float((1 << 30) / kScale), 1e-6);

    capture().failReadsFrom = capture().reads() + 1;
    capture().failReadsCount = 101;
    ASSERT_TRUE(kiv::testing::waitFor([&] { return log.contains("XRun occures 100 times; stopping()"); }));
    EXPECT_EQ(log.count("xrun read"), 101);
    const long callsAtFailure = callback.inputCalls;
    ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.inputCalls > callsAtFailure + 3; })) << "the watcher restarts input";
    device->stop();
}

TEST_F(CombinedDeviceTest, DestroyingARunningDeviceStopsItsThreads)
{
    build({duplex(0, "Card Out")}, true);
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.inputCalls > 0 && callback.outputCalls > 0; }));
    // Without a running collector the last release destroys at once.
    collector.shutdown();
    device.reset();
    const long outCalls = callback.outputCalls, inCalls = callback.inputCalls;
    // Both audio threads end; only then can no late call come.
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        return threadEnded(callback.outputThread) && threadEnded(callback.inputThread);
    }));
    EXPECT_EQ(callback.outputCalls.load(), outCalls);
    EXPECT_EQ(callback.inputCalls.load(), inCalls);
}

// Blocks kept ahead: the buffer holds that many more periods, filled with
// silence at the start, and a block may come that much later without a
// miss; late blocks in a row use the room up.
TEST_F(CombinedDeviceTest, BlocksKeptAheadGiveALateBlockRoom)
{
    struct Case {
        const char* name;
        unsigned ahead;
        long slowCalls;
        double lateByPeriods;
        bool missed;
    };
    const Case cases[] = {
        {"none ahead, one block late by 0.4 of a period", 0, 1, 1.4, true},
        {"one ahead, one block late by 0.4 of a period", 1, 1, 1.4, false},
        {"one ahead, two blocks late by 0.75 in a row", 1, 2, 1.75, true},
        {"two ahead, two blocks late by 0.75 in a row", 2, 2, 1.75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callback.outputCalls = 0;
        callback.missedDeadlines = 0;
        FakeAlsaApi::Options options;
        options.pace = 0.05;
        api = std::make_shared<FakeAlsaApi>(options);
        build({duplex(0, "Card Out")}, false);
        // Long periods, so that a sleeping callback's overshoot on a busy
        // machine stays small against them.
        ASSERT_TRUE(device->setBufferSize(1024));
        ASSERT_TRUE(device->setOutputBlocksAhead(c.ahead));
        EXPECT_EQ(device->outputBlocksAhead(), c.ahead);
        const std::size_t period = out->getBufferSize();
        const double periodMs = 1000.0 * double(period) / double(out->getSampleRate());
        callback.slowCall = 4;
        callback.slowCalls = c.slowCalls;
        callback.sleepMs = int(std::ceil(c.lateByPeriods * periodMs));
        ASSERT_TRUE(device->start());
        ASSERT_TRUE(kiv::testing::waitFor([&] { return callback.outputCalls > 10; }));
        device->stop();
        EXPECT_EQ(playback().bufferFrames(), (2 + c.ahead) * period);
        EXPECT_EQ(device->missedDeadlines() > 0, c.missed) << device->missedDeadlines();
        EXPECT_EQ(long(device->missedDeadlines()), callback.missedDeadlines.load());
        // The pre-fill before the start is the whole buffer of silence.
        const std::string ops = playback().opString();
        const auto firstWrite = ops.find('W');
        ASSERT_NE(firstWrite, std::string::npos) << ops;
        EXPECT_EQ(ops.find('S', firstWrite) - firstWrite, 2 + c.ahead) << ops;
        device.reset();
    }
}
