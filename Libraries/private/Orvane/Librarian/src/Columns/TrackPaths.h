#pragma once

#include <string>

namespace librarian
{
// Where a track's file lies. Track rows keep their path relative to the drive
// that holds the library, so that the drive works under any mount point;
// some kinds of database keep paths as given.
namespace trackpaths
{
// Database types (bits) whose track paths are used as stored.
inline constexpr int kPathsAsStoredTypes = 0x76;
// Files on linked units; their first characters are an address, not a path.
inline constexpr const char* kNetworkScheme = "net://";
inline constexpr size_t kNetworkPrefixLength = 41;

bool pathsUsedAsStored(int databaseType, bool keepPathsFlag);
bool hasRoot(const std::string& path);

// The file to open for a stored path read against a database's root folder:
// joined, then "." and ".." resolved without touching the file system.
std::string resolve(const std::string& rootFolder, const std::string& storedPath, bool usedAsStored);
// A stored path with a root is already absolute.
std::string absolute(const std::string& rootFolder, const std::string& storedPath, bool usedAsStored);
// Everything before the last "/"; the whole text when there is none.
std::string folderOf(const std::string& path);
// What is stored for a path about to be written: relative to the root folder
// for absolute and network paths, unchanged otherwise.
std::string makeRelative(const std::string& rootFolder, const std::string& path, bool usedAsStored);
} // namespace trackpaths
} // namespace librarian
