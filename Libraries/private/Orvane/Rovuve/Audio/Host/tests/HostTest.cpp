#include "Rovuve/Audio/Host/DeviceConfigurationFile.h"
#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/Audio/Host/tests/HostTestSupport.h"

#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hosttest;
using kivAlsa::FakeAlsaApi;
using kivAlsa::FakeCard;

namespace {

QStringList entriesOf(const kiv::refptr<Property>& p)
{
    return p->getTranslator<StringListTranslator>()->entries();
}

QString selectedOf(const kiv::refptr<Property>& p)
{
    return p->getTranslator<StringListTranslator>()->string();
}

void select(const kiv::refptr<Property>& p, const QString& text)
{
    auto list = p->getTranslator<StringListTranslator>();
    const int index = list->entries().indexOf(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setIndex(index);
}

} // namespace

// Records what the engine side receives. Named, not anonymous: the callback
// fixture below holds one.
namespace hosttest {

struct RecordingClient : kivClient {
    struct Call {
        int32_t frames;
        float* out0;
        int64_t timestamp;
    };
    kivHost* host = nullptr;
    std::vector<Call> calls;
    uint32_t rate = 0;
    void processAudio(void*, int32_t, float**, int32_t nOut, float** out, int32_t frames) override
    {
        calls.push_back({frames, nOut > 0 ? out[0] : nullptr, host->blockTimestamp()});
        for (int32_t ch = 0; ch < nOut; ++ch)
            std::fill_n(out[ch], frames, 0.5f);
    }
    void processMidi(kivDevice*, int32_t, const kivMidiMessage*) override {}
    bool setSampleRate(uint32_t r) override
    {
        rate = r;
        return true;
    }
};

} // namespace hosttest

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        FakeAlsaApi::Options options;
        options.pace = 0.05;
        api = std::make_shared<FakeAlsaApi>(options);
        api->setCards({FakeCard{"Zeta", {duplex(0, "Zeta Out")}}, FakeCard{"Alpha", {playbackOnly(0, "Alpha Out")}}});
    }
    void TearDown() override { host.reset(); }

    kiv::refptr<kivHost> makeHost(const QString& version = "1.2.0")
    {
        auto map = kiv::testing::makeTestStateMap();
        auto h = kiv::makeRef<kivHost>(std::map<std::string, std::string>{{"UserDataDir", folder.path().toStdString()},
                                                                          {"KnownDeviceList", ""}},
                                       map);
        kivHost::Platform platform;
        platform.alsa = api;
        platform.udev = false;
        platform.watcherPeriod = std::chrono::milliseconds(50);
        platform.inputStartDelay = std::chrono::milliseconds(0);
        h->initialize(version, platform);
        return h;
    }
    ALSACombinedDevice* combined() { return static_cast<ALSACombinedDevice*>(host->currentAudioDevice()); }

    QTemporaryDir folder;
    std::shared_ptr<FakeAlsaApi> api;
    kiv::refptr<kivHost> host;
};

TEST_F(HostTest, AudioDevicesListsTheCardsSortedWithDefaultDeviceAndRunsTheDefault)
{
    host = makeHost();
    auto devices = host->property("AudioDevices");
    EXPECT_EQ(entriesOf(devices), (QStringList{"Alpha Out", "Default Device", "Zeta Out"}));
    EXPECT_EQ(selectedOf(devices), "Default Device");
    ASSERT_NE(combined(), nullptr);
    EXPECT_TRUE(combined()->isRunning());
    ASSERT_TRUE(combined()->outputDevice());
    EXPECT_EQ(combined()->outputDevice()->getDeviceId(), "hw:0,0");
    ASSERT_TRUE(combined()->inputDevice()) << "the capture side of the same card is its partner";
    EXPECT_EQ(entriesOf(host->property("AudioDeviceUpSampleRates")), QStringList{"96000"});
    EXPECT_EQ(entriesOf(host->property("AudioDeviceBufferSizes")).size(), 10);
    EXPECT_EQ(selectedOf(host->property("AudioDeviceBufferSizes")), "256") << "what the device runs with";
    EXPECT_EQ(selectedOf(host->property("AudioDeviceSampleRates")), "44100");
}

