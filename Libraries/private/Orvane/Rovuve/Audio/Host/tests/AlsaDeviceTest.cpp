#include "Rovuve/Audio/Host/ALSADevice.h"
#include "Rovuve/Audio/Host/ALSADeviceEnumerator.h"
#include "Rovuve/Audio/Host/tests/HostTestSupport.h"

#include <gtest/gtest.h>

using namespace hosttest;
using kivAlsa::FakeAlsaApi;
using kivAlsa::FakeCard;
using kivAlsa::FakePcmCaps;

namespace {

std::shared_ptr<FakeAlsaApi> machineWith(std::vector<FakeCard> cards)
{
    auto api = std::make_shared<FakeAlsaApi>();
    api->setCards(std::move(cards));
    return api;
}

struct EventLog : kivDeviceListObserver {
    std::vector<int> events;
    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*) override { events.push_back(type); }
};

} // namespace

TEST(AlsaDevice, OpenChoosesTheNearestRateTheCardOffers)
{
    struct Case { std::vector<unsigned> rates; uint32_t expected; };
    const Case cases[] = {{{48000}, 48000}, {{8000, 16000}, 8000}, {{44100, 48000}, 44100}, {{22050, 96000}, 96000}};
    for (const Case& c : cases) {
        auto pcm = playbackOnly(0, "Out");
        pcm.playback->rates = c.rates;
        auto api = machineWith({FakeCard{"Card", {pcm}}});
        auto dev = kiv::makeRef<ALSAOutDevice>("Out", "hw:0,0", api);
        ASSERT_TRUE(dev->open());
        EXPECT_EQ(dev->getSampleRate(), c.expected);
        EXPECT_EQ(dev->getType(), 1);
        EXPECT_EQ(boost::any_cast<std::string>(dev->getProperty("SUBSYSTEM")), "ALSA");
        EXPECT_TRUE(dev->getProperty("missing").empty());
    }
}

TEST(AlsaDevice, AnUnboundedChannelCountIsCappedAtTheWidestCard)
{
    struct Case { unsigned min, max, expected; };
    // 2^30 is what ALSA's null plug-in reports.
    const Case cases[] = {{2, 2, 2}, {1, 8, 8}, {1, 1u << 30, 64}, {2, 64, 64}};
    for (const Case& c : cases) {
        auto pcm = playbackOnly(0, "Out");
        pcm.playback->channelsMin = c.min;
        pcm.playback->channelsMax = c.max;
        auto api = machineWith({FakeCard{"Card", {pcm}}});
        auto dev = kiv::makeRef<ALSAOutDevice>("Out", "hw:0,0", api);
        ASSERT_TRUE(dev->open()) << c.max;
        EXPECT_EQ(dev->getNumChannels(), c.expected) << c.max;
        ASSERT_TRUE(dev->prepare()) << c.max;
        EXPECT_EQ(api->stream(0, 0, 0)->channels(), c.expected) << c.max;
    }
}

TEST(AlsaDevice, BufferSizeChangesReconfigureWithARingOfTwoPeriods)
{
    auto api = machineWith({FakeCard{"Card", {playbackOnly(0, "Out")}}});
    auto dev = kiv::makeRef<ALSAOutDevice>("Out", "hw:0,0", api);
    ASSERT_TRUE(dev->open());
    EXPECT_FALSE(dev->setBufferSize(256)) << "already 256";
    EXPECT_TRUE(dev->setBufferSize(1024));
    EXPECT_EQ(dev->getBufferSize(), 1024u);
    EXPECT_EQ(dev->bufferFrames(), 2048u);
    EXPECT_EQ(api->stream(0, 0, 0)->bufferFrames(), 2048u);
    EXPECT_FALSE(dev->setBufferSize(1 << 20)) << "outside the hardware range";
    EXPECT_EQ(dev->getSupportedBufferSizes(), (std::vector<uint32_t>{32, 48, 64, 128, 256, 450, 512, 768, 1024, 2048}));
}

TEST(AlsaDevice, AFailingHardwareStepStillTriesTheRestAndClosesThePcm)
{
    auto pcm = playbackOnly(0, "Out");
    pcm.playback->formats = {2};   // no signed 32-bit
    auto api = machineWith({FakeCard{"Card", {pcm}}});
    auto dev = kiv::makeRef<ALSAOutDevice>("Out", "hw:0,0", api);
    ASSERT_TRUE(dev->open());
    kiv::testing::LogCapture log;
    EXPECT_FALSE(dev->init());
    EXPECT_TRUE(log.contains("snd_pcm_hw_params_set_format"));
    EXPECT_TRUE(log.contains("snd_pcm_hw_params\"") || log.contains("snd_pcm_hw_params "));
    EXPECT_TRUE(log.contains("Could not set parameters"));
    EXPECT_FALSE(dev->isOpen());
    EXPECT_FALSE(dev->prepare());
    EXPECT_TRUE(log.contains("NO PCM"));
}

