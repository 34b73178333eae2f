#include "Librarian/src/Database/SqlNames.h"

namespace librarian
{
namespace sqlnames
{
const std::vector<std::string>& trackNames()
{
    static const std::vector<std::string> names = {
        "id", "playOrder", "length", "lengthCalculated", "playlistPlayOrder", "year", "path", "filename",
        "bitrate", "bpmAnalyzed", "trackType", "trackPlayed", "isExternalTrack", "uuidOfExternalDatabase",
        "idTrackInExternalDatabase", "idAlbumArt", "drive", "playedIndicator", "pdbImportKey", "fileBytes",
        "isBeatGridLocked", "album", "genre", "label", "title", "artist", "rating", "source", "comment",
        "remixer", "albumArt", "composer", "fileType", "isPacked", "dateAdded", "wasPlayed", "isAnalyzed",
        "dateCreated", "isAvailable", "timeLastPlayed", "metadataImported", "lastMetadataChange",
        "isQrl5400Compatible", "preparelistPlayOrder", "lastPerfomanceDataChange",
        "hasMetadataOfPackedTrackChanged", "hasPerfomanceDataOfPackedTrackChanged"};
    return names;
}
} // namespace sqlnames

const ValueToStringHelperSqLite& ValueToStringHelperSqLite::instance()
{
    static const ValueToStringHelperSqLite helper;
    return helper;
}

const std::string& ValueToStringHelperSqLite::integer()
{
    static const std::string name = "INTEGER";
    return name;
}

const std::string& ValueToStringHelperSqLite::text()
{
    static const std::string name = "TEXT";
    return name;
}

const std::string& ValueToStringHelperSqLite::real()
{
    static const std::string name = "REAL";
    return name;
}

const std::string& ValueToStringHelperSqLite::blob()
{
    static const std::string name = "BLOB";
    return name;
}

std::string bracketedName(const std::string& name)
{
    return sqlnames::openingBracket + name + sqlnames::closingBracket;
}

std::string quotedIdentifier(const std::string& name)
{
    std::string quoted = sqlnames::identifierQuote;
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + sqlnames::identifierQuote;
}
} // namespace librarian