TEST_F(HostTest, SelectingADeviceByNameMovesTheCombinedDevice)
{
    host = makeHost();
    select(host->property("AudioDevices"), "Alpha Out");
    EXPECT_EQ(combined()->currentDevice()->getDeviceId(), "hw:1,0");
    EXPECT_TRUE(combined()->isRunning());
    ASSERT_TRUE(kiv::testing::waitFor([&] { return api->stream(1, 0, 0)->writes() > 3; }));
    const int applied = host->appliedDeviceIndex();
    select(host->property("AudioDevices"), "Default Device");
    EXPECT_NE(host->appliedDeviceIndex(), applied);
    EXPECT_EQ(combined()->currentDevice()->getDeviceId(), "hw:0,0");
}

TEST_F(HostTest, WithoutASoundCardTheListsAreEmptyAndNothingStarts)
{
    api->setCards({});
    kiv::testing::LogCapture log;
    host = makeHost();
    EXPECT_TRUE(entriesOf(host->property("AudioDevices")).isEmpty());
    EXPECT_TRUE(entriesOf(host->property("AudioDeviceBufferSizes")).isEmpty());
    EXPECT_TRUE(log.contains("Failed to fetch the audio device "));
    EXPECT_FALSE(combined()->isRunning());
    auto restart = host->property("RestartCurrentAudioDevice")->getTranslator<TwoStateTranslator>();
    restart->sendTrue();
    EXPECT_FALSE(restart->state()) << "the trigger always goes back";
}

TEST_F(HostTest, DeviceConfigurationSurvivesARestartAndIsApplied)
{
    host = makeHost();
    select(host->property("AudioDevices"), "Alpha Out");
    select(host->property("AudioDeviceBufferSizes"), "1024");
    select(host->property("AudioDeviceSampleRates"), "48000");
    EXPECT_EQ(combined()->getBufferSize(), 1024u);
    host.reset();

    QFile file(QDir(folder.path()).absoluteFilePath("DeviceConfiguration.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["info"].toObject()["version"].toString(), "1.2.0");
    const QJsonObject node = root["data"].toObject()["Host"].toObject();
    QStringList order;
    for (const auto& v : node["childorder"].toArray())
        order << v.toString();
    EXPECT_EQ(order, (QStringList{"AudioDevices", "AudioInputChannel", "MidiInDevices", "AudioDeviceBufferSizes",
                                  "AudioDeviceSampleRates", "AudioInputWarning"}));
    EXPECT_EQ(node["children"].toObject()["AudioDeviceBufferSizes"].toObject()["string"].toString(), "1024");
    EXPECT_EQ(node["children"].toObject()["AudioDevices"].toObject()["type"].toInt(), 4);

    host = makeHost("1.3");
    EXPECT_EQ(selectedOf(host->property("AudioDevices")), "Alpha Out");
    EXPECT_EQ(selectedOf(host->property("AudioDeviceBufferSizes")), "1024");
    EXPECT_EQ(selectedOf(host->property("AudioDeviceSampleRates")), "48000");
    EXPECT_EQ(combined()->currentDevice()->getName(), "Alpha Out");
    EXPECT_EQ(combined()->getBufferSize(), 1024u) << "a restored buffer size is in effect";
    EXPECT_EQ(combined()->getSampleRate(), 48000u) << "a restored sample rate is in effect";
}

TEST_F(HostTest, AFileOfANewerVersionIsIgnoredAsAWhole)
{
    ASSERT_TRUE(DeviceConfigurationFile::write(QDir(folder.path()).absoluteFilePath("DeviceConfiguration.json"), "2.0",
                                               {{"AudioDevices", 4, "Alpha Out"}, {"AudioDeviceBufferSizes", 4, "1024"}}));
    host = makeHost("1.9.9");
    EXPECT_EQ(selectedOf(host->property("AudioDevices")), "Default Device");
    EXPECT_EQ(combined()->getBufferSize(), 256u);

    // Versions are ordered by number, not by text: a 1.10 file is newer than
    // a 1.9 application, and trailing zeros change nothing.
    const QString path = QDir(folder.path()).absoluteFilePath("Versioned.json");
    ASSERT_TRUE(DeviceConfigurationFile::write(path, "1.10", {{"AudioDevices", 4, "Alpha Out"}}));
    EXPECT_TRUE(DeviceConfigurationFile::load(path, "1.9").isEmpty());
    EXPECT_FALSE(DeviceConfigurationFile::load(path, "1.10.0").isEmpty());
    EXPECT_FALSE(DeviceConfigurationFile::load(path, "1.11").isEmpty());
}

TEST_F(HostTest, TriggersResetAndTheInputChannelClearsTheWarning)
{
    host = makeHost();
    auto restart = host->property("RestartCurrentAudioDevice")->getTranslator<TwoStateTranslator>();
    kiv::testing::LogCapture log;
    restart->sendTrue();
    EXPECT_TRUE(log.contains("Restarting audio ..."));
    EXPECT_FALSE(restart->state());
    EXPECT_TRUE(combined()->isRunning());

    host->property("AudioInputWarning")->getTranslator<StringTranslator>()->setString("Check input");
    host->property("AudioInputChannel")->set(State::fromQStringListWithIndex({"1/2"}, 0, 0, 0), true);
    EXPECT_EQ(host->property("AudioInputWarning")->getTranslator<StringTranslator>()->string(), "");
}

TEST_F(HostTest, DeviceEventsAreAppliedOnTheNextIdleStep)
{
    host = makeHost();
    const int applied = host->appliedDeviceIndex();
    api->setCards({FakeCard{"Zeta", {duplex(0, "Zeta Out")}}, FakeCard{"Alpha", {playbackOnly(0, "Alpha Out")}},
                   FakeCard{"Beta", {playbackOnly(0, "Beta Out")}}});
    host->deviceListChanged(AudioDevicesAdded, nullptr);
    host->deviceListChanged(AudioDevicesAdded, nullptr);
    EXPECT_EQ(entriesOf(host->property("AudioDevices")).size(), 3) << "nothing before idle";
    host->idle();
    EXPECT_EQ(selectedOf(host->property("AudioDevices")), "Default Device");
    EXPECT_EQ(host->appliedDeviceIndex(), applied);
}

class HostCallbackTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        api->setCards({});   // no device runs: the test drives processAudio itself
        host = makeHost();
        client.host = host.get();
    }
    RecordingClient client;
};

