#include "Librarian/src/Track.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>

namespace librarian
{
Track::Track(int64_t id)
    : m_id(id)
{
}

Track::Track(int64_t id, const TrackRow& row)
    : m_id(id)
    , m_row(row)
{
}

Track::~Track()
{
    // The handlers read the members below: they must be off before those go.
    disconnectAll();
}

TrackRow Track::row() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_row;
}

void Track::setRow(const TrackRow& row)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_row = row;
}

std::vector<uint8_t> Track::albumArt() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_albumArt;
}

void Track::setAlbumArt(std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_albumArt = std::move(bytes);
}

void Track::copyFrom(const Track& other)
{
    if (&other == this)
        return;
    TrackRow row;
    std::vector<uint8_t> art;
    {
        std::lock_guard<std::mutex> lock(other.m_mutex);
        row = other.m_row;
        art = other.m_albumArt;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_row = std::move(row);
        m_albumArt = std::move(art);
    }
    m_id.store(other.m_id.load());
    m_valid.store(other.m_valid.load());
}

namespace
{
std::atomic<bool> copyUpdatesEnabled{true};
} // namespace

void Track::setCopyUpdatesEnabled(bool enabled) { copyUpdatesEnabled.store(enabled); }

int Track::update(bool notify)
{
    constexpr int kInvalidTrack = 38;
    constexpr int kDatabaseGone = 12;
    constexpr int kNoConnection = 46;
    if (!isValid())
        return kInvalidTrack;
    const auto database = m_database.lock();
    if (!database)
        return kDatabaseGone;
    auto connection = database->getMetaDataConnection();
    if (!connection)
        return kNoConnection;
    TrackRow written;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const int rc = m_row.update(*connection); rc != result::Ok)
            return rc;
        written = m_row;
    }
    const auto librarian = database->librarian();
    if (!librarian)
        return result::Ok;
    if (notify)
        librarian->notifyTrackChanged(*this);
    if (copyUpdatesEnabled.load())
        librarian->updateCopiesInOtherDatabases(*database, written);
    return result::Ok;
}

void Track::listenTo(const std::shared_ptr<Librarian>& librarian)
{
    if (!librarian)
        return;
    m_librarian = librarian;
    const auto& notifier = librarian->notifier();
    notifier->registerHandler(this, &Track::onChanged);
    notifier->registerHandler(this, &Track::onUniversalIdChanged);
    notifier->registerHandler(this, &Track::onRemoved);
}

void Track::onChanged(const TrackNotification::Changed& changed)
{
    if (changed.trackId != m_id.load() || changed.track == this)
        return;
    if (changed.track) {
        copyFrom(*changed.track);
        return;
    }
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return;
    if (const auto current = librarian->getTrack(changed.trackId); current && current.get() != this)
        copyFrom(*current);
}

void Track::onUniversalIdChanged(const TrackNotification::UniversalIdChanged& changed)
{
    int64_t expected = changed.oldTrackId;
    if (m_id.compare_exchange_strong(expected, changed.newTrackId))
        m_valid.store(false);
}

void Track::onRemoved(const TrackNotification::Removed& removed)
{
    const int64_t id = m_id.load();
    if (std::find(removed.trackIds.begin(), removed.trackIds.end(), id) != removed.trackIds.end())
        m_valid.store(false);
}
} // namespace librarian
