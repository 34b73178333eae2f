// The Librarian's list entry points over two drives: crates filled by path
// across databases, lookups by universal id and path, unique titles, the
// session's history list and renumbering.
#include "Librarian/src/Lists/tests/ListFixture.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Track.h"

#include <functional>

namespace librarian::testing
{
namespace
{
class LibrarianListsTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        m_serato = m_deviceA->databaseWithFlags(DATABASE_TYPE_SERATO);
        ASSERT_TRUE(m_serato);
    }

    std::shared_ptr<Track> track(const std::string& title) { return m_librarian->getTrack(m_ids.at(title)); }

    // A row of A's imported database: a plain track, or one that stands for `target`.
    std::shared_ptr<Track> importedTrack(const std::string& title, int64_t target = -1)
    {
        TrackRow row = makeTrack(rootA(), {"Imported/" + title + ".mp3", {{"title", title}}});
        if (target != -1) {
            const auto owner = m_librarian->findDatabaseContainingTrack(target);
            row.isExternalTrack.set(true);
            row.uuidOfExternalDatabase.set(owner->uuid());
            row.idTrackInExternalDatabase.set(owner->mappedId(target));
        }
        std::vector<TrackRow> rows{row};
        std::vector<int64_t> ids;
        EXPECT_EQ(m_librarian->addTracks(*m_serato, rows, &ids), 0);
        m_ids[title] = ids.at(0);
        return m_librarian->getTrack(ids.at(0));
    }

    // Titles of the crate's tracks in its order; {"-"} when the database has no such crate.
    Titles crate(const std::shared_ptr<Database>& database, const Titles& path)
    {
        auto list = std::make_shared<List>();
        if (List::findListByPath(*database->getMetaDataConnection(), LIST_TYPE_CRATE, path, *list) != 0)
            return {"-"};
        std::vector<int64_t> trackIds;
        EXPECT_EQ(list->trackIds(trackIds), 0);
        Titles titles;
        for (const int64_t id : trackIds) {
            const auto stored = m_librarian->getTrack(id);
            titles.push_back(stored ? stored->row().text("title") : "?");
        }
        return titles;
    }

    long long listRows(const std::shared_ptr<Database>& database, int type)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(database->getMetaDataConnection()->prepare("SELECT COUNT(*) FROM List WHERE type = ?", statement), 0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({type}), 0);
        long long count = -1;
        if (statement->executeForNextResult() == 0)
            statement->getInt64(0, count);
        return count;
    }

    // TrackCountChanged notifications that name a crate by path alone, as
    // the cross-database fill tells it.
    static size_t pathCounts(const ListRecorder& recorder, const Titles& path)
    {
        size_t count = 0;
        for (const auto& changed : recorder.counts)
            if (const auto* named = std::get_if<ListNotification::ListPath>(&changed.list))
                count += named->path == path && named->type == LIST_TYPE_CRATE && named->databaseUuid.empty();
        return count;
    }

    std::shared_ptr<Database> m_serato;
};

TEST_F(LibrarianListsTest, TracksOfSeveralDatabasesGoToTheCrateOfThatPathInEach)
{
    ListRecorder recorder(m_librarian);
    const Titles path{"Gigs", "Friday"};
    ASSERT_EQ(m_librarian->addTracksToCrateWithListPath({track("T3"), track("B1"), track("T1")}, path, 0, -1), 0);
    EXPECT_EQ(crate(databaseA(), path), (Titles{"T3", "T1"}));
    EXPECT_EQ(crate(databaseB(), path), (Titles{"B1"}));
    EXPECT_EQ(pathCounts(recorder, path), 1u);

    // The crates are found again, not made twice; a crate keeps a track once.
    ASSERT_EQ(m_librarian->addTracksToCrateWithListPath({track("T2"), track("T3")}, path, 0, -1), 0);
    EXPECT_EQ(crate(databaseA(), path), (Titles{"T3", "T1", "T2"}));
    EXPECT_EQ(listRows(databaseA(), LIST_TYPE_CRATE), 2);
    EXPECT_EQ(listRows(databaseB(), LIST_TYPE_CRATE), 2);
}

TEST_F(LibrarianListsTest, WhereTheTracksLandDependsOnOriginAndTypeMask)
{
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<Track>()> make;
        int mask;
        bool inLibrary;
        bool inImported;
    };
    const std::vector<Case> cases = {
        {"a reference goes with the track it stands for",
         [&] { return importedTrack("R4", m_ids.at("T4")); }, 0, true, false},
        {"mask 0 keeps an imported track in its own database", [&] { return importedTrack("S1"); }, 0, false, true},
        {"a mask its database matches keeps it there", [&] { return importedTrack("S2"); }, DATABASE_TYPE_SERATO,
         false, true},
        {"a mask it does not match brings it into the drive's library",
         [&] { return importedTrack("S3"); }, DATABASE_TYPE_NORMAL, true, false},
    };
    for (const auto& c : cases) {
        const Titles path{c.name};
        const auto added = c.make();
        ASSERT_EQ(m_librarian->addTracksToCrateWithListPath({added}, path, c.mask, -1), 0) << c.name;
        const std::string title = added->row().text("title");
        const std::string origin = title == "R4" ? "T4" : title;
        EXPECT_EQ(crate(databaseA(), path), c.inLibrary ? Titles{origin} : Titles{"-"}) << c.name;
        if (c.inImported)
            EXPECT_EQ(crate(m_serato, path), (Titles{title})) << c.name;
        else
            EXPECT_EQ(crate(m_serato, path), (Titles{"-"})) << c.name;
    }
}

