#include "Librarian/src/Controllers/UpdateTracksMetadataJob.h"

#include "Librarian/src/Controllers/LibraryHelpers.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Files/kivFile.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/AlbumArt.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Loading/Readers/MetaDataReader.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/Translators/ColorTranslator.h"

#include <ThreadWeaver/Lambda>
#include <ThreadWeaver/Queue>
#include <ThreadWeaver/QueueStream>
#include <ThreadWeaver/Queueing>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QUuid>

#include <sys/stat.h>

#include <cmath>
#include <map>

namespace
{
constexpr int kQuickCueSlots = 8;
constexpr int kLoopSlots = 8;
constexpr int kThumbnailSide = 256;
constexpr int kCoresLeftFree = 2;
// The grid starts this many beats before the first anchor so that it
// covers the lead-in of the track.
constexpr int64_t kGridLeadInBeats = 4;
constexpr int kCompatibleSampleRateHz = 44100;

// At most one batch of all metadata jobs writes at a time.
ThreadWeaver::ResourceRestrictionPolicy& batchWritePolicy()
{
    static ThreadWeaver::ResourceRestrictionPolicy policy(1);
    return policy;
}

// Album art rows are found by hash before they are made; two readers of one
// picture must not both make it.
std::mutex& albumArtMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool flagOf(const librarian::CategoryValue& value)
{
    const bool* on = std::get_if<bool>(&value.value());
    return !value.isNull() && on && *on;
}

bool isNullOrMissing(const librarian::CategoryValue& value)
{
    if (value.isNull())
        return true;
    const int* number = std::get_if<int>(&value.value());
    return number && *number < 0;
}

long long midnightOfTodayUtc()
{
    return QDateTime(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

void setTextIfAny(librarian::TrackRow& row, const char* attribute, const QString& text)
{
    if (!text.isEmpty())
        row.setText(attribute, text.toStdString());
}

std::string absolutePathOf(const librarian::Track& track, const librarian::TrackRow& row)
{
    const auto database = track.database();
    if (!database)
        return row.path.value();
    return librarian::trackpaths::absolute(database->rootFolder(), row.path.value(), database->keepsPathsAsStored());
}

QString fileNameOf(const std::string& path)
{
    const QString text = QString::fromStdString(path);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// Pictures larger than the browser shows are made small once, here.
QByteArray albumArtThumbnail(const QByteArray& bytes, bool& isImage)
{
    QImage image;
    isImage = image.loadFromData(bytes);
    if (!isImage || image.width() <= kThumbnailSide || image.height() <= kThumbnailSide)
        return bytes;
    const QImage scaled = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    return out;
}

QString albumArtHash(const QByteArray& bytes)
{
    return QUuid::createUuidV5(QUuid(), bytes).toString(QUuid::WithoutBraces);
}

// The AlbumArt row of these bytes in the database, made when missing.
int storeAlbumArt(librarian::Database& database, const std::vector<uint8_t>& bytes, long long& id)
{
    const auto connection = database.getMetaDataConnection();
    if (!connection)
        return 46;
    const QByteArray picture(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    const std::string hash = albumArtHash(picture).toStdString();
    std::lock_guard<std::mutex> lock(albumArtMutex());
    if (librarian::AlbumArt::findIdByHash(hash, *connection, id) == 0)
        return 0;
    librarian::AlbumArt art;
    art.hash.set(hash);
    art.albumArt.set(librarian::BlobData(bytes.begin(), bytes.end()));
    if (const int rc = art.insert(*connection); rc != 0)
        return rc;
    id = art.id.value();
    return 0;
}

template <class Column>
void setBlobIfDifferent(Column& column, const QByteArray& bytes)
{
    const librarian::BlobData blob(bytes.begin(), bytes.end());
    if (column.isNull() || column.value() != blob)
        column.set(blob);
}
} // namespace

UpdateTracksMetadataJob::UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                                                 std::weak_ptr<librarian::Librarian> library,
                                                 kiv::refptr<StateMap> stateMap, uint32_t options,
                                                 std::shared_ptr<kivFileFactory> files)
    : m_tracks(std::move(tracks))
    , m_library(std::move(library))
    , m_options(options)
    , m_files(files ? std::move(files) : std::make_shared<kivFileFactory>())
    , m_threads(defaultThreadCount())
{
    if (stateMap) {
        for (int i = 1; i <= kPadPaletteColors; ++i) {
            const auto property =
                stateMap->getProperty(QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(i).toStdString());
            const auto translator = property ? property->getTranslator<ColorTranslator>() : nullptr;
            m_padPalette.push_back(translator ? translator->color() : QColor(Qt::white));
        }
    }
}

UpdateTracksMetadataJob::~UpdateTracksMetadataJob() = default;

int UpdateTracksMetadataJob::defaultThreadCount()
{
    return std::max(QThread::idealThreadCount() - kCoresLeftFree, 1);
}

int UpdateTracksMetadataJob::doneCount() const
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return m_doneCount;
}

void UpdateTracksMetadataJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    m_self = self;
    if (auto library = m_library.lock()) {
        std::vector<std::shared_ptr<librarian::Track>> live;
        for (const auto& track : m_tracks)
            if (track)
                live.push_back(track);
        if (live.size() == 1) {
            // One track (a file being added): no threads to start for it.
            if (!isAbortRequested())
                updateTrackTask(live.front());
        } else if (!live.empty()) {
            ThreadWeaver::Queue queue;
            queue.setMaximumNumberOfThreads(m_threads);
            for (const auto& track : live) {
                if (isAbortRequested())
                    break;
                queue.stream() << ThreadWeaver::make_job([this, track, &queue]() {
                    updateTrackTask(track);
                    std::vector<Entry> batch;
                    {
                        std::lock_guard<std::mutex> lock(m_pendingMutex);
                        if (m_pending.size() >= kBatchEntries)
                            batch.swap(m_pending);
                    }
                    if (batch.empty())
                        return;
                    auto entries = std::make_shared<std::vector<Entry>>(std::move(batch));
                    auto write = ThreadWeaver::make_job([this, entries]() {
                        const auto keep = m_library.lock();
                        writeToDatabase(*entries);
                    });
                    write->assignQueuePolicy(&batchWritePolicy());
                    queue.stream() << write;
                });
            }
            queue.finish();
        }
        std::vector<Entry> rest;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            rest.swap(m_pending);
        }
        writeToDatabase(rest);
        // The last entries stay readable to the starter (a one-track reading
        // hands its track back through them).
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending = std::move(rest);
    }
    setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
    m_self.clear();
}