TEST(AlsaDevice, BusyOpenFailsAndReopeningClosesTheOldHandleFirst)
{
    auto api = machineWith({FakeCard{"Card", {playbackOnly(0, "Out")}}});
    api->stream(0, 0, 0)->busyOpens = 1;
    auto dev = kiv::makeRef<ALSAOutDevice>("Out", "hw:0,0", api);
    kiv::testing::LogCapture log;
    EXPECT_FALSE(dev->open());
    EXPECT_TRUE(log.contains("Could not open device"));
    EXPECT_TRUE(dev->open());
    EXPECT_TRUE(dev->open()) << "a second open of the same device must not be refused as busy";
    EXPECT_EQ(api->stream(0, 0, 0)->opString(), "OCO");
}

TEST(AlsaDevice, StopLeavesAStoppedPcmAlone)
{
    auto api = machineWith({FakeCard{"Card", {playbackOnly(0, "Out")}}});
    auto dev = kiv::makeRef<ALSAOutDevice>("Out", "hw:0,0", api);
    ASSERT_TRUE(dev->open());
    dev->stop();
    EXPECT_EQ(api->stream(0, 0, 0)->opString(), "O");
    ASSERT_TRUE(dev->prepare());
    ASSERT_TRUE(dev->start());
    dev->stop();
    EXPECT_EQ(api->stream(0, 0, 0)->opString(), "OPSD");
}

TEST(AlsaEnumeration, EveryPcmDeviceGetsItsOwnIdentifierAndTheFirstOfEachDirectionIsDefault)
{
    auto api = machineWith({
        FakeCard{"Main", {duplex(0, "Main A"), playbackOnly(1, "Main B"), captureOnly(2, "Main Mic")}},
        FakeCard{"Second", {playbackOnly(0, "Second Out")}},
    });
    auto e = kiv::makeRef<ALSADeviceEnumerator>(api);
    EventLog log;
    e->addObserver(&log);
    e->scanDevices();

    std::vector<std::string> ids;
    for (const auto& d : e->getDevices())
        ids.push_back(d->getDeviceId() + (d->getType() == 1 ? "/out" : "/in"));
    EXPECT_EQ(ids, (std::vector<std::string>{"hw:0,0/out", "hw:0,1/out", "hw:1,0/out", "hw:0,0/in", "hw:0,2/in"}));
    EXPECT_EQ(api->openedIds(), (std::vector<std::string>{"hw:0,0", "hw:0,1", "hw:1,0", "hw:0,0", "hw:0,2"}));
    EXPECT_EQ(log.events, (std::vector<int>{2, 3, 0}));

    ASSERT_NE(e->getDefaultDevice(1), nullptr);
    EXPECT_EQ(e->getDefaultDevice(1)->getName(), "Main A");
    EXPECT_EQ(e->getDefaultDevice(0)->getName(), "Main A");
    EXPECT_EQ(e->getDefaultDevice(5), nullptr);
    int defaults = 0;
    for (const auto& d : e->getDevices())
        defaults += static_cast<ALSADevice*>(d.get())->isDefaultDevice() ? 1 : 0;
    EXPECT_EQ(defaults, 2);
}

TEST(AlsaEnumeration, NoCardMeansNoEventsAndAFailingControlEndsTheScan)
{
    {
        auto api = machineWith({});
        auto e = kiv::makeRef<ALSADeviceEnumerator>(api);
        EventLog log;
        e->addObserver(&log);
        e->scanDevices();
        EXPECT_TRUE(log.events.empty());
    }
    FakeCard broken{"Broken", {duplex(0, "B")}, true};
    auto api = machineWith({FakeCard{"Ok", {playbackOnly(0, "Ok Out")}}, broken});
    auto e = kiv::makeRef<ALSADeviceEnumerator>(api);
    EventLog log;
    e->addObserver(&log);
    kiv::testing::LogCapture catcher;
    e->scanDevices();
    EXPECT_TRUE(catcher.contains("Failed to snd_ctl_open:"));
    EXPECT_EQ(e->getDevices().size(), 1u) << "neither further cards nor capture are examined";
    EXPECT_EQ(log.events, (std::vector<int>{2, 0}));
}

TEST(AlsaEnumeration, ARescanSkipsKnownCardsAndHotPlugOnlyScansWhenEmpty)
{
    auto api = machineWith({FakeCard{"Main", {duplex(0, "Main A")}}});
    auto e = kiv::makeRef<ALSADeviceEnumerator>(api);
    kiv::testing::LogCapture log;
    e->notifyDeviceChanged(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
    EXPECT_EQ(e->getDevices().size(), 2u) << "the first card arrived: scanned";
    EXPECT_TRUE(log.contains("NOTIFY_AUDIO_DEVICE_ADDED: PATH:"));

    e->scanDevices();
    EXPECT_EQ(log.count("Already queried device"), 2);
    EXPECT_EQ(e->getDevices().size(), 2u);

    e->setHotPlugIgnored(true);
    const int before = log.count("NOTIFY_AUDIO_DEVICE_ADDED");
    e->notifyDeviceChanged(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
    EXPECT_EQ(log.count("NOTIFY_AUDIO_DEVICE_ADDED"), before);
}
