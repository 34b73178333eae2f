// The maintenance jobs through the job controller against a real library on
// a temporary drive: a dropped folder becomes tracks, batch by batch; files
// that went are marked unavailable; a folder leaves the file-system database
// by its exact name; a sync that was stopped does not end as a success.
#include "Orvane/Controller/Database/Jobs/AddTracksToDatabaseJob.h"
#include "Orvane/Controller/Database/Jobs/MaintenanceJobs.h"
#include "Orvane/Controller/Database/Jobs/SyncModifiedTracksJob.h"
#include "Orvane/Controller/Database/Jobs/tests/JobTestSupport.h"

#include "Rovuve/Loading/ITrackDataFactory.h"

#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

namespace librarian::testing
{
namespace
{
using Status = ThreadWeaver::JobInterface::Status;
using jobs::testing::ControllerHarness;
using jobs::testing::waitUntil;

// A short 16-bit mono WAV of silence.
bool writeWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 frames = 441;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        out << qint16(0);
    return out.status() == QDataStream::Ok;
}

bool flag(const TrackRow& row, const char* attribute)
{
    const auto& value = row.category(attribute);
    const bool* on = std::get_if<bool>(&value.value());
    return !value.isNull() && on && *on;
}

class MaintenanceJobsTest : public LibraryFixture
{
protected:
    // Runs the job to its end through the controller; its status.
    int runToEnd(const std::string& name, ThreadWeaver::JobInterface* job)
    {
        m_jobs.enqueue(name, job);
        EXPECT_TRUE(waitUntil([&] { return m_jobs.gone(name); }, 60000)) << name;
        return m_jobs.status(name);
    }

    QString makeFolder(const QString& name, int files)
    {
        const QString folder = QString::fromStdString(rootA()) + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE(writeWav(folder + QStringLiteral("/track%1.wav").arg(i, 3, 10, QLatin1Char('0'))));
        return folder;
    }

