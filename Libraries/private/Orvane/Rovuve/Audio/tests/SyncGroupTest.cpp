#include "Rovuve/Audio/Sync.h"

#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class FakeSyncable : public kiv::refcounted, public kiv::Syncable
{
public:
    double getTempo() override { return 120.0; }
    void followMaster(const std::shared_ptr<kiv::SyncInfo>&, bool) override {}
    void becomeMaster() override {}
    void resetPhase(double&) override {}
};

using Objects = std::vector<kiv::refptr<FakeSyncable>>;

Objects makeObjects(int n)
{
    Objects objects;
    for (int i = 0; i < n; ++i)
        objects.push_back(kiv::makeRef<FakeSyncable>());
    return objects;
}

// The members as object numbers, the master first when there is one.
std::vector<int> membersOf(const kiv::SyncGroup::Slot& slot, const Objects& objects)
{
    std::vector<int> result;
    for (const auto& m : slot.members) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i].get() == m.get())
                result.push_back(int(i));
        }
    }
    return result;
}

int masterOf(const kiv::SyncGroup::Slot& slot, const Objects& objects)
{
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].get() == slot.master.get())
            return int(i);
    }
    return -1;
}

// The published state must always be a finished one: sorted by address
// except for the master in front, and free of duplicates.
bool wellFormed(const kiv::SyncGroup::Slot& slot)
{
    const auto& m = slot.members;
    std::size_t first = 0;
    if (slot.master) {
        if (m.empty() || m.front().get() != slot.master.get())
            return false;
        first = 1;
    }
    for (std::size_t i = first + 1; i < m.size(); ++i) {
        if (!std::less<const void*>()(m[i - 1].get(), m[i].get()))
            return false;
    }
    for (std::size_t i = first; i < m.size(); ++i) {
        if (slot.master && m[i].get() == slot.master.get())
            return false;
    }
    return true;
}

struct Expectation
{
    int group;
    int master; // object number, -1 for none
    std::vector<int> members; // object numbers in any order; the master first
};

struct MembershipCase
{
    const char* name;
    std::function<void(kiv::SyncUpdater&, const Objects&)> run;
    std::vector<Expectation> expected; // groups not listed must be empty
    std::vector<int> linkedGroup; // per object: its group link, -1 for none
};

const MembershipCase kMembershipCases[] = {
    {"join adds a plain member",
     [](kiv::SyncUpdater& u, const Objects& o) { u.join(2, o[0].get()); },
     {{2, -1, {0}}},
     {2, -1, -1}},
    {"joining twice keeps one entry",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.join(2, o[0].get());
         u.join(2, o[0].get());
     },
     {{2, -1, {0}}},
     {2, -1, -1}},
    {"setMaster makes master and member of exactly one group",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.join(1, o[0].get());
         u.join(0, o[1].get());
         u.setMaster(0, o[0].get());
     },
     {{0, 0, {0, 1}}},
     {0, 0, -1}},
    {"removeMaster leaves the object a member",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.setMaster(0, o[0].get());
         u.join(0, o[1].get());
         u.removeMaster(0, o[0].get());
     },
     {{0, -1, {0, 1}}},
     {-1, 0, -1}},
    {"removeMaster of an object that is not master changes nothing",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.setMaster(0, o[0].get());
         u.join(0, o[1].get());
         u.removeMaster(0, o[1].get());
     },
     {{0, 0, {0, 1}}},
     {0, 0, -1}},
    {"join of another group drops the mastership there",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.setMaster(3, o[0].get());
         u.join(3, o[1].get());
         u.join(0, o[0].get());
     },
     {{0, -1, {0}}, {3, -1, {1}}},
     {0, 3, -1}},
    {"join of its own group keeps the mastership and the first place",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.join(0, o[1].get());
         u.join(0, o[2].get());
         u.setMaster(0, o[0].get());
         u.join(0, o[0].get());
     },
     {{0, 0, {0, 1, 2}}},
     {0, 0, 0}},
    {"removeMember of another group keeps the object's link",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.join(0, o[0].get());
         u.removeMember(1, o[0].get());
     },
     {{0, -1, {0}}},
     {0, -1, -1}},
    {"removeMember leaves the group",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.join(4, o[0].get());
         u.join(4, o[1].get());
         u.removeMember(4, o[0].get());
     },
     {{4, -1, {1}}},
     {-1, 4, -1}},
    {"a group index out of range changes nothing",
     [](kiv::SyncUpdater& u, const Objects& o) {
         u.join(16, o[0].get());
         u.setMaster(-1, o[1].get());
     },
     {},
     {-1, -1, -1}},
};

