// The analysis manager with real analyzer processes: Kestrune in its scripted
// mode plays the analyzer's part of each job (split messages, broken ones,
// early data, a dropped connection, a failure) and records every command it
// receives, so each case checks both what the requester saw and what went
// over the wire.
#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/FileTrackData.h"
#include "Rovuve/TrackData/BeatGrid.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

namespace analyzerlink_test {

QCoreApplication* application()
{
    if (QCoreApplication::instance())
        return QCoreApplication::instance();
    static int argc = 1;
    static char name[] = "Loading_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// Analyzer processes start slowly on a loaded machine.
bool waitLong(const std::function<bool()>& done)
{
    return kiv::testing::waitFor(done, 20000);
}

// Everything a requester sees of one job, in order.
struct Seen
{
    QStringList events;
    double bpm = -1.0;
    int error = -1;
    bool ended = false;
    QList<QByteArray> beatChunks;
};

struct LinkFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<AnalysisManager> manager;
    std::vector<std::shared_ptr<Seen>> seen;

    void SetUp() override
    {
        application();
        ASSERT_TRUE(dir.isValid());
        qputenv("KESTRUNE_RECORD", dir.filePath("record").toUtf8());
        qputenv("KESTRUNE_SCRIPT", dir.filePath("script").toUtf8());
    }
    void TearDown() override
    {
        manager.reset();
        qunsetenv("KESTRUNE_RECORD");
        qunsetenv("KESTRUNE_SCRIPT");
    }
    void start(const char* script, int analyzers = 1, int timeLimitMs = AnalysisJob::kDefaultTimeLimitMs)
    {
        QFile file(dir.filePath("script"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        manager = std::make_unique<AnalysisManager>(analyzers, nullptr, QStringLiteral(KESTRUNE_PATH));
        manager->setJobTimeLimit(timeLimitMs);
        ASSERT_TRUE(waitLong([&] { return manager->idleConnectionCount() == analyzers; }));
    }
    // The commands the analyzers received, as "<verb> [detail]" lines.
    QStringList record(bool withPid = false) const
    {
        QFile file(dir.filePath("record"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << (withPid ? line : line.section(QLatin1Char(' '), 1));
        return lines;
    }
    QPointer<AnalysisJob> queue(const QString& path)
    {
        auto* job = new AnalysisJob(path, QByteArray(12, '\0'));
        auto s = std::make_shared<Seen>();
        seen.push_back(s);
        QObject::connect(job, &AnalysisJob::started, [s] { s->events << "started"; });
        QObject::connect(job, &AnalysisJob::progress, [s](double p) { s->events << QString("progress %1").arg(p); });
        QObject::connect(job, &AnalysisJob::beatDataChunkReceived, [s](QByteArray chunk) {
            s->events << "beat chunk";
            s->beatChunks << chunk;
        });
        QObject::connect(job, &AnalysisJob::stopped, [s] {
            s->events << "stopped";
            s->ended = true;
        });
        QObject::connect(job, &AnalysisJob::finished, [s](double bpm) {
            s->events << QString("finished %1").arg(bpm);
            s->bpm = bpm;
            s->ended = true;
        });
        QObject::connect(job, &AnalysisJob::error, [s](AnalysisJob::Error e) {
            s->events << QString("error %1").arg(int(e));
            s->error = int(e);
            s->ended = true;
        });
        manager->queueJob(job);
        return job;
    }
    int liveProcesses() const
    {
        int live = 0;
        for (const QPointer<QProcess>& p : manager->processes())
            live += p && p->state() == QProcess::Running ? 1 : 0;
        return live;
    }
    qint64 pidOf(int index) const
    {
        const QPointer<QProcess> p = manager->processes().value(index);
        return p ? p->processId() : 0;
    }
};

TEST_F(LinkFixture, SplitMessagesAndRepliesBeforeTheStartAreHandledAsTheAnalyzerMeantThem)
{
    start("job 1\n"
          "  send 3 f32:0.125\n"       // before "started": ignored
          "  send 4 text:early\n"      // likewise
          "  send 8\n"
          "  split 7 3 f32:0.5\n"
          "  grid 128 441000\n"
          "  split 30 10 f64:128\n");
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "progress 0.5", "beat chunk", "finished 128"}));
    ASSERT_EQ(seen[0]->beatChunks.size(), 1);
    const auto grid = BeatGrid::fromByteArray(seen[0]->beatChunks.first());
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->averageBpm(), 128.0, 1e-6);
    EXPECT_EQ(record(), (QStringList{"connect", "start /music/a.flac"}));
    EXPECT_EQ(manager->idleConnectionCount(), 1) << "a finished analyzer takes the next job";
}

TEST_F(LinkFixture, AMalformedReplyFailsOnlyItsJobWithOneLogLine)
{
    struct Case
    {
        const char* name;
        const char* step;
    };
    const Case cases[] = {
        {"bad CRC", "badcrc 10 f64:128"},
        {"length past any message", "badlength 4"},
        {"unknown command", "send 99 text:what"},
        {"progress of two bytes", "send 3 hex:0000"},
        {"tempo that is no number", "send 10 f64:nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        QFile::remove(dir.filePath("record"));
        const QByteArray script = QByteArray("job 1\n send 8\n ") + c.step + "\njob 2\n send 8\n finish 120\n";
        start(script.constData());
        kiv::testing::LogCapture log;
        queue("/music/broken.flac");
        ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
        EXPECT_EQ(seen[0]->events, (QStringList{"started", "error 2"}));
        EXPECT_EQ(log.count(QtWarningMsg, "/music/broken.flac"), 1) << log.texts().join('\n').toStdString();
        // The analyzer that sent it is replaced, and the next job runs.
        queue("/music/next.flac");
        ASSERT_TRUE(waitLong([&] { return seen[1]->ended; }));
        EXPECT_EQ(seen[1]->events, (QStringList{"started", "finished 120"}));
        EXPECT_EQ(manager->processes().size(), 2);
        manager.reset();
    }
}

TEST_F(LinkFixture, AnAnalyzerThatReportsAFailureKeepsWorking)
{
    start("job 1\n send 8\n fail\n job 2\n send 8\n finish 99.5\n");
    queue("/music/a.flac");
    queue("/music/b.flac");
    ASSERT_TRUE(waitLong([&] { return seen[1]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "error 1"}));
    EXPECT_EQ(seen[1]->events, (QStringList{"started", "finished 99.5"}));
    EXPECT_EQ(manager->processes().size(), 1);
    const QStringList lines = record(true);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].section(' ', 0, 0), lines[2].section(' ', 0, 0)) << "both jobs on one analyzer";
}

