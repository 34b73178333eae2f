// Counts heap allocations made on the output thread while it streams.
#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/Audio/Host/tests/HostTestSupport.h"

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/GarbageCollection.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class GainNode : public kiv::Dsp
{
public:
    void process(int32_t, float** in, int32_t channels, float** out, int32_t frames, int32_t*, void*) override
    {
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t f = 0; f < frames; ++f)
                out[ch][f] = in[ch][f] * 0.99f + 0.001f;
    }
    void update() override {}
    void syncChanged(int32_t, double) override {}
};

// An engine client that runs one chain of eight nodes per block, as the mixer
// does, and marks the thread it runs on.
class ChainClient : public kivClient
{
public:
    ChainClient()
    {
        info.setBlockSize(1024);
        chain->setStreamInfo(&info);
        for (int i = 0; i < 8; ++i)
            chain->setElement(kiv::makeRef<GainNode>(), i);
    }
    void processAudio(void*, int32_t, float**, int32_t nOut, float** out, int32_t frames) override
    {
        if (!out)
            return;
        kiv::testing::watchThisThread(true);
        chain->process(0, nullptr, nOut, out, frames, nullptr, nullptr);
        blocks.fetch_add(1, std::memory_order_relaxed);
    }
    void processMidi(kivDevice*, int32_t, const kivMidiMessage*) override {}
    bool setSampleRate(uint32_t rate) override
    {
        info.setSampleRate(float(rate));
        return true;
    }
    vxStreamInfo info;
    kiv::refptr<kiv::DspChain> chain = kiv::makeRef<kiv::DspChain>();
    std::atomic<long> blocks{0};
};

} // namespace

TEST(OutputThread, AllocatesNothingWhileStreaming)
{
    kiv::GarbageCollection collector;
    collector.start();
    QTemporaryDir folder;
    kivAlsa::FakeAlsaApi::Options options;
    options.pace = 0.02;
    auto api = std::make_shared<kivAlsa::FakeAlsaApi>(options);
    api->setCards({kivAlsa::FakeCard{"Card", {hosttest::duplex(0, "Card Out")}}});

    auto map = kiv::testing::makeTestStateMap();
    auto host = kiv::makeRef<kivHost>(std::map<std::string, std::string>{{"UserDataDir", folder.path().toStdString()}}, map);
    kivHost::Platform platform;
    platform.alsa = api;
    platform.udev = false;
    platform.inputStartDelay = std::chrono::milliseconds(0);
    host->initialize("1.0", platform);
    ChainClient client;
    host->setClient(&client);

    ASSERT_TRUE(kiv::testing::waitFor([&] { return client.blocks > 200; }));
    const long start = client.blocks;
    kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return client.blocks > start + 3000; }, 60000));
    EXPECT_EQ(watch.stop().allocations, 0) << "over " << client.blocks - start << " blocks";

    host->setClient(nullptr);
    host->deviceManager()->combinedDevice()->stop();
    collector.shutdown();
    host.reset();
}
