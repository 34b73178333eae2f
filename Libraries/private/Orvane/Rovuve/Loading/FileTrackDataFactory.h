// The track-data factory for files outside the library: one live
// FileTrackData per file, shared by every deck that plays it while any of
// them holds it.
//
// The cache is keyed by the file's whole canonical path (its absolute path
// while the file does not exist), so one file reached through different
// paths is one entry and two files never share one, whatever dots their
// folders' names hold.
//
// Threads: createTrackData from any thread; the cache lock is held only
// around the purge, the look-ups and the insertion, never while a track data
// is built. Owner: kiv::refptr holders.
#pragma once

#include "Rovuve/Loading/ITrackDataFactory.h"

#include "kivUtils/Refcounted.h"

#include <QString>

#include <map>
#include <memory>
#include <shared_mutex>

class kivFileFactory;

class FileTrackDataFactory : public ITrackDataFactory, public kiv::refcounted
{
public:
    // Without a file factory the standard one is used.
    explicit FileTrackDataFactory(std::shared_ptr<kivFileFactory> fileFactory = nullptr);
    ~FileTrackDataFactory() override;

    kiv::refptr<ITrackData> createTrackData(const QString& path) override;
    // Files outside the library have nowhere to save to: true only when no
    // track data is alive.
    bool saveAllTrackData() override;

    // The cache key of a path.
    static QString cacheKey(const QString& path);
    // Live entries (dead ones are purged by the next createTrackData).
    int liveEntryCount() const;

private:
    kiv::refptr<ITrackData> findLive(const QString& key) const;

    std::shared_ptr<kivFileFactory> m_fileFactory;
    mutable std::shared_mutex m_cacheLock;
    std::map<QString, kiv::WeakLink> m_trackDataByFile;
};
