#pragma once

#include "Rovuve/Loading/FileTrackDataFactory.h"
#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <shared_mutex>

class AnalysisManager;
class LibrarianTrackData;
class LibrarianTrackDataHost;

namespace librarian
{
class Librarian;
class Track;
} // namespace librarian

// The library's track-data factory: the one LibrarianTrackData of a file the
// library knows (the same object for every deck, the analysis queue and the
// views while any of them holds it), bound to the file's row; a file the
// library does not know is served as a file outside the library, which
// still plays and is analysed.
//
// The cache is keyed by the file's canonical path (its absolute path while
// the file does not exist), so one file reached through a link and through
// its target is one entry. It never keeps a track data alive.
//
// Made on a thread with an event loop (the main thread), it also makes the
// program's analysis manager with analyzerCount analyzers and shares it with
// every track data; without an application object it makes none.
// Threads: createTrackData, saveAllTrackData and onDeviceChanging from any
// thread; every access to the cache holds its lock, never while a track data
// is built. Owner: the client; counted.
class LibrarianTrackDataFactory : public FileTrackDataFactory
{
public:
    static constexpr int kDefaultAnalyzerCount = 2;

    explicit LibrarianTrackDataFactory(int analyzerCount = kDefaultAnalyzerCount,
                                       std::shared_ptr<kivFileFactory> fileFactory = nullptr);
    ~LibrarianTrackDataFactory() override;

    // The library whose rows bind the track data; none: every file is served
    // as a file outside the library.
    void setLibrarian(const std::shared_ptr<librarian::Librarian>& librarian);
    // Where new track data send their metadata edits and queued saves.
    void setLibrarianController(const kiv::refptr<LibrarianTrackDataHost>& host);
    // 1: plays go to the history list of the track's drive, 2: to the
    // library's history; anything else records no play.
    void setHistoryMode(int mode) { m_historyMode = mode; }
    // An analysis manager made elsewhere (tests); the factory's own one
    // otherwise.
    void setAnalysisManager(AnalysisManager* manager);

    kiv::refptr<ITrackData> createTrackData(const QString& path) override;
    // Writes the performance data of every live library track data on the
    // calling thread; false when one of them has no row or could not be
    // written. Files outside the library have nothing to write.
    bool saveAllTrackData() override;

    // The library's main drive changed (a drive came, went or became the
    // current one): the track data of its files are dropped from the cache,
    // so that the next request builds them from the library as it is now.
    // Decks keep playing the objects they hold.
    void onDeviceChanging();

    // The live library track data of a path, when cached and still bound.
    kiv::refptr<LibrarianTrackData> lookupCached(const QString& path);

private:
    // The track of the file, moved into the drive's library when it lives in
    // another database; null when the library does not know the file.
    std::shared_ptr<librarian::Track> findTrack(librarian::Librarian& library, const QString& path) const;
    kiv::refptr<LibrarianTrackData> lookupLocked(const QString& key);

    QPointer<AnalysisManager> m_analysisManager;
    QPointer<AnalysisManager> m_ownAnalysisManager;
    std::weak_ptr<librarian::Librarian> m_librarian;
    kiv::WeakLink m_host;
    int m_historyMode = 2;
    std::shared_ptr<kivFileFactory> m_files;
    mutable std::shared_mutex m_libraryCacheLock;
    std::map<QString, kiv::WeakLink> m_libraryCache;
};

// One step of shortening a text to fit (the script root's abbreviate):
// stage < 1 collapses white space; stage < 2 joins words in camel case; stage 2
// removes the last vowel; without vowels stage 3 removes the middle character.
// Returns the text after the step; stage is advanced.
QString abbreviateStep(const QString& text, int& stage);
