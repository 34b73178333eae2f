// The metadata job over tracks of a drive: tags and the cue, loop and grid
// data another DJ program left in them reach the library (read back through
// a second library on the same drive), batches of 1,024 are written while
// reading goes on, and the options that leave rows to the caller write
// nothing. Key texts and the playability rules as tables.
#include "Librarian/src/Controllers/LibraryHelpers.h"
#include "Librarian/src/Controllers/UpdateTracksMetadataJob.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Loading/Readers/MetaDataReader.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"

#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
constexpr int kSampleRate = 44100;

QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray out(id, 4);
    const quint32 size = quint32(body.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += char((size >> shift) & 0xFF);
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

// A tenth of a second of silence with a RIFF INFO title.
void writeWav(const QString& path, const QByteArray& title)
{
    QByteArray format;
    QDataStream f(&format, QIODevice::WriteOnly);
    f.setByteOrder(QDataStream::LittleEndian);
    f << quint16(1) << quint16(2) << quint32(kSampleRate) << quint32(kSampleRate * 4) << quint16(4) << quint16(16);
    QByteArray body("WAVE");
    body += chunk("fmt ", format);
    body += chunk("LIST", QByteArray("INFO") + chunk("INAM", title + '\0'));
    body += chunk("data", QByteArray(kSampleRate / 10 * 4, '\0'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(chunk("RIFF", body));
}

QByteArray seratoSeed(const char* name)
{
    QFile file(QStringLiteral(SERATO_CORPUS "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().mid(1) : QByteArray();
}

class MetadataJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drive.isValid());
        library = std::make_shared<librarian::Librarian>();
        device = library->openDrive(drive.path().toStdString(), true);
        ASSERT_TRUE(device);
    }

    std::vector<int64_t> addRows(const QStringList& paths)
    {
        std::vector<librarian::TrackRow> rows;
        for (const QString& path : paths) {
            librarian::TrackRow row;
            row.path.set(path.toStdString());
            row.filename.set(QFileInfo(path).fileName().toStdString());
            row.setText("title", "old");
            rows.push_back(row);
        }
        std::vector<int64_t> ids;
        EXPECT_EQ(library->addTracks(*device->getDatabases().front(), rows, &ids), 0);
        return ids;
    }

    std::vector<std::shared_ptr<librarian::Track>> tracksOf(const std::vector<int64_t>& ids)
    {
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (const int64_t id : ids)
            tracks.push_back(library->getTrack(id));
        return tracks;
    }

    QTemporaryDir drive;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Device> device;
};

TEST_F(MetadataJob, TagsAndTheDjProgramsCuesLoopsAndGridReachTheLibrary)
{
    const QString path = drive.filePath("serato.mp3");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100:duration=40", "-c:a", "libmp3lame", "-metadata",
                            "title=Cue Test", "-metadata", "TBPM=127.9", "-metadata", "TKEY=Am", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    {
        // The DJ program's frames, written by TagLib from the script-made payloads.
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        ASSERT_TRUE(file.isValid());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        const auto geob = [&](const char* description, const QByteArray& payload) {
            auto* frame = new TagLib::ID3v2::GeneralEncapsulatedObjectFrame();
            frame->setMimeType("application/octet-stream");
            frame->setDescription(description);
            frame->setObject(TagLib::ByteVector(payload.constData(), unsigned(payload.size())));
            tag->addFrame(frame);
        };
        geob("Serato Markers2", seratoSeed("markers-raw"));
        // A second markers frame is ignored once the first gave cues.
        geob("Serato Markers2", seratoSeed("markers-cue-too-short"));
        geob("Serato BeatGrid", seratoSeed("grid-raw"));
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    const auto ids = addRows({path});
    auto job = QSharedPointer<UpdateTracksMetadataJob>::create(tracksOf(ids), library, nullptr, 0u);
    job->blockingExecute();
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(job->doneCount(), 1);

    // Read back through a library of its own on the same drive.
    device.reset();
    library.reset();
    auto second = std::make_shared<librarian::Librarian>();
    ASSERT_TRUE(second->openDrive(drive.path().toStdString(), true));
    librarian::TrackRow row;
    ASSERT_EQ(second->readTrack(second->findTrackByPathInAllDatabases(path.toStdString())->getId(), row), 0);
    EXPECT_EQ(row.text("title"), "Cue Test");
    EXPECT_EQ(row.bpm.value(), 127);
    EXPECT_DOUBLE_EQ(row.bpmAnalyzed.value(), 127.0);
    EXPECT_EQ(std::get<int>(row.category("key").value()), 1);
    EXPECT_NEAR(row.length.value(), 40, 1);
    const auto performance = second->getPerformanceData(second->findTrackByPathInAllDatabases(path.toStdString())->getId());
    ASSERT_TRUE(performance);
    EXPECT_TRUE(performance->hasSeratoValues.value());

    CueData cues;
    const auto& cueBlob = performance->quickCues.value();
    CueData::fromByteArray(cues, qUncompress(QByteArray(reinterpret_cast<const char*>(cueBlob.data()),
                                                        int(cueBlob.size()))));
    // Milliseconds times samples per millisecond, in single precision.
    EXPECT_NEAR(cues.quickCuePosition(0), 44100.0, 0.01);
    EXPECT_EQ(cues.quickCues[0].name, "Drop");
    EXPECT_NEAR(cues.quickCuePosition(3), 61500 * 44.1, 1.0);
    EXPECT_EQ(cues.quickCues[3].name, "Cue 4");
    EXPECT_FALSE(cues.exists(1));

    LoopData loops;
    const auto& loopBlob = performance->loops.value();
    LoopData::fromBlob(loops, std::vector<char>(loopBlob.begin(), loopBlob.end()));
    EXPECT_NEAR(loops.loopIn(1), 2000 * 44.1, 1.0);
    EXPECT_NEAR(loops.loopOut(1), 4000 * 44.1, 1.0);
    EXPECT_EQ(loops.name(1), "Intro");

    const auto& gridBlob = performance->beatData.value();
    const auto grid = BeatGrid::fromByteArray(
        qUncompress(QByteArray(reinterpret_cast<const char*>(gridBlob.data()), int(gridBlob.size()))));
    ASSERT_TRUE(grid);
    // 64 beats from 0.05 s to 30.05 s: 128 BPM, and the first beat where the
    // DJ program put it.
    EXPECT_NEAR(grid->averageBpm(), 128.0, 0.5);
    EXPECT_NEAR(grid->sampleToBeat(0.05 * kSampleRate) - std::floor(grid->sampleToBeat(0.05 * kSampleRate) + 0.5),
                0.0, 0.01);
}

TEST_F(MetadataJob, ResultsReachTheDatabaseInBatchesOf1024)
{
    struct Case
    {
        int files;
        int batches;
    };
    for (const Case c : {Case{0, 0}, Case{1024, 1}, Case{1025, 2}}) {
        SCOPED_TRACE(c.files);
        const QString folder = drive.filePath(QStringLiteral("batch%1").arg(c.files));
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList paths;
        for (int i = 0; i < c.files; ++i) {
            paths << QStringLiteral("%1/%2.wav").arg(folder).arg(i);
            writeWav(paths.back(), "T" + QByteArray::number(i));
        }
        const auto ids = c.files ? addRows(paths) : std::vector<int64_t>();
        auto tracks = tracksOf(ids);
        tracks.push_back(nullptr); // skipped, yet counted
        auto job = QSharedPointer<UpdateTracksMetadataJob>::create(
            tracks, library, nullptr, UpdateTracksMetadataJob::NoAlbumArt | UpdateTracksMetadataJob::NoPerformanceData);
        job->blockingExecute();
        EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
        EXPECT_EQ(job->doneCount(), c.files);
        EXPECT_EQ(job->batchesWritten(), c.batches);
        for (size_t i = 0; i < ids.size(); ++i) {
            librarian::TrackRow row;
            ASSERT_EQ(library->readTrack(ids[i], row), 0);
            ASSERT_EQ(row.text("title"), "T" + std::to_string(i));
        }
    }
}

TEST_F(MetadataJob, RowsLeftToTheCallerAreNotWritten)
{
    const QString path = drive.filePath("one.wav");
    writeWav(path, "Fresh");
    const auto ids = addRows({path});
    const auto tracks = tracksOf(ids);
    auto job = QSharedPointer<UpdateTracksMetadataJob>::create(
        tracks, library, nullptr,
        UpdateTracksMetadataJob::NoAlbumArt | UpdateTracksMetadataJob::NoPerformanceData |
            UpdateTracksMetadataJob::NoTrackRows);
    job->blockingExecute();
    EXPECT_EQ(job->doneCount(), 1);
    EXPECT_EQ(tracks.front()->row().text("title"), "Fresh");
    librarian::TrackRow stored;
    ASSERT_EQ(library->readTrack(ids.front(), stored), 0);
    EXPECT_EQ(stored.text("title"), "old");
}

TEST(LibraryHelpers, KeyTextsBecomeTheLibrarysKeyNumbers)
{
    // Every name the library shows reads back as its own number.
    for (int key = 0; key < 24; ++key)
        EXPECT_EQ(browser::keyFromText(QString::fromLatin1(librarian::keyName(key))), key) << librarian::keyName(key);
    struct Case
    {
        const char* text;
        int key;
    };
    const Case cases[] = {
        {"C#", 14},     {"Gb", 12},   {"D#m", 13},  {"A#m", 15},  {"G#", 16}, {"E minor", 3}, {"C major", 0},
        {" am ", 1},    {"8A", 1},    {"8B", 0},    {"9B", 2},    {"12A", 9}, {"F\u266Fm", 7}, {"", -1},
        {"Hello", -1},  {"H", -1},    {"13A", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browser::keyFromText(QString::fromUtf8(c.text)), c.key) << c.text;
}

TEST(LibraryHelpers, CompatibleKeysAreTheRelativeAndTheNeighbouringFifths)
{
    EXPECT_EQ(browser::compatibleKeys(0), (std::vector<int>{1, 22, 2}));
    EXPECT_EQ(browser::compatibleKeys(23), (std::vector<int>{22, 21, 1}));
    EXPECT_EQ(browser::compatibleKeys(-1), (std::vector<int>{-1}));
}

TEST(UpdateTracksMetadata, PlayabilityOnTheSisterControllerFollowsTheFileFacts)
{
    struct Case
    {
        const char* name;
        const char* type;
        const char* rate;
        const char* channels;
        const char* codec;
        const char* bits;
        const char* bitrate;
        int compatible;
    };
    const Case cases[] = {
        {"mp3 320", "MP3", "44100", "2", "3", "", "320", 1},
        {"mp3 at 48 kHz", "MP3", "48000", "2", "3", "", "320", 0},
        {"mp3 at 8 kbit/s", "MP3", "44100", "2", "3", "", "8", 0},
        {"m4a alac", "M4A", "44100", "2", "ALAC", "", "700", 0},
        {"m4a aac 64", "M4A", "44100", "2", "AAC", "", "64", 1},
        {"m4a aac 63", "M4A", "44100", "2", "AAC", "", "63", 0},
        {"aiff-c", "AIFF", "44100", "2", "AIFFC", "16", "", 0},
        {"wav 24 bit", "WAV", "44100", "2", "", "24", "", 1},
        {"wav 32 bit", "WAV", "44100", "2", "", "32", "", 0},
        {"flac", "FLAC", "44100", "2", "", "16", "", 0},
        {"six channels", "WAV", "44100", "6", "", "16", "", 0},
    };
    for (const Case& c : cases) {
        TrackTagInfo info;
        info.fileType = c.type;
        info.sampleRate = c.rate;
        info.channels = c.channels;
        info.codec = c.codec;
        info.bitDepth = c.bits;
        info.bitrate = c.bitrate;
        librarian::TrackRow row;
        UpdateTracksMetadataJob::updateQrl5400Compatibility(row, info);
        EXPECT_EQ(std::get<int>(row.category("isQrl5400Compatible").value()), c.compatible) << c.name;
    }
}
} // namespace
