// The hand-over of whole messages off a reader thread.
#include "Devices/MidiMessageRing.h"

#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <deque>
#include <thread>

namespace
{
kivMidiMessage message(size_t size, uint8_t fill, double timestamp = 0.0)
{
    kivMidiMessage m;
    m.bytes.assign(size, fill);
    m.timestamp = timestamp;
    return m;
}

// Against a plain queue: messages of every size come out whole and in order,
// however the records fall across the storage's end; a message is refused
// exactly when it would not fit beside what waits, never overwriting it.
TEST(MidiMessageRing, KeepsOrderAndRefusesOnlyWhatDoesNotFit)
{
    const struct
    {
        const char* what;
        size_t capacity, longest;
        std::vector<size_t> sizes;
        size_t popEvery; // pops one message after this many pushes
    } cases[] = {
        {"short messages", 256, 256, {3, 2, 1, 3, 3, 2, 3, 1}, 1},
        {"records across the end", 100, 100, {20, 40, 20, 40, 20, 40}, 1},
        {"sysex that fills it", 1024, 1024, {1000, 3, 600, 400, 1008, 3}, 1},
        {"refused while full", 128, 128, {40, 40, 40, 40, 3, 3, 3, 3}, 3},
        {"longer than allowed", 4096, 64, {100, 3, 64, 65}, 1},
    };
    for (const auto& c : cases) {
        MidiMessageRing ring(c.capacity, c.longest);
        std::deque<kivMidiMessage> waiting;
        std::vector<kivMidiMessage> expected, got;
        size_t pushed = 0;
        auto popOne = [&] {
            kivMidiMessage out;
            if (!ring.pop(out))
                return false;
            got.push_back(out);
            waiting.pop_front();
            return true;
        };
        for (int round = 0; round < 20; ++round) {
            for (size_t size : c.sizes) {
                const kivMidiMessage m = message(size, uint8_t(pushed & 0x7F), double(pushed));
                ++pushed;
                size_t held = 0;
                for (const auto& w : waiting)
                    held += MidiMessageRing::recordSize(w.bytes.size());
                const bool fits = size <= c.longest && held + MidiMessageRing::recordSize(size) <= ring.capacity();
                ASSERT_EQ(ring.push(m), fits) << c.what << " #" << pushed;
                if (fits) {
                    waiting.push_back(m);
                    expected.push_back(m);
                }
                if (pushed % c.popEvery == 0)
                    popOne();
            }
        }
        while (popOne()) {
        }
        EXPECT_TRUE(ring.empty()) << c.what;
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, expected[i].bytes) << c.what << " #" << i;
            EXPECT_EQ(got[i].timestamp, expected[i].timestamp) << c.what << " #" << i;
        }
    }
}

// One producer thread, one consumer thread, the storage wrapping thousands of
// times: every message arrives once, whole and in order.
TEST(MidiMessageRing, HandsOverBetweenTwoThreads)
{
    MidiMessageRing ring(4096);
    constexpr int kMessages = 200000;
    std::thread producer([&] {
        for (int i = 0; i < kMessages; ++i) {
            kivMidiMessage m = message(1 + size_t(i % 300), uint8_t(i & 0x7F), double(i));
            while (!ring.push(m))
                std::this_thread::yield();
        }
    });
    int next = 0;
    bool whole = true;
    kivMidiMessage out;
    while (next < kMessages) {
        if (!ring.pop(out)) {
            std::this_thread::yield();
            continue;
        }
        whole = whole && out.timestamp == double(next) && out.bytes == message(1 + size_t(next % 300), uint8_t(next & 0x7F)).bytes;
        ++next;
    }
    producer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ring.empty());
}

// The producer is a port's reader thread at real-time priority.
TEST(MidiInbox, PostingNeitherAllocatesNorLocks)
{
    MidiInbox inbox(64 * 1024);
    const kivMidiMessage note = message(3, 0x40), sysEx = message(4000, 0x11);
    kiv::testing::RealtimeCounts counts;
    int posted = 0;
    std::thread reader([&] {
        kiv::testing::ScopedRealtimeWatch watch;
        for (int i = 0; i < 100; ++i)
            posted += inbox.post(i % 10 ? note : sysEx);
        counts = watch.stop();
    });
    reader.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(posted, 100);
    EXPECT_EQ(inbox.drain({}), 100u);
}

// The consumer's event loop takes what another thread posts, in order,
// without being asked.
TEST(MidiInbox, TheListeningThreadTakesWhatIsPosted)
{
    MidiInbox inbox(1024);
    std::vector<double> taken;
    inbox.listen([&](const kivMidiMessage& m) { taken.push_back(m.timestamp); });
    std::atomic<bool> giveUp{false};
    std::thread producer([&] {
        for (int i = 0; i < 500; ++i)
            while (!inbox.post(message(3, 1, double(i))) && !giveUp)
                std::this_thread::yield();
    });
    const bool all = kiv::testing::waitFor([&] { return taken.size() == 500; });
    giveUp = true;
    producer.join();
    ASSERT_TRUE(all);
    for (size_t i = 0; i < taken.size(); ++i)
        ASSERT_EQ(taken[i], double(i));
    inbox.stopListening();
    EXPECT_TRUE(inbox.post(message(3, 1)));
    QCoreApplication::processEvents();
    EXPECT_EQ(taken.size(), 500u) << "no more after it stopped listening";
    EXPECT_EQ(inbox.drain(), 1u);
}
} // namespace