int linkedGroup(kiv::SyncUpdater& updater, const kiv::refptr<FakeSyncable>& object)
{
    const std::shared_ptr<kiv::SyncGroup> group = object->syncGroup().lock();
    for (int i = 0; i < kiv::SyncUpdater::kGroupCount; ++i) {
        if (group && updater.groupForWriting(i) == group)
            return i;
    }
    return -1;
}

} // namespace

TEST(SyncUpdater, MembershipChangesLeaveEachObjectInTheDocumentedGroups)
{
    for (const MembershipCase& c : kMembershipCases) {
        SCOPED_TRACE(c.name);
        const auto updater = kiv::makeRef<kiv::SyncUpdater>();
        const Objects objects = makeObjects(3);
        c.run(*updater, objects);

        for (int g = 0; g < kiv::SyncUpdater::kGroupCount; ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const kiv::SyncGroup::Slot& slot = updater->group(g)->read();
            EXPECT_TRUE(wellFormed(slot));
            const Expectation* e = nullptr;
            for (const Expectation& x : c.expected) {
                if (x.group == g)
                    e = &x;
            }
            if (!e) {
                EXPECT_TRUE(slot.members.empty());
                EXPECT_FALSE(slot.master);
                continue;
            }
            EXPECT_EQ(masterOf(slot, objects), e->master);
            EXPECT_EQ(updater->group(g)->hasMaster(), e->master >= 0);
            std::vector<int> got = membersOf(slot, objects);
            std::vector<int> want = e->members;
            ASSERT_EQ(got.size(), want.size());
            if (e->master >= 0) {
                EXPECT_EQ(got.front(), e->master);
            }
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        }
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(linkedGroup(*updater, objects[i]), c.linkedGroup[i]) << "object " << i;
    }
}

TEST(SyncGroup, PublishesOnceForSeveralWritesAndLosesNoneAfterATake)
{
    const auto group = std::make_shared<kiv::SyncGroup>();
    const Objects o = makeObjects(3);

    group->addMember(o[0].get());
    group->addMember(o[0].get());
    EXPECT_EQ(group->publishState(), 1) << "an unchanged state is still published";
    group->addMember(o[1].get());
    EXPECT_EQ(group->publishState(), 1);

    EXPECT_EQ(membersOf(group->read(), o).size(), 2u);
    EXPECT_EQ(group->publishState(), 2);

    // The next write starts from the copy the reader took.
    group->addMember(o[2].get());
    EXPECT_EQ(membersOf(group->read(), o).size(), 3u);
    // Without a new write the reader stays on what it has.
    EXPECT_EQ(membersOf(group->read(), o).size(), 3u);
    group->removeMember(o[0].get());
    group->setMaster(o[2].get());
    const kiv::SyncGroup::Slot& slot = group->read();
    EXPECT_EQ(masterOf(slot, o), 2);
    EXPECT_EQ(membersOf(slot, o), (std::vector<int>{2, membersOf(slot, o)[1]}));
    EXPECT_TRUE(wellFormed(slot));
}

