#pragma once

#include "Librarian/src/Database/DatabaseValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace librarian
{
class Device;
class List;

// A sort key: a track column selector and 0 for ascending, anything else
// for descending.
using OrderRequest = std::vector<std::pair<int, int>>;

// The tracks a search or a view shows, by universal id, in order. Filled by
// the search in batches while readers may already look at it.
class TrackCollection
{
public:
    // For each filter key (a track column selector) the values a track must
    // have one of; a NULL value stands for "no value". An empty set does not filter.
    using FilterMap = std::map<int, std::vector<DatabaseValue>>;

    // A track of a list with its number in the list.
    struct NumberedTrack
    {
        int64_t id;
        int trackNumber;
        int64_t reserved;
    };

    int appendTracks(const std::vector<int64_t>& ids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.insert(m_ids.end(), ids.begin(), ids.end());
        m_trackNumbers.resize(m_ids.size(), 0);
        ++m_batches;
        return 0;
    }
    int appendNumberedTracks(const std::vector<NumberedTrack>& tracks)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& track : tracks) {
            m_ids.push_back(track.id);
            m_trackNumbers.push_back(track.trackNumber);
        }
        ++m_batches;
        return 0;
    }
    // The list numbers of the tracks, 0 where a track came without one.
    std::vector<int> trackNumbers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_trackNumbers;
    }
    std::vector<int64_t> trackIds() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids.size();
    }
    int64_t getTrackIdAt(size_t index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_ids.size() ? m_ids[index] : -1;
    }
    // How many hand-overs filled the collection.
    int batchCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }
    // Swaps in a new id list (tracks found again from scratch); list numbers go.
    void replaceIds(std::vector<int64_t> ids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids = std::move(ids);
        m_trackNumbers.assign(m_ids.size(), 0);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.clear();
        m_trackNumbers.clear();
        m_batches = 0;
    }

    // The drive the tracks belong to, when the collection is one drive's.
    void setDevice(const std::shared_ptr<Device>& device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = device;
    }
    std::shared_ptr<Device> device() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_device.lock();
    }

    // The list whose tracks the collection shows; null for any other.
    void setSourceList(std::shared_ptr<List> list)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sourceList = std::move(list);
    }
    std::shared_ptr<List> sourceList() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sourceList;
    }

    void setOrder(OrderRequest order)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_order = std::move(order);
    }
    OrderRequest order() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }
    void setFilters(FilterMap filters)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filters = std::move(filters);
    }
    FilterMap filters() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_filters;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_ids;
    std::vector<int> m_trackNumbers;
    int m_batches = 0;
    OrderRequest m_order;
    FilterMap m_filters;
    std::weak_ptr<Device> m_device;
    std::shared_ptr<List> m_sourceList;
};
} // namespace librarian