void UpdateTracksMetadataJob::updateTrackTask(const std::shared_ptr<librarian::Track>& track)
{
    if (isAbortRequested())
        return;
    std::shared_ptr<librarian::Track> reading = track;
    const auto performance = (m_options & (TagsOnly | TagsOnlyAlso)) ? readTrackTags(reading) : readTrackFully(reading);
    if (!performance)
        return;
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    ++m_doneCount;
    reportProgress(m_self, float(m_doneCount) / float(m_tracks.size()));
    m_pending.reserve(kBatchEntries);
    m_pending.emplace_back(track, performance);
}

bool UpdateTracksMetadataJob::readFile(const std::string& path, TrackTagInfo& info, bool withArt) const
{
    kiv::refptr<kivFile> file = m_files->createFile(path.c_str(), kivFileFactory::kAllowWrapper);
    if (!file || !file->open(kivFile::kReadOnly))
        return false;
    const bool read = MetaDataReader::readTags(file, info, withArt ? MetaDataReader::kWithArtwork : 0);
    file->close();
    // The tag library takes some files of other kinds for audio by their
    // names: without an audio stream there is nothing to play.
    return read && info.sampleRate.toInt() > 0;
}

std::shared_ptr<librarian::PerformanceDataRow> UpdateTracksMetadataJob::readTrackFully(
    std::shared_ptr<librarian::Track>& track)
{
    const auto library = m_library.lock();
    if (!library || !track)
        return std::make_shared<librarian::PerformanceDataRow>();
    if (track->row().isExternalTrack.value()) {
        auto origin = library->getOriginTrack(track);
        if (!origin || origin == track)
            return std::make_shared<librarian::PerformanceDataRow>();
        track = origin;
    }
    librarian::TrackRow row = track->row();
    const std::string path = absolutePathOf(*track, row);
    TrackTagInfo info;
    if (!readFile(path, info, !(m_options & NoAlbumArt)))
        return nullptr;

    setTextIfAny(row, "title", info.title.isEmpty() ? fileNameOf(path) : info.title);
    setTextIfAny(row, "artist", info.artist);
    setTextIfAny(row, "album", info.album);
    if (!info.trackNumber.isEmpty())
        row.playOrder.set(info.trackNumber.toInt());
    if (const double bpm = info.bpm.toDouble(); bpm > 0.0) {
        row.bpm.set(int(bpm));
        if (row.bpmAnalyzed.isNull())
            row.bpmAnalyzed.set(double(int(bpm)));
    }
    if (!info.key.isEmpty())
        row.category("key").set(browser::keyFromText(info.key));
    setTextIfAny(row, "genre", info.genre);
    if (!info.length.isEmpty() && (!flagOf(row.category("isAnalyzed")) || row.length.isNull())) {
        row.length.set(int(info.length.toDouble()));
        row.updateCalculatedLength();
    }
    setTextIfAny(row, "comment", info.comment);
    if (!info.bitrate.isEmpty())
        row.bitrate.set(info.bitrate.toInt());
    updateQrl5400Compatibility(row, info);
    if (!info.year.isEmpty())
        row.year.set(info.year.toInt());
    setTextIfAny(row, "label", info.label);
    setTextIfAny(row, "composer", info.composer);
    setTextIfAny(row, "remixer", info.remixer);

    row.trackType.set(1);
    const QString composed = QString::fromStdString(path).normalized(QString::NormalizationForm_C);
    if (const auto database = track->database())
        row.path.set(librarian::trackpaths::makeRelative(database->rootFolder(), composed.toStdString(),
                                                         database->keepsPathsAsStored()));
    else
        row.path.set(composed.toStdString());
    const QString fileName = QFile::exists(composed) || composed.startsWith(QLatin1String("net://"))
        ? fileNameOf(composed.toStdString())
        : QString();
    row.filename.set(fileName.toStdString());
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    row.setText("fileType", (dot < 0 ? fileName : fileName.mid(dot + 1)).toStdString());
    if (row.fileBytes.isNull()) {
        bool ok = false;
        const qlonglong bytes = info.fileSize.toLongLong(&ok);
        if (ok)
            row.fileBytes.set(bytes);
    }
    struct stat status;
    if (::stat(path.c_str(), &status) == 0)
        row.category("dateCreated").set(librarian::DatabaseValue(static_cast<long long>(status.st_ctime)));
    else
        row.category("dateCreated")
            .set(librarian::DatabaseValue(
                static_cast<long long>(QFileInfo(composed).birthTime().toSecsSinceEpoch())));
    if (row.category("dateAdded").isNull())
        row.category("dateAdded").set(librarian::DatabaseValue(midnightOfTodayUtc()));
    row.category("isAvailable")
        .set(librarian::DatabaseValue(composed.startsWith(QLatin1String("net://")) || QFile::exists(composed)));

    return storeRowAndReadPerformance(*library, *track, row, info);
}