TEST_F(LinkFixture, WhatAnAnalyzerSaysWithoutAJobIsDropped)
{
    start("connect\n send 8\n send 10 f64:77\n send 3 f32:0.9\n"
          "job 1\n send 8\n finish 128\n");
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "finished 128"}));
}

TEST_F(LinkFixture, AConnectionLostDuringAJobIsReplacedAndTheJobRetriedOnce)
{
    start("job 1\n send 8\n send 3 f32:0.25\n disconnect\n"
          "job 2\n send 8\n finish 128\n");
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "progress 0.25", "started", "finished 128"}));
    EXPECT_EQ(manager->processes().size(), 2) << "exactly one replacement";
    EXPECT_EQ(record().filter("start").size(), 2);
}

TEST_F(LinkFixture, ASecondLossFailsTheJob)
{
    start("job *\n send 8\n disconnect\n");
    kiv::testing::LogCapture log;
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "started", "error 0"}));
    EXPECT_EQ(log.count(QtWarningMsg, "/music/a.flac"), 1);
    EXPECT_EQ(record().filter("start").size(), 2) << "one retry, no more";
    // Each lost analyzer was replaced, so the pool keeps its size.
    EXPECT_EQ(manager->processes().size(), 3);
    ASSERT_TRUE(waitLong([&] { return manager->idleConnectionCount() == 1; }));
}