    ControllerHarness m_jobs;
};

TEST_F(MaintenanceJobsTest, ADroppedFolderBecomesTracksInBatchesAndMissingFilesAreMarked)
{
    const QString folder = makeFolder(QStringLiteral("Dropped"), 120);
    std::mutex mutex;
    std::vector<std::vector<qint64>> batches;
    std::vector<qint64> crates;
    auto* job = new AddTracksToDatabaseJob(
        m_librarian, -1, {QUrl::fromLocalFile(folder)}, QRegularExpression(QStringLiteral(".*\\.wav"),
                                                                           QRegularExpression::CaseInsensitiveOption),
        {{7, QUrl::fromLocalFile(folder)}}, [&](std::vector<qint64>& ids, qint64 crate) {
            std::lock_guard<std::mutex> lock(mutex);
            batches.push_back(ids);
            crates.push_back(crate);
        });
    // The batches are counted here, not timed: a slow machine (or a sanitizer
    // build) must not hand over part-filled batches on the clock.
    job->setFlushInterval(std::numeric_limits<int>::max());
    ASSERT_EQ(runToEnd("add", job), Status::Status_Success);

    std::vector<size_t> sizes;
    std::vector<qint64> all;
    for (const auto& batch : batches) {
        sizes.push_back(batch.size());
        all.insert(all.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(crates, (std::vector<qint64>{7, 7, 7}));
    ASSERT_EQ(all.size(), 120u);
    for (const qint64 id : all) {
        const auto track = m_librarian->getTrack(id);
        ASSERT_TRUE(track) << id;
        EXPECT_EQ(QFileInfo(QString::fromStdString(m_librarian->trackFilePath(id))).path(), folder);
    }

    // Dropping the same folder again finds the tracks it has.
    std::vector<qint64> again;
    auto* repeat = new AddTracksToDatabaseJob(
        m_librarian, -1, {QUrl::fromLocalFile(folder)}, QRegularExpression(QStringLiteral(".*\\.wav")),
        {{7, QUrl::fromLocalFile(folder)}}, [&](std::vector<qint64>& ids, qint64) {
            std::lock_guard<std::mutex> lock(mutex);
            again.insert(again.end(), ids.begin(), ids.end());
        });
    ASSERT_EQ(runToEnd("again", repeat), Status::Status_Success);
    std::sort(again.begin(), again.end());
    std::vector<qint64> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(again, sorted) << "no track is added twice";

    // Three files go; the check marks exactly those.
    const std::vector<size_t> removed{0, 57, 119};
    for (const size_t index : removed)
        ASSERT_TRUE(QFile::remove(QString::fromStdString(m_librarian->trackFilePath(all[index]))));
    auto collection = std::make_shared<TrackCollection>();
    collection->appendTracks(std::vector<int64_t>(all.begin(), all.end()));
    ASSERT_EQ(runToEnd("exists", new FileExistsUpdateJob(m_librarian, collection)), Status::Status_Success);
    for (size_t i = 0; i < all.size(); ++i) {
        TrackRow row;
        ASSERT_EQ(m_librarian->readTrack(all[i], row), 0);
        const bool gone = std::find(removed.begin(), removed.end(), i) != removed.end();
        ASSERT_FALSE(row.category("isAvailable").isNull()) << i;
        EXPECT_EQ(flag(row, "isAvailable"), !gone) << i;
    }
}

TEST_F(MaintenanceJobsTest, AFolderLeavesTheFileSystemDatabaseByItsExactName)
{
    DatabaseInterruptor interruptor;
    const std::string folder = rootA() + "/Solvar Library/FileSystem";
    const auto made = m_librarian->getOrCreateDeviceDatabase(m_deviceA, folder, true, DATABASE_TYPE_FILESYSTEM,
                                                             interruptor);
    ASSERT_TRUE(made.hasValue());
    const std::shared_ptr<Database> fileSystem = made.value();
    ASSERT_EQ(m_deviceA->databaseWithFlags(DATABASE_TYPE_FILESYSTEM), fileSystem);

    const std::string root = rootA();
    const std::vector<std::string> stored{"/A_B/1.mp3", "/AxB/1.mp3",  "/music/1.mp3",  "/Music/1.mp3",
                                          "/Music2/1.mp3", "/Music/sub/2.mp3", "/A%B/1.mp3"};
    struct Case
    {
        const char* folder;
        std::vector<std::string> leaves;
    };
    const Case cases[] = {
        {"/A_B", {"/A_B/1.mp3"}},
        {"/music", {"/music/1.mp3"}},
        {"/Music/", {"/Music/1.mp3", "/Music/sub/2.mp3"}},
        {"/A%B", {"/A%B/1.mp3"}},
        {"/Mus", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto connection = fileSystem->getMetaDataConnection();
        ASSERT_TRUE(connection);
        // (The library keeps a row without path to hold the highest id.)
        ASSERT_EQ(connection->executeSql("DELETE FROM Track", {}), 0);
        std::vector<TrackRow> rows;
        for (const std::string& path : stored)
            rows.push_back(makeTrack(root, {path.substr(1), {{"title", path}}}));
        ASSERT_EQ(m_librarian->addTracks(*fileSystem, rows), 0);

        const std::string name = c.folder;
        ASSERT_EQ(runToEnd(std::string("remove ") + c.folder,
                           new RemoveTracksFromFilesystemDatabaseJob(m_librarian, root + name)),
                  Status::Status_Success);
        std::vector<std::string> left;
        std::shared_ptr<StatementInterface> statement;
        ASSERT_EQ(connection->prepare("SELECT path FROM Track WHERE path IS NOT NULL ORDER BY path", statement), 0);
        statement->reset();
        while (statement->executeForNextResult() == 0) {
            std::string path;
            ASSERT_EQ(statement->getString(0, path), 0);
            ASSERT_EQ(path.rfind(root, 0), 0u) << path;
            left.push_back(path.substr(root.size()));
        }
        std::vector<std::string> expected;
        for (const std::string& path : stored)
            if (std::find(c.leaves.begin(), c.leaves.end(), path) == c.leaves.end())
                expected.push_back(path);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
    }
}

// Asks its job to stop when the job reports that its work begins.
class StopAtStart : public ProgressInterface
{
public:
    explicit StopAtStart(Job* job, bool stop)
        : m_job(job)
        , m_stop(stop)
    {
    }
    void setProgress(const ThreadWeaver::JobPointer&, float progress) override
    {
        if (m_stop && progress == 0.0f)
            m_job->requestAbort();
    }
    void setProgressMessage(const ThreadWeaver::JobPointer&, const QString&) override {}

private:
    Job* m_job;
    bool m_stop;
};

TEST_F(MaintenanceJobsTest, ASyncStoppedOnItsWayIsNoSuccess)
{
    const int64_t id = addTrack(databaseA(), rootA(), "Packed");
    ASSERT_NE(id, -1);
    struct Case
    {
        const char* name;
        bool stop;
        Status status;
    };
    for (const Case& c : {Case{"run to its end", false, Status::Status_Success},
                          Case{"stopped on its way", true, Status::Status_Aborted}}) {
        SCOPED_TRACE(c.name);
        auto* job = new SyncModifiedTracksJob(m_librarian, m_deviceA, {{id, true}});
        const ThreadWeaver::JobPointer owner(job);
        StopAtStart receiver(job, c.stop);
        job->setProgressInterface(&receiver);
        job->blockingExecute();
        EXPECT_EQ(job->status(), c.status);
    }
}
} // namespace
} // namespace librarian::testing
