#include "Orvane/Controller/Database/Jobs/AddTracksToDatabaseJob.h"

#include "Orvane/Controller/Database/Jobs/DeckSetFile.h"
#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Files/kivFile.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Loading/Readers/MetaDataReader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <map>

namespace
{
const char* const kFindSignature =
    "void AddTracksToDatabaseJob::findTrackToAdd(const QString&, std::vector<long long int>&, "
    "std::vector<std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData> > >&)";
const char* const kFlushSignature =
    "void AddTracksToDatabaseJob::AddTracksWithPerformanceData(std::vector<long long int>&, "
    "std::vector<std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData> > >&)";

std::string libraryPath(const QString& path)
{
    return path.normalized(QString::NormalizationForm_C).toStdString();
}

QString localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// Local midnight at the start of a date, in seconds since 1970 UTC.
long long midnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

void setText(librarian::TrackRow& row, const char* attribute, const QString& text)
{
    if (!text.isEmpty())
        row.setText(attribute, text.toStdString());
}

// The drive root of a path: the host for a file of a linked unit, the
// mount folder for a path under "/media", else the file system's root.
QString driveRootOf(const QString& path)
{
    if (path.startsWith(QLatin1String("net://"))) {
        const int slash = path.indexOf(QLatin1Char('/'), 6);
        return slash < 0 ? path : path.left(slash);
    }
    if (path.startsWith(QLatin1String("/media/"))) {
        const int slash = path.indexOf(QLatin1Char('/'), 7);
        return slash < 0 ? path : path.left(slash);
    }
    return QStringLiteral("/");
}
} // namespace

std::shared_ptr<librarian::TrackRow> makeTrackForFile(const QString& path, kivFileFactory& files)
{
    auto row = std::make_shared<librarian::TrackRow>();
    const QString nfc = path.normalized(QString::NormalizationForm_C);
    const QFileInfo info(nfc);
    row->path.set(nfc.toStdString());
    row->filename.set(info.fileName().toStdString());
    row->setText("fileType", info.suffix().toLower().toStdString());
    row->category("dateAdded").set(librarian::DatabaseValue(midnight(QDateTime::currentDateTimeUtc().date())));
    row->category("isAvailable").set(true);
    if (info.exists()) {
        row->fileBytes.set(info.size());
        const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        row->category("dateCreated").set(librarian::DatabaseValue(midnight(created.toLocalTime().date())));
    }
    QString title = info.completeBaseName();
    if (!nfc.startsWith(QLatin1String("net://"))) {
        TrackTagInfo tags;
        kiv::refptr<kivFile> file = files.createFile(nfc.toUtf8().constData(), kivFileFactory::kAllowWrapper);
        if (file && file->open(kivFile::kReadOnly) && MetaDataReader::readTags(file, tags, 0)) {
            if (!tags.title.isEmpty())
                title = tags.title;
            setText(*row, "artist", tags.artist);
            setText(*row, "album", tags.album);
            setText(*row, "genre", tags.genre);
            setText(*row, "comment", tags.comment);
            setText(*row, "label", tags.label);
            setText(*row, "composer", tags.composer);
            setText(*row, "remixer", tags.remixer);
            bool ok = false;
            if (const int seconds = tags.length.toInt(&ok); ok && seconds > 0) {
                row->length.set(seconds);
                row->updateCalculatedLength();
            }
            if (const double bpm = tags.bpm.toDouble(&ok); ok && bpm >= 1.0)
                row->bpm.set(static_cast<int>(bpm + 0.5));
            if (const int year = tags.year.left(4).toInt(&ok); ok && year > 0)
                row->year.set(year);
            if (const int bitrate = tags.bitrate.toInt(&ok); ok && bitrate > 0)
                row->bitrate.set(bitrate);
        }
    }
    row->setText("title", title.toStdString());
    row->category("key").set(-1);
    return row;
}

