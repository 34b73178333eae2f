// The controller as the state map shows it: the "/Jobs" lists, one node per
// job with its status, progress and abort request, and the commands.
#include "Orvane/Controller/Database/Jobs/tests/JobTestSupport.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <thread>

namespace jobs::testing
{
namespace
{
class PriorityProbe : public ProbeJob
{
public:
    PriorityProbe(std::string name, std::shared_ptr<ProbeBoard> board, int priority)
        : ProbeJob(std::move(name), std::move(board), {})
        , m_priority(priority)
    {
    }
    int priority() const override { return m_priority; }

private:
    int m_priority;
};

class JobControllerTest : public ::testing::Test
{
protected:
    kiv::refptr<Property> property(const std::string& path) { return h.map->getProperty(path); }
    kiv::refptr<Property> jobProperty(const std::string& name, const char* leaf)
    {
        return property("/Jobs/" + h.id(name).toStdString() + "/" + leaf);
    }
    QString statusOf(const kiv::refptr<Property>& status)
    {
        const auto list = status->getTranslator<StringListTranslator>();
        return list ? list->string() : QStringLiteral("<none>");
    }
    // The lists reach the state map once per turn of the event loop.
    QStringList listOf(const char* leaf)
    {
        QCoreApplication::processEvents();
        const auto list = property(std::string("/Jobs/") + leaf)->getTranslator<StringListTranslator>();
        return list ? list->entries() : QStringList{QStringLiteral("<none>")};
    }
    void write(const char* command, const QString& text)
    {
        property(std::string("/Jobs/") + command)->getTranslator<StringTranslator>()->setString(text);
    }
    void trigger(const std::string& path)
    {
        property(path)->getTranslator<TwoStateTranslator>()->setIndex(1);
    }
    bool nodeListed(const std::string& name)
    {
        const std::string id = h.id(name).toStdString();
        return ChildListPayload::indexOf(property("/Jobs/children")->getState(), id.c_str()) >= 0;
    }

