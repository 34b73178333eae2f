#include "Rovuve/Loading/LibrarianTrackDataTrackChangeObserver.h"

#include "Librarian/src/Notifications.h"

LibrarianTrackDataTrackChangeObserver::LibrarianTrackDataTrackChangeObserver()
{
    // The signals reach the track data queued.
    static const bool registered = [] {
        qRegisterMetaType<int64_t>("int64_t");
        return true;
    }();
    (void)registered;
}

LibrarianTrackDataTrackChangeObserver::~LibrarianTrackDataTrackChangeObserver()
{
    // The handlers emit this QObject's signals: they must be off before the
    // QObject part goes.
    disconnectAll();
}

void LibrarianTrackDataTrackChangeObserver::subscribe(kiv::Notifier& notifier)
{
    notifier.registerHandler(this, &LibrarianTrackDataTrackChangeObserver::onTrackChanged);
    notifier.registerHandler(this, &LibrarianTrackDataTrackChangeObserver::onPerformanceDataChanged);
}

void LibrarianTrackDataTrackChangeObserver::onTrackChanged(const librarian::TrackNotification::Changed& changed)
{
    emit trackChanged(changed.trackId);
}

void LibrarianTrackDataTrackChangeObserver::onPerformanceDataChanged(
    const librarian::TrackNotification::PerformanceDataChanged& changed)
{
    // A reload request is what another writer (a job, a linked unit) sends.
    emit performanceDataChanged(changed.trackId, changed.reload);
    if (changed.reload)
        emit performanceDataChangedRemotely(changed.trackId);
}
