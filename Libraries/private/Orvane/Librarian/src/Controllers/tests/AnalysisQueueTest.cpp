// The analysis queue over a temporary library, with a stand-in analyzer: the
// track data the factory hands out records what the queue asks of it, and
// the test plays the analyzer link's part by emitting the detection signals
// a real analysis would send.
#include "Librarian/src/Controllers/AnalysisQueue.h"
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Rovuve/TrackData/tests/StubTrackData.h"

#include <QFile>
#include <QThread>
#include <QtEndian>

#include <map>
#include <set>

namespace
{
using browsertest::waitUntil;

class ScriptedTrackData : public kiv::testing::StubTrackData
{
public:
    ScriptedTrackData(const QString& path, int64_t id)
        : StubTrackData(path, nullptr)
        , m_id(id)
    {
    }
    int64_t trackId() override { return m_id; }
    bool startAnalysis(const AnalysisSettings& settings) override
    {
        lastSettings = settings.bytes;
        ++starts;
        analysing = true;
        return true;
    }
    void stopAnalysis() override
    {
        ++stops;
        analysing = false;
    }
    bool isAnalysing() override { return analysing; }
    bool isInUse() override { return inUse; }
    int key() override { return storedKey; }
    void resetAnalysis() override { ++resets; }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> resets{0};
    std::atomic<bool> analysing{false};
    std::atomic<bool> inUse{false};
    int storedKey = -1;
    QByteArray lastSettings;

private:
    int64_t m_id;
};

class ScriptedFactory : public ITrackDataFactory, public kiv::refcounted
{
public:
    kiv::refptr<ITrackData> createTrackData(const QString& path) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = tracks.find(path);
        return it == tracks.end() ? nullptr : kiv::refptr<ITrackData>(it->second);
    }
    bool saveAllTrackData() override { return true; }

    std::mutex mutex;
    std::map<QString, kiv::refptr<ScriptedTrackData>> tracks;
};

struct AnalysisQueueTest : ::testing::Test
{
    browsertest::BrowserLibrary lib;
    kiv::refptr<ScriptedFactory> factory = kiv::makeRef<ScriptedFactory>();
    QThread queueThread;
    kiv::refptr<AnalysisQueue> queue;
    QObject sink;
    int finishedRuns = 0;
    QList<double> overall;
    QStringList finishedTracks;

    void SetUp() override
    {
        queueThread.setObjectName(QStringLiteral("Analysis Queue Thread"));
        queueThread.start(QThread::LowPriority);
    }
    void TearDown() override
    {
        if (queue) {
            // Back to this thread, so that it goes with no event of its own
            // thread still on the way.
            QThread* here = QThread::currentThread();
            QMetaObject::invokeMethod(queue.get(), [q = queue.get(), here] { q->moveToThread(here); },
                                      Qt::BlockingQueuedConnection);
            queue = nullptr;
        }
        queueThread.quit();
        queueThread.wait();
    }

    void makeQueue(int parallelLimit)
    {
        queue = kiv::makeRef<AnalysisQueue>(parallelLimit, factory, lib.library);
        queue->moveToThread(&queueThread);
        QObject::connect(queue.get(), &AnalysisQueue::analysisFinished, &sink, [this] { ++finishedRuns; });
        QObject::connect(queue.get(), &AnalysisQueue::analysisProgress, &sink,
                         [this](double progress) { overall.append(progress); });
        QObject::connect(queue.get(), &AnalysisQueue::trackAnalysisFinished, &sink,
                         [this](const QString& path) { finishedTracks.append(path); });
    }

