#include "Devices/alsa/AlsaMidiDevices.h"

#include <gtest/gtest.h>

namespace
{
// Needs the kernel's sequencer; the fakes cover the logic everywhere else.
TEST(AlsaSequencer, ScanFramesTheListAndSkipsOurOwnClients)
{
    if (!AlsaMidiEnumerator::sequencerAvailable())
        GTEST_SKIP() << "/dev/snd/seq is missing: no ALSA sequencer on this machine";
    auto enumerator = kiv::makeRef<AlsaMidiEnumerator>();
    struct Listener : kivDeviceListObserver
    {
        std::vector<int> events;
        void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*) override
        {
            events.push_back(type);
        }
    } listener;
    enumerator->addObserver(&listener);
    enumerator->scanDevices();
    EXPECT_EQ(listener.events, (std::vector<int>{MidiDevicesChanging, MidiDevicesChanged}));
    for (const auto& d : enumerator->getDevices())
        EXPECT_EQ(d->getName().rfind(kivMidiNames::kPrefix, 0), 0u) << d->getName();
    enumerator->removeObserver(&listener);
}
} // namespace
