// A Traktor collection file's playlist tree, written here as a small NML
// document, becomes playlist folders and playlists of the imported tracks.
#include "Librarian/src/Lists/TraktorPlaylists.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
const char* const kCollection = R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<NML VERSION="19"><HEAD COMPANY="www.native-instruments.com" PROGRAM="Traktor"></HEAD>
<COLLECTION ENTRIES="3"></COLLECTION>
<PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES COUNT="3">
  <NODE TYPE="PLAYLIST" NAME="Warmup"><PLAYLIST ENTRIES="2" TYPE="LIST">
    <ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Drive/:Music/:T2.mp3"></PRIMARYKEY></ENTRY>
    <ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Drive/:Music/:T1.mp3"></PRIMARYKEY></ENTRY>
  </PLAYLIST></NODE>
  <NODE TYPE="FOLDER" NAME="Gigs"><SUBNODES COUNT="2">
    <NODE TYPE="FOLDER" NAME="Club &amp; Bar"><SUBNODES COUNT="1">
      <NODE TYPE="PLAYLIST" NAME="Peak"><PLAYLIST ENTRIES="3" TYPE="LIST">
        <ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Drive/:Music/:T3.mp3"></PRIMARYKEY></ENTRY>
        <ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Drive/:Music/:Missing.mp3"></PRIMARYKEY></ENTRY>
        <ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Drive/:Music/:T1.mp3"></PRIMARYKEY></ENTRY>
      </PLAYLIST></NODE>
    </SUBNODES></NODE>
    <NODE TYPE="PLAYLIST" NAME="Unknown"><PLAYLIST ENTRIES="1" TYPE="LIST">
      <ENTRY><PRIMARYKEY TYPE="TRACK" KEY="Elsewhere/:x.mp3"></PRIMARYKEY></ENTRY>
    </PLAYLIST></NODE>
  </SUBNODES></NODE>
  <NODE TYPE="PLAYLIST" NAME="Empty"></NODE>
</SUBNODES></NODE></PLAYLISTS>
<PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES>
  <NODE TYPE="PLAYLIST" NAME="Second tree"><PLAYLIST><ENTRY><PRIMARYKEY KEY="Drive/:Music/:T1.mp3"/></ENTRY></PLAYLIST></NODE>
</SUBNODES></NODE></PLAYLISTS></NML>
)";

class TraktorPlaylistsTest : public ListFixture
{
protected:
    // Lists of type 1 in creation order: "path folder|playlist: titles".
    std::vector<std::string> playlists()
    {
        std::vector<std::string> out;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT id, path, isFolder FROM List WHERE type = 1 ORDER BY id", statement), 0);
        StatementLock lock(*statement);
        while (statement->executeForNextResult() == 0) {
            long long id = 0;
            std::string path;
            int folder = 0;
            statement->getInt64(0, id);
            statement->getString(1, path);
            statement->getInt(2, folder);
            std::string line = path + (folder ? " folder" : " playlist:");
            List list;
            EXPECT_EQ(List::findListById(id, 1, *m_connection, list), 0);
            for (const auto& [title, number] : entries(list))
                line += " " + title;
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(TraktorPlaylistsTest, TheTreeBecomesFoldersAndPlaylistsOfTheImportedTracks)
{
    std::vector<TraktorPlaylistNode> nodes;
    ASSERT_EQ(readTraktorPlaylistTree(QByteArray(kCollection), nodes), 0);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].keys, (std::vector<std::string>{"Drive/Music/T2.mp3", "Drive/Music/T1.mp3"}));
    EXPECT_EQ(nodes[1].children[0].name, "Club & Bar");

    TraktorPlaylistImport import;
    import.librarian = m_librarian;
    import.database = databaseA();
    for (const char* title : {"T1", "T2", "T3"})
        import.trackIdsByKey[std::string("Drive/Music/") + title + ".mp3"] = m_ids.at(title);
    import.collectionEntries = 3;
    import.playlistCount = 4;
    std::vector<std::pair<float, std::string>> reports;
    import.progress = [&](float fraction, const std::string& text) { reports.emplace_back(fraction, text); };
    LoggingObject log(m_log.function(), "kiv.orvane.traktor");
    importTraktorPlaylistNodes(nodes, import, log);

    // Playlists whose entries match no imported track are not made.
    EXPECT_EQ(playlists(), (std::vector<std::string>{"Warmup; playlist: T2 T1", "Gigs; folder",
                                                     "Gigs;Club & Bar; folder", "Gigs;Club & Bar;Peak; playlist: T3 T1"}));
    EXPECT_TRUE(import.folderPath.empty());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FLOAT_EQ(reports[0].first, 4.0f / 13.0f);
    EXPECT_EQ(reports[0].second, "3 playlists remaining");
    EXPECT_FLOAT_EQ(reports[1].first, 5.0f / 13.0f);

    int highest = 0;
    List peak;
    ASSERT_EQ(List::findListByPath(*m_connection, 1, {"Gigs", "Club & Bar", "Peak"}, peak), 0);
    ASSERT_EQ(highestTrackNumber(*m_connection, peak.id.value(), 1, highest), 0);
    EXPECT_EQ(highest, 2);
    List gigs;
    ASSERT_EQ(List::findListByPath(*m_connection, 1, {"Gigs"}, gigs), 0);
    highest = -5;
    EXPECT_EQ(highestTrackNumber(*m_connection, gigs.id.value(), 1, highest), 9);
    EXPECT_EQ(highest, -5);

    // A new import starts from no playlists; other kinds of list stay.
    makeList(LIST_TYPE_PREPARE, {"Keep"});
    ASSERT_EQ(deleteAllPlaylists(*m_connection), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM List WHERE type = 1"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM List WHERE type = 3"), 1);
}

