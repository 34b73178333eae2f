// Its own program: it replaces the global operator new to count what the
// input's reader thread allocates.
#include "Assignments/tests/DeviceAdapterFixture.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <thread>

using namespace kivAssignments::Midi;
using namespace kivAssignments::Midi::testing;

namespace
{
// The input's reader thread runs at real-time priority: what the adapter does
// there with a message, for the scripts and the log, must neither allocate
// nor lock.
TEST(DeviceAdapter, TheReaderThreadsPathNeitherAllocatesNorLocks)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.folders.presets[0] + "/Halden_MX4_Device.qml", deviceScript("preset")));
    f.start();
    f.in->stop(); // the test's thread plays the port's reader
    std::vector<uint8_t> sysEx(1000, 0x11);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    const std::vector<kivMidiMessage> messages{midiMessage({0xB0, 0x07, 0x7F}), midiMessage(sysEx),
                                               midiMessage({0x90, 0x3C, 0x40}), midiMessage({0x90, 0x3D, 0x40})};
    kiv::testing::RealtimeCounts counts;
    std::thread reader([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        for (const kivMidiMessage& m : messages)
            f.adapter->processMidi(f.in.get(), 1, &m);
        counts = watch.stop();
    });
    reader.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("Last") == "note 61"; }));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.adapter->log().lines().size() == messages.size(); }));
    EXPECT_EQ(f.adapter->droppedForScripts(), 0u);
}

} // namespace
