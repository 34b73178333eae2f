#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Search/TrackMaintenance.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

namespace librarian::testing
{
namespace
{
class TrackMaintenanceTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_connection = databaseA()->getMetaDataConnection();
        ASSERT_TRUE(m_connection);
    }

    int64_t addOne(const std::string& title, const std::function<void(TrackRow&)>& fill = {})
    {
        std::vector<TrackRow> rows{makeTrack(rootA(), {"Music/" + title + ".mp3", {{"title", title}}})};
        if (fill)
            fill(rows.front());
        std::vector<int64_t> ids;
        EXPECT_EQ(m_librarian->addTracks(*databaseA(), rows, &ids), 0);
        m_ids[title] = ids.at(0);
        return ids.at(0);
    }
    long long local(const std::string& title) const { return databaseA()->mappedId(m_ids.at(title)); }

    long long count(const std::string& sql)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare(sql, statement), 0) << sql;
        long long n = -1;
        if (statement && statement->executeForNextResult() == 0)
            statement->getInt64(0, n);
        return n;
    }

    std::shared_ptr<DatabaseConnectionInterface> m_connection;
};

TEST_F(TrackMaintenanceTest, TakingOverMetadataCopiesOnlyWhatDiffers)
{
    addOne("Alpha", [](TrackRow& t) {
        t.setText("artist", "Blur");
        t.setText("fileType", "mp3");
        t.bpm.set(120);
    });
    TrackRow stored;
    ASSERT_EQ(stored.read(*m_connection, local("Alpha")), 0);

    TrackRow reread = makeTrack(rootB(), {"Other/alpha.flac", {{"title", "Alpha (Remaster)"}, {"artist", "Blur"}}});
    reread.setText("fileType", "flac");
    reread.bpm.set(121);

    TrackRow same = stored;
    track::updateMetadataFrom(same, m_ids["Alpha"], reread, m_ids["Alpha"]);
    EXPECT_EQ(same.text("title"), "Alpha");
    EXPECT_FALSE(same.bpm.isChanged());

    track::updateMetadataFrom(stored, m_ids["Alpha"], reread, m_ids["Alpha"] + 1);
    EXPECT_EQ(stored.text("title"), "Alpha (Remaster)");
    EXPECT_TRUE(stored.category("title").isModified());
    EXPECT_EQ(stored.bpm.value(), 121);
    EXPECT_TRUE(stored.bpm.isChanged());
    // Equal values and the columns that belong to this copy stay untouched.
    EXPECT_FALSE(stored.category("artist").isModified());
    EXPECT_EQ(stored.text("fileType"), "mp3");
    EXPECT_FALSE(stored.path.isChanged());
    EXPECT_FALSE(stored.id.isChanged());
    EXPECT_EQ(stored.id.value(), local("Alpha"));

    // What was taken over is what a write sends.
    ASSERT_EQ(stored.update(*m_connection), 0);
    TrackRow again;
    ASSERT_EQ(again.read(*m_connection, local("Alpha")), 0);
    EXPECT_EQ(again.text("title"), "Alpha (Remaster)");
    EXPECT_EQ(again.path.value(), "Music/Alpha.mp3");
}

TEST_F(TrackMaintenanceTest, MissingAnalysedTempoTakesTheTaggedOne)
{
    addOne("Tagged", [](TrackRow& t) { t.bpm.set(128); });
    addOne("Untagged");
    addOne("Analysed", [](TrackRow& t) {
        t.bpm.set(90);
        t.bpmAnalyzed.set(91.5);
    });
    ASSERT_EQ(track::fillMissingBpmAnalyzed(*m_connection), 0);
    ASSERT_EQ(track::fillMissingBpmAnalyzed(*m_connection), 0); // cached statement, again
    struct Case
    {
        const char* title;
        bool null;
        double bpmAnalyzed;
    };
    for (const Case& c : {Case{"Tagged", false, 128.0}, Case{"Untagged", true, 0.0}, Case{"Analysed", false, 91.5}}) {
        TrackRow row;
        ASSERT_EQ(row.read(*m_connection, local(c.title)), 0);
        EXPECT_EQ(row.bpmAnalyzed.isNull(), c.null) << c.title;
        if (!c.null) {
            EXPECT_DOUBLE_EQ(row.bpmAnalyzed.value(), c.bpmAnalyzed) << c.title;
        }
    }
}

TEST_F(TrackMaintenanceTest, DeletingRowsDropsAlbumArtNobodyUses)
{
    ASSERT_EQ(m_connection->executeSql("INSERT INTO AlbumArt (id, hash) VALUES (1, 'one'), (2, 'two'), (3, 'unused')",
                                       {}),
              0);
    addOne("Keep", [](TrackRow& t) { t.idAlbumArt.set(1); });
    addOne("Shared", [](TrackRow& t) { t.idAlbumArt.set(1); });
    addOne("Own", [](TrackRow& t) { t.idAlbumArt.set(2); });
    addOne("Last");

    // An empty list deletes no track but still cleans up.
    ASSERT_EQ(track::deleteRows(*m_connection, {}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt"), 2);

    ASSERT_EQ(track::deleteRows(*m_connection, {local("Shared"), local("Own")}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), 2);
    EXPECT_EQ(count("SELECT id FROM AlbumArt"), 1); // still used by Keep

    ASSERT_EQ(track::deleteRows(*m_connection, {local("Keep")}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt"), 0);
}

TEST_F(TrackMaintenanceTest, ModifiedTracksReplaceTheCollection)
{
    addOne("Plain");
    auto collection = std::make_shared<TrackCollection>();
    collection->appendTracks({42, 43});
    ASSERT_EQ(track::findModifiedTracks(*m_connection, *collection), 0);
    EXPECT_TRUE(collection->trackIds().empty());

    addOne("MetaChanged", [](TrackRow& t) { t.category("hasMetadataOfPackedTrackChanged").set(true); });
    addOne("PerfChanged", [](TrackRow& t) { t.category("hasPerfomanceDataOfPackedTrackChanged").set(true); });
    addOne("Cleared", [](TrackRow& t) { t.category("hasMetadataOfPackedTrackChanged").set(false); });
    ASSERT_EQ(track::findModifiedTracks(*m_connection, *collection), 0);
    auto titles = titlesOf(collection->trackIds());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"MetaChanged", "PerfChanged"}));
}
} // namespace
} // namespace librarian::testing
