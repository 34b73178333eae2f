#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Librarian/src/Database/Interruptor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class kivFileFactory;

namespace librarian
{
class PerformanceDataRow;
class TrackRow;
} // namespace librarian

// Brings the audio files that were dropped onto the crate tree into the
// library of their drive: files the library knows keep their rows (a row of
// another database moves into the drive's library), the others become new
// tracks read from their tags; clip and drum deck set files get their
// metadata from their own content. The ids go to the creator's callback in
// batches of kBatch (or whatever came within kFlushIntervalMs), each with
// the crate it belongs to; folders turned into crates beforehand are added
// folder by folder.
//
// Worker thread; the callback runs there too. Abort interrupts a running
// statement first, then sets the flag.
class AddTracksToDatabaseJob : public Job
{
public:
    static constexpr size_t kBatch = 50;
    static constexpr int kFlushIntervalMs = 1000;

    using NewTrack = std::pair<std::shared_ptr<librarian::TrackRow>, std::shared_ptr<librarian::PerformanceDataRow>>;
    using TracksAdded = std::function<void(std::vector<qint64>& trackIds, qint64 craylistId)>;

    AddTracksToDatabaseJob(std::shared_ptr<librarian::Librarian> library, qint64 targetCraylistId, QList<QUrl> urls,
                           QRegularExpression filePattern, std::vector<std::pair<qint64, QUrl>> folderCraylistIds,
                           TracksAdded onTracksAdded, QString importedAudioPath = {}, QString samplerSetsPath = {},
                           QString drumDecksPath = {},
                           std::shared_ptr<QHash<QUrl, QList<QUrl>>> draggedFolders = nullptr,
                           std::shared_ptr<kivFileFactory> fileFactory = nullptr);
    ~AddTracksToDatabaseJob() override;

    void requestAbort() override;

    // How a file becomes a track: the known row's id into `ids`, else a new
    // {track, performance data} pair into `newPairs`.
    void findTrackToAdd(const QString& path, std::vector<qint64>& ids, std::vector<NewTrack>& newPairs);

    // How long found tracks may wait for their batch to fill before they are
    // handed over anyway; set before the job runs.
    void setFlushInterval(int milliseconds) { m_flushIntervalMs = milliseconds; }

    quint64 totalFileCount() const { return m_totalFileCount; }
    quint64 processedFileCount() const { return m_processedFileCount; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    bool setTrackAmountAndReturnShouldParseTracks();
    QStringList parseQUrls(const QUrl& folder = QUrl());
    void addTracks(const ThreadWeaver::JobPointer& self, const QStringList& files, qint64 craylistId);
    // False when the job was aborted (the whole addTracks stops).
    bool AddTracksWithPerformanceData(std::vector<qint64>& trackIds, std::vector<NewTrack>& tracksWithPerformanceData,
                                      qint64 craylistId);
    bool failedToProcessClipOrDrumSet(QString& path);
    bool matches(const QString& text) const;
    int countAudioFiles(const QString& folder, bool recursive) const;
    void readDeckSet(const QString& path, librarian::TrackRow& row) const;

    std::shared_ptr<librarian::Librarian> m_library;
    qint64 m_targetCraylistId;
    QList<QUrl> m_urls;
    QRegularExpression m_filePattern;
    std::vector<std::pair<qint64, QUrl>> m_folderCraylistIds;
    TracksAdded m_onTracksAdded;
    QString m_importedAudioPath;
    QString m_samplerSetsPath;
    QString m_drumDecksPath;
    std::shared_ptr<QHash<QUrl, QList<QUrl>>> m_draggedFolders;
    std::shared_ptr<kivFileFactory> m_files;
    librarian::DatabaseInterruptor m_interruptor;
    quint64 m_totalFileCount = 0;
    quint64 m_processedFileCount = 0;
    QElapsedTimer m_sinceFlush;
    int m_flushIntervalMs = kFlushIntervalMs;
};

// A new track row for a file: its path, file name, size, type and dates,
// and what its tags say (nothing is read for a file of a linked unit).
std::shared_ptr<librarian::TrackRow> makeTrackForFile(const QString& path, kivFileFactory& files);
