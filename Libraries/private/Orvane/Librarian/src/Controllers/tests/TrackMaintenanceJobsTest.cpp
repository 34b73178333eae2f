// The jobs over chosen tracks of two drives: tags read again (the key only
// when asked), album art found in the files of tracks that have none,
// external tracks standing for their origin, tracks removed.
#include "Librarian/src/Controllers/TrackMaintenanceJobs.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
bool makeMp3(const QString& path, const QStringList& extra)
{
    QProcess ffmpeg;
    QStringList args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=330:sample_rate=44100:duration=2"};
    args << extra << "-c:a" << "libmp3lame" << "-id3v2_version" << "3" << path;
    ffmpeg.start("ffmpeg", args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

class TrackMaintenance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_shared<librarian::Librarian>();
        driveA = library->openDrive(a.path().toStdString(), true);
        driveB = library->openDrive(b.path().toStdString(), false);
        ASSERT_TRUE(driveA && driveB);
        library->setCurrentDevice(driveA);
    }

    int64_t addRow(const std::shared_ptr<librarian::Device>& drive, const QString& path, int key)
    {
        librarian::TrackRow row;
        row.path.set(path.toStdString());
        row.filename.set(QFileInfo(path).fileName().toStdString());
        row.setText("title", "old");
        row.category("key").set(key);
        std::vector<librarian::TrackRow> rows{row};
        std::vector<int64_t> ids;
        EXPECT_EQ(library->addTracks(*drive->getDatabases().front(), rows, &ids), 0);
        return ids.empty() ? -1 : ids.front();
    }

    librarian::TrackRow stored(int64_t id)
    {
        librarian::TrackRow row;
        EXPECT_EQ(library->readTrack(id, row), 0);
        return row;
    }

    QTemporaryDir a;
    QTemporaryDir b;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Device> driveA;
    std::shared_ptr<librarian::Device> driveB;
};

TEST_F(TrackMaintenance, ReimportReadsTheTagsAgainAndTheKeyOnlyWhenAsked)
{
    const QString path = a.filePath("keyed.mp3");
    ASSERT_TRUE(makeMp3(path, {"-metadata", "title=Fresh", "-metadata", "TKEY=Am"}));
    int copy = 0;
    struct Case
    {
        bool importKeys;
        int key;
    };
    for (const Case c : {Case{false, 5}, Case{true, 1}}) {
        SCOPED_TRACE(c.importKeys);
        const QString own = a.filePath(QStringLiteral("keyed-%1.mp3").arg(copy++));
        ASSERT_TRUE(QFile::copy(path, own));
        const int64_t id = addRow(driveA, own, 5);
        auto job = QSharedPointer<ReimportTrackMetadataJob>::create(QVector<int64_t>{id}, library, c.importKeys);
        job->blockingExecute();
        EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
        EXPECT_EQ(job->updatedCount(), 1);
        const librarian::TrackRow row = stored(id);
        EXPECT_EQ(row.text("title"), "Fresh");
        EXPECT_EQ(std::get<int>(row.category("key").value()), c.key);
    }
}

TEST_F(TrackMaintenance, ExternalTracksStandForTheirOrigin)
{
    const int64_t origin = addRow(driveA, a.filePath("origin.mp3"), -1);
    const int64_t plain = addRow(driveB, b.filePath("plain.mp3"), -1);
    ASSERT_EQ(library->copyTrackReferenceToDatabase(library->getTrack(origin), driveB->getDatabases().front()), 0);
    std::vector<int64_t> references;
    ASSERT_EQ(library->findReferencesToTrack(*library->getTrack(origin), references), 0);
    ASSERT_EQ(references.size(), 1u);
    const int64_t external = references.front();
    struct Case
    {
        const char* name;
        QVector<int64_t> ids;
        QVector<int64_t> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"unknown and plain ids stay", {987654, plain}, {987654, plain}},
        {"an external track becomes its origin, twice as often as given", {external, plain, external},
         {origin, plain, origin}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(originTrackIds(*library, c.ids), c.expected) << c.name;
}

TEST_F(TrackMaintenance, MissingAlbumArtIsFoundInTheFiles)
{
    const QString cover = a.filePath("cover.png");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=300x300",
                            "-frames:v", "1", cover});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    const QString withArt = a.filePath("art.mp3");
    ASSERT_TRUE(makeMp3(withArt, {"-i", cover, "-map", "0:a", "-map", "1:v", "-c:v", "mjpeg", "-disposition:v",
                                  "attached_pic"}));
    const QString withoutArt = a.filePath("plain.mp3");
    ASSERT_TRUE(makeMp3(withoutArt, {}));
    const int64_t pictured = addRow(driveA, withArt, -1);
    const int64_t bare = addRow(driveA, withoutArt, -1);
    auto job = QSharedPointer<PopulateMissingAlbumArtJob>::create(library);
    job->blockingExecute();
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(job->examinedCount(), 2);
    EXPECT_FALSE(stored(pictured).idAlbumArt.isNull());
    EXPECT_TRUE(stored(bare).idAlbumArt.isNull());
}

TEST_F(TrackMaintenance, RemovedTracksAreGoneFromTheirDrive)
{
    const int64_t kept = addRow(driveA, a.filePath("kept.mp3"), -1);
    const int64_t gone = addRow(driveB, b.filePath("gone.mp3"), -1);
    auto job = QSharedPointer<RemoveTracksJob>::create(std::vector<int64_t>{gone}, library);
    job->blockingExecute();
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    librarian::TrackRow row;
    EXPECT_NE(library->readTrack(gone, row), 0);
    EXPECT_EQ(library->readTrack(kept, row), 0);
}
} // namespace