TEST_F(LinkFixture, AnAnalyzerKilledWhileIdleIsReplacedOnce)
{
    start("job *\n send 8\n finish 128\n");
    const qint64 pid = pidOf(0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitLong([&] { return manager->processes().size() == 2 && manager->idleConnectionCount() == 1; }));
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "finished 128"}));
    EXPECT_EQ(manager->processes().size(), 2);
    EXPECT_EQ(liveProcesses(), 1);
}

TEST_F(LinkFixture, AnAnalyzerKilledWhileBusyIsReplacedOnceAndTheJobRetried)
{
    start("job 1\n send 8\n hang\njob 2\n send 8\n finish 128\n");
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->events.contains("started"); }));
    ASSERT_EQ(::kill(pid_t(pidOf(0)), SIGKILL), 0);
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "started", "finished 128"}));
    EXPECT_EQ(manager->processes().size(), 2);
    EXPECT_EQ(record().filter("start").size(), 2);
}

TEST_F(LinkFixture, AJobDeletedByItsRequesterWhileRunningFreesNoBusyAnalyzer)
{
    start("job 1\n send 8\n hang\njob 2\n send 8\n finish 128\n");
    QPointer<AnalysisJob> job = queue("/music/gone.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->events.contains("started"); }));
    delete job.data();
    queue("/music/next.flac");
    ASSERT_TRUE(waitLong([&] { return seen[1]->ended; }));
    EXPECT_EQ(seen[1]->events, (QStringList{"started", "finished 128"}));
    EXPECT_EQ(manager->processes().size(), 2);
}

TEST_F(LinkFixture, AnalyzersThatDieAtOnceAreReplacedOnlySoOften)
{
    QFile file(dir.filePath("script"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("connect\n disconnect\n");
    file.close();
    kiv::testing::LogCapture log;
    manager = std::make_unique<AnalysisManager>(1, nullptr, QStringLiteral(KESTRUNE_PATH));
    // Nine analyzers start and die one after the other; on a loaded machine
    // that takes longer than one start, but always less than the window.
    ASSERT_TRUE(kiv::testing::waitFor([&] { return log.contains("no more replacements"); },
                                      AnalysisManager::kReplacementWindowMs - 5000));
    EXPECT_EQ(manager->processes().size(), 1 + AnalysisManager::kMaxReplacementsPerWindow);
    EXPECT_EQ(log.count("no more replacements"), 1);
}

TEST_F(LinkFixture, AJobOverItsTimeLimitFails)
{
    start("job 1\n send 8\n hang\njob 2\n send 8\n finish 128\n", 1, 1500);
    kiv::testing::LogCapture log;
    queue("/music/slow.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "error 3"}));
    EXPECT_EQ(log.count(QtWarningMsg, "/music/slow.flac"), 1);
    queue("/music/next.flac");
    ASSERT_TRUE(waitLong([&] { return seen[1]->ended; }));
    EXPECT_EQ(seen[1]->events.last(), "finished 128");
    EXPECT_EQ(manager->processes().size(), 2);
}

TEST_F(LinkFixture, JobsRunInQueueOrderAndStopsReachOnlyWhatRuns)
{
    start("job 1\n send 8\n waitstop\n send 9\njob *\n send 8\n finish 128\n");
    const QPointer<AnalysisJob> first = queue("/music/a.flac");
    queue("/music/b.flac");
    queue("/music/c.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->events.contains("started"); }));
    EXPECT_EQ(manager->pendingJobCount(), 2);
    // A waiting job ends at once, without a word to any analyzer.
    manager->onStopAnalysisDeferred("/music/b.flac");
    EXPECT_EQ(seen[1]->events, QStringList{"stopped"});
    // A running one is asked once, however often it is told.
    manager->onStopAnalysisDeferred("/music/a.flac");
    ASSERT_TRUE(first);
    first->stop();
    manager->onStopAnalysisDeferred("/music/none.flac");
    ASSERT_TRUE(waitLong([&] { return seen[2]->ended; }));
    EXPECT_EQ(seen[0]->events, (QStringList{"started", "stopped"}));
    EXPECT_EQ(seen[2]->events, (QStringList{"started", "finished 128"}));
    EXPECT_EQ(record(), (QStringList{"connect", "start /music/a.flac", "stop", "start /music/c.flac"}));
}

TEST_F(LinkFixture, TheManagersEndTellsEveryAnalyzerToQuit)
{
    start("job *\n send 8\n hang\n", 2);
    queue("/music/a.flac");
    ASSERT_TRUE(waitLong([&] { return seen[0]->events.contains("started"); }));
    QList<QPointer<QProcess>> processes = manager->processes();
    manager.reset();
    EXPECT_EQ(record().filter("quit").size(), 2);
    for (const QPointer<QProcess>& p : processes)
        EXPECT_TRUE(!p || p->state() == QProcess::NotRunning);
}

// A beat answer goes through the same reader as a stored grid: one whose
// working anchors would make the conversions divide by zero is refused with
// one line, and the track keeps the grid it had; the analysis then ends
// without a grid. Unusable originals (which only a reset installs) give way
// to the working anchors and the grid is taken.
TEST_F(LinkFixture, AnAnalyzerGridTheConversionsCannotUseIsRefused)
{
    const std::vector<BeatAnchor> sound{{-88200.0, -4, 24}, {441000.0, 20, 0}};
    auto answer = [&](std::vector<BeatAnchor> working, std::vector<BeatAnchor> original) {
        BeatGrid grid(std::move(working), 44100.0, 441000.0);
        grid.source = 0;
        grid.collection.originalAnchors = std::move(original);
        return QByteArray("send 4 hex:") + BeatGrid::toByteArray(grid).toHex() + "\n";
    };
    struct Case
    {
        const char* name;
        QByteArray step;
        bool taken;
    };
    const Case cases[] = {
        {"a sound grid", answer(sound, sound), true},
        {"original beat counts of zero", answer(sound, {{0.0, 0, 0}, {1000.0, 4, 0}}), true},
        {"anchors 5e-324 apart", answer({{0.0, 0, 4}, {5e-324, 4, 0}}, sound), false},
        {"original anchors 5e-324 apart", answer(sound, {{0.0, 0, 4}, {5e-324, 4, 0}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.filePath("record"));
        start(QByteArray("job 1\n send 8\n " + c.step + " finish 120\n").constData());
        AnalysisManager::setShared(manager.get());
        FileTrackData track(QStringLiteral("/music/grid.flac"), nullptr);
        bool finished = false;
        bool failed = false;
        QObject::connect(&track, &ITrackData::detectionFinished, [&] { finished = true; });
        QObject::connect(&track, &ITrackData::detectionError, [&] { failed = true; });
        kiv::testing::LogCapture log;
        ASSERT_TRUE(track.startAnalysis(AnalysisSettings{}));
        EXPECT_TRUE(waitLong([&] { return finished || failed; }));
        EXPECT_EQ(finished, c.taken);
        EXPECT_EQ(log.count(QtWarningMsg, "refused"), c.taken ? 0 : 1) << log.texts().join(QLatin1Char(10)).toStdString();
        const kiv::refptr<BeatGrid> grid = track.beatGrid();
        EXPECT_EQ(static_cast<bool>(grid), c.taken);
        if (grid) {
            EXPECT_NEAR(grid->averageBpm(), 120.0, 1e-9);
        }
        AnalysisManager::setShared(nullptr);
        manager.reset();
    }
}

} // namespace analyzerlink_test
