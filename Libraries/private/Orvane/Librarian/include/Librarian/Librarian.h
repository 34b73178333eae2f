#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace librarian
{
// One row of the track table.
class Track
{
public:
    explicit Track(int64_t id = 0)
        : m_id(id)
    {
    }
    int64_t id() const { return m_id; }
    // The encoded album art (any image format); empty when the track has none.
    const std::vector<uint8_t>& albumArt() const { return m_albumArt; }
    void setAlbumArt(std::vector<uint8_t> bytes) { m_albumArt = std::move(bytes); }

private:
    int64_t m_id;
    std::vector<uint8_t> m_albumArt;
};

// The library facade over drives and their databases. Thread-safe: the QML
// image loader asks for tracks on its own thread.
class Librarian
{
public:
    virtual ~Librarian() = default;

    // The track of that id in any live database; null when none holds it.
    virtual std::shared_ptr<Track> getTrack(int64_t trackId) const;

    // Makes a track known (until the databases exist, the only way tracks appear).
    void addTrack(std::shared_ptr<Track> track);

private:
    mutable std::mutex m_mutex;
    std::map<int64_t, std::shared_ptr<Track>> m_tracks;
};
} // namespace librarian
