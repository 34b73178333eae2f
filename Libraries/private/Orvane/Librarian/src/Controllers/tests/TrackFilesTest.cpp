// Audio files made by ffmpeg, with tags and cover art set by ffmpeg, added to
// a drive's library by the add-tracks job: every track holds what ffprobe
// (an independent reader) sees in its file, and files that are not readable
// audio are skipped with one line each while the job goes on.
#include "Librarian/src/Controllers/AddTracksJob.h"
#include "Librarian/src/Controllers/UpdateTracksMetadataJob.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace
{
struct Format
{
    const char* extension;
    QStringList codec;
    // Whether ffmpeg is asked to embed the cover (ffprobe decides whether it did).
    bool cover;
};

const Format kFormats[] = {
    {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, true},
    {"flac", {"-c:a", "flac"}, true},
    {"ogg", {"-c:a", "libvorbis"}, false},
    {"m4a", {"-c:a", "aac", "-b:a", "96k"}, true},
    {"wav", {"-c:a", "pcm_s16le"}, false},
    {"aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, true},
};

constexpr int kFileCount = 200;

bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// Several ffmpeg runs at a time: 200 files one after another take long.
bool runAll(const std::vector<QStringList>& commands)
{
    constexpr int kParallel = 3;
    std::vector<std::unique_ptr<QProcess>> running;
    size_t next = 0;
    bool ok = true;
    while (next < commands.size() || !running.empty()) {
        while (next < commands.size() && running.size() < kParallel) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start("ffmpeg", commands[next++]);
        }
        running.front()->waitForFinished(120000);
        ok = ok && running.front()->exitStatus() == QProcess::NormalExit && running.front()->exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << running.front()->readAllStandardError().toStdString();
        running.erase(running.begin());
    }
    return ok;
}

struct Probed
{
    std::map<QString, QString> tags; // lower-case keys
    double duration = 0.0;
    bool hasCover = false;
};

Probed probe(const QString& path)
{
    Probed result;
    QByteArray json;
    if (!run("ffprobe", {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path}, &json))
        return result;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const auto take = [&](const QJsonObject& tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it)
            result.tags.emplace(it.key().toLower(), it.value().toString());
    };
    take(root.value("format").toObject().value("tags").toObject());
    for (const QJsonValue& stream : root.value("streams").toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value("codec_type").toString() == "audio")
            take(s.value("tags").toObject());
        if (s.value("disposition").toObject().value("attached_pic").toInt() == 1)
            result.hasCover = true;
    }
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    return result;
}

int g_skipLines = 0;
QStringList g_skipped;
std::mutex g_logMutex;
void countSkips(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtWarningMsg || !message.contains(QLatin1String("not readable audio")))
        return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    ++g_skipLines;
    g_skipped << message;
}

class TrackFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drive.isValid());
        library = std::make_shared<librarian::Librarian>();
        device = library->openDrive(drive.path().toStdString(), true);
        ASSERT_TRUE(device);
        library->setCurrentDevice(device);
    }

    QTemporaryDir drive;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Device> device;
};

