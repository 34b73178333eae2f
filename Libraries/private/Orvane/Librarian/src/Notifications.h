#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The records the library sends through its notifier. Observers register a
// member function taking one of them by constant reference.
namespace librarian
{
class Track;
class Device;
class List;

namespace ListNotification
{
// A list given by its path of names, its type and the UUID of its database
// (empty: any database).
struct ListPath
{
    std::vector<std::string> path;
    int type = 0;
    std::string databaseUuid;

    bool operator==(const ListPath& other) const
    {
        return path == other.path && type == other.type && databaseUuid == other.databaseUuid;
    }
};

// The number of tracks of a list changed. The list is either a universal
// list id or a ListPath.
struct TrackCountChanged
{
    std::pair<bool, bool> flags{false, false};
    std::variant<long long, ListPath> list;
};
struct TracksAdded
{
    int64_t listId = 0;
    std::vector<int64_t> trackIds;
    // Track number of the first new entry; -1 for an entry appended without one.
    int firstTrackNumber = -1;
};
struct TracksRearranged
{
    int64_t listId = 0;
    bool flag = false;
};
// A list was created; `list` is the stored list.
struct Added
{
    std::shared_ptr<List> list;
};
// A list's place among the lists of its type changed.
struct OrderChanged
{
    int64_t listId = 0;
};
// A stored list row was written again (its title, its path or another column).
// `remote` marks a change that another unit made.
struct TitleChanged
{
    std::shared_ptr<List> list;
    bool remote = false;
};
// A list and everything below it left a database: the UUID of that database,
// the list's type and its path of names.
struct Removed
{
    std::string databaseUuid;
    int type = 0;
    std::vector<std::string> path;
    bool remote = false;
};
} // namespace ListNotification

namespace DeviceNotification
{
// A drive's databases are about to be found, created and migrated.
struct AboutToMigrate
{
    std::shared_ptr<Device> device;
};
struct Added
{
    std::shared_ptr<Device> device;
};
struct Removed
{
    std::shared_ptr<Device> device;
};
// A drive's databases were brought to the current schema (or failed to be).
struct Migrated
{
    const Device* address = nullptr;
    std::shared_ptr<Device> device;
    bool success = false;
};
} // namespace DeviceNotification

namespace CollectionNotification
{
// Tracks came into or left the library's databases: views of the whole
// collection read it again.
struct Changed
{
};
} // namespace CollectionNotification

namespace DeviceMigrationNotification
{
struct Progress
{
    std::string rootPath;
    float progress = 0.0f;
};
} // namespace DeviceMigrationNotification

namespace TrackNotification
{
// A track's row was written. `track` is the writer's copy when it has one;
// receivers without it fetch the library's current row of `trackId`.
struct Changed
{
    const Track* track = nullptr;
    bool flag = false;
    int64_t trackId = 0;
};
// A track got another universal id; holders of the old one must refresh.
struct UniversalIdChanged
{
    int64_t oldTrackId = 0;
    int64_t newTrackId = 0;
};
struct Removed
{
    std::vector<int64_t> trackIds;
};
// The analysis results of a track were written; `reload` tells holders of
// the row to read it again.
struct PerformanceDataChanged
{
    int64_t trackId = 0;
    bool reload = false;
};
// A copied track became a track of the librarian's own drive.
struct MovedToLibrarian
{
    int64_t oldTrackId = 0;
    int64_t newTrackId = 0;
};
} // namespace TrackNotification
} // namespace librarian
