#include "Devices/alsa/AlsaMidiDevices.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
// The device host registers the enumerator with the hot-plug service through a
// dynamic_cast: an enumerator that is no observer is never told of a
// controller plugged in after start.
static_assert(std::is_base_of_v<kivDeviceHotPluggerObserver, AlsaMidiEnumerator>);

// With or without a sequencer (its client then fails to open, and there is
// nothing to list): the host finds the observer, and scans are framed.
TEST(AlsaSequencer, IsAHotPlugObserverAndFramesItsScans)
{
    auto enumerator = kiv::makeRef<AlsaMidiEnumerator>();
    kivDeviceEnumerator* asHostHoldsIt = enumerator.get();
    EXPECT_NE(dynamic_cast<kivDeviceHotPluggerObserver*>(asHostHoldsIt), nullptr);
    EXPECT_EQ(enumerator->rescanDelay(), std::chrono::milliseconds(3000));
    struct : kivDeviceListObserver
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
    if (!AlsaMidiEnumerator::sequencerAvailable())
        EXPECT_TRUE(enumerator->getDevices().empty());
    enumerator->removeObserver(&listener);
}

// Needs the kernel's sequencer; the stand-in covers the logic everywhere else.
TEST(AlsaSequencer, ScanSkipsOurOwnClientsAndKeepsItsDevices)
{
    if (!AlsaMidiEnumerator::sequencerAvailable())
        GTEST_SKIP() << "/dev/snd/seq is missing: no ALSA sequencer on this machine";
    auto enumerator = kiv::makeRef<AlsaMidiEnumerator>();
    const auto before = enumerator->getDevices();
    enumerator->scanDevices();
    EXPECT_EQ(enumerator->getDevices(), before) << "a rescan keeps every device of a port still there";
    for (const auto& d : enumerator->getDevices())
        EXPECT_EQ(d->getName().rfind(kivMidiNames::kPrefix, 0), 0u) << d->getName();
}
} // namespace