// The audio thread reads the groups while a control thread keeps moving
// objects between them: the reader never locks or allocates and only ever
// sees finished states.
TEST(SyncUpdater, TheAudioThreadReadsGroupsWithoutLocksWhileTheyChange)
{
    const auto updater = kiv::makeRef<kiv::SyncUpdater>();
    const Objects o = makeObjects(4);
    constexpr long kWrites = 2000;
    constexpr long kMinimumReads = 5000;

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> badStates{0};
    kiv::testing::RealtimeCounts counts;
    {
        kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
        std::thread reader([&] {
            kiv::testing::watchThisThread(true);
            while (!stop.load() || reads.load() < kMinimumReads) {
                for (int g = 0; g < 3; ++g) {
                    const kiv::SyncGroup::Slot& slot = updater->group(g)->read();
                    if (!wellFormed(slot) || slot.members.size() > o.size())
                        badStates.fetch_add(1);
                }
                reads.fetch_add(1);
            }
            kiv::testing::watchThisThread(false);
        });
        for (long i = 0; i < kWrites; ++i) {
            kiv::Syncable* s = o[i % o.size()].get();
            switch (i % 4) {
            case 0: updater->makeMaster(int(i % 3), s); break;
            case 1: updater->makeFollower(int((i + 1) % 3), s); break;
            case 2: updater->dropMaster(int(i % 3), s); break;
            default: updater->dropFollower(int((i + 2) % 3), s); break;
            }
        }
        stop.store(true);
        reader.join();
        counts = watch.stop();
    }
    EXPECT_EQ(badStates.load(), 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}

namespace {

// Records what the group passes hand it.
class RecordingSyncable : public kiv::refcounted, public kiv::Syncable
{
public:
    RecordingSyncable(double tempo, bool running) : m_tempo(tempo), m_running(running) {}
    double getTempo() override { return m_tempo; }
    bool isSyncRunning() override { return m_running; }
    void followMaster(const std::shared_ptr<kiv::SyncInfo>& info, bool asMaster) override
    {
        ++follows;
        lastAsMaster = asMaster;
        seenBeat = info->currentBeat;
        seenTempo = info->tempo;
    }
    void advance(void*, void*, int32_t samples) override { advancedSamples += samples; }
    void becomeMaster() override {}
    void resetPhase(double&) override {}

    int follows = 0;
    bool lastAsMaster = false;
    double seenBeat = -1.0, seenTempo = -1.0;
    int64_t advancedSamples = 0;

private:
    double m_tempo;
    bool m_running;
};

} // namespace

TEST(SyncUpdater, GroupPassesMoveThePhaseAtTheMastersTempoAndReachEveryMember)
{
    constexpr float kRate = 44100.0f;
    constexpr int32_t kFrames = 441; // a hundredth of a second
    struct Case
    {
        const char* name;
        bool withMaster;
        double masterTempo;
        bool masterRunning;
        int blocks;
        double requestedPhase; // < 0: no reset pending
        double expectedPhase, expectedTempo;
    };
    const Case cases[] = {
        // 128 BPM: 128 / 60 beats a second, so 2.1333 beats in 100 blocks.
        {"running master", true, 128.0, true, 100, -1.0, 128.0 / 60.0, 128.0},
        {"standing master keeps the phase", true, 128.0, false, 100, -1.0, 0.0, 128.0},
        {"no master: the group's own 120 BPM", false, 0.0, true, 100, -1.0, 2.0, 120.0},
        {"a pending reset replaces the advanced phase", true, 128.0, true, 1, 3.25, 3.25, 128.0},
        {"a reset also reaches a standing master", true, 128.0, false, 1, 1.5, 1.5, 128.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto updater = kiv::makeRef<kiv::SyncUpdater>();
        auto master = kiv::makeRef<RecordingSyncable>(c.masterTempo, c.masterRunning);
        auto follower = kiv::makeRef<RecordingSyncable>(90.0, true);
        if (c.withMaster)
            updater->setMaster(3, master.get());
        updater->join(3, follower.get());
        if (c.requestedPhase >= 0.0)
            follower->requestGroupPhase(c.requestedPhase);
        for (int b = 0; b < c.blocks; ++b) {
            updater->advanceGroups(kFrames, kRate);
            updater->finishGroups(kFrames);
        }
        kiv::SyncGroup* group = updater->group(3);
        EXPECT_NEAR(group->phase.load(), c.expectedPhase, 1e-6);
        EXPECT_DOUBLE_EQ(group->tempo.load(), c.expectedTempo);
        double left = 0.0;
        EXPECT_FALSE(follower->pendingGroupPhase(left));
        EXPECT_EQ(follower->follows, c.blocks);
        EXPECT_FALSE(follower->lastAsMaster);
        EXPECT_NEAR(follower->seenBeat, c.expectedPhase, 1e-6);
        EXPECT_DOUBLE_EQ(follower->seenTempo, c.expectedTempo);
        EXPECT_EQ(follower->advancedSamples, int64_t(c.blocks) * kFrames);
        if (c.withMaster) {
            EXPECT_EQ(master->follows, c.blocks);
            EXPECT_TRUE(master->lastAsMaster);
        }
    }
}

TEST(SyncUpdater, GroupPassesNeitherAllocateNorLock)
{
    auto updater = kiv::makeRef<kiv::SyncUpdater>();
    auto master = kiv::makeRef<RecordingSyncable>(126.0, true);
    auto follower = kiv::makeRef<RecordingSyncable>(126.0, true);
    updater->setMaster(0, master.get());
    updater->join(0, follower.get());
    kiv::testing::ScopedRealtimeWatch watch;
    for (int b = 0; b < 1000; ++b) {
        // A deck's phase reset arrives on the audio thread as well.
        if (b % 10 == 0)
            follower->requestGroupPhase(double(b));
        updater->advanceGroups(256, 48000.0f);
        updater->finishGroups(256);
    }
    const kiv::testing::RealtimeCounts counts = watch.stop();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(follower->advancedSamples, 256000);
}

// A phase request belongs to the group its object is in when it asks: it
// moves that group and no other, and it dies with the membership. Both
// groups have standing masters, so only a request moves a phase.
TEST(SyncUpdater, PhaseRequestsMoveOnlyTheGroupTheyWereMadeIn)
{
    using Step = std::function<void(kiv::SyncUpdater&, kiv::Syncable& asker)>;
    struct Case
    {
        const char* name;
        Step steps;
        double phase3, phase4;
    };
    const Case cases[] = {
        {"a member asks", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(3, &a);
             a.requestGroupPhase(2.5);
         }, 2.5, 0.0},
        {"the master asks", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.setMaster(3, &a);
             a.requestGroupPhase(2.5);
         }, 2.5, 0.0},
        {"outside any group nothing moves, even after joining",
         [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             a.requestGroupPhase(2.5);
             u.join(3, &a);
         }, 0.0, 0.0},
        {"joining the own group again keeps the request", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(3, &a);
             a.requestGroupPhase(2.5);
             u.join(3, &a);
         }, 2.5, 0.0},
        {"becoming the own group's master keeps the request", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(3, &a);
             a.requestGroupPhase(2.5);
             u.setMaster(3, &a);
         }, 2.5, 0.0},
        {"a request does not follow its object into another group",
         [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(3, &a);
             a.requestGroupPhase(2.5);
             u.join(4, &a);
         }, 0.0, 0.0},
        {"leaving and coming back does not revive a request", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(3, &a);
             a.requestGroupPhase(2.5);
             u.removeMember(3, &a);
             u.join(3, &a);
         }, 0.0, 0.0},
        {"a dropped request moves nothing", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(3, &a);
             a.requestGroupPhase(2.5);
             a.dropGroupPhaseRequest();
         }, 0.0, 0.0},
        {"the last request counts", [](kiv::SyncUpdater& u, kiv::Syncable& a) {
             u.join(4, &a);
             a.requestGroupPhase(2.5);
             a.requestGroupPhase(1.25);
         }, 0.0, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto updater = kiv::makeRef<kiv::SyncUpdater>();
        auto standing3 = kiv::makeRef<RecordingSyncable>(120.0, false);
        auto standing4 = kiv::makeRef<RecordingSyncable>(120.0, false);
        auto asker = kiv::makeRef<RecordingSyncable>(120.0, false);
        updater->setMaster(3, standing3.get());
        updater->setMaster(4, standing4.get());
        c.steps(*updater, *asker);
        updater->advanceGroups(441, 44100.0f);
        EXPECT_DOUBLE_EQ(updater->group(3)->phase.load(), c.phase3);
        EXPECT_DOUBLE_EQ(updater->group(4)->phase.load(), c.phase4);
        double left = 0.0;
        EXPECT_FALSE(asker->pendingGroupPhase(left)) << "one advance takes or drops every request";
        // Nothing is applied twice.
        updater->advanceGroups(441, 44100.0f);
        EXPECT_DOUBLE_EQ(updater->group(3)->phase.load(), c.phase3);
        EXPECT_DOUBLE_EQ(updater->group(4)->phase.load(), c.phase4);
    }
}