TEST_F(TraktorPlaylistsTest, AFileThatIsNotWellFormedGivesNoTree)
{
    const struct
    {
        const char* name;
        std::string document;
        int code;
        size_t nodes;
    } cases[] = {
        {"no playlists at all", "<NML><COLLECTION/></NML>", 0, 0},
        {"cut off inside the tree", std::string(kCollection).substr(0, 700), kTraktorDocumentUnreadable, 0},
        {"nested past the bound",
         "<NML><PLAYLISTS><NODE><SUBNODES>" + std::string(300 * 2, ' ') + [] {
             std::string deep;
             for (int i = 0; i < 300; ++i)
                 deep += "<NODE TYPE=\"FOLDER\" NAME=\"f\"><SUBNODES>";
             for (int i = 0; i < 300; ++i)
                 deep += "</SUBNODES></NODE>";
             return deep;
         }() + "</SUBNODES></NODE></PLAYLISTS></NML>",
         kTraktorDocumentUnreadable, 0},
        {"a node of another name after the first one counts as a playlist",
         "<NML><PLAYLISTS><NODE><SUBNODES><X/><NODE NAME=\"a\"/><OTHER TYPE=\"FOLDER\" NAME=\"b\"/></SUBNODES></NODE>"
         "</PLAYLISTS></NML>",
         0, 2},
    };
    for (const auto& c : cases) {
        std::vector<TraktorPlaylistNode> nodes{TraktorPlaylistNode{}};
        EXPECT_EQ(readTraktorPlaylistTree(QByteArray::fromStdString(c.document), nodes), c.code) << c.name;
        EXPECT_EQ(nodes.size(), c.nodes) << c.name;
    }
}

TEST_F(TraktorPlaylistsTest, TheSchemaVersionIsWrittenIntoTheInformationRow)
{
    List history;
    ASSERT_EQ(createTopLevelList(*m_librarian, LIST_TYPE_HISTORY, databaseA(), "2026-12-17", history), 0);
    EXPECT_EQ(history.path.value(), "2026-12-17;");
    EXPECT_EQ(createTopLevelList(*m_librarian, LIST_TYPE_HISTORY, nullptr, "x", history), 22);

    for (int round = 0; round < 2; ++round)
        ASSERT_EQ(setSchemaVersion(7, 8, 9, *m_connection), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM Information WHERE schemaVersionMajor = 7 AND schemaVersionMinor = 8 AND "
                        "schemaVersionPatch = 9"),
              1);
}
} // namespace
} // namespace librarian::testing