TEST_F(HostCallbackTest, LongPeriodsReachTheClientInBlocksOfAtMost1024)
{
    struct Case { int32_t period; std::vector<int32_t> blocks; };
    const Case cases[] = {{2048, {1024, 1024}}, {1500, {1024, 476}}, {1024, {1024}}, {256, {256}}};
    host->setClient(&client);
    for (const Case& c : cases) {
        client.calls.clear();
        std::vector<float> left(c.period), right(c.period);
        float* out[2] = {left.data(), right.data()};
        host->processAudio(nullptr, 0, nullptr, 2, out, c.period);
        ASSERT_EQ(client.calls.size(), c.blocks.size()) << c.period;
        int32_t offset = 0;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(client.calls[i].frames, c.blocks[i]);
            EXPECT_EQ(client.calls[i].out0, left.data() + offset) << "pointers advance by the blocks before";
            offset += c.blocks[i];
        }
        if (c.blocks.size() == 2) {
            EXPECT_EQ(client.calls[1].timestamp - client.calls[0].timestamp, int64_t(1024.0 * 1e9 / 44100.0));
        }
        EXPECT_EQ(client.rate, 44100u);
        EXPECT_FLOAT_EQ(left.back(), 0.5f);
    }
}

TEST_F(HostCallbackTest, WithoutClientTheOutputIsSilenceAndNothingIsMeasured)
{
    std::vector<float> left(256, 1.0f), right(256, 1.0f);
    float* out[2] = {left.data(), right.data()};
    host->processAudio(nullptr, 0, nullptr, 2, out, 256);
    EXPECT_EQ(left[10], 0.0f);
    EXPECT_EQ(host->blockTimestamp(), 0);
    EXPECT_EQ(host->threadLoad(), 0.0f);
}

TEST_F(HostCallbackTest, LoadIsPublishedEvery173CallsOf256Frames)
{
    struct SlowClient : RecordingClient {
        void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    } slow;
    host->setClient(&slow);
    std::vector<float> left(256), right(256);
    float* out[2] = {left.data(), right.data()};
    // The calls' own duration, seen from outside: on a busy machine the
    // client's 0.5 ms can take far longer, and the load must say so, but never
    // more than the time the calls really took.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 172; ++i)
        host->processAudio(nullptr, 0, nullptr, 2, out, 256);
    EXPECT_EQ(host->threadLoad(), 0.0f);
    host->processAudio(nullptr, 0, nullptr, 2, out, 256);
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const double blockMs = 256.0 * 1000.0 / 44100.0;
    // 0.5 ms of a 5.8 ms block: at least about 0.086.
    EXPECT_GT(host->threadLoad(), 0.08f);
    EXPECT_LE(host->threadLoad(), elapsedMs / 173.0 / blockMs * 1.05 + 0.005);
    host->idle();
    auto load = host->property("AudioThreadLoad");
    EXPECT_NE(load->getTranslator<Translator>()->string().indexOf('%'), -1);
}