TEST_F(TrackFilesTest, AFolderOfGeneratedFilesBecomesTracksWithTheirTagsAndArt)
{
    const QString folder = drive.filePath("Music");
    ASSERT_TRUE(QDir().mkpath(folder + "/Sub"));
    const QString cover = drive.filePath("cover.png");
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "color=c=red:s=320x240", "-frames:v", "1", cover}));
    const QStringList genres = {"House", "Techno", "Hip-Hop", "Drum & Bass", "Jazz"};
    std::vector<QStringList> commands;
    for (int i = 0; i < kFileCount; ++i) {
        const Format& format = kFormats[i % std::size(kFormats)];
        const QString path = QStringLiteral("%1/%2track %3.%4")
                                 .arg(folder, i % 3 == 0 ? "Sub/" : "")
                                 .arg(i, 3, 10, QLatin1Char('0'))
                                 .arg(format.extension);
        const bool withCover = format.cover && i % 2 == 0;
        QStringList args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                                .arg(220 + i)
                                .arg(1 + i % 3)};
        if (withCover)
            args << "-i" << cover << "-map" << "0:a" << "-map" << "1:v" << "-c:v"
                 << (QString(format.extension) == "m4a" ? "png" : "mjpeg") << "-disposition:v" << "attached_pic";
        args << format.codec;
        args << "-metadata" << QStringLiteral("title=Title %1 ü").arg(i) << "-metadata"
             << QStringLiteral("artist=Artist %1").arg(i % 7) << "-metadata" << QStringLiteral("album=Album %1").arg(i % 5)
             << "-metadata" << "genre=" + genres[i % genres.size()] << path;
        commands.push_back(args);
    }
    ASSERT_TRUE(runAll(commands));
    // Files that are no readable audio, among the others.
    QFile text(folder + "/notes.mp3");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("This is a shopping list, not a song.\n").repeated(200));
    text.close();
    QFile broken(folder + "/Sub/broken.flac");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(8192, 'x'));
    broken.close();
    QFile readme(folder + "/readme.txt");
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("hello");
    readme.close();

    auto job = QSharedPointer<AddTracksJob>::create(QList<QUrl>{QUrl::fromLocalFile(folder)}, true, library, QString(),
                                                    QString(), QString());
    g_skipLines = 0;
    g_skipped.clear();
    const QtMessageHandler previous = qInstallMessageHandler(countSkips);
    job->blockingExecute();
    qInstallMessageHandler(previous);

    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(job->fileList().size(), kFileCount + 3);
    EXPECT_EQ(job->skippedFiles().size(), 3) << job->skippedFiles().join("\n").toStdString();
    EXPECT_EQ(g_skipLines, 3) << g_skipped.join("\n").toStdString();
    ASSERT_EQ(job->addedTrackIds().size(), kFileCount);
    EXPECT_GE(job->batchCount(), kFileCount / int(AddTracksJob::kBatchIds));

    int withArt = 0;
    for (const int64_t id : job->addedTrackIds()) {
        ASSERT_NE(id, -1);
        // What is stored, not what the job held in memory.
        librarian::TrackRow row;
        ASSERT_EQ(library->readTrack(id, row), 0);
        const QString path = QString::fromStdString(library->trackFilePath(id));
        SCOPED_TRACE(path.toStdString());
        const Probed probed = probe(path);
        ASSERT_FALSE(probed.tags.empty());
        EXPECT_EQ(QString::fromStdString(row.text("title")), probed.tags.at("title"));
        EXPECT_EQ(QString::fromStdString(row.text("artist")), probed.tags.at("artist"));
        EXPECT_EQ(QString::fromStdString(row.text("album")), probed.tags.at("album"));
        EXPECT_EQ(QString::fromStdString(row.text("genre")), probed.tags.at("genre"));
        ASSERT_FALSE(row.length.isNull());
        EXPECT_NEAR(row.length.value(), probed.duration, 1.0);
        EXPECT_EQ(!row.idAlbumArt.isNull(), probed.hasCover);
        withArt += probed.hasCover ? 1 : 0;
        EXPECT_EQ(QString::fromStdString(row.filename.value()), QFileInfo(path).fileName());
    }
    // The covers reached the library for more than one format.
    EXPECT_GT(withArt, kFileCount / 6);
}

TEST_F(TrackFilesTest, OnlyOneUrlThatIsAFolderIsTakenOutsideCollectMode)
{
    const QString folder = drive.filePath("One");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        const char* name;
        QList<QUrl> urls;
    };
    const Case cases[] = {
        {"two urls", {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}},
        {"a file", {QUrl::fromLocalFile(folder + "/x.mp3")}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = QSharedPointer<AddTracksJob>::create(c.urls, false, library, QString(), QString(), QString());
        job->blockingExecute();
        EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
        EXPECT_TRUE(job->fileList().isEmpty());
        EXPECT_TRUE(job->addedTrackIds().isEmpty());
    }
}
} // namespace