    // Tracks of ordinary files on drive A, their files made, and the
    // analyzer's stand-in for each.
    std::vector<int64_t> addTracks(const std::vector<std::string>& titles, int trackType = 1, bool withFiles = true)
    {
        std::vector<librarian::TrackRow> rows;
        for (const auto& title : titles) {
            librarian::TrackRow row;
            const std::string name = title + ".mp3";
            row.path.set(lib.deviceA->getRootPath() + "/" + name);
            row.filename.set(name);
            row.trackType.set(trackType);
            row.setText("title", title);
            rows.push_back(row);
        }
        std::vector<int64_t> ids;
        EXPECT_EQ(lib.library->addTracks(*lib.deviceA->getDatabases().front(), rows, &ids), 0);
        for (size_t i = 0; i < ids.size(); ++i) {
            const QString path = QString::fromStdString(lib.library->trackFilePath(ids[i]));
            if (withFiles) {
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
            std::lock_guard<std::mutex> lock(factory->mutex);
            factory->tracks[path] = kiv::makeRef<ScriptedTrackData>(path, ids[i]);
        }
        return ids;
    }

    ScriptedTrackData& data(int64_t id)
    {
        std::lock_guard<std::mutex> lock(factory->mutex);
        return *factory->tracks.at(QString::fromStdString(lib.library->trackFilePath(id)));
    }

    int running(const std::vector<int64_t>& ids)
    {
        int count = 0;
        for (int64_t id : ids)
            count += data(id).analysing ? 1 : 0;
        return count;
    }

    // The analyzer link's answer for one track: started, halfway, done.
    void finish(int64_t id)
    {
        ScriptedTrackData& track = data(id);
        track.analysing = false;
        emit track.detectionStarted();
        emit track.detectionProgress(0.5);
        emit track.detectionFinished(120.0);
    }

    void add(const std::vector<int64_t>& ids, AnalysisQueue::Action action = AnalysisQueue::Analyze)
    {
        emit queue->addTracks(QVector<int64_t>(ids.begin(), ids.end()), action);
    }
};

TEST_F(AnalysisQueueTest, FiveTracksTwoAtATimeEndInOneFinishedRun)
{
    makeQueue(2);
    const auto ids = addTracks({"One", "Two", "Three", "Four", "Five"});
    add(ids);
    int peak = 0;
    std::set<int64_t> done;
    while (done.size() < ids.size()) {
        ASSERT_TRUE(waitUntil([&] {
            // Both slots fill before any track ends, and never more.
            return running(ids) == std::min<int>(2, int(ids.size() - done.size()));
        })) << "running " << running(ids) << " after " << done.size();
        peak = std::max(peak, running(ids));
        for (int64_t id : ids)
            if (data(id).analysing && !done.count(id)) {
                done.insert(id);
                finish(id);
                break;
            }
    }
    ASSERT_TRUE(waitUntil([&] { return finishedRuns > 0; }));
    browsertest::pumpFor(100);
    EXPECT_EQ(finishedRuns, 1);
    EXPECT_EQ(peak, 2);
    EXPECT_EQ(queue->total(), 5);
    EXPECT_EQ(queue->analysedCount(), 5);
    EXPECT_EQ(finishedTracks.size(), 5);
    for (int64_t id : ids)
        EXPECT_EQ(data(id).starts.load(), 1) << id;
}

TEST_F(AnalysisQueueTest, OverallProgressCountsEndedTracksWholeAndRunningOnesByTheirShare)
{
    makeQueue(2);
    const auto ids = addTracks({"A1", "A2", "A3", "A4"});
    add(ids);
    ASSERT_TRUE(waitUntil([&] { return data(ids[0]).analysing && data(ids[1]).analysing; }));
    finish(ids[0]);
    ASSERT_TRUE(waitUntil([&] { return data(ids[2]).analysing.load(); }));
    ASSERT_TRUE(waitUntil([&] { return queue->waitingCount() == 1 && queue->inProgressCount() == 2; }));
    // The first track's own progress report comes before its end.
    ASSERT_TRUE(waitUntil([&] { return finishedTracks.size() == 1; }));
    overall.clear();
    emit data(ids[1]).detectionProgress(0.5);
    emit data(ids[2]).detectionProgress(0.25);
    ASSERT_TRUE(waitUntil([&] { return overall.size() >= 2; }));
    ASSERT_EQ(overall.size(), 2);
    EXPECT_EQ(queue->total(), 4);
    // One ended, two running at a half and a quarter, one waiting, of four.
    EXPECT_DOUBLE_EQ(overall.back(), (1.0 + 0.5 + 0.25) / 4.0);
    EXPECT_DOUBLE_EQ(overall.back(), 0.4375);
}

TEST_F(AnalysisQueueTest, StopClearsTheQueueAndStopsRunningDetections)
{
    makeQueue(2);
    const auto ids = addTracks({"S1", "S2", "S3", "S4"});
    add(ids);
    ASSERT_TRUE(waitUntil([&] { return running(ids) == 2; }));
    emit queue->stopAnalysis();
    ASSERT_TRUE(waitUntil([&] { return queue->waitingCount() == 0 && queue->inProgressCount() == 0; }));
    EXPECT_EQ(queue->total(), 0);
    EXPECT_EQ(queue->analysedCount(), 0);
    EXPECT_EQ(data(ids[0]).stops.load() + data(ids[1]).stops.load(), 2);
    // The analyzer's late answers find nothing to end.
    emit data(ids[0]).detectionStopped();
    emit data(ids[1]).detectionStopped();
    browsertest::pumpFor(100);
    EXPECT_EQ(finishedRuns, 0);
    EXPECT_EQ(data(ids[2]).starts.load() + data(ids[3]).starts.load(), 0);
}

TEST_F(AnalysisQueueTest, AnEntryThatCannotStartMakesWayForTheNextAtOnce)
{
    makeQueue(1);
    const auto notAFile = addTracks({"Drums"}, 2);
    const auto missing = addTracks({"Gone"}, 1, false);
    const auto ids = addTracks({"Next"});
    add({-1, 987654321, notAFile[0], missing[0], ids[0]});
    ASSERT_TRUE(waitUntil([&] { return data(ids[0]).analysing.load(); }));
    EXPECT_EQ(data(notAFile[0]).starts.load(), 0);
    EXPECT_EQ(data(missing[0]).starts.load(), 0);
    finish(ids[0]);
    ASSERT_TRUE(waitUntil([&] { return finishedRuns == 1; }));
    EXPECT_EQ(queue->waitingCount(), 0);
}

TEST_F(AnalysisQueueTest, OnlyDroppedEntriesStillEndTheRun)
{
    makeQueue(2);
    const auto missing = addTracks({"Lost"}, 1, false);
    add({987654321, missing[0]});
    ASSERT_TRUE(waitUntil([&] { return finishedRuns == 1; }));
    EXPECT_EQ(queue->inProgressCount(), 0);
    EXPECT_EQ(queue->waitingCount(), 0);
}

TEST_F(AnalysisQueueTest, RepeatedIdsAreQueuedOnce)
{
    makeQueue(1);
    const auto ids = addTracks({"R1", "R2"});
    add({ids[0], ids[1], ids[1]});
    add({ids[0], ids[1]});
    ASSERT_TRUE(waitUntil([&] { return data(ids[0]).analysing.load(); }));
    browsertest::pumpFor(50);
    EXPECT_EQ(queue->waitingCount(), 1);
    EXPECT_EQ(queue->inProgressCount(), 1);
    finish(ids[0]);
    ASSERT_TRUE(waitUntil([&] { return data(ids[1]).analysing.load(); }));
    finish(ids[1]);
    ASSERT_TRUE(waitUntil([&] { return finishedRuns == 1; }));
    EXPECT_EQ(data(ids[0]).starts.load(), 1);
    EXPECT_EQ(data(ids[1]).starts.load(), 1);
}

TEST_F(AnalysisQueueTest, ReanalysisSkipsATrackOnADeckAndResetsTheOthers)
{
    makeQueue(2);
    const auto ids = addTracks({"OnDeck", "Free"});
    data(ids[0]).inUse = true;
    add(ids, AnalysisQueue::Reanalyze);
    ASSERT_TRUE(waitUntil([&] { return data(ids[1]).analysing.load(); }));
    EXPECT_EQ(data(ids[1]).resets.load(), 1);
    EXPECT_EQ(data(ids[0]).resets.load(), 0);
    EXPECT_EQ(data(ids[0]).starts.load(), 0);
}

TEST_F(AnalysisQueueTest, DetectionStartsWithTheQueuesSettings)
{
    makeQueue(1);
    const auto ids = addTracks({"Keyed", "Plain"});
    data(ids[0]).storedKey = 5;
    emit queue->setAnalysisMinTempo(70);
    emit queue->setAnalysisMaxTempo(140);
    add(ids);
    ASSERT_TRUE(waitUntil([&] { return data(ids[0]).analysing.load(); }));
    finish(ids[0]);
    ASSERT_TRUE(waitUntil([&] { return data(ids[1]).analysing.load(); }));
    const struct
    {
        int64_t id;
        char keyDetection;
    } cases[] = {{ids[0], 0}, {ids[1], 1}};
    for (const auto& c : cases) {
        const QByteArray record = data(c.id).lastSettings;
        ASSERT_EQ(record.size(), 12);
        EXPECT_EQ(qFromLittleEndian<qint32>(record.constData()), 70);
        EXPECT_EQ(qFromLittleEndian<qint32>(record.constData() + 4), 140);
        // A key the track already has is kept instead of detected.
        EXPECT_EQ(record[8], c.keyDetection) << c.id;
        EXPECT_EQ(record[9], 1);
        EXPECT_EQ(record[10], 0);
    }
}
} // namespace
