#pragma once

#include <tuple>

namespace librarian
{
// The schema version stored in a database's Information row; -1 means unknown.
class DatabaseVersion
{
public:
    DatabaseVersion() = default;
    DatabaseVersion(int majorNumber, int minorNumber, int patchNumber)
        : majorVersion(majorNumber)
        , minorVersion(minorNumber)
        , patchVersion(patchNumber)
    {
    }
    virtual ~DatabaseVersion() = default;
    DatabaseVersion(const DatabaseVersion&) = default;
    DatabaseVersion& operator=(const DatabaseVersion&) = default;

    bool isKnown() const { return majorVersion >= 0 && minorVersion >= 0 && patchVersion >= 0; }
    bool operator<(const DatabaseVersion& other) const
    {
        return std::tie(majorVersion, minorVersion, patchVersion)
            < std::tie(other.majorVersion, other.minorVersion, other.patchVersion);
    }
    bool operator==(const DatabaseVersion& other) const
    {
        return majorVersion == other.majorVersion && minorVersion == other.minorVersion
            && patchVersion == other.patchVersion;
    }
    bool operator!=(const DatabaseVersion& other) const { return !(*this == other); }

    int majorVersion = -1;
    int minorVersion = -1;
    int patchVersion = -1;
};
} // namespace librarian
