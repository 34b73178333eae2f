// Adding 10,000 small audio files to a drive's library with the add-tracks
// job: files per second, how many batches reached the database while the job
// ran, and how long the first batch took to get there (the browser shows
// tracks from then on). Beside it, the metadata job re-reading 2,000 tracks'
// files on 1 thread and on the default max(1, cores - 2).
//
// The files are WAV files of a tenth of a second with a RIFF INFO title and
// artist, written here, so that the measurement needs no encoder.
#include "Librarian/src/Controllers/AddTracksJob.h"
#include "Librarian/src/Controllers/UpdateTracksMetadataJob.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>

namespace
{
constexpr int kAddedFiles = 10'000;
constexpr int kReReadTracks = 2'000;
constexpr int kSampleRate = 44100;
constexpr int kFrames = kSampleRate / 10;

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "LibraryBrowser_files_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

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

QByteArray wavFile(int number)
{
    QByteArray format;
    QDataStream f(&format, QIODevice::WriteOnly);
    f.setByteOrder(QDataStream::LittleEndian);
    f << quint16(1) << quint16(2) << quint32(kSampleRate) << quint32(kSampleRate * 4) << quint16(4) << quint16(16);
    QByteArray info("INFO");
    info += chunk("INAM", QByteArray("Bench title ") + QByteArray::number(number) + '\0');
    info += chunk("IART", QByteArray("Bench artist ") + QByteArray::number(number % 97) + '\0');
    QByteArray body("WAVE");
    body += chunk("fmt ", format);
    body += chunk("LIST", info);
    body += chunk("data", QByteArray(kFrames * 4, '\0'));
    return chunk("RIFF", body);
}

void writeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file %2.wav").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(wavFile(i));
    }
}

void BM_AddSmallFiles(benchmark::State& state)
{
    application();
    double batches = 0;
    double firstBatchMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir drive;
        writeFiles(drive.filePath("Music"), kAddedFiles);
        auto library = std::make_shared<librarian::Librarian>(silent);
        const auto device = library->openDrive(drive.path().toStdString(), true);
        library->setCurrentDevice(device);
        auto job = QSharedPointer<AddTracksJob>::create(QList<QUrl>{QUrl::fromLocalFile(drive.filePath("Music"))},
                                                        true, library, QString(), QString(), QString());
        QElapsedTimer sinceStart;
        std::atomic<qint64> firstBatch{-1};
        job->setBatchObserver([&](const std::vector<int64_t>&) {
            qint64 none = -1;
            firstBatch.compare_exchange_strong(none, sinceStart.elapsed());
        });
        state.ResumeTiming();
        sinceStart.start();
        job->blockingExecute();
        state.PauseTiming();
        if (job->addedTrackIds().size() != kAddedFiles)
            state.SkipWithError("not every file became a track");
        batches += job->batchCount();
        firstBatchMs += double(firstBatch.load());
        state.ResumeTiming();
    }
    state.counters["files/s"] =
        benchmark::Counter(double(kAddedFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["batches"] = batches / double(state.iterations());
    state.counters["first_batch_ms"] = firstBatchMs / double(state.iterations());
}

void BM_MetadataJob(benchmark::State& state)
{
    application();
    QTemporaryDir drive;
    writeFiles(drive.filePath("Music"), kReReadTracks);
    auto library = std::make_shared<librarian::Librarian>(silent);
    const auto device = library->openDrive(drive.path().toStdString(), true);
    library->setCurrentDevice(device);
    std::vector<librarian::TrackRow> rows;
    for (int i = 0; i < kReReadTracks; ++i) {
        librarian::TrackRow row;
        const QString path = QStringLiteral("%1/file %2.wav").arg(drive.filePath("Music")).arg(i, 5, 10, QLatin1Char('0'));
        row.path.set(path.toStdString());
        row.filename.set(QFileInfo(path).fileName().toStdString());
        rows.push_back(row);
    }
    std::vector<int64_t> ids;
    if (library->addTracks(*device->getDatabases().front(), rows, &ids) != 0) {
        state.SkipWithError("tracks not added");
        return;
    }
    const int threads = state.range(0) == 0 ? UpdateTracksMetadataJob::defaultThreadCount() : int(state.range(0));
    for (auto _ : state) {
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (const int64_t id : ids)
            tracks.push_back(library->getTrack(id));
        auto job = QSharedPointer<UpdateTracksMetadataJob>::create(tracks, library, nullptr,
                                                                   UpdateTracksMetadataJob::NoAlbumArt);
        job->setThreadCount(threads);
        job->blockingExecute();
        if (job->doneCount() != kReReadTracks)
            state.SkipWithError("not every file was read");
    }
    state.counters["threads"] = threads;
    state.counters["files/s"] =
        benchmark::Counter(double(kReReadTracks) * double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_AddSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// 0 stands for the job's default thread count.
BENCHMARK(BM_MetadataJob)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
