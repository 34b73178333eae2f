#pragma once

// Names the library shares with its browser, its list workers and its jobs:
// the folders that back up and restore the internal library, the cloud
// library of the storage provider, the system folders a drive walk skips,
// the folder a packed track lands in, the list kinds of the list model, the
// type names of lists, the collection entry of the list structure, the
// packing jobs and the marker of a history list nobody has named yet. The
// readers that are not built yet (backup manager, list workers, packing)
// find their words here. Constants, built before main and never changed;
// any thread.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace librarian::vocabulary
{
// ---- Internal library folders (each a suffix of the music folder). ----
enum class LibraryFolder
{
    Live,
    Backup,
    BackupTemporary,
    BackupComplete,
    BackupRollBack,
    RestoreTemporary,
    RestoreComplete,
    RollBack,
};
const char* folderSuffix(LibraryFolder folder);
// The music folder followed by the folder's suffix.
std::string libraryFolder(const std::string& musicFolder, LibraryFolder folder);

// ---- The storage provider's cloud library, relative to its base folder. ----
inline constexpr const char* kCloudLibraryFolder = "Solvar Library/Cloud/Dropbox";
inline constexpr const char* kCloudLibraryLevels[] = {"Solvar Library", "Cloud", "Dropbox"};
inline constexpr const char* kCloudAccountFile = ".info.json";
inline constexpr const char* kCloudDownloadFolder = ".dl";

// ---- Drive walks. ----
// Left out of the folder browser's list of sub-folders.
const QStringList& folderBrowserSkippedFolders();
// Not entered when a folder tree is gathered for an import or a packing.
const QStringList& gatheringSkippedFolders();

// The rekordbox export database below a drive's root folder.
inline constexpr const char* kRekordboxExport = "/PIONEER/rekordbox/export.pdb";
inline constexpr const char* kRekordboxExportRelative = "./PIONEER/rekordbox/export.pdb";

// The folder a packed track goes to: "<root>/Music/<artist>/<album>/", with
// the characters a folder name must not hold (\ / : * ? " < > | . and a
// blank at the very end) replaced by "_", "Unknown Artist" and "Unknown
// Album" for empty texts, and every "//" made "/".
QString packedTrackFolder(const QString& destinationRoot, const QString& artist, const QString& album);

// ---- Lists. ----
// The entry of the list structure that stands for the whole collection.
inline const QString kCollectionEntryId = QString::fromUtf8("\u00AE\u00A9Collection\u00A9\u00AE");
inline const QString kCollectionEntryTitle = QStringLiteral("Collection");
// The separator of the titles along a list path.
inline const QChar kListPathSeparator = QChar(0xFFFF);
// A title may be given to a list: not empty, without ";" or the separator.
bool isValidListTitle(const QString& title);
// The list type of the library (1 to 5) of a list model kind (0 to 4); 0
// for any other kind. The reverse answers kind 3 for a type outside 1 to 5.
int listTypeOfModelKind(int modelKind);
int modelKindOfListType(int listType);
// The name list jobs are handed for a list: "Folder" for any folder, else
// by type ("Playlist" 1, "History list" 2, "Prepare list" 3, "Craylist" 5,
// "Crate" for every other type).
std::string listTypeName(bool isFolder, int listType);
// "PackCrates" for crates (4), "PackPlaylists" for playlists (1), empty otherwise.
QString packingJobName(int listType);
// The title of a history list opened at that time: the not-edited marker
// followed by the seconds since the epoch.
inline const QString kHistoryTitleNotEdited = QStringLiteral("%%%TITLE_NOT_EDITED%%%");
QString newHistoryListTitle(int64_t secondsSinceEpoch);
} // namespace librarian::vocabulary