std::shared_ptr<librarian::PerformanceDataRow> UpdateTracksMetadataJob::readTrackTags(
    const std::shared_ptr<librarian::Track>& track)
{
    if (!track)
        return nullptr;
    librarian::TrackRow row = track->row();
    const auto& compatible = row.category("isQrl5400Compatible");
    const int* decided = std::get_if<int>(&compatible.value());
    if ((m_options & NoPerformanceData) && !compatible.isNull() && decided && *decided != 2 && !row.bpm.isNull() &&
        !isNullOrMissing(row.category("key")))
        return nullptr;
    const auto library = m_library.lock();
    if (!library || !m_files)
        return nullptr;
    const std::string path = absolutePathOf(*track, row);
    TrackTagInfo info;
    if (!readFile(path, info, !(m_options & NoAlbumArt)))
        return nullptr;
    if (row.bpm.isNull()) {
        const double bpm = info.bpm.toDouble();
        if (bpm >= 1.0) {
            row.bpm.set(int(std::lround(bpm)));
            row.bpmAnalyzed.set(bpm);
        }
    }
    if (isNullOrMissing(row.category("key")))
        row.category("key").set(browser::keyFromText(info.key));
    return storeRowAndReadPerformance(*library, *track, row, info);
}

std::shared_ptr<librarian::PerformanceDataRow> UpdateTracksMetadataJob::storeRowAndReadPerformance(
    librarian::Librarian& library, librarian::Track& track, librarian::TrackRow& row, const TrackTagInfo& info) const
{
    if (!(m_options & NoAlbumArt))
        updateAlbumArt(track, row, info.artwork);
    track.setRow(row);
    if (m_options & NoPerformanceData)
        return std::make_shared<librarian::PerformanceDataRow>();
    auto performance = track.getId() != -1 ? library.getOrCreatePerformanceData(track.getId()) : nullptr;
    if (!performance)
        performance = std::make_shared<librarian::PerformanceDataRow>();
    applySeratoData(row, *performance, decodeSeratoPayloads(info), info.sampleRate);
    return performance;
}