AddTracksToDatabaseJob::AddTracksToDatabaseJob(std::shared_ptr<librarian::Librarian> library, qint64 targetCraylistId,
                                               QList<QUrl> urls, QRegularExpression filePattern,
                                               std::vector<std::pair<qint64, QUrl>> folderCraylistIds,
                                               TracksAdded onTracksAdded, QString importedAudioPath,
                                               QString samplerSetsPath, QString drumDecksPath,
                                               std::shared_ptr<QHash<QUrl, QList<QUrl>>> draggedFolders,
                                               std::shared_ptr<kivFileFactory> fileFactory)
    : m_library(std::move(library))
    , m_targetCraylistId(targetCraylistId)
    , m_urls(std::move(urls))
    , m_filePattern(std::move(filePattern))
    , m_folderCraylistIds(std::move(folderCraylistIds))
    , m_onTracksAdded(std::move(onTracksAdded))
    , m_importedAudioPath(std::move(importedAudioPath))
    , m_samplerSetsPath(std::move(samplerSetsPath))
    , m_drumDecksPath(std::move(drumDecksPath))
    , m_draggedFolders(std::move(draggedFolders))
    , m_files(fileFactory ? std::move(fileFactory) : std::make_shared<kivFileFactory>())
{
}

AddTracksToDatabaseJob::~AddTracksToDatabaseJob() = default;

void AddTracksToDatabaseJob::requestAbort()
{
    m_interruptor.interrupt();
    Job::requestAbort();
}

bool AddTracksToDatabaseJob::matches(const QString& text) const
{
    const QRegularExpressionMatch match = m_filePattern.match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

int AddTracksToDatabaseJob::countAudioFiles(const QString& folder, bool recursive) const
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext() && !isAbortRequested()) {
        it.next();
        if (matches(it.fileName()))
            ++count;
    }
    return count;
}

bool AddTracksToDatabaseJob::setTrackAmountAndReturnShouldParseTracks()
{
    bool loose = false;
    if (m_draggedFolders) {
        for (auto it = m_draggedFolders->cbegin(); it != m_draggedFolders->cend() && !isAbortRequested(); ++it) {
            if (it.key().isEmpty()) {
                for (const QUrl& url : it.value())
                    m_totalFileCount += matches(localPath(url)) ? 1 : 0;
                loose = loose || !it.value().isEmpty();
            } else {
                m_totalFileCount += static_cast<quint64>(countAudioFiles(localPath(it.key()), false));
            }
        }
        return loose;
    }
    int folders = 0;
    for (const QUrl& url : m_urls) {
        if (isAbortRequested())
            break;
        const QString local = localPath(url);
        if (QFileInfo(local).isDir()) {
            ++folders;
            m_totalFileCount += static_cast<quint64>(countAudioFiles(local, true));
        } else if (matches(local)) {
            ++m_totalFileCount;
        }
    }
    // Folders dropped as crates of their own are counted too.
    for (const auto& [id, folder] : m_folderCraylistIds) {
        (void)id;
        bool listed = false;
        for (const QUrl& url : m_urls)
            listed = listed || url == folder;
        if (!listed)
            m_totalFileCount += static_cast<quint64>(countAudioFiles(localPath(folder), false));
    }
    return folders < m_urls.size();
}

QStringList AddTracksToDatabaseJob::parseQUrls(const QUrl& folder)
{
    QStringList files;
    if (m_draggedFolders) {
        const QList<QUrl> listed = m_draggedFolders->value(folder);
        qCInfo(lcJobsDatabase()) << "[AddTracksToDatabaseJob] Found tracks:" << listed << "in dragged folder:" << folder;
        for (const QUrl& url : listed) {
            if (isAbortRequested())
                break;
            const QString local = localPath(url);
            if (!local.isEmpty() && matches(local))
                files << local;
        }
        return files;
    }
    const QList<QUrl> candidates = folder.isEmpty() ? m_urls : QList<QUrl>{folder};
    for (const QUrl& url : candidates) {
        if (isAbortRequested())
            return files;
        const QString local = localPath(url);
        if (!local.isEmpty() && matches(local))
            files << local;
    }
    if (!files.isEmpty()) {
        qCInfo(lcJobsDatabase()) << "Tracks to import:" << files;
        return files;
    }
    if (candidates.isEmpty())
        return files;
    const QString first = localPath(candidates.front());
    if (!QFileInfo(first).isDir()) {
        qCWarning(lcJobsDatabase()) << "Provided url is not a folder";
        return files;
    }
    QDirIterator it(first, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext() && !isAbortRequested()) {
        it.next();
        if (matches(it.fileName()))
            files << it.fileInfo().absoluteFilePath();
    }
    return files;
}

void AddTracksToDatabaseJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 1.1920929e-7f);
    reportProgressMessage(self, QStringLiteral("Calculating..."));
    if (!m_library) {
        setStatus(Status_Failed);
        return;
    }
    const bool loose = setTrackAmountAndReturnShouldParseTracks();
    if (loose && m_targetCraylistId != -1 && !isAbortRequested()) {
        const QStringList files = parseQUrls();
        qCInfo(lcJobsDatabase()) << "[AddTracksToDatabaseJob] Adding" << files.size() << "track(s)"
                                 << "to CraylistID:" << m_targetCraylistId;
        addTracks(self, files, m_targetCraylistId);
    }
    for (const auto& [craylistId, folder] : m_folderCraylistIds) {
        if (isAbortRequested())
            break;
        const QStringList files = parseQUrls(folder);
        qCInfo(lcJobsDatabase()) << "[AddTracksToDatabaseJob] Adding folder:" << folder << "as CraylistID:"
                                 << craylistId << "with track count:" << files.size();
        addTracks(self, files, craylistId);
    }
    if (isAbortRequested())
        setStatus(Status_Aborted);
    reportProgress(self, 1.0f);
}

void AddTracksToDatabaseJob::addTracks(const ThreadWeaver::JobPointer& self, const QStringList& files,
                                       qint64 craylistId)
{
    if (files.isEmpty())
        return;
    if (DrivesInUseInterface* registry = drivesInUse()) {
        QSet<QString> roots;
        for (const QString& file : files)
            roots.insert(driveRootOf(file));
        for (const QString& root : roots)
            registry->registerDriveUse(self, root);
    }
    std::vector<qint64> trackIds;
    std::vector<NewTrack> newTracks;
    trackIds.reserve(kBatch);
    newTracks.reserve(kBatch);
    m_sinceFlush.start();
    const double total = m_totalFileCount > 0 ? double(m_totalFileCount) : double(files.size());
    for (int i = 0; i < files.size(); ++i) {
        if (isAbortRequested()) {
            setStatus(Status_Aborted);
            return;
        }
        QString path = files.at(i);
        if (path.startsWith(QLatin1String("/net:/")))
            path.replace(QLatin1String("/net:/"), QLatin1String("net://"));
        if ((path.endsWith(QLatin1String(".clipset")) || path.endsWith(QLatin1String(".drumset"))) &&
            failedToProcessClipOrDrumSet(path))
            continue;
        findTrackToAdd(path, trackIds, newTracks);
        // New files count towards a batch as much as known ones: a drop of
        // new files reaches its crate in batches too.
        const bool last = i + 1 == files.size();
        if (last || trackIds.size() + newTracks.size() >= kBatch || m_sinceFlush.elapsed() > m_flushIntervalMs) {
            if (!AddTracksWithPerformanceData(trackIds, newTracks, craylistId))
                return;
        }
        ++m_processedFileCount;
        reportProgress(self, float(double(m_processedFileCount) / total));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(m_totalFileCount - std::min(m_totalFileCount, m_processedFileCount)));
    }
}

bool AddTracksToDatabaseJob::failedToProcessClipOrDrumSet(QString& path)
{
    // Converting a deck set of another program needs the deck set importer
    // of the sampler, which this program does not have: such a file is not
    // added.
    qCWarning(lcJobsDatabase()) << "bool AddTracksToDatabaseJob::failedToProcessClipOrDrumSet(QString&)"
                                << "Unable to import deck set:" << path;
    return true;
}

