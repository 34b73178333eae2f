// Reclaiming the path table's retired entries: a grace period waits for the
// readers that might still see an entry, lookups racing with retirement and
// reclamation only ever see live memory, and a table that keeps creating and
// removing paths gives its memory back instead of growing.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/GracePeriod.h"
#include "Rovuve/StateMap/PathTable.h"
#include "Rovuve/StateMap/StateMap.h"

#include "kivUtils/GarbageCollection.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace statemaptest;

// A thread that opens a read section, tells the test, and closes it when the
// test says so. It blocks inside the section, which only a test may do.
class SectionHolder
{
public:
    template <class InSection>
    explicit SectionHolder(InSection inSection)
        : m_thread([this, inSection] {
            const GracePeriod::Reader section;
            inSection();
            std::unique_lock<std::mutex> lock(m_mutex);
            m_inside = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_leave; });
            inSection();
        })
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    ~SectionHolder() { leave(); }
    void leave()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_leave = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_leave = false;
    std::thread m_thread;
};

TEST(GracePeriodTest, AWaitEndsOnlyAfterTheSectionsOpenWhenItBegan)
{
    SectionHolder holder([] {});
    std::atomic<bool> waited{false};
    const uint64_t completedBefore = GracePeriod::completed();
    std::thread waiter([&] {
        GracePeriod::wait();
        waited.store(true);
    });
    ASSERT_TRUE(kiv::testing::waitFor([] { return GracePeriod::waiting() == 1; }));
    EXPECT_FALSE(waited.load());
    EXPECT_EQ(GracePeriod::completed(), completedBefore);
    holder.leave();
    waiter.join();
    EXPECT_TRUE(waited.load());
    EXPECT_EQ(GracePeriod::completed(), completedBefore + 1);
    EXPECT_EQ(GracePeriod::waiting(), 0);

    // A ticket taken before a completed wait needs no wait of its own; one
    // taken afterwards does.
    const uint64_t ticket = GracePeriod::ticket();
    GracePeriod::wait();
    GracePeriod::waitFor(ticket);
    EXPECT_EQ(GracePeriod::completed(), completedBefore + 2);
    GracePeriod::waitFor(GracePeriod::ticket());
    EXPECT_EQ(GracePeriod::completed(), completedBefore + 3);
}

// Threads give their slot back when they end, and threads beyond the pool
// (sharing the overflow counters) are waited for like the others.
TEST(GracePeriodTest, SlotsGoBackWhenThreadsEndAndTheOverflowIsWaitedFor)
{
    const unsigned ownedBefore = GracePeriod::ownedSlots();
    for (unsigned i = 0; i < 2 * GracePeriod::kSlots; ++i) {
        std::thread([] { const GracePeriod::Reader section; }).join();
    }
    EXPECT_EQ(GracePeriod::ownedSlots(), ownedBefore);

    constexpr unsigned kBeyondThePool = 8;
    std::vector<std::unique_ptr<SectionHolder>> holders;
    for (unsigned i = 0; i < GracePeriod::kSlots + kBeyondThePool; ++i)
        holders.push_back(std::make_unique<SectionHolder>([] {}));
    EXPECT_EQ(GracePeriod::ownedSlots(), GracePeriod::kSlots);
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        GracePeriod::wait();
        waited.store(true);
    });
    ASSERT_TRUE(kiv::testing::waitFor([] { return GracePeriod::waiting() == 1; }));
    // Leaving in creation order keeps the holders beyond the pool for last.
    for (std::unique_ptr<SectionHolder>& holder : holders) {
        EXPECT_FALSE(waited.load());
        holder->leave();
    }
    waiter.join();
    EXPECT_TRUE(waited.load());
    holders.clear();
    EXPECT_EQ(GracePeriod::ownedSlots(), ownedBefore);
}

class PathTableReclaimTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        table.clear();
        map.reset();
        collector.shutdown();
    }

    kiv::refptr<Property> makeProperty(const std::string& path)
    {
        return kiv::makeRef<Property>(path, map->factory(), map.get());
    }
    kiv::refptr<Property> insert(const std::string& path)
    {
        bool inserted = false;
        return table.insert(path, makeProperty(path), {}, inserted);
    }
    kiv::refptr<Property> replace(const std::string& path)
    {
        bool inserted = false;
        return table.insert(
            path, makeProperty(path), [](Property*) { return false; }, inserted);
    }
    // Whether every retired entry and array has been freed: what the table
    // holds is its live entries and its current array.
    bool onlyLiveHeld(const PathTable::Footprint& before, size_t live) const
    {
        const PathTable::Footprint now = PathTable::footprint();
        return now.entries == before.entries + live && now.slotCells == before.slotCells + table.capacity();
    }

    // Declared first, so that it outlives the table and the map. A short
    // period keeps the collector's revive window short.
    kiv::GarbageCollection collector{1};
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(makeTestFactory());
    PathTable table;
    const PathTable::Footprint empty = [] {
        // The fixture's own table holds its first array already.
        PathTable::Footprint f = PathTable::footprint();
        f.slotCells -= PathTable::kInitialSlots;
        return f;
    }();
};

