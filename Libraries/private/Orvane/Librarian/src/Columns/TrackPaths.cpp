#include "Librarian/src/Columns/TrackPaths.h"

#include <filesystem>

namespace librarian::trackpaths
{
namespace
{
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string normal(const std::string& path)
{
    if (path.empty())
        return path;
    return std::filesystem::path(path).lexically_normal().generic_string();
}
} // namespace

bool pathsUsedAsStored(int databaseType, bool keepPathsFlag)
{
    return keepPathsFlag || (databaseType & kPathsAsStoredTypes) != 0;
}

bool hasRoot(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string resolve(const std::string& rootFolder, const std::string& storedPath, bool usedAsStored)
{
    std::string base = storedPath;
    if (!usedAsStored) {
        base = rootFolder;
        if (!storedPath.empty()) {
            if (!base.empty() && base.back() != '/' && storedPath.front() != '/')
                base += '/';
            base += storedPath;
        }
    }
    if (startsWith(base, kNetworkScheme)) {
        if (base.size() <= kNetworkPrefixLength)
            return base;
        return base.substr(0, kNetworkPrefixLength) + normal(base.substr(kNetworkPrefixLength));
    }
    return normal(base);
}

std::string absolute(const std::string& rootFolder, const std::string& storedPath, bool usedAsStored)
{
    return hasRoot(storedPath) ? storedPath : resolve(rootFolder, storedPath, usedAsStored);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string makeRelative(const std::string& rootFolder, const std::string& path, bool usedAsStored)
{
    if (usedAsStored || (!hasRoot(path) && !startsWith(path, kNetworkScheme)))
        return path;
    // A path that has no relative form against the root (a network path, or
    // a drive root of another kind) keeps its text rather than becoming empty.
    const std::string relative = std::filesystem::path(path).lexically_relative(rootFolder).generic_string();
    return relative.empty() ? path : relative;
}
} // namespace librarian::trackpaths
