// How the controller's queue admits, collapses, cancels and fails jobs, as
// one table of scenarios over probe jobs.
#include "Orvane/Controller/Database/Jobs/SequenceWithProgress.h"
#include "Orvane/Controller/Database/Jobs/TrackByFilePathJobs.h"
#include "Orvane/Controller/Database/Jobs/tests/JobTestSupport.h"

#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <gtest/gtest.h>

namespace jobs::testing
{
namespace
{
// A tempo update whose body is held at its first run and counted; equal
// tempo updates are its equivalents, as for the real job.
class TempoProbe : public UpdateTrackByFilePathJob
{
public:
    TempoProbe(std::string name, std::shared_ptr<ProbeBoard> board, double tempo)
        : UpdateTrackByFilePathJob({}, QStringLiteral("/media/usb/Music/a.mp3"), true, tempo)
        , m_name(std::move(name))
        , m_board(std::move(board))
    {
    }

protected:
    void runOnce(ThreadWeaver::JobPointer, ThreadWeaver::Thread*) override
    {
        m_board->log(m_name + "#");
        if (m_runs++ == 0)
            m_board->waitForRelease(m_name, [] { return false; });
    }

private:
    std::string m_name;
    std::shared_ptr<ProbeBoard> m_board;
    int m_runs = 0;
};

void writeCommand(ControllerHarness& h, const char* command, const QString& id)
{
    const kiv::refptr<Property> property = h.map->getProperty(std::string("/Jobs/") + command);
    const auto text = property->getTranslator<StringTranslator>();
    ASSERT_TRUE(text);
    text->setString(id);
    EXPECT_EQ(text->text(), QString()) << "the command resets its property";
}

ProbeOptions held(std::vector<QString> drives = {}, int releasedDrives = 0)
{
    ProbeOptions options;
    options.behaviour = Behaviour::Held;
    options.drives = std::move(drives);
    options.releasedDrives = releasedDrives;
    return options;
}

bool started(ControllerHarness& h, const std::string& name)
{
    return waitUntil([&] { return h.board->happened(name + "+"); });
}

struct PolicyCase
{
    const char* name;
    std::function<void(ControllerHarness&)> scenario;
    // The probes' starts and ends, in order, once everything has settled.
    std::string events;
};

const PolicyCase kCases[] = {
    {"a blocking job holds back jobs enqueued after it",
     [](ControllerHarness& h) {
         h.probe("A", held(), true);
         ASSERT_TRUE(started(h, "A"));
         h.probe("N");
         pumpFor(kQuietMs);
         EXPECT_FALSE(h.board->happened("N+")) << "a normal job started beside a blocking one";
         h.board->release("A");
     },
     "A+ A- N+ N-"},
    {"a running normal job goes on while a blocking job waits for nothing",
     [](ControllerHarness& h) {
         h.probe("N", held());
         ASSERT_TRUE(started(h, "N"));
         h.probe("B", {}, true);
         ASSERT_TRUE(waitUntil([&] { return h.ended("B"); }));
         h.board->release("N");
     },
     "N+ B+ B- N-"},
    {"two blocking jobs run one after the other",
     [](ControllerHarness& h) {
         h.probe("B1", held(), true);
         ASSERT_TRUE(started(h, "B1"));
         h.probe("B2", {}, true);
         pumpFor(kQuietMs);
         EXPECT_FALSE(h.board->happened("B2+")) << "two blocking jobs ran at once";
         h.board->release("B1");
     },
     "B1+ B1- B2+ B2-"},
    {"a blocking job cancelled before it ran releases the queue",
     [](ControllerHarness& h) {
         h.probe("G", held(), true);
         ASSERT_TRUE(started(h, "G"));
         h.probe("B", {}, true);
         h.probe("N");
         writeCommand(h, "CancelJob", h.id("B"));
         EXPECT_TRUE(h.gone("B"));
         h.board->release("G");
         EXPECT_TRUE(waitUntil([&] { return h.ended("N"); })) << "the queue stalled behind the cancelled job";
         EXPECT_FALSE(h.ended("B")) << "a dequeued job does not end through the queue";
     },
     "G+ G- N+ N-"},
    {"a blocking job dequeued before it ran releases the queue",
     [](ControllerHarness& h) {
         h.probe("G", held(), true);
         ASSERT_TRUE(started(h, "G"));
         h.probe("B", {}, true);
         h.probe("N");
         writeCommand(h, "DequeueJob", h.id("B"));
         h.board->release("G");
         EXPECT_TRUE(waitUntil([&] { return h.ended("N"); })) << "the queue stalled behind the dequeued job";
     },
     "G+ G- N+ N-"},
    {"a throwing body fails only itself and the queue goes on",
     [](ControllerHarness& h) {
         ProbeOptions throws;
         throws.behaviour = Behaviour::Throws;
         h.probe("T", throws, true);
         h.probe("N");
         ASSERT_TRUE(waitUntil([&] { return h.ended("T") && h.ended("N"); }));
         EXPECT_EQ(h.status("T"), ThreadWeaver::JobInterface::Status_Failed);
         EXPECT_EQ(h.status("N"), ThreadWeaver::JobInterface::Status_Success);
         EXPECT_EQ(h.controller->jobError(), QByteArray(R"({"message":"the disk said no","title":"Job failed"})"));
     },
     "T+ T- N+ N-"},
    {"equal tempo updates collapse into one rerun of the running one",
     [](ControllerHarness& h) {
         h.enqueue("U1", new TempoProbe("U1", h.board, 120.0));
         ASSERT_TRUE(waitUntil([&] { return h.board->happened("U1#"); }));
         for (const char* name : {"U2", "U3", "U4"})
             h.enqueue(name, new TempoProbe(name, h.board, 120.0));
         h.enqueue("V", new TempoProbe("V", h.board, 121.0));
         ASSERT_TRUE(waitUntil([&] { return h.ended("U2") && h.ended("U3") && h.ended("U4"); }));
         h.board->release("V");
         h.board->release("U1");
         ASSERT_TRUE(waitUntil([&] { return h.ended("U1") && h.ended("V"); }));
         EXPECT_EQ(h.board->count("U1#"), 2) << "one rerun for three equal requests";
         for (const char* name : {"U2#", "U3#", "U4#"})
             EXPECT_EQ(h.board->count(name), 0) << name;
         EXPECT_EQ(h.board->count("V#"), 1) << "another tempo is no equivalent";
         EXPECT_EQ(IdempotentJob::runningCount(), 0u);
     },
     ""},
    {"abortJobsUsingDrive aborts exactly the jobs that registered that drive",
     [](ControllerHarness& h) {
         h.probe("D1", held({QStringLiteral("/media/usbA/Music/a.mp3")}));
         h.probe("D2", held({QStringLiteral("/media/usbB/Music/b.mp3")}));
         h.probe("D3", held({QStringLiteral("/media/usbA/x"), QStringLiteral("/media/usbA/y")}, 1));
         h.probe("D4", held({QStringLiteral("/media/usbA/z")}, 1));
         ASSERT_TRUE(waitUntil([&] {
             return h.board->happened("D1+") && h.board->happened("D2+") && h.board->happened("D3+") &&
                 h.board->happened("D4+");
         }));
         h.controller->abortJobsUsingDrive(QStringLiteral("/media/usbA"));
         ASSERT_TRUE(waitUntil([&] { return h.ended("D1") && h.ended("D3"); }));
         pumpFor(kQuietMs);
         EXPECT_FALSE(h.ended("D2")) << "a job on another drive was aborted";
         EXPECT_FALSE(h.ended("D4")) << "a job that released the drive was aborted";
         EXPECT_EQ(h.status("D1"), ThreadWeaver::JobInterface::Status_Aborted);
         EXPECT_EQ(h.status("D3"), ThreadWeaver::JobInterface::Status_Aborted);
         h.board->release("D2");
         h.board->release("D4");
         ASSERT_TRUE(waitUntil([&] { return h.ended("D2") && h.ended("D4"); }));
         EXPECT_EQ(h.board->count("D2!") + h.board->count("D4!"), 0);
     },
     ""},
    {"a sequence weighted 1, 1, 2 with its third job at one half is at three quarters",
     [](ControllerHarness& h) {
         auto* sequence = new SequenceWithProgress();
         ProbeOptions third = held();
         third.progress = 0.5f;
         sequence->addJob(ThreadWeaver::JobPointer(new ProbeJob("S1", h.board, {})), 1);
         sequence->addJob(ThreadWeaver::JobPointer(new ProbeJob("S2", h.board, {})), 1);
         sequence->addJob(ThreadWeaver::JobPointer(new ProbeJob("S3", h.board, third)), 2);
         h.enqueue("S", sequence);
         const kiv::refptr<Property> progress =
             h.map->getProperty("/Jobs/" + h.id("S").toStdString() + "/Progress");
         ASSERT_TRUE(started(h, "S3"));
         EXPECT_TRUE(waitUntil([&] { return PropertyValues::unnormalized(progress.get()) == 75.0f; }))
             << "the sequence shows " << PropertyValues::unnormalized(progress.get());
         h.board->release("S3");
         ASSERT_TRUE(waitUntil([&] { return h.ended("S"); }));
         EXPECT_EQ(h.status("S"), ThreadWeaver::JobInterface::Status_Success);
     },
     "S1+ S1- S2+ S2- S3+ S3-"},
};

TEST(JobPolicyTest, Scenarios)
{
    for (const PolicyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        c.scenario(h);
        EXPECT_TRUE(waitUntil([&] { return h.allGone(); })) << "a job never left the controller";
        if (!c.events.empty()) {
            EXPECT_EQ(h.board->events(), c.events);
        }
        EXPECT_EQ(h.controller->policy().blockingCount(), 0u);
        EXPECT_TRUE(h.controller->allJobs().isEmpty());
    }
}
} // namespace
} // namespace jobs::testing
