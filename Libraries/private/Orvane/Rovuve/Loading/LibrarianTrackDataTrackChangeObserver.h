// Turns the library's change notices about tracks into Qt signals, so that
// a track data on the main thread learns of a row or performance data that
// a job, another deck or a linked unit wrote.
//
// Threads: the handlers run on whichever thread posts the notice and only
// emit; receivers connect queued where they need their own thread.
// Owner: one track data (or preview) through a std::shared_ptr made with
// std::make_shared; it unregisters from its notifiers when destroyed.
#pragma once

#include "Librarian/src/Notifier.h"

#include <QObject>

#include <cstdint>

namespace librarian::TrackNotification
{
struct Changed;
struct PerformanceDataChanged;
} // namespace librarian::TrackNotification

class LibrarianTrackDataTrackChangeObserver : public QObject, public kiv::Notifier::Observer
{
    Q_OBJECT

public:
    LibrarianTrackDataTrackChangeObserver();
    ~LibrarianTrackDataTrackChangeObserver() override;

    // Registers both handlers once with the notifier.
    void subscribe(kiv::Notifier& notifier);

    void onTrackChanged(const librarian::TrackNotification::Changed& changed);
    void onPerformanceDataChanged(const librarian::TrackNotification::PerformanceDataChanged& changed);

signals:
    void trackChanged(int64_t universalId);
    void performanceDataChangedRemotely(int64_t universalId);
    void performanceDataChanged(int64_t universalId, bool remotely);
};
