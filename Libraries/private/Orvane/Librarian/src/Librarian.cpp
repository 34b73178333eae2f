#include "Librarian/Librarian.h"

namespace librarian
{
std::shared_ptr<Track> Librarian::getTrack(int64_t trackId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_tracks.find(trackId);
    return found == m_tracks.end() ? nullptr : found->second;
}

void Librarian::addTrack(std::shared_ptr<Track> track)
{
    if (!track)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tracks[track->id()] = std::move(track);
}
} // namespace librarian
