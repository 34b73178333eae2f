// The library's shared words where they carry a rule: packed-track folders,
// list kinds and type names, list titles, packing jobs and history titles.
#include "Librarian/src/LibraryVocabulary.h"

#include <gtest/gtest.h>

using namespace librarian::vocabulary;

TEST(LibraryVocabulary, PackedTrackFolders)
{
    struct Case
    {
        const char* artist;
        const char* album;
        const char* folder;
    } cases[] = {
        {"Artist", "Album", "/dst/Music/Artist/Album/"},
        {"", "AC/DC Live.", "/dst/Music/Unknown Artist/AC_DC Live_/"},
        {"Who?", "", "/dst/Music/Who_/Unknown Album/"},
        {"A \"B\" <C>|D*E:F\\G", "x", "/dst/Music/A _B_ _C__D_E_F_G/x/"},
        {"Trailing ", "In side", "/dst/Music/Trailing_/In side/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packedTrackFolder("/dst", c.artist, c.album), QString(c.folder)) << c.artist << " / " << c.album;
    EXPECT_EQ(packedTrackFolder("/dst/", "A", "B"), QString("/dst/Music/A/B/")) << "no double slash";
}

TEST(LibraryVocabulary, ListKindsNamesAndTitles)
{
    const int kinds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
    for (const auto& [kind, type] : kinds) {
        EXPECT_EQ(listTypeOfModelKind(kind), type);
        EXPECT_EQ(modelKindOfListType(type), kind);
    }
    EXPECT_EQ(listTypeOfModelKind(5), 0);
    EXPECT_EQ(listTypeOfModelKind(-1), 0);
    EXPECT_EQ(modelKindOfListType(0), 3);
    EXPECT_EQ(modelKindOfListType(6), 3);

    const struct
    {
        bool folder;
        int type;
        const char* name;
    } names[] = {{true, 1, "Folder"},  {false, 1, "Playlist"}, {false, 2, "History list"}, {false, 3, "Prepare list"},
                 {false, 5, "Craylist"}, {false, 0, "Crate"},  {false, 4, "Crate"}};
    for (const auto& n : names)
        EXPECT_EQ(listTypeName(n.folder, n.type), n.name) << n.type;

    EXPECT_EQ(packingJobName(4), "PackCrates");
    EXPECT_EQ(packingJobName(1), "PackPlaylists");
    EXPECT_TRUE(packingJobName(2).isEmpty());

    for (const QString& bad : {QString(), QString("a;b"), QString("a") + kListPathSeparator + "b"})
        EXPECT_FALSE(isValidListTitle(bad)) << bad.toStdString();
    EXPECT_TRUE(isValidListTitle("Warm-up, part 2"));

    EXPECT_EQ(newHistoryListTitle(1600000000), "%%%TITLE_NOT_EDITED%%%1600000000");
    EXPECT_NE(kCollectionEntryId, kCollectionEntryTitle);
    EXPECT_TRUE(kCollectionEntryId.contains(kCollectionEntryTitle));
}

TEST(LibraryVocabulary, FoldersSkippedOnDrives)
{
    EXPECT_TRUE(folderBrowserSkippedFolders().contains("$RECYCLE.BIN"));
    EXPECT_FALSE(folderBrowserSkippedFolders().contains("$recycle.bin")) << "compared case-sensitively";
    EXPECT_FALSE(folderBrowserSkippedFolders().contains(".Trashes")) << "the browser shows these";
    EXPECT_TRUE(gatheringSkippedFolders().contains(".Trashes"));
    EXPECT_EQ(libraryFolder("/m", LibraryFolder::RestoreComplete), "/m/Solvar Library Restore Complete");
    EXPECT_EQ(libraryFolder("/m", LibraryFolder::Live), "/m/Solvar Library");
}