serato::TagData UpdateTracksMetadataJob::decodeSeratoPayloads(const TrackTagInfo& info)
{
    serato::TagData data;
    for (const auto& payload : info.seratoData.payloads) {
        const bool markers = payload.kind <= serato::Base64Markers;
        // The first payload of each kind that decodes wins, as the program
        // that wrote them reads them.
        if (markers ? data.hasMarkers() : data.hasBeatGrid())
            continue;
        serato::decode(data, payload.kind, payload.bytes.constData(), size_t(payload.bytes.size()));
    }
    return data;
}

void UpdateTracksMetadataJob::applySeratoData(const librarian::TrackRow& row,
                                              librarian::PerformanceDataRow& performance,
                                              const serato::TagData& data, const QString& sampleRateText) const
{
    CueData cues;
    LoopData loops;
    bool parsed = false;
    const float sampleRate = sampleRateText.toFloat(&parsed);
    const float samplesPerMs = sampleRate * 0.001f;
    bool hasSerato = false;
    if (parsed && samplesPerMs > 0.0f) {
        for (const serato::Cue& cue : data.cues) {
            if (cue.index >= kQuickCueSlots)
                continue;
            cues.setQuickCuePosition(uint32_t(cue.index), double(float(cue.positionMs) * samplesPerMs));
            cues.setQuickCueName(uint32_t(cue.index), (cue.name.isEmpty()
                                                           ? QStringLiteral("Cue %1").arg(cue.index + 1)
                                                           : cue.name)
                                                          .toStdString());
            cues.setQuickCueColor(uint32_t(cue.index), QColor::fromRgb(cue.color));
            hasSerato = true;
        }
        size_t position = 0;
        for (const serato::Loop& loop : data.loops) {
            const size_t i = position++;
            if (loop.index >= kLoopSlots)
                continue;
            loops.setLoopRegion(uint32_t(loop.index), double(float(loop.startMs) * samplesPerMs),
                                double(float(loop.endMs) * samplesPerMs), true);
            loops.setName(uint32_t(loop.index),
                          (loop.name.isEmpty() ? QStringLiteral("Loop %1").arg(loop.index + 1) : loop.name)
                              .toStdString());
            loops.setColor(uint32_t(loop.index),
                           i < m_padPalette.size() ? m_padPalette[i] : QColor::fromRgb(loop.color));
            hasSerato = true;
        }
        const int length = row.length.isNull() ? 0 : row.length.value();
        if (data.beatGrid && length >= 1 && data.beatGrid->bpm >= 2.0f) {
            const serato::BeatGrid& grid = *data.beatGrid;
            const double s = double(sampleRate);
            const double lengthInSamples = double(length + 1) * s;
            std::vector<BeatAnchor> anchors;
            int64_t beat = 0;
            for (const serato::GridMarker& marker : grid.markers) {
                anchors.push_back({double(marker.positionSeconds) * s, beat, 0});
                beat += marker.beatsToNext;
            }
            const double terminal = double(grid.terminalPositionSeconds) * s;
            anchors.push_back({terminal, beat, 0});
            const double samplesPerBeat = 60.0 / double(grid.bpm) * s;
            // A terminal marker past the end still gets one beat after it.
            const int64_t beatsToEnd =
                std::max<int64_t>(1, int64_t((lengthInSamples - terminal) / samplesPerBeat + 1.0));
            anchors.push_back({terminal + double(beatsToEnd) * samplesPerBeat, beat + beatsToEnd, 0});
            const int64_t beatSpan = anchors[1].beatNumber - anchors[0].beatNumber;
            const double q = beatSpan > 0 ? (anchors[1].samplePosition - anchors[0].samplePosition) / double(beatSpan)
                                          : 0.0;
            bool usable = std::isfinite(q) && q > 0.0;
            if (usable) {
                const int64_t z = -int64_t(anchors[0].samplePosition / q) - kGridLeadInBeats;
                anchors[0].beatNumber += z;
                anchors[0].samplePosition += double(z) * q;
                for (size_t i = 0; i + 1 < anchors.size(); ++i) {
                    const int64_t step = anchors[i + 1].beatNumber - anchors[i].beatNumber;
                    usable = usable && step > 0 && step <= int64_t(UINT32_MAX);
                    anchors[i].beatsToNextAnchor = usable ? uint32_t(step) : 0;
                }
            }
            if (usable) {
                try {
                    const BeatGrid built(std::move(anchors), s, lengthInSamples);
                    setBlobIfDifferent(performance.beatData, qCompress(BeatGrid::toByteArray(built), -1));
                } catch (const std::exception& error) {
                    qCWarning(lcJobsDatabase()) << "Beat grid of tags not usable:" << error.what();
                }
            } else {
                qCWarning(lcJobsDatabase()) << "Beat grid of tags not usable: markers out of order";
            }
        }
    }
    setBlobIfDifferent(performance.quickCues, qCompress(CueData::toByteArray(cues), -1));
    const std::vector<char> loopBlob = LoopData::toBlob(loops);
    setBlobIfDifferent(performance.loops, QByteArray(loopBlob.data(), int(loopBlob.size())));
    if (performance.hasSeratoValues.isNull() || performance.hasSeratoValues.value() != hasSerato)
        performance.hasSeratoValues.set(hasSerato);
}

