#include "Librarian/src/Controllers/AddTracksJob.h"

#include "Librarian/src/Controllers/LibraryHelpers.h"
#include "Librarian/src/Controllers/UpdateTracksMetadataJob.h"

#include "Orvane/Controller/Database/Jobs/DeckSetFile.h"
#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Files/kivFile.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/AlbumArt.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Track.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <map>
#include <set>

namespace
{
constexpr float kCountingProgress = 1.1920929e-7f; // 2^-23: "started, amount unknown"

QString localPathOfUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().isEmpty())
        return url.path();
    return url.toString();
}

long long localMidnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

// The library's database kind for a collection's kind bits.
int databaseTypeOfCollection(int flags)
{
    if (flags & librarian::TrackCollection::Rekordbox)
        return 64;
    if (flags & librarian::TrackCollection::Traktor)
        return 16;
    if (flags & librarian::TrackCollection::Serato)
        return 8;
    if (flags & librarian::TrackCollection::ITunes)
        return 4;
    if (flags & librarian::TrackCollection::FileSystemDatabase)
        return 2;
    return 1;
}
} // namespace

AddTracksJob::AddTracksJob(QList<QUrl> urls, bool collectMode, std::shared_ptr<librarian::Librarian> library,
                           QString importedAudioFolder, QString clipSetFolder, QString drumSetFolder)
    : m_urls(std::move(urls))
    , m_collectMode(collectMode)
    , m_library(std::move(library))
    , m_importedAudioFolder(std::move(importedAudioFolder))
    , m_clipSetFolder(std::move(clipSetFolder))
    , m_drumSetFolder(std::move(drumSetFolder))
    , m_files(std::make_shared<kivFileFactory>())
{
}

AddTracksJob::~AddTracksJob() = default;

void AddTracksJob::requestAbort()
{
    m_interruptor.interrupt();
    Job::requestAbort();
}

int AddTracksJob::databaseType() const
{
    return m_targetCollection ? databaseTypeOfCollection(m_targetCollection->flags()) : 1;
}

void AddTracksJob::collectFolder(const QString& folder, bool recursive, const QRegularExpression& accepted)
{
    const QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | (recursive ? QDir::AllDirs : QDir::Filters());
    QDirIterator it(folder, filters);
    while (it.hasNext()) {
        if (isAbortRequested())
            return;
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // Walked depth first, so that a folder's files stay together.
            if (!info.isSymLink())
                collectFolder(path, recursive, accepted);
        } else if (accepted.match(info.fileName()).hasMatch()) {
            m_fileList << info.absoluteFilePath();
        }
    }
}

void AddTracksJob::gatherFiles()
{
    m_fileList.clear();
    if (m_urls.isEmpty())
        return;
    const QRegularExpression accepted = browser::extensionListRegExp(m_supportedFileTypes);
    if (m_collectMode) {
        for (const QUrl& url : m_urls) {
            if (isAbortRequested())
                return;
            const QString path = localPathOfUrl(url);
            if (path.isEmpty())
                continue;
            if (QFileInfo(path).isDir())
                collectFolder(path, true, accepted);
            else if (accepted.match(path).hasMatch())
                m_fileList << path;
        }
        return;
    }
    if (m_urls.size() > 1) {
        qCWarning(lcJobsDatabase()) << "Expected a single url to a folder but the following list was provided"
                                    << m_urls;
        return;
    }
    const QString folder = localPathOfUrl(m_urls.front());
    if (!QFileInfo(folder).isDir()) {
        qCWarning(lcJobsDatabase()) << "Provided url is not a folder" << folder;
        return;
    }
    collectFolder(folder, false, accepted);
}

void AddTracksJob::readDeckSetDescription(const QString& path, librarian::Track& track) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto kind = decksetfile::kindOfPath(path);
    const decksetfile::Info info = decksetfile::parse(file.read(decksetfile::kMaxBytes + 1), kind);
    librarian::TrackRow row = track.row();
    const QFileInfo fileInfo(path);
    const QDateTime created = fileInfo.birthTime().isValid() ? fileInfo.birthTime() : fileInfo.lastModified();
    row.category("dateCreated").set(librarian::DatabaseValue(localMidnight(created.toLocalTime().date())));
    row.category("dateAdded").set(librarian::DatabaseValue(localMidnight(QDateTime::currentDateTimeUtc().date())));
    if (info.trackType) {
        row.trackType.set(*info.trackType);
        row.setText("fileType", info.fileType.toStdString());
    }
    if (info.bpm)
        row.bpmAnalyzed.set(*info.bpm);
    if (info.artist)
        row.setText("artist", info.artist->toStdString());
    if (info.title)
        row.setText("title", info.title->toStdString());
    track.setRow(row);
}

void AddTracksJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, kCountingProgress);
    reportProgressMessage(self, QStringLiteral("Calculating..."));
    gatherFiles();
    if (!m_fileList.isEmpty() && m_library) {
        if (DrivesInUseInterface* registry = drivesInUse()) {
            std::set<std::string> declared;
            for (const QString& path : m_fileList) {
                const auto device = m_library->getDeviceForPath(path.toStdString());
                if (device && declared.insert(device->getRootPath()).second)
                    registry->registerDriveUse(self, QString::fromStdString(device->getRootPath()));
            }
        }
        const int type = databaseType();
        const bool readTags = !(type & 2) || m_fileSystemMetadata;
        m_gathered.reserve(kBatchIds);
        m_newTracks.reserve(kBatchIds);
        m_batchTimer.start();
        const int count = m_fileList.size();
        const float step = 1.0f / float(count);
        float progress = 0.0f;
        for (int i = 0; i < count; ++i) {
            if (isAbortRequested()) {
                setStatus(Status_Aborted);
                break;
            }
            QString path = m_fileList.at(i);
            if (path.startsWith(QLatin1String("/net:/")))
                path.replace(0, 6, QStringLiteral("net://"));
            const std::string lookup = path.normalized(QString::NormalizationForm_C).toStdString();
            bool handled = true;
            if (path.endsWith(QLatin1String(".clipset")) || path.endsWith(QLatin1String(".drumset"))) {
                // Packed sets are unpacked by the deck's own import, which
                // this program does not have.
                qCWarning(lcJobsDatabase()) << "Unable to import deck set:" << path;
                continue;
            }
            auto known = m_library->getLibraryTrackByPath(lookup);
            if (!known && !path.startsWith(QLatin1String("net://")))
                known = m_library->findTrackByPathInAllDatabases(lookup, 2);
            if (known) {
                const auto database = known->database();
                const bool inLibrary = database && (database->databaseType() & 1) && !known->row().isExternalTrack.value();
                if (type == 1 && !inLibrary) {
                    librarian::TrackRow moved;
                    int64_t movedId = -1;
                    if (const int rc = m_library->moveTrackToLibrarian(known->getId(), moved, &movedId); rc != 0)
                        qCWarning(lcJobsDatabase()) << "Error moving track from foreign database to librarian:" << rc;
                    else
                        m_gathered.push_back(movedId);
                } else {
                    m_gathered.push_back(known->getId());
                }
            } else {
                auto track = newTrackFromFile(path);
                if (readTags) {
                    if (decksetfile::kindOfPath(path) != decksetfile::Kind::None) {
                        readDeckSetDescription(path, *track);
                    } else if (!path.startsWith(QLatin1String("net://"))
                               && !readTrackMetadata(m_library, track, path, m_withoutAlbumArt, m_files)) {
                        // A file the tag reader cannot open as audio would
                        // become a track that never loads.
                        qCWarning(lcJobsDatabase()) << "Skipping file that is not readable audio:" << path;
                        m_skipped << path;
                        handled = false;
                    }
                }
                if (handled) {
                    librarian::TrackRow row = track->row();
                    row.category("isAvailable").set(librarian::DatabaseValue(true));
                    if (row.category("dateAdded").isNull())
                        row.category("dateAdded")
                            .set(librarian::DatabaseValue(localMidnight(QDateTime::currentDateTimeUtc().date())));
                    if (row.fileBytes.isNull())
                        row.fileBytes.set(QFileInfo(path).size());
                    track->setRow(row);
                    m_newTracks.push_back(track);
                }
            }
            const bool last = i == count - 1;
            if (last || m_gathered.size() + m_newTracks.size() >= kBatchIds ||
                m_batchTimer.elapsed() > kBatchIntervalMs) {
                if (!writeBatch(path)) {
                    setStatus(Status_Aborted);
                    break;
                }
            }
            progress += step;
            reportProgress(self, progress);
            reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - i));
        }
        if (!m_newTracks.empty() || !m_gathered.empty())
            writeBatch(m_fileList.back());
        if (m_targetCollection && !isAbortRequested())
            m_targetCollection->updateFilterValues(true, m_interruptor);
    }
    reportProgress(self, 1.0f);
    if (status() != Status_Aborted)
        setStatus(isAbortRequested() ? Status_Aborted : Status_Success);
    if (m_finished)
        m_finished(*this);
}

