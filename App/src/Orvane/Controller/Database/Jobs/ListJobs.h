#pragma once

// The jobs of the List-table worker: create, remove, renumber and move
// playlists, crates and folders of the List table, and add library tracks
// to a list by path. Created on the main thread, run once on a queue worker.

#include "Orvane/Controller/Database/Jobs/Job.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class Librarian;
class TrackCollection;
} // namespace librarian

class CreateListJob : public Job
{
public:
    CreateListJob(std::shared_ptr<librarian::Librarian> librarian, std::shared_ptr<librarian::Database> database,
                  std::vector<std::string> listPath, int listType, bool isFolder);

    // The title the list was created under; read after the job has ended.
    const std::string& createdListName() const { return m_createdListName; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    std::vector<std::string> m_listPath;
    int m_listType;
    bool m_isFolder;
    std::string m_createdListName;
};

class RemoveListJob : public Job
{
public:
    // An empty device path removes the list on every drive; a mask of 0
    // searches every database of a drive.
    RemoveListJob(int databaseTypeMask, int listType, std::shared_ptr<librarian::Librarian> librarian,
                  QStringList listPath, QString devicePath);

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    int m_databaseTypeMask;
    int m_listType;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QStringList m_listPath;
    QString m_devicePath;
};

// Stores the order a playlist's collection shows as the list's own.
class RenumberListJob : public Job
{
public:
    explicit RenumberListJob(std::shared_ptr<librarian::TrackCollection> collection);

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::TrackCollection> m_collection;
};

// Moves a list before, into or after another one on the same drive, in
// every database of the drive that holds it.
class MoveListJob : public Job
{
public:
    MoveListJob(std::weak_ptr<librarian::Librarian> librarian, int64_t sourceListId, int64_t destinationListId,
                int option, int targetOrdering);

    // Read after the job has ended.
    bool moved() const { return m_moved; }
    // The drive's root path, then the names of the list's new path.
    const QStringList& movedListPath() const { return m_movedListPath; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    bool m_moved = false;
    QStringList m_movedListPath;
    int m_option;
    int m_targetOrdering;
    int64_t m_sourceListId;
    int64_t m_destinationListId;
};

// Adds library tracks, in order, at the end of the playlist or crate of a
// path, creating the path's missing levels.
class AddTracksByUniversalIdsToListJob : public LibrarianJob
{
public:
    AddTracksByUniversalIdsToListJob(int listType, std::vector<std::string> listPath, std::vector<int64_t> trackIds,
                                     const std::shared_ptr<librarian::Librarian>& librarian);

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    bool addOne(int64_t trackId);

    int m_databaseTypeMask = 1;
    int m_listType;
    std::vector<std::string> m_listPath;
    std::vector<int64_t> m_trackIds;
};
