// The lock-free path table under concurrent use: creation races while the
// table grows, lookups that must never miss a published path, and
// replacement or removal while other threads hold and look up properties.
#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/StateMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace statemaptest;

std::vector<std::string> numberedPaths(const char* prefix, int count)
{
    std::vector<std::string> paths;
    paths.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        paths.push_back(std::string(prefix) + std::to_string(i % 7) + "/Control" + std::to_string(i) + "/Value");
    return paths;
}

class PathTableTest : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(makeTestFactory());
    kiv::refptr<RecordingWriter> writer = kiv::makeRef<RecordingWriter>();
};

// Creators walk the same paths in different orders, so every path is raced
// for while the table grows from its first size many times over; checkers
// look up only paths some thread has already been handed.
TEST_F(PathTableTest, CreationAndLookupRacesWhileTheTableGrows)
{
    map->setWriter(writer.get());
    constexpr int kPaths = 6000; // grows a 256-slot table six times
    constexpr int kCreators = 4;
    constexpr int kCheckers = 2;
    const std::vector<std::string> paths = numberedPaths("/Stress/Deck", kPaths);
    std::vector<std::atomic<Property*>> handedOut(kPaths);
    std::atomic<int> ready{0};
    std::atomic<int> creatorsLeft{kCreators};
    std::atomic<int> disagreements{0};
    std::atomic<int> misses{0};
    std::atomic<int> checks{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kCreators; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> order(kPaths);
            for (int i = 0; i < kPaths; ++i)
                order[size_t(i)] = i;
            // Creators pair up on one order so that they race on every path.
            std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t / 2) + 1));
            ready.fetch_add(1);
            while (ready.load() < kCreators + kCheckers) {
            }
            for (int i : order) {
                Property* got = map->getProperty(paths[size_t(i)]).get();
                Property* expected = nullptr;
                if (!handedOut[size_t(i)].compare_exchange_strong(expected, got) && expected != got)
                    disagreements.fetch_add(1);
            }
            creatorsLeft.fetch_sub(1);
        });
    }
    for (int t = 0; t < kCheckers; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(unsigned(100 + t));
            std::uniform_int_distribution<int> pick(0, kPaths - 1);
            ready.fetch_add(1);
            while (ready.load() < kCreators + kCheckers) {
            }
            while (creatorsLeft.load() > 0) {
                const int i = pick(random);
                Property* known = handedOut[size_t(i)].load();
                if (!known)
                    continue;
                checks.fetch_add(1, std::memory_order_relaxed);
                if (!map->hasProperty(paths[size_t(i)]))
                    misses.fetch_add(1);
                if (map->getProperty(paths[size_t(i)]).get() != known)
                    disagreements.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(disagreements.load(), 0) << "a path was handed out as two properties";
    EXPECT_EQ(misses.load(), 0) << "a lookup missed a published path";
    EXPECT_GT(checks.load(), 0) << "the checkers never overlapped the creators";
    EXPECT_EQ(map->propertyCount(), size_t(kPaths));
    std::map<std::string, int> created;
    for (const ChannelMessage& message : writer->messages()) {
        if (message.type == StateChannel::Created)
            ++created[message.path];
    }
    ASSERT_EQ(created.size(), size_t(kPaths));
    for (int i = 0; i < kPaths; ++i) {
        const std::string& path = paths[size_t(i)];
        EXPECT_EQ(created[path], 1) << path;
        EXPECT_EQ(map->getProperty(path).get(), handedOut[size_t(i)].load()) << path;
    }
}

// Removed paths keep their place in the probe chains: paths past them stay
// reachable, growth drops them, and a removed path comes back as a new
// property with a new notice.
TEST_F(PathTableTest, RemovalKeepsOtherPathsReachableThroughGrowth)
{
    map->setWriter(writer.get());
    constexpr int kPaths = 1500;
    const std::vector<std::string> paths = numberedPaths("/Removal/Deck", kPaths);
    std::vector<kiv::refptr<Property>> held;
    for (const std::string& path : paths)
        held.push_back(map->getProperty(path));
    for (int i = 0; i < kPaths; i += 3)
        map->removeProperty(paths[size_t(i)]);
    map->removeProperty("/Removal/Never/Created");
    const size_t live = size_t(kPaths - (kPaths + 2) / 3);
    EXPECT_EQ(map->propertyCount(), live);

    // Enough new paths to grow the table past the removed entries.
    for (const std::string& path : numberedPaths("/Removal/More", kPaths))
        map->getProperty(path);
    EXPECT_EQ(map->propertyCount(), live + size_t(kPaths));

    for (int i = 0; i < kPaths; ++i) {
        const std::string& path = paths[size_t(i)];
        const bool removed = i % 3 == 0;
        ASSERT_EQ(map->hasProperty(path), !removed) << path;
        if (!removed) {
            EXPECT_EQ(map->getProperty(path), held[size_t(i)]) << path;
            continue;
        }
        const kiv::refptr<Property> again = map->getProperty(path);
        EXPECT_NE(again, held[size_t(i)]) << path;
        EXPECT_EQ(writer->count(StateChannel::Created, path), 2) << path;
        EXPECT_EQ(held[size_t(i)]->path(), path); // the removed one still works for its holder
    }
    EXPECT_EQ(map->propertyCount(), size_t(2 * kPaths));
}

class MarkedProperty : public Property
{
public:
    MarkedProperty(const std::string& path, kiv::refptr<TranslatorFactory> factory, StateMap* map, int round)
        : Property(path, std::move(factory), map)
        , mark(round)
    {}
    const int mark;
};

// One thread keeps replacing and removing a few paths while others look them
// up and use what they get: every result is a live property of the right
// path, even one replaced in between (its entry is retired, not freed).
TEST_F(PathTableTest, LookupsDuringReplacementAndRemovalGetUsableProperties)
{
    constexpr int kPaths = 8;
    constexpr int kRounds = 3000;
    constexpr int kReaders = 3;
    const std::vector<std::string> paths = numberedPaths("/Swap/Deck", kPaths);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int64_t> lookups{0};
    std::vector<bool> live(kPaths, false);

    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&, t] {
            int i = t;
            while (!done.load()) {
                const std::string& path = paths[size_t(i++ % kPaths)];
                const kiv::refptr<Property> property = map->getProperty(path);
                if (!property || property->path() != path || property->getState().type != StateType::NoValue)
                    wrong.fetch_add(1);
                lookups.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // On a loaded machine the writer could finish before any reader ran.
    while (lookups.load() < kReaders)
        std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        const std::string& path = paths[size_t(round % kPaths)];
        live[size_t(round % kPaths)] = round % 5 != 4;
        if (round % 5 == 4) {
            map->removeProperty(path);
            continue;
        }
        const auto make = [&] {
            return kiv::refptr<Property>(kiv::makeRef<MarkedProperty>(path, map->factory(), map.get(), round));
        };
        const auto keep = [round](Property* p) {
            const auto* marked = dynamic_cast<MarkedProperty*>(p);
            return marked && marked->mark == round;
        };
        const kiv::refptr<Property> installed = map->replaceProperty(path, make, keep);
        if (!keep(installed.get()))
            wrong.fetch_add(1);
    }
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
    // Readers re-create removed paths, so those may or may not be back.
    EXPECT_GE(map->propertyCount(), size_t(std::count(live.begin(), live.end(), true)));
    EXPECT_LE(map->propertyCount(), size_t(kPaths));
}

} // namespace
