// Tags written into audio files: the new text is what ffprobe reads back,
// and a write that fails half-way (the file-size limit stands in for a full
// drive) leaves the file byte for byte as it was.
#include "Orvane/Controller/Database/Jobs/MetaDataUpdateJob.h"

#include "Librarian/Librarian.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
bool makeMp3(const QString& path, const QString& title, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100", "-t", QString::number(seconds), "-b:a", "128k",
                            "-metadata", "title=" + title, path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

QString probedTitle(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_format", path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return QStringLiteral("<ffprobe failed>");
    const QJsonObject tags = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                 .object()
                                 .value("format")
                                 .toObject()
                                 .value("tags")
                                 .toObject();
    return tags.value("title").toString();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int runTitleWrite(const QString& path, const QString& title)
{
    auto library = std::make_shared<librarian::Librarian>();
    auto job = QSharedPointer<MetaDataUpdateJob>::create(nullptr, library,
                                                         QList<MetaDataUpdateJob::Target>{path}, 2, title);
    job->blockingExecute();
    return job->status();
}

TEST(MetaDataWrite, TheNewTitleIsWhatAnIndependentReaderSees)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.mp3");
    ASSERT_TRUE(makeMp3(path, "Old", 2));
    EXPECT_EQ(runTitleWrite(path, QStringLiteral("New Tïtle")), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(probedTitle(path), QStringLiteral("New Tïtle"));
    // Nothing of the copy is left beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tone.mp3"});
}

TEST(MetaDataWrite, AWriteThatFailsHalfWayLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.mp3");
    ASSERT_TRUE(makeMp3(path, "Old", 20));
    const QByteArray before = contents(path);
    ASSERT_GT(before.size(), 200000);

    // A tag that grows the file, under a file-size limit below the file's
    // size: every write past the limit fails as on a full drive.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(before.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int status = runTitleWrite(path, QString(4096, QLatin1Char('x')));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_TRUE(contents(path) == before) << "the audio file was changed by a failed write";
    EXPECT_EQ(probedTitle(path), QStringLiteral("Old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tone.mp3"});
}
} // namespace