// The reader found the entry before it was removed and goes on using it: the
// collector, handed the batch, must wait for the reader's section to end
// before it frees the entry and releases the property.
TEST_F(PathTableReclaimTest, AReaderInsideItsSectionKeepsARetiredEntryValid)
{
    collector.start();
    const std::string path = "/GUI/Browser/Row7/Title";
    kiv::WeakLink weak;
    {
        const kiv::refptr<Property> property = insert(path);
        weak = kiv::WeakLink(property);
    }
    std::atomic<Property*> seen{nullptr};
    std::atomic<int> wrongPath{0};
    SectionHolder reader([&] {
        Property* property = seen.load() ? seen.load() : table.peek(path);
        seen.store(property);
        if (!property || property->path() != path)
            wrongPath.fetch_add(1);
    });
    ASSERT_NE(seen.load(), nullptr);

    ASSERT_TRUE(table.remove(path));
    {
        const GracePeriod::Reader section;
        EXPECT_EQ(table.peek(path), nullptr);
    }
    table.releaseRetired();
    ASSERT_TRUE(kiv::testing::waitFor([] { return GracePeriod::waiting() > 0; }))
        << "the collector never started freeing the batch";
    // The table's reference is the only one, and it is still there.
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(seen.load()->path(), path);

    reader.leave();
    EXPECT_EQ(wrongPath.load(), 0);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return weak.expired(); }))
        << "the removed property was never released";
    EXPECT_TRUE(kiv::testing::waitFor([&] { return onlyLiveHeld(empty, 0); }));
}

// Lookups on every path a writer keeps replacing, removing and creating
// anew, while the table is resized and the collector frees what is retired:
// every property handed out belongs to its path and is alive. Built with
// -fsanitize=address this is also the use-after-free check.
TEST_F(PathTableReclaimTest, LookupsRaceWithRetirementAndReclamation)
{
    collector.start();
    constexpr int kHot = 16;
    constexpr int kRounds = 40000;
    constexpr int kReaders = 3;
    std::vector<std::string> hot;
    for (int i = 0; i < kHot; ++i) {
        hot.push_back("/Rovuve/Deck" + std::to_string(i % 4) + "/Row" + std::to_string(i) + "/Value");
        insert(hot.back());
    }
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int64_t> lookups{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&, t] {
            for (int i = t; !done.load(); ++i) {
                const std::string& path = hot[size_t(i % kHot)];
                if (const kiv::refptr<Property> found = table.find(path)) {
                    if (found->path() != path || found->getState().type != StateType::NoValue)
                        wrong.fetch_add(1);
                }
                {
                    const GracePeriod::Reader section;
                    if (Property* peeked = table.peek(path); peeked && peeked->path() != path)
                        wrong.fetch_add(1);
                }
                lookups.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    while (lookups.load() < kReaders)
        std::this_thread::yield();

    const uint64_t waitsBefore = GracePeriod::completed();
    for (int round = 0; round < kRounds; ++round) {
        const std::string& path = hot[size_t(round % kHot)];
        switch (round % 3) {
        case 0:
            table.remove(path);
            break;
        case 1:
            replace(path);
            break;
        default:
            insert(path);
            break;
        }
        // Paths used once push the table through its resizes, so arrays are
        // retired under the readers too.
        const std::string once = "/GUI/Browser/Row" + std::to_string(round) + "/Title";
        insert(once);
        table.remove(once);
        if (round % 1000 == 0)
            table.releaseRetired();
    }
    ASSERT_TRUE(kiv::testing::waitFor([&] { return GracePeriod::completed() > waitsBefore; }))
        << "nothing was reclaimed while the readers ran";
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
    table.releaseRetired();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return onlyLiveHeld(empty, table.size()); }));
}

// Whatever the pattern of churn, once the collector has caught up the table
// holds only its live entries and one array sized for them: retired memory
// is freed for reuse, and removed paths do not make the array grow.
TEST_F(PathTableReclaimTest, ChurnGivesItsMemoryBack)
{
    collector.start();
    struct Case
    {
        const char* name;
        int live;        // paths kept throughout
        bool distinct;   // every cycle on a path never used before
        bool replaceToo; // the kept paths are replaced as well
    };
    const Case cases[] = {
        {"new rows", 0, true, false},
        {"new rows beside kept paths", 300, true, false},
        {"the same rows again", 300, false, false},
        {"replacements", 300, false, true},
    };
    constexpr int kCycles = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.live; ++i)
            insert("/Rovuve/Kept" + std::to_string(i));
        for (int n = 0; n < kCycles; ++n) {
            const std::string path = "/GUI/List/Row" + std::to_string(c.distinct ? n : n % 50);
            insert(path);
            table.remove(path);
            if (c.replaceToo)
                replace("/Rovuve/Kept" + std::to_string(n % c.live));
        }
        EXPECT_EQ(table.size(), size_t(c.live));
        // Sized for the live paths, whatever was removed.
        EXPECT_LE(table.capacity(), std::max<size_t>(PathTable::kInitialSlots, 8 * size_t(c.live)));
        table.releaseRetired();
        EXPECT_TRUE(kiv::testing::waitFor([&] { return onlyLiveHeld(empty, size_t(c.live)); }))
            << PathTable::footprint().entries << " entries held for " << c.live << " live paths";
        table.clear();
    }
}

} // namespace