TEST_F(LibrarianListsTest, FailuresWhileGroupingWriteNothing)
{
    const auto orphan = importedTrack("Orphan");
    {
        // The reference names a row that is not there.
        TrackRow row = orphan->row();
        row.isExternalTrack.set(true);
        row.uuidOfExternalDatabase.set(databaseA()->uuid());
        row.idTrackInExternalDatabase.set(9999);
        orphan->setRow(row);
    }
    struct Case
    {
        const char* name;
        std::vector<std::shared_ptr<Track>> tracks;
        int mask;
        int expected;
    };
    const std::vector<Case> cases = {
        {"an empty track", {track("T1"), nullptr}, 0, 38},
        {"a reference without its track", {track("T1"), orphan}, 0, 48},
        {"a type the drive has no database of", {track("T1")}, DATABASE_TYPE_REKORDBOX, 104},
    };
    ListRecorder recorder(m_librarian);
    for (const auto& c : cases) {
        EXPECT_EQ(m_librarian->addTracksToCrateWithListPath(c.tracks, {"Never"}, c.mask, -1), c.expected) << c.name;
        EXPECT_EQ(listRows(databaseA(), LIST_TYPE_CRATE), 0) << c.name;
    }
    EXPECT_TRUE(recorder.counts.empty());
}

TEST_F(LibrarianListsTest, NothingToAddChangesNothingAndAClosedDatabaseIsLeftOut)
{
    ListRecorder recorder(m_librarian);
    EXPECT_EQ(m_librarian->addTracksToCrateWithListPath({track("T1")}, {}, 0, -1), 0);
    EXPECT_EQ(m_librarian->addTracksToCrateWithListPath({}, {"Empty"}, 0, -1), 0);
    EXPECT_EQ(listRows(databaseA(), LIST_TYPE_CRATE), 0);
    EXPECT_TRUE(recorder.counts.empty());

    auto detached = std::make_shared<Track>(m_ids.at("T2"), track("T2")->row());
    ASSERT_EQ(m_librarian->addTracksToCrateWithListPath({detached, track("T5")}, {"Kept"}, 0, -1), 0);
    EXPECT_EQ(crate(databaseA(), {"Kept"}), (Titles{"T5"}));
}

TEST_F(LibrarianListsTest, AFailureInALaterDatabaseKeepsTheEarlierCrateAndTellsNothing)
{
    ASSERT_EQ(databaseB()->getMetaDataConnection()->executeSql("DROP TABLE ListTrackList", {}), 0);
    ListRecorder recorder(m_librarian);
    EXPECT_NE(m_librarian->addTracksToCrateWithListPath({track("T1"), track("B1")}, {"Split"}, 0, -1), 0);
    EXPECT_EQ(crate(databaseA(), {"Split"}), (Titles{"T1"}));
    EXPECT_EQ(pathCounts(recorder, {"Split"}), 0u);
}

TEST_F(LibrarianListsTest, OneTrackByIdGoesToTheEndOfTheCrate)
{
    const auto imported = importedTrack("S1");
    const std::vector<std::tuple<int64_t, Titles, int, int>> cases = {
        {m_ids.at("T2"), {"Box"}, 0, 0},
        {m_ids.at("T1"), {"Box"}, 0, 0},
        {-5, {"Box"}, 0, 38},
        {imported->getId(), {"Box"}, 0, 0},
    };
    for (const auto& [id, path, mask, expected] : cases)
        EXPECT_EQ(m_librarian->addTrackToCrate(id, path, mask), expected) << id;
    EXPECT_EQ(crate(databaseA(), {"Box"}), (Titles{"T2", "T1"}));
    EXPECT_EQ(crate(m_serato, {"Box"}), (Titles{"S1"}));
}

