#pragma once

// Puts audio files and deck set descriptions into the library and, when its
// starter asks for it, into a collection, a list or a crate: finds the files
// behind the URLs, takes the tracks the library knows already, reads the
// tags of the others and writes the new tracks in batches (every kBatchIds
// ids, at least once every kBatchIntervalMs, and at the end), so that the
// tracks of a large folder reach the browser while the job still runs.
//
// A file that cannot be read as audio (damaged, or no audio at all) is
// skipped with one warning; the job goes on with the next one.
//
// Threads: run on a job-queue worker; requestAbort from any thread. The
// starter sets the targets before it enqueues the job and reads the file
// list and the added ids after it ended.

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Librarian/src/Database/Interruptor.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class kivFileFactory;

namespace librarian
{
class Librarian;
class List;
class Track;
class TrackCollection;
} // namespace librarian

class AddTracksJob : public Job
{
public:
    static constexpr size_t kBatchIds = 50;
    static constexpr int kBatchIntervalMs = 1000;
    static constexpr int kPrepareListType = 3;

    AddTracksJob(QList<QUrl> urls, bool collectMode, std::shared_ptr<librarian::Librarian> library,
                 QString importedAudioFolder, QString clipSetFolder, QString drumSetFolder);
    ~AddTracksJob() override;

    void requestAbort() override;

    void setTargetCollection(std::shared_ptr<librarian::TrackCollection> collection)
    {
        m_targetCollection = std::move(collection);
    }
    void setTargetList(std::shared_ptr<librarian::List> list) { m_targetList = std::move(list); }
    void setCratePath(std::vector<std::string> path) { m_cratePath = std::move(path); }
    void setInsertIndex(int index) { m_insertIndex = index; }
    void setWithoutAlbumArt(bool without) { m_withoutAlbumArt = without; }
    void setFileSystemMetadata(bool read) { m_fileSystemMetadata = read; }
    void setSupportedFileTypes(QStringList types) { m_supportedFileTypes = std::move(types); }
    void setDefaultDevice(bool useDefault) { m_defaultDevice = useDefault; }
    void setFileFactory(std::shared_ptr<kivFileFactory> files) { m_files = std::move(files); }
    // Told on the worker after every batch that reached the database, with
    // the ids it added (for the starter's progress and for measurements).
    void setBatchObserver(std::function<void(const std::vector<int64_t>&)> observer)
    {
        m_batchObserver = std::move(observer);
    }

    // Told on the worker when the run ends (the job may be gone by the time
    // its end reaches the starter's thread).
    void setFinishedCallback(std::function<void(const AddTracksJob&)> callback)
    {
        m_finished = std::move(callback);
    }

    const QStringList& fileList() const { return m_fileList; }
    const QVector<int64_t>& addedTrackIds() const { return m_addedTrackIds; }
    // Files left out because they could not be read as audio.
    const QStringList& skippedFiles() const { return m_skipped; }
    int batchCount() const { return m_batches; }

    // The database type the job adds to: that of the target collection's
    // kind, else the library's own (1).
    int databaseType() const;

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void gatherFiles();
    void collectFolder(const QString& folder, bool recursive, const class QRegularExpression& accepted);
    bool writeBatch(const QString& lastPath);
    void readDeckSetDescription(const QString& path, librarian::Track& track) const;

    QList<QUrl> m_urls;
    bool m_collectMode;
    QStringList m_fileList;
    QVector<int64_t> m_addedTrackIds;
    std::shared_ptr<librarian::Librarian> m_library;
    librarian::DatabaseInterruptor m_interruptor;
    std::shared_ptr<librarian::TrackCollection> m_targetCollection;
    std::shared_ptr<librarian::List> m_targetList;
    std::vector<std::string> m_cratePath;
    int m_insertIndex = -1;
    QString m_importedAudioFolder;
    QString m_clipSetFolder;
    QString m_drumSetFolder;
    bool m_withoutAlbumArt = false;
    bool m_fileSystemMetadata = false;
    QStringList m_supportedFileTypes;
    bool m_defaultDevice = true;
    std::shared_ptr<kivFileFactory> m_files;
    std::function<void(const std::vector<int64_t>&)> m_batchObserver;
    std::function<void(const AddTracksJob&)> m_finished;

    std::vector<int64_t> m_gathered;
    std::vector<std::shared_ptr<librarian::Track>> m_newTracks;
    QStringList m_skipped;
    QElapsedTimer m_batchTimer;
    int m_batches = 0;
};
