// The enumerator's scan and hot-plug rescan, over the stand-in sequencer.
#include "Devices/fake/FakeMidiDevices.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

namespace
{
using namespace std::chrono_literals;
using Notice = kivDeviceHotPluggerObserver::NotificationType;

struct Listener : kivDeviceListObserver
{
    std::vector<int> events;
    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*) override
    {
        events.push_back(type);
    }
    int scans() const { return int(std::count(events.begin(), events.end(), MidiDevicesChanged)); }
};

std::vector<std::string> namesOf(const kivDeviceEnumerator& e)
{
    std::vector<std::string> names;
    for (const auto& d : e.getDevices())
        names.push_back(d->getName());
    return names;
}

// Runs the event loop for a while, as the main thread does between notices.
void runEventLoopFor(std::chrono::milliseconds time)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < time.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The hot-plug service reports from its own thread.
void reportFromAnotherThread(MidiPortEnumerator& e, Notice type)
{
    std::thread([&e, type] { e.notifyDeviceChanged(type, QStringLiteral("/dev/snd/controlC1")); }).join();
}

class MidiPortEnumeratorTest : public ::testing::Test
{
protected:
    MidiPortEnumeratorTest()
    {
        enumerator->setRescanDelay(50ms);
        enumerator->addObserver(&listener);
    }
    ~MidiPortEnumeratorTest() override { enumerator->removeObserver(&listener); }

    kiv::refptr<FakeMidiEnumerator> enumerator = kiv::makeRef<FakeMidiEnumerator>();
    Listener listener;
};

TEST_F(MidiPortEnumeratorTest, ScansTheSequencerAndKeepsEveryPortThatIsStillThere)
{
    EXPECT_EQ(kiv::makeRef<FakeMidiEnumerator>()->rescanDelay(), 3000ms);
    auto pad = enumerator->plug("Pad");
    enumerator->plugIn("Pedal");
    enumerator->plugOut("Lights");
    enumerator->plug("Timer", true, true, false);
    EXPECT_TRUE(enumerator->getDevices().empty()) << "a port is found by a scan, not by being there";

    enumerator->scanDevices();
    EXPECT_EQ(listener.events, (std::vector<int>{MidiDevicesChanging, MidiDevicesChanged}));
    // The devices' own clients (named after them) and ports of no MIDI type are no devices.
    EXPECT_EQ(namesOf(*enumerator), (std::vector<std::string>{"Midi::In::Pad", "Midi::In::Pedal", "Midi::Out::Lights",
                                                               "Midi::Out::Pad"}));
    const kiv::refptr<FakeMidiInDevice> padIn = enumerator->inputOf(*pad);
    const kiv::refptr<FakeMidiOutDevice> padOut = enumerator->outputOf(*pad);
    struct Sink : kivDeviceCallback
    {
        std::atomic<int> messages{0};
        void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
        void processMidi(kivDevice*, int32_t count, const kivMidiMessage*) override { messages += count; }
    } sink;
    ASSERT_TRUE(padIn->start(&sink));

    // Scans with nothing changed, and with other ports coming and going, keep
    // the very objects, open as they were.
    for (int i = 0; i < 3; ++i) {
        auto other = enumerator->plug("Other");
        enumerator->scanDevices();
        enumerator->unplug(other);
        enumerator->scanDevices();
    }
    EXPECT_EQ(enumerator->inputOf(*pad), padIn);
    EXPECT_EQ(enumerator->outputOf(*pad), padOut);
    EXPECT_TRUE(padIn->isOpen());
    pad->sendWire({0x90, 0x3C, 0x7F});
    EXPECT_TRUE(kiv::testing::waitFor([&] { return sink.messages == 1; }));

    // A port that left is closed and dropped at the next scan; its name is
    // free for the next port.
    enumerator->unplug(pad);
    EXPECT_TRUE(padIn->isOpen());
    enumerator->scanDevices();
    EXPECT_FALSE(padIn->isOpen());
    EXPECT_EQ(namesOf(*enumerator), (std::vector<std::string>{"Midi::In::Pedal", "Midi::Out::Lights"}));
    auto back = enumerator->plug("Pad");
    enumerator->scanDevices();
    EXPECT_EQ(enumerator->inputOf(*back)->getName(), "Midi::In::Pad");
    EXPECT_NE(enumerator->inputOf(*back), padIn);
}

TEST_F(MidiPortEnumeratorTest, AHotPlugNoticeRescansOnceAfterTheLastOfABurst)
{
    auto pad = enumerator->plug("Pad");
    for (Notice type : {Notice::NOTIFY_DEVICE_CHANGED, Notice::NOTIFY_DEVICE_ADDED, Notice::NOTIFY_DEVICE_REMOVED})
        reportFromAnotherThread(*enumerator, type);
    EXPECT_TRUE(listener.events.empty()) << "the scan waits for the timer";
    ASSERT_TRUE(kiv::testing::waitFor([&] { return listener.scans() == 1; }));
    EXPECT_EQ(namesOf(*enumerator), (std::vector<std::string>{"Midi::In::Pad", "Midi::Out::Pad"}));
    runEventLoopFor(150ms);
    EXPECT_EQ(listener.scans(), 1) << "a burst of notices makes one scan";

    // Unplugged, the controller goes at the rescan that its notice starts.
    enumerator->unplug(pad);
    reportFromAnotherThread(*enumerator, Notice::NOTIFY_DEVICE_REMOVED);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return listener.scans() == 2; }));
    EXPECT_TRUE(enumerator->getDevices().empty());
}

TEST_F(MidiPortEnumeratorTest, IgnoredNoticesAndOtherKindsStartNoScan)
{
    enumerator->plug("Pad");
    const struct
    {
        const char* what;
        bool ignored;
        Notice type;
    } cases[] = {
        {"ignored", true, Notice::NOTIFY_DEVICE_ADDED},
        {"ignored removal", true, Notice::NOTIFY_DEVICE_REMOVED},
        {"an audio device's own notice", false, Notice::NOTIFY_AUDIO_DEVICE_ADDED},
    };
    for (const auto& c : cases) {
        enumerator->setHotPlugIgnored(c.ignored);
        reportFromAnotherThread(*enumerator, c.type);
        runEventLoopFor(150ms);
        EXPECT_FALSE(enumerator->rescanPending()) << c.what;
        EXPECT_TRUE(listener.events.empty()) << c.what;
    }
    enumerator->setHotPlugIgnored(false);
    reportFromAnotherThread(*enumerator, Notice::NOTIFY_DEVICE_ADDED);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return listener.scans() == 1; }));
}

TEST_F(MidiPortEnumeratorTest, ATimerLeftRunningOutlivesItsEnumeratorHarmlessly)
{
    reportFromAnotherThread(*enumerator, Notice::NOTIFY_DEVICE_ADDED);
    QCoreApplication::processEvents();
    ASSERT_TRUE(enumerator->rescanPending());
    enumerator->removeObserver(&listener);
    enumerator = nullptr;
    runEventLoopFor(150ms);
    EXPECT_TRUE(listener.events.empty());
    enumerator = kiv::makeRef<FakeMidiEnumerator>();
    enumerator->addObserver(&listener);
}
} // namespace