void UpdateTracksMetadataJob::updateAlbumArt(librarian::Track& track, librarian::TrackRow& row,
                                             const QByteArray& picture) const
{
    if (!m_library.lock())
        return;
    const auto database = track.database();
    if (!picture.isEmpty()) {
        bool isImage = false;
        const QByteArray thumbnail = albumArtThumbnail(picture, isImage);
        if (!isImage)
            return;
        track.setAlbumArt(std::vector<uint8_t>(thumbnail.begin(), thumbnail.end()));
        if (!database)
            return; // stored with the new track's row
        long long id = -1;
        const auto bytes = track.albumArt();
        if (const int rc = storeAlbumArt(*database, bytes, id); rc != 0) {
            qCWarning(lcJobsDatabase()) << "Unable to insert album art (" << rc << ")";
            return;
        }
        row.idAlbumArt.set(id);
    } else if (!row.idAlbumArt.isNull()) {
        track.setAlbumArt({});
        row.idAlbumArt.setNull();
    }
}

void UpdateTracksMetadataJob::updateQrl5400Compatibility(librarian::TrackRow& row, const TrackTagInfo& info)
{
    row.category("isQrl5400Compatible").set(0);
    if (info.sampleRate.isEmpty() || info.fileType.isEmpty() || info.channels.isEmpty())
        return;
    static const QStringList kTypes = {"MP3", "AAC", "M4A", "WAV", "AIF", "AIFF"};
    const QString type = info.fileType;
    if (!kTypes.contains(type))
        return;
    const int channels = info.channels.toInt();
    if (info.sampleRate.toInt() != kCompatibleSampleRateHz || channels < 1 || channels > 2)
        return;
    if (!info.codec.isEmpty()) {
        if (type == QLatin1String("MP3") && info.codec != QLatin1String("3"))
            return;
        if (type.startsWith(QLatin1String("AIF")) && info.codec == QLatin1String("AIFFC"))
            return;
        if (type == QLatin1String("M4A") && info.codec != QLatin1String("AAC"))
            return;
    }
    if (!info.bitDepth.isEmpty()) {
        const int bits = info.bitDepth.toInt();
        if (bits != 16 && bits != 24)
            return;
    }
    if (!info.bitrate.isEmpty()) {
        const int bitrate = info.bitrate.toInt();
        if (type == QLatin1String("MP3") && (bitrate < 32 || bitrate > 320))
            return;
        if (type == QLatin1String("M4A") && bitrate <= 63)
            return;
    }
    row.category("isQrl5400Compatible").set(1);
}

