// The real libasound call table, run against ALSA's own card-less plugins:
// "null" and "file" (writing raw frames to a file through a null slave).
// The PCM is named by ORVANE_ALSA_TEST_PCM when set, otherwise the file
// plugin over a temporary file.
#include "Rovuve/Audio/Host/alsa/AlsaApi.h"

#include "Rovuve/Audio/Host/tests/HostTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned long kPeriod = 256;
constexpr unsigned long kBuffer = 1024;

TEST(RealAlsaTable, OpensConfiguresWritesAndRecoversByPrepare)
{
    auto api = kivAlsa::makeRealApi();
    ASSERT_TRUE(api) << "this build has no libasound";
    QTemporaryDir dir;
    const QString file = dir.filePath("out.raw");
    const char* named = std::getenv("ORVANE_ALSA_TEST_PCM");
    const std::string pcmName =
        named && *named ? std::string(named) : "file:FILE=" + file.toStdString() + ",FORMAT=raw";

    kivAlsa::Pcm* pcm = nullptr;
    ASSERT_EQ(api->pcmOpen(pcm, pcmName, kivAlsa::kStreamPlayback, 0), 0) << pcmName;
    unsigned long buffer = kBuffer, period = kPeriod;
    ASSERT_EQ(api->hwAny(pcm), 0);
    ASSERT_EQ(api->hwSetAccessInterleaved(pcm), 0);
    ASSERT_EQ(api->hwSetFormat(pcm, kivAlsa::kFormatS32Le), 0);
    ASSERT_EQ(api->hwSetChannels(pcm, 2), 0);
    ASSERT_EQ(api->hwSetRate(pcm, kRate), 0);
    ASSERT_EQ(api->hwSetBufferSizeNear(pcm, buffer), 0);
    ASSERT_EQ(api->hwSetPeriodSizeNear(pcm, period), 0);
    ASSERT_EQ(api->hwInstall(pcm), 0);
    ASSERT_EQ(api->hwGetPeriodSize(pcm, period), 0);
    ASSERT_GT(period, 0u);
    ASSERT_EQ(api->swCurrent(pcm), 0);
    ASSERT_EQ(api->swSetStartThreshold(pcm, period), 0);
    ASSERT_EQ(api->swInstall(pcm), 0);
    ASSERT_EQ(api->prepare(pcm), 0);
    EXPECT_EQ(api->state(pcm), int(kivAlsa::PcmState::Prepared));

    std::vector<int> block(period * 2, 0x100);
    constexpr int kBlocks = 16;
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(api->writei(pcm, block.data(), period), long(period)) << "block " << i;
    EXPECT_EQ(api->state(pcm), int(kivAlsa::PcmState::Running));

    // A stopped stream refuses writes until it is prepared again, as after an xrun.
    ASSERT_EQ(api->drop(pcm), 0);
    EXPECT_LT(api->writei(pcm, block.data(), period), 0);
    ASSERT_EQ(api->prepare(pcm), 0);
    EXPECT_EQ(api->writei(pcm, block.data(), period), long(period));
    EXPECT_EQ(api->pcmClose(pcm), 0);

    if (!named) {
        EXPECT_EQ(QFileInfo(file).size(), qint64((kBlocks + 1) * period * 2 * sizeof(int32_t)));
    }
}