bool AddTracksJob::writeBatch(const QString& lastPath)
{
    if (isAbortRequested())
        return false;
    if (!m_newTracks.empty()) {
        // By the library of each file's drive, one transaction each; the ids
        // keep the order of the files, -1 for a track that was not stored.
        std::map<std::shared_ptr<librarian::Database>, std::vector<size_t>> byDatabase;
        std::vector<int64_t> stored(m_newTracks.size(), -1);
        for (size_t i = 0; i < m_newTracks.size(); ++i) {
            if (auto database = m_library->findNormalDatabaseForPath(m_newTracks[i]->row().path.value()))
                byDatabase[database].push_back(i);
            else
                qCWarning(lcJobsDatabase()) << "No library on the drive of:"
                                            << QString::fromStdString(m_newTracks[i]->row().path.value());
        }
        for (auto& [database, indexes] : byDatabase) {
            std::vector<librarian::TrackRow> rows;
            const auto connection = database->getMetaDataConnection();
            for (const size_t i : indexes) {
                librarian::TrackRow row = m_newTracks[i]->row();
                const auto art = m_newTracks[i]->albumArt();
                if (!art.empty() && connection) {
                    const QByteArray bytes(reinterpret_cast<const char*>(art.data()), int(art.size()));
                    const std::string hash = QUuid::createUuidV5(QUuid(), bytes).toString(QUuid::WithoutBraces)
                                                 .toStdString();
                    long long id = -1;
                    if (librarian::AlbumArt::findIdByHash(hash, *connection, id) != 0) {
                        librarian::AlbumArt picture;
                        picture.hash.set(hash);
                        picture.albumArt.set(librarian::BlobData(art.begin(), art.end()));
                        if (picture.insert(*connection) == 0)
                            id = picture.id.value();
                    }
                    if (id >= 0)
                        row.idAlbumArt.set(id);
                }
                rows.push_back(std::move(row));
            }
            std::vector<int64_t> ids;
            if (const int rc = m_library->addTracks(*database, rows, &ids); rc != 0) {
                qCWarning(lcJobsDatabase()) << "Error on adding tracks with performance data to database:" << rc;
                continue;
            }
            for (size_t k = 0; k < indexes.size() && k < ids.size(); ++k)
                stored[indexes[k]] = ids[k];
        }
        m_gathered.insert(m_gathered.end(), stored.begin(), stored.end());
        m_newTracks.clear();
    }
    if (isAbortRequested())
        return false;
    if (m_targetCollection && !m_gathered.empty())
        if (const int rc = m_targetCollection->appendTracks(m_gathered); rc != 0)
            qCWarning(lcJobsDatabase()) << "Error on appending tracks to track collection:" << rc;
    if (isAbortRequested())
        return false;
    std::vector<int64_t> valid;
    for (const int64_t id : m_gathered)
        if (id != -1)
            valid.push_back(id);
    if (m_targetList && !valid.empty()) {
        if (m_targetList->type.value() == kPrepareListType) {
            const auto device = m_defaultDevice ? m_library->currentDevice()
                                                : m_library->getDeviceForPath(lastPath.toStdString());
            const auto prepare = device ? m_library->getOrCreatePrepareList(device) : nullptr;
            const int rc = prepare ? prepare->addTracksById(valid, m_insertIndex, true) : 50;
            if (rc != 0)
                qCWarning(lcJobsDatabase()) << "Error on adding tracks preparelist:" << rc;
        } else if (const int rc = m_targetList->addTracksById(valid, m_insertIndex, true); rc != 0) {
            qCWarning(lcJobsDatabase()) << "Error on adding tracks to list:" << rc;
        }
        if (m_insertIndex > 0)
            m_insertIndex += int(valid.size());
    } else if (!m_targetList && !m_cratePath.empty() && !valid.empty()) {
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (const int64_t id : valid)
            if (auto track = m_library->getTrack(id))
                tracks.push_back(std::move(track));
        if (const int rc = m_library->addTracksToCrateWithListPath(tracks, m_cratePath, databaseType(), m_insertIndex);
            rc != 0)
            qCWarning(lcJobsDatabase()) << "Error on adding tracks to list:" << rc;
    }
    for (const int64_t id : m_gathered)
        m_addedTrackIds.push_back(id);
    ++m_batches;
    if (m_batchObserver)
        m_batchObserver(m_gathered);
    m_gathered.clear();
    m_batchTimer.restart();
    return true;
}
