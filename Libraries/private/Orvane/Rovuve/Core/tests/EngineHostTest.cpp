// The engine as the audio host's client on the paced null device: the
// desktop run's audio path, end to end.
#include "Rovuve/Core/OrvaneEngine.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Audio/Host/alsa/AlsaApi.h"
#include "Rovuve/Audio/Host/kivCombinedDevice.h"
#include "Rovuve/Core/Mixer.h"
#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A two-deck console engine as the client of a host on the paced null device.
struct EngineOnTheHost : ::testing::Test
{
    void SetUp() override
    {
        std::map<std::string, std::string> paths{{"UserDataDir", settings.path().toStdString()},
                                                 {"KnownDeviceList", ""}};
        host = kiv::makeRef<kivHost>(paths, map);
        kivHost::Platform platform;
        platform.alsa = kivAlsa::makeNullApi();
        platform.udev = false;
        host->initialize(QStringLiteral("1.0"), platform);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->initialize();
        host->setClient(engine.get());
    }
    void TearDown() override { host->setClient(nullptr); }

    QTemporaryDir settings;
    kiv::refptr<StateMap> map = coretest::makeMap(coretest::consoleConfiguration(2, true));
    kiv::refptr<kivHost> host;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;
};

TEST_F(EngineOnTheHost, TheNullDeviceDrivesTheClockAndTheMixer)
{
    // The paced device delivers blocks in real time: the clock follows them,
    // and the rate the device runs at reaches the mixer in an idle pass.
    ASSERT_TRUE(kiv::testing::waitFor([&] { return timer->total() > 0.1; }));
    ASSERT_TRUE(host->currentAudioDevice());
    const unsigned rate = host->currentAudioDevice()->getSampleRate();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return engine->sampleRate() == double(rate); }));
    EXPECT_EQ(engine->mixer()->streamInfo(0)->getSampleRate(), float(rate));
    EXPECT_TRUE(map->getProperty("/Rovuve/Silent")->getTranslator<TwoStateTranslator>()->state());
}

// The output thread's missed deadlines go through the host to the engine,
// which shows their count in the state map at its next idle pass.
TEST_F(EngineOnTheHost, MissedDeadlinesReachTheStateMap)
{
    const kiv::refptr<Property> missed = map->getProperty(OrvaneEngine::kMissedDeadlinesPath);
    engine->idle();
    const float before = missed->getTranslator<IntegerTranslator>()->getUnnormalized();
    for (int i = 0; i < 3; ++i)
        host->outputDeadlineMissed();
    EXPECT_EQ(engine->missedDeadlines(), uint64_t(before) + 3);
    engine->idle();
    EXPECT_EQ(missed->getTranslator<IntegerTranslator>()->getUnnormalized(), before + 3.0f);
}

} // namespace