    ControllerHarness h;
};

TEST_F(JobControllerTest, ANodeFollowsItsJobFromNewToItsEnd)
{
    struct Case
    {
        const char* name;
        Behaviour behaviour;
        const char* finalStatus;
    };
    const Case cases[] = {
        {"ends well", Behaviour::Quick, "Succeeded"},
        {"throws", Behaviour::Throws, "Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gate = std::string("gate-") + c.name;
        ProbeOptions held;
        held.behaviour = Behaviour::Held;
        h.probe(gate, held, true);
        ASSERT_TRUE(waitUntil([&] { return h.board->happened(gate + "+"); }));
        ProbeOptions options;
        options.behaviour = c.behaviour;
        h.probe(c.name, options);
        const auto status = jobProperty(c.name, "Status");
        EXPECT_EQ(statusOf(status), "New") << "held back by the blocking job";
        EXPECT_EQ(jobProperty(c.name, "Name")->getTranslator<StringTranslator>()->text(), QString(c.name));
        EXPECT_EQ(jobProperty(c.name, "Icon")->getTranslator<StringTranslator>()->text(), "Default");
        EXPECT_TRUE(nodeListed(c.name));
        EXPECT_TRUE(listOf("EnqueuedJobs").contains(h.id(c.name)));
        h.board->release(gate);
        ASSERT_TRUE(waitUntil([&] { return h.ended(c.name); }));
        EXPECT_EQ(statusOf(status), c.finalStatus);
        EXPECT_FALSE(nodeListed(c.name));
        EXPECT_FALSE(h.map->findProperty("/Jobs/" + h.id(c.name).toStdString() + "/Status"))
            << "the node's properties leave the map with the job";
        EXPECT_FALSE(listOf("AllJobs").contains(h.id(c.name)));
    }
}

TEST_F(JobControllerTest, IdsCountFromOneAndAreNeverReused)
{
    ProbeOptions held;
    held.behaviour = Behaviour::Held;
    h.probe("A", held, true);
    h.probe("B");
    EXPECT_EQ(h.id("A"), "Job_1");
    EXPECT_EQ(h.id("B"), "Job_2");
    EXPECT_TRUE(h.controller->dequeueJob(nullptr) == false);
    write("DequeueJob", h.id("B"));
    EXPECT_TRUE(h.gone("B"));
    h.probe("C");
    EXPECT_EQ(h.id("C"), "Job_3");
    h.board->release("A");
}

TEST_F(JobControllerTest, DequeueingAWaitingJobRemovesItsTracesWithoutEndingIt)
{
    int doneSignals = 0;
    QObject::connect(h.controller.get(), &JobController::jobDone, [&](ThreadWeaver::JobPointer) { ++doneSignals; });
    ProbeOptions held;
    held.behaviour = Behaviour::Held;
    h.probe("Running", held, true);
    ASSERT_TRUE(waitUntil([&] { return listOf("RunningJobs").contains(h.id("Running")); }));
    bool beaconDone = false;
    const auto beacon = h.probe("Waiting");
    QObject::connect(beacon.data(), &JobEndBeacon::done, [&] { beaconDone = true; });

    write("DequeueJob", h.id("Running"));
    EXPECT_TRUE(listOf("RunningJobs").contains(h.id("Running"))) << "a running job cannot be dequeued";
    write("DequeueJob", h.id("Waiting"));
    EXPECT_TRUE(beaconDone);
    EXPECT_FALSE(nodeListed("Waiting"));
    for (const char* list : {"EnqueuedJobs", "RunningJobs", "HighPriorityJobs", "AllJobs"})
        EXPECT_FALSE(listOf(list).contains(h.id("Waiting"))) << list;
    EXPECT_EQ(property("/Jobs/DequeueJob")->getTranslator<StringTranslator>()->text(), QString());
    h.board->release("Running");
    ASSERT_TRUE(waitUntil([&] { return h.ended("Running"); }));
    pumpFor(kQuietMs);
    EXPECT_EQ(doneSignals, 1) << "only the job that ran is done";
    EXPECT_FALSE(h.board->happened("Waiting+"));
}

TEST_F(JobControllerTest, OnlyPrioritiesAbove100AreListedAsHigh)
{
    ProbeOptions held;
    held.behaviour = Behaviour::Held;
    h.probe("Gate", held, true);
    h.enqueue("P100", new PriorityProbe("P100", h.board, 100));
    h.enqueue("P101", new PriorityProbe("P101", h.board, 101));
    EXPECT_EQ(listOf("HighPriorityJobs"), QStringList{h.id("P101")});
    EXPECT_EQ(listOf("AllJobs"), (QStringList{h.id("Gate"), h.id("P100"), h.id("P101")}));
    h.board->release("Gate");
}

TEST_F(JobControllerTest, RequestAbortIsEditableForInterruptableJobsAndAbortsThem)
{
    ProbeOptions held;
    held.behaviour = Behaviour::Held;
    h.enqueue("Fixed", new ProbeJob("Fixed", h.board, held), false, false);
    h.enqueue("Stoppable", new ProbeJob("Stoppable", h.board, held), false, true);
    EXPECT_FALSE(PropertyValues::editable(jobProperty("Fixed", "RequestAbort").get()));
    EXPECT_TRUE(PropertyValues::editable(jobProperty("Stoppable", "RequestAbort").get()));
    ASSERT_TRUE(waitUntil([&] { return h.board->happened("Stoppable+"); }));
    trigger("/Jobs/" + h.id("Stoppable").toStdString() + "/RequestAbort");
    ASSERT_TRUE(waitUntil([&] { return h.ended("Stoppable"); }));
    EXPECT_EQ(h.status("Stoppable"), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_TRUE(h.controller->jobError().isEmpty()) << "an aborted job leaves the error report alone";
    h.board->release("Fixed");
}

TEST_F(JobControllerTest, ProgressShowsAsPercentAndUndeterminedIsNotEditable)
{
    struct Case
    {
        float reported;
        float shown;
        bool editable;
    };
    const Case cases[] = {{0.5f, 50.0f, true}, {-1.0f, 0.0f, false}, {0.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const std::string name = "P" + std::to_string(c.reported);
        ProbeOptions options;
        options.behaviour = Behaviour::Held;
        options.progress = c.reported;
        h.probe(name, options);
        const auto progress = jobProperty(name, "Progress");
        ASSERT_TRUE(waitUntil([&] {
            return PropertyValues::unnormalized(progress.get()) == c.shown &&
                PropertyValues::editable(progress.get()) == c.editable && h.board->happened(name + "+");
        })) << PropertyValues::unnormalized(progress.get());
        h.board->release(name);
        ASSERT_TRUE(waitUntil([&] { return h.ended(name); }));
    }
}

void triggerOn(ControllerHarness& h, const std::string& path)
{
    h.map->getProperty(path)->getTranslator<TwoStateTranslator>()->setIndex(1);
}

TEST(JobControllerCommandsTest, CommandsThatAbortAndDetachJobs)
{
    struct Case
    {
        const char* name;
        std::function<void(ControllerHarness&)> command;
        // Whether the running job is asked to abort; the waiting job is
        // dequeued by every command but CancelRunningJobs.
        bool runningAborted;
        bool waitingDequeued;
    };
    const Case cases[] = {
        {"CancelAllJobs", [](ControllerHarness& h) { triggerOn(h, "/Jobs/CancelAllJobs"); }, true, true},
        {"quitting",
         [](ControllerHarness& h) { PropertyValues::setTwoState(h.map->getProperty("/Client/Quit").get(), true); },
         true, true},
        {"CancelRunningJobs", [](ControllerHarness& h) { triggerOn(h, "/Jobs/CancelRunningJobs"); }, true, false},
        {"DequeueAllJobs", [](ControllerHarness& h) { triggerOn(h, "/Jobs/DequeueAllJobs"); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
        // The application's quit switch exists before the controller.
        map->getProperty("/Client/Quit")->set(State::makeTwoState("Off", "On", 0), true);
        ControllerHarness h(map);
        ProbeOptions held;
        held.behaviour = Behaviour::Held;
        h.probe("R", held, true);
        ASSERT_TRUE(waitUntil([&] { return h.board->happened("R+"); }));
        h.probe("W");
        c.command(h);
        EXPECT_EQ(waitUntil([&] { return h.board->happened("R!"); }, c.runningAborted ? kWaitMs : kQuietMs),
                  c.runningAborted);
        if (c.waitingDequeued) {
            EXPECT_TRUE(waitUntil([&] { return h.gone("W"); }));
        }
        h.board->release("R");
        ASSERT_TRUE(waitUntil([&] { return h.allGone(); }));
        EXPECT_EQ(h.board->happened("W+"), !c.waitingDequeued);
        EXPECT_EQ(h.controller->policy().blockingCount(), 0u);
    }
}

TEST(JobControllerCommandsTest, FakeJobsShowUpAndCancelAllTakesThemAway)
{
    ControllerHarness h;
    triggerOn(h, "/Jobs/SpawnFakeJobs");
    const int spawned = h.controller->allJobs().size();
    EXPECT_GE(spawned, 1);
    EXPECT_LE(spawned, 10);
    triggerOn(h, "/Jobs/CancelAllJobs");
    EXPECT_TRUE(waitUntil([&] { return h.controller->allJobs().isEmpty(); }));
}

TEST(JobControllerCommandsTest, AJobQueuedFromAWorkerThreadArrivesOnTheControllersThread)
{
    ControllerHarness h;
    QSharedPointer<JobEndBeacon> beacon(nullptr);
    bool returned = false;
    std::thread worker([&] {
        beacon = h.controller->enqueueJob(new ProbeJob("Posted", h.board, {}), QStringLiteral("Posted"));
        returned = true;
    });
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(beacon.isNull()) << "no beacon for a call from another thread";
    EXPECT_TRUE(waitUntil([&] { return h.board->happened("Posted-"); }));
    EXPECT_TRUE(waitUntil([&] { return h.controller->allJobs().isEmpty(); }));
}
} // namespace
} // namespace jobs::testing
