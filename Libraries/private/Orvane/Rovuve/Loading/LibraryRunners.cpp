#include "Rovuve/Loading/LibraryRunners.h"

#include "Librarian/src/Track.h"
#include "kivUtils/HandOff.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QThreadPool>

#include <sys/vfs.h>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcTrackDataDatabase)

namespace
{
// The "Track row not found" code: a track removed meanwhile has nothing to save.
constexpr int kNoSuchTrack = 38;
constexpr long kFatSuperMagic = 0x4d44;
} // namespace

namespace libraryrunners
{
QThreadPool& serialDatabaseThreadPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

void runSerially(std::function<void()> work)
{
    serialDatabaseThreadPool().start(std::move(work));
}

void saveTrackAsync(const std::shared_ptr<librarian::Track>& track, QObject* receiver, std::function<void()> completion)
{
    QPointer<QObject> guard(receiver);
    runSerially([track, guard, receiver, completion = std::move(completion)] {
        if (track) {
            const int rc = track->update(true);
            if (rc != 0 && rc != kNoSuchTrack)
                qCWarning(lcTrackDataDatabase) << "Failed to save track:"
                                               << QString::fromStdString(track->row().path.value())
                                               << ", error code:" << rc;
        }
        if (receiver && completion) {
            QObject* target = guard.data();
            if (target)
                kiv::invokeQueued(target, [guard, completion] {
                    if (guard)
                        completion();
                });
        }
    });
}

bool isOnSmallFileSystem(const QString& path)
{
    if (path.startsWith(QLatin1String("/net:/")) || path.startsWith(QLatin1String("net://")))
        return true;
    struct statfs info {};
    if (::statfs(path.toLocal8Bit().constData(), &info) != 0)
        return false;
    return static_cast<long>(info.f_type) == kFatSuperMagic;
}
} // namespace libraryrunners
