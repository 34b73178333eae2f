#pragma once

#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Notifier.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace librarian
{
class Database;
class Librarian;
namespace TrackNotification
{
struct Changed;
struct Removed;
struct UniversalIdChanged;
} // namespace TrackNotification

// A track as its users hold it: a copy of its row under its universal id.
// Several Track objects may stand for one row at once; they stay consistent
// through the library's notifier (see listenTo).
//
// Thread-safe: notifications arrive on the threads of library jobs while the
// user interface reads the track.
class Track : public kiv::Notifier::Observer
{
public:
    // A new track has no row yet (id -1) and is valid.
    explicit Track(int64_t id = -1);
    Track(int64_t id, const TrackRow& row);
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // The universal id while the track is valid, else -1: a removed track,
    // or one whose id changed and which has not been refreshed since.
    int64_t getId() const { return m_valid.load() ? m_id.load() : -1; }
    int64_t id() const { return getId(); }
    int64_t storedId() const { return m_id.load(); }
    bool isValid() const { return m_valid.load(); }

    TrackRow row() const;
    void setRow(const TrackRow& row);
    // The encoded album art (any image format); empty when the track has none.
    std::vector<uint8_t> albumArt() const;
    void setAlbumArt(std::vector<uint8_t> bytes);

    // Copies another Track's row, id, validity and art.
    void copyFrom(const Track& other);

    // The database the row was read from; the row is written back there.
    void setDatabase(const std::shared_ptr<Database>& database) { m_database = database; }
    std::shared_ptr<Database> database() const { return m_database.lock(); }

    // Writes the row's changed columns to its database; with `notify` every
    // other Track of this id hears of it. Rows of other databases that refer
    // to this track take over its values. 38 for an invalid track, 12 when
    // its database is gone, 46 without a connection.
    int update(bool notify);

    // Propagation of written rows to the references of other databases is
    // on unless switched off here (for bulk jobs that refresh them later).
    static void setCopyUpdatesEnabled(bool enabled);

    // Registers the three reactions below with the library's notifier; the
    // Librarian is asked for the current row when a change names none.
    void listenTo(const std::shared_ptr<Librarian>& librarian);

    void onChanged(const TrackNotification::Changed& changed);
    void onUniversalIdChanged(const TrackNotification::UniversalIdChanged& changed);
    void onRemoved(const TrackNotification::Removed& removed);

private:
    std::atomic<int64_t> m_id;
    std::atomic<bool> m_valid{true};
    mutable std::mutex m_mutex;
    TrackRow m_row;
    std::vector<uint8_t> m_albumArt;
    std::weak_ptr<Librarian> m_librarian;
    std::weak_ptr<Database> m_database;
};
} // namespace librarian
