#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class Librarian;
class List;
class LoggingObject;

// The NML document could not be read (not well-formed, or nested past
// kMaxTraktorDepth).
inline constexpr int kTraktorDocumentUnreadable = 149;
inline constexpr int kMaxTraktorDepth = 200;

// One node of a Traktor collection's playlist tree as the file gives it: a
// folder with children, or a playlist with the location keys of its entries
// in entry order ("/:" already turned into "/").
struct TraktorPlaylistNode
{
    bool isFolder = false;
    std::string name;
    std::vector<std::string> keys;
    std::vector<TraktorPlaylistNode> children;
};

// Reads the playlist tree of an NML document: the nodes below the root NODE
// of its first PLAYLISTS element (the root folder itself is not part of the
// tree). After the first NODE of a SUBNODES element every following element
// counts as a node; a node whose TYPE is "FOLDER" is a folder, any other a
// playlist. Only the playlist tree is held in memory.
int readTraktorPlaylistTree(const QByteArray& document, std::vector<TraktorPlaylistNode>& nodes);

// The state of one playlist import: the keys of the imported tracks, the
// counts that make the progress, and where the progress goes.
struct TraktorPlaylistImport
{
    std::weak_ptr<Librarian> librarian;
    std::shared_ptr<Database> database;
    std::unordered_map<std::string, int64_t> trackIdsByKey; // location key -> universal track id
    long long collectionEntries = 0;                        // T
    long long playlistCount = 0;                            // P
    long long playlistsDone = 0;                            // D
    std::vector<std::string> folderPath;
    std::function<void(float fraction, const std::string& text)> progress;
};

// Turns Traktor folders into playlist folders and playlists into playlists
// holding the imported tracks, below the import's folder path. Playlists
// without a known track are skipped; a failing list is logged and the walk
// goes on.
void importTraktorPlaylistNodes(const std::vector<TraktorPlaylistNode>& nodes, TraktorPlaylistImport& import,
                                LoggingObject& log);

// Removes every playlist of a database before a new import fills them.
int deleteAllPlaylists(DatabaseConnectionInterface& connection);

// The highest track number of a list's entries; 9 when it has none.
int highestTrackNumber(DatabaseConnectionInterface& connection, long long listId, int listType, int& result);

// A list whose path is the single name, made (or found) through the
// librarian's list creation: the prepare list of a database, the history
// lists of a drive.
int createTopLevelList(Librarian& librarian, int listType, const std::shared_ptr<Database>& database,
                       const std::string& name, List& list);

// Records the schema version in the Information row.
int setSchemaVersion(int major, int minor, int patch, DatabaseConnectionInterface& connection);
} // namespace librarian