void AddTracksToDatabaseJob::readDeckSet(const QString& path, librarian::TrackRow& row) const
{
    const decksetfile::Kind kind = decksetfile::kindOfPath(path);
    kiv::refptr<kivFile> file = m_files->createFile(path.toUtf8().constData(), kivFileFactory::kAllowWrapper);
    if (!file || !file->open(kivFile::kReadOnly))
        return;
    const int64_t size = file->size();
    if (size < 0 || size > decksetfile::kMaxBytes) {
        qCWarning(lcJobsDatabase()) << "Deck set file too large:" << path << size << "bytes";
        return;
    }
    QByteArray bytes(static_cast<int>(size), '\0');
    const int64_t read = file->read(bytes.data(), size);
    bytes.truncate(static_cast<int>(std::max<int64_t>(read, 0)));
    const decksetfile::Info info = decksetfile::parse(bytes, kind);
    if (!info.trackType)
        return;
    row.trackType.set(*info.trackType);
    row.setText("fileType", info.fileType.toStdString());
    if (info.bpm)
        row.bpmAnalyzed.set(*info.bpm);
    if (info.artist)
        row.setText("artist", info.artist->toStdString());
    if (info.title)
        row.setText("title", info.title->toStdString());
}

void AddTracksToDatabaseJob::findTrackToAdd(const QString& path, std::vector<qint64>& ids,
                                            std::vector<NewTrack>& newPairs)
{
    const std::string name = libraryPath(path);
    if (const auto known = m_library->findTrackByPathInAllDatabases(name)) {
        const auto database = known->database();
        if (database && database->databaseType() == librarian::DATABASE_TYPE_NORMAL &&
            !known->row().isExternalTrack.value()) {
            ids.push_back(known->getId());
            return;
        }
        librarian::TrackRow moved;
        int64_t movedId = -1;
        if (const int rc = m_library->moveTrackToLibrarian(known->getId(), moved, &movedId); rc != 0) {
            qCWarning(lcJobsDatabase()) << kFindSignature << "Error moving track from foreign database to librarian:"
                                        << rc;
            return;
        }
        ids.push_back(movedId);
        return;
    }
    auto row = makeTrackForFile(path, *m_files);
    if (decksetfile::kindOfPath(path) != decksetfile::Kind::None)
        readDeckSet(path, *row);
    newPairs.emplace_back(std::move(row), std::make_shared<librarian::PerformanceDataRow>());
}

bool AddTracksToDatabaseJob::AddTracksWithPerformanceData(std::vector<qint64>& trackIds,
                                                          std::vector<NewTrack>& tracksWithPerformanceData,
                                                          qint64 craylistId)
{
    if (isAbortRequested()) {
        setStatus(Status_Aborted);
        return false;
    }
    if (!m_draggedFolders && !tracksWithPerformanceData.empty()) {
        // Grouped by the library of each file's drive, written one
        // transaction per library; the ids keep the order of the files.
        std::map<std::shared_ptr<librarian::Database>, std::vector<size_t>> byDatabase;
        std::vector<qint64> stored(tracksWithPerformanceData.size(), -1);
        for (size_t i = 0; i < tracksWithPerformanceData.size(); ++i)
            if (auto database = m_library->findNormalDatabaseForPath(tracksWithPerformanceData[i].first->path.value()))
                byDatabase[database].push_back(i);
        for (auto& [database, indexes] : byDatabase) {
            std::vector<librarian::TrackRow> rows;
            for (const size_t i : indexes)
                rows.push_back(*tracksWithPerformanceData[i].first);
            std::vector<int64_t> ids;
            if (const int rc = m_library->addTracks(*database, rows, &ids); rc != 0) {
                qCWarning(lcJobsDatabase()) << kFlushSignature
                                            << "Error on adding tracks with performance data to database:" << rc;
                continue;
            }
            for (size_t k = 0; k < indexes.size() && k < ids.size(); ++k)
                stored[indexes[k]] = ids[k];
        }
        if (!byDatabase.empty())
            m_library->notifyCollectionChanged();
        trackIds.insert(trackIds.end(), stored.begin(), stored.end());
    } else {
        trackIds.insert(trackIds.end(), tracksWithPerformanceData.size(), -1);
    }
    tracksWithPerformanceData.clear();
    if (m_onTracksAdded)
        m_onTracksAdded(trackIds, craylistId);
    trackIds.clear();
    m_sinceFlush.restart();
    return true;
}