void UpdateTracksMetadataJob::writeToDatabase(std::vector<Entry>& entries)
{
    if (entries.empty() || isAbortRequested())
        return;
    reportProgressMessage(m_self, QStringLiteral("Writing tags info into database"));
    if (!(m_options & NoAlbumArt)) {
        for (auto& [track, performance] : entries) {
            const auto database = track->database();
            librarian::TrackRow row = track->row();
            const auto bytes = track->albumArt();
            if (!database || bytes.empty() || !row.idAlbumArt.isNull())
                continue;
            long long id = -1;
            if (const int rc = storeAlbumArt(*database, bytes, id); rc != 0) {
                qCWarning(lcJobsDatabase()) << "Unable to insert album art (" << rc << ")";
                continue;
            }
            row.idAlbumArt.set(id);
            track->setRow(row);
        }
    }
    std::map<std::shared_ptr<librarian::Database>, std::vector<size_t>> byDatabase;
    for (size_t i = 0; i < entries.size(); ++i)
        if (auto database = entries[i].first->database())
            byDatabase[database].push_back(i);
    if (!(m_options & NoPerformanceData)) {
        for (const auto& [database, indexes] : byDatabase) {
            std::vector<std::shared_ptr<librarian::PerformanceDataRow>> rows;
            for (const size_t i : indexes) {
                auto& performance = entries[i].second;
                if (!performance || performance->visitColumns() != 1)
                    continue;
                if (performance->id.isNull() || performance->id.value() <= 0)
                    performance->id.set(database->mappedId(entries[i].first->getId()));
                rows.push_back(performance);
            }
            if (rows.empty())
                continue;
            const auto connection = database->getPerformanceConnection();
            int rc = connection ? connection->beginTransaction() : 46;
            if (rc == 0)
                rc = librarian::PerformanceDataRow::writeRowsInBatches(*connection, rows.cbegin(), rows.cend());
            if (connection && connection->isInTransaction())
                rc == 0 ? rc = connection->commitTransaction() : connection->rollbackTransaction();
            if (rc != 0)
                qCWarning(lcJobsDatabase()) << "Unable to insert performance data (" << rc << ")";
            else
                for (const auto& row : rows)
                    row->clearAllChanged();
        }
    }
    if (!(m_options & NoTrackRows)) {
        const auto library = m_library.lock();
        for (const auto& [database, indexes] : byDatabase) {
            const auto connection = database->getMetaDataConnection();
            int rc = connection ? connection->beginTransaction() : 46;
            std::vector<std::pair<size_t, librarian::TrackRow>> written;
            for (const size_t i : indexes) {
                if (rc != 0)
                    break;
                librarian::TrackRow row = entries[i].first->row();
                if (row.visitColumns() != 1)
                    continue;
                rc = row.update(*connection);
                written.emplace_back(i, std::move(row));
            }
            if (connection && connection->isInTransaction())
                rc == 0 ? rc = connection->commitTransaction() : connection->rollbackTransaction();
            if (rc != 0) {
                qCWarning(lcJobsDatabase()) << "Unable to update tracks (" << rc << ")";
                continue;
            }
            for (auto& [i, row] : written) {
                entries[i].first->setRow(row);
                if (library)
                    library->notifyTrackChanged(*entries[i].first);
            }
        }
    }
    ++m_batchesWritten;
}

std::shared_ptr<librarian::Track> newTrackFromFile(const QString& path)
{
    auto track = std::make_shared<librarian::Track>();
    librarian::TrackRow row;
    const QString composed = path.normalized(QString::NormalizationForm_C);
    const QString fileName = composed.mid(composed.lastIndexOf(QLatin1Char('/')) + 1);
    row.path.set(composed.toStdString());
    row.filename.set(fileName.toStdString());
    row.setText("title", fileName.toStdString());
    row.category("key").set(-1);
    track->setRow(row);
    return track;
}

bool readTrackMetadata(const std::shared_ptr<librarian::Librarian>& library,
                       const std::shared_ptr<librarian::Track>& track, const QString& path, bool withoutAlbumArt,
                       const std::shared_ptr<kivFileFactory>& files)
{
    librarian::TrackRow row = track->row();
    row.path.set(path.toStdString());
    track->setRow(row);
    uint32_t options = UpdateTracksMetadataJob::NoPerformanceData | UpdateTracksMetadataJob::NoTrackRows;
    if (withoutAlbumArt)
        options |= UpdateTracksMetadataJob::NoAlbumArt;
    auto job = QSharedPointer<UpdateTracksMetadataJob>::create(std::vector<std::shared_ptr<librarian::Track>>{track},
                                                               library, nullptr, options, files);
    job->blockingExecute();
    return job->doneCount() == 1;
}