TEST_F(LibrarianListsTest, ListsAreFoundByUniversalIdAndRenumberedEverywhere)
{
    auto playlist = makeList(LIST_TYPE_PLAYLIST, {"Set"});
    ASSERT_EQ(playlist->addTracksById(ids({"T1", "T2", "T3"}), -1, false), 0);
    ASSERT_EQ(m_connection->executeSql("UPDATE ListTrackList SET trackNumber = 4 WHERE trackNumber = 3", {}), 0);
    const int64_t universal = playlist->getUniversalId();

    const auto found = m_librarian->getList(universal);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title.value(), "Set");
    EXPECT_EQ(found->type.value(), LIST_TYPE_PLAYLIST);
    EXPECT_FALSE(m_librarian->getList(universal + 1000));

    ListRecorder recorder(m_librarian);
    ASSERT_EQ(m_librarian->renumberListTracks(universal), 0);
    EXPECT_EQ(entries(*playlist), numbered({"T1", "T2", "T3"}));
    ASSERT_EQ(recorder.counts.size(), 1u);
    EXPECT_EQ(std::get<long long>(recorder.counts[0].list), universal);
    EXPECT_TRUE(recorder.counts[0].flags.second);

    // Without its entries' table the list cannot be renumbered, and nobody is told.
    ASSERT_EQ(m_connection->executeSql("DROP TABLE ListTrackList", {}), 0);
    EXPECT_NE(m_librarian->renumberListTracks(universal), 0);
    EXPECT_EQ(recorder.counts.size(), 1u);
}

TEST_F(LibrarianListsTest, CreatingListsWithUniqueTitles)
{
    List first;
    List second;
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {"Techno"}, false, first, false), 0);
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {"Techno 2"}, false, second, false), 0);

    List unique;
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {"Techno"}, false, unique, true), 0);
    EXPECT_EQ(unique.title.value(), "Techno 3");
    List nested;
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {"Folder", "Techno"}, false, nested, true), 0);
    EXPECT_EQ(nested.path.value(), "Folder;Techno;");
    List same;
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {"Techno"}, false, same, false), 0);
    EXPECT_EQ(same.id.value(), first.id.value());

    List unused;
    EXPECT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseA(), {}, false, unused, true), 90);
    EXPECT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, nullptr, {"X"}, false, unused, false), 22);
}

TEST_F(LibrarianListsTest, TheSessionHistoryListIsMadeOnceOnTheCurrentDrive)
{
    EXPECT_EQ(m_librarian->createHistoryListForCurrentSession("Tonight"), 57);
    EXPECT_FALSE(m_librarian->sessionHistoryList());

    m_librarian->setCurrentDevice(m_deviceA);
    ASSERT_EQ(m_librarian->createHistoryListForCurrentSession("Tonight"), 0);
    ASSERT_TRUE(m_librarian->sessionHistoryList());
    EXPECT_EQ(m_librarian->sessionHistoryList()->title.value(), "Tonight");
    EXPECT_EQ(m_librarian->createHistoryListForCurrentSession("Later"), 0);
    EXPECT_EQ(listRows(databaseA(), LIST_TYPE_HISTORY), 1);
}

TEST_F(LibrarianListsTest, ListsByPathOnTheCurrentOrANamedDrive)
{
    List crateOut;
    ASSERT_EQ(m_librarian->getListByPath(LIST_TYPE_CRATE, {"A", "B"}, 0, crateOut), 0);
    EXPECT_EQ(crateOut.id.value(), -1);
    EXPECT_EQ(crateOut.path.value(), "A;B;");
    EXPECT_EQ(listRows(databaseA(), LIST_TYPE_CRATE), 0);

    makeList(LIST_TYPE_PLAYLIST, {"Warmup"});
    List onB;
    ASSERT_EQ(m_librarian->createList(LIST_TYPE_PLAYLIST, databaseB(), {"Late"}, false, onB, false), 0);

    struct Case
    {
        std::string devicePath;
        std::shared_ptr<Device> current;
        Titles path;
        int mask;
        int expected;
    };
    const std::vector<Case> cases = {
        {"", nullptr, {"Warmup"}, 0, 18},
        {"", m_deviceA, {"Warmup"}, 0, 0},
        {"", m_deviceA, {"Late"}, 0, 9},
        {"", m_deviceA, {"Warmup"}, DATABASE_TYPE_REKORDBOX, 82},
        {rootB() + "/Music/x.mp3", m_deviceA, {"Late"}, 0, 0},
        {rootB(), nullptr, {"Warmup"}, 0, 9},
        {"/nowhere/at/all", m_deviceA, {"Warmup"}, 0, 50},
    };
    for (const auto& c : cases) {
        m_librarian->setCurrentDevice(c.current);
        List out;
        EXPECT_EQ(m_librarian->getListByPathOnDevice(c.devicePath, LIST_TYPE_PLAYLIST, c.path, c.mask, out),
                  c.expected)
            << c.devicePath << " " << c.path[0];
        if (c.expected == 0) {
            EXPECT_EQ(out.title.value(), c.path[0]);
        }
        if (c.devicePath.empty()) {
            List direct;
            EXPECT_EQ(m_librarian->getListByPath(LIST_TYPE_PLAYLIST, c.path, c.mask, direct), c.expected);
        }
    }
}
} // namespace
} // namespace librarian::testing