// The soak's table: the null device's card, its PCM played through ALSA's
// file plug-in, paced by the clock as a card with the negotiated buffer:
// writes beyond a full buffer wait for the play pointer, a write after the
// buffer ran dry is an underrun until the next prepare, and every frame
// written reaches the file.
TEST(NamedPcmTable, PacesTheFilePluginLikeACardAndReportsUnderruns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("soak.raw");
    auto api = kivAlsa::makeNamedPcmApi("file:FILE=" + file.toStdString() + ",FORMAT=raw");
    ASSERT_TRUE(api) << "this build has no libasound";
    int card = -1;
    ASSERT_EQ(api->cardNext(card), 0);
    EXPECT_EQ(card, 0);

    kivAlsa::Pcm* pcm = nullptr;
    ASSERT_EQ(api->pcmOpen(pcm, "hw:0,0", kivAlsa::kStreamPlayback, 0), 0);
    unsigned long buffer = kBuffer, period = kPeriod;
    ASSERT_EQ(api->hwAny(pcm), 0);
    ASSERT_EQ(api->hwSetAccessInterleaved(pcm), 0);
    ASSERT_EQ(api->hwSetFormat(pcm, kivAlsa::kFormatS32Le), 0);
    ASSERT_EQ(api->hwSetChannels(pcm, 2), 0);
    ASSERT_EQ(api->hwSetRate(pcm, kRate), 0);
    ASSERT_EQ(api->hwSetBufferSizeNear(pcm, buffer), 0);
    ASSERT_EQ(api->hwSetPeriodSizeNear(pcm, period), 0);
    ASSERT_EQ(api->hwInstall(pcm), 0);
    ASSERT_EQ(api->hwGetBufferSize(pcm, buffer), 0);
    ASSERT_EQ(api->hwGetPeriodSize(pcm, period), 0);
    ASSERT_GT(period, 0u);
    ASSERT_GE(buffer, period);
    // As the device layer does: the stream starts when it is told to.
    unsigned long boundary = 0;
    ASSERT_EQ(api->swCurrent(pcm), 0);
    ASSERT_EQ(api->swGetBoundary(pcm, boundary), 0);
    ASSERT_EQ(api->swSetStartThreshold(pcm, boundary), 0);
    ASSERT_EQ(api->swInstall(pcm), 0);
    ASSERT_EQ(api->prepare(pcm), 0);

    std::vector<int> block(period * 2, 0x100);
    long written = 0;
    // The buffer fills at once.
    EXPECT_EQ(api->avail(pcm), long(buffer));
    for (unsigned long f = 0; f < buffer; f += period, written += long(period))
        ASSERT_EQ(api->writei(pcm, block.data(), period), long(period));
    ASSERT_EQ(api->start(pcm), 0);
    // Then each period waits for one to play: no faster than the rate,
    // whatever else the machine does.
    constexpr int kPaced = 12;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kPaced; ++i, written += long(period))
        ASSERT_EQ(api->writei(pcm, block.data(), period), long(period)) << "block " << i;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(seconds, double((kPaced - 1) * period) / kRate);
    EXPECT_GE(api->avail(pcm), 0);

    // Nothing written for longer than the buffer lasts: it ran dry.
    std::this_thread::sleep_for(std::chrono::duration<double>(2.0 * double(buffer) / kRate + 0.02));
    EXPECT_EQ(api->avail(pcm), long(kivAlsa::kErrPipe));
    EXPECT_EQ(api->writei(pcm, block.data(), period), long(kivAlsa::kErrPipe));
    EXPECT_EQ(api->state(pcm), int(kivAlsa::PcmState::Xrun));
    ASSERT_EQ(api->prepare(pcm), 0);
    EXPECT_NE(api->state(pcm), int(kivAlsa::PcmState::Xrun));
    ASSERT_EQ(api->writei(pcm, block.data(), period), long(period));
    written += long(period);
    EXPECT_EQ(api->pcmClose(pcm), 0);
    EXPECT_EQ(QFileInfo(file).size(), qint64(written) * 2 * qint64(sizeof(int32_t)));
}

TEST(RealAlsaTable, AnUnknownChoiceIsRefusedWithAMessage)
{
    kiv::testing::LogCapture log;
    const char* previous = std::getenv("ORVANE_ALSA");
    const std::string saved = previous ? previous : "";
    setenv("ORVANE_ALSA", "loudspeaker", 1);
    kivAlsa::setCurrentApi(nullptr);
    EXPECT_TRUE(kivAlsa::currentApi());
    EXPECT_TRUE(log.contains("ORVANE_ALSA value loudspeaker refused"));
    if (previous)
        setenv("ORVANE_ALSA", saved.c_str(), 1);
    else
        unsetenv("ORVANE_ALSA");
    kivAlsa::setCurrentApi(nullptr);
}

} // namespace
