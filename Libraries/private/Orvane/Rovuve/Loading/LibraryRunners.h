// Background work the library-bound track data starts on behalf of a track:
// row saves and performance-data fetches on one serial thread (so that the
// writes of all tracks reach the database one after the other, in the order
// they were asked for), and the file-system test of the analysis rule.
//
// Threads: any caller; the work runs on the serial pool's one thread and the
// completion is invoked queued on the receiver's thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace librarian
{
class Track;
}

namespace libraryrunners
{
// The single-thread pool of track-row writes.
QThreadPool& serialDatabaseThreadPool();

// Writes the row's changed columns (with a change notice) on the serial
// pool; then, when a receiver is given and still alive, calls `completion`
// on the receiver's thread. A failure other than "nothing to write" is
// logged with the track's path.
void saveTrackAsync(const std::shared_ptr<librarian::Track>& track, QObject* receiver = nullptr,
                    std::function<void()> completion = {});

// Runs `work` on the serial pool.
void runSerially(std::function<void()> work);

// Whether the file lies on a file system whose files end at 4 GiB: a FAT
// drive, or a path of a linked unit (which does not say otherwise).
bool isOnSmallFileSystem(const QString& path);
} // namespace libraryrunners