// The audio thread asks for phases while a control thread moves the asker
// between groups: the request never reads the membership the control thread
// writes (ThreadSanitizer watches this run), and no group takes a phase
// nobody asked for.
TEST(SyncUpdater, PhaseRequestsOnTheAudioThreadRaceNoMembershipChange)
{
    auto updater = kiv::makeRef<kiv::SyncUpdater>();
    auto standing3 = kiv::makeRef<RecordingSyncable>(120.0, false);
    auto standing4 = kiv::makeRef<RecordingSyncable>(120.0, false);
    auto asker = kiv::makeRef<RecordingSyncable>(120.0, false);
    updater->setMaster(3, standing3.get());
    updater->setMaster(4, standing4.get());
    constexpr double kAsked = 7.0;
    constexpr int kMoves = 3000;
    constexpr long kMinimumBlocks = 3000;

    // The audio side takes the groups with their masters once before the
    // writes begin: a reader that a busy writer keeps from taking a newer
    // copy goes on with the one it has.
    updater->advanceGroups(64, 44100.0f);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> strayPhases{0};
    kiv::testing::RealtimeCounts counts;
    {
        kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
        std::thread audio([&] {
            kiv::testing::watchThisThread(true);
            while (!stop.load() || blocks.load() < kMinimumBlocks) {
                asker->requestGroupPhase(kAsked);
                updater->advanceGroups(64, 44100.0f);
                updater->finishGroups(64);
                for (int g : {3, 4}) {
                    const double phase = updater->group(g)->phase.load();
                    if (phase != 0.0 && phase != kAsked)
                        strayPhases.fetch_add(1);
                }
                blocks.fetch_add(1);
            }
            kiv::testing::watchThisThread(false);
        });
        for (int i = 0; i < kMoves; ++i) {
            switch (i % 3) {
            case 0: updater->join(3, asker.get()); break;
            case 1: updater->join(4, asker.get()); break;
            default: updater->removeMember(4, asker.get()); break;
            }
        }
        stop.store(true);
        audio.join();
        counts = watch.stop();
    }
    EXPECT_EQ(strayPhases.load(), 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);

    // Once the moves are over, a request lands in the asker's group alone.
    updater->join(4, asker.get());
    updater->advanceGroups(64, 44100.0f);
    const double before3 = updater->group(3)->phase.load();
    asker->requestGroupPhase(1.5);
    updater->advanceGroups(64, 44100.0f);
    EXPECT_DOUBLE_EQ(updater->group(4)->phase.load(), 1.5);
    EXPECT_DOUBLE_EQ(updater->group(3)->phase.load(), before3);
}
