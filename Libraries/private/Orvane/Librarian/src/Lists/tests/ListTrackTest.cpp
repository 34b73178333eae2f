#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

namespace librarian::testing
{
namespace
{
class ListTrackTest : public ListFixture
{
protected:
    // A playlist holding T1..T5 numbered 1..5.
    std::shared_ptr<List> fivePlaylist()
    {
        auto list = makeList(LIST_TYPE_PLAYLIST, {"Five"});
        EXPECT_EQ(list->addTracksById(ids({"T1", "T2", "T3", "T4", "T5"}), -1, true), 0);
        return list;
    }
};

TEST_F(ListTrackTest, AddingAtAPosition)
{
    struct Case
    {
        const char* what;
        int position;
        bool shift;
        Numbered expected;
        int firstNumber;
    };
    const std::vector<Case> cases = {
        {"shifted in at 2", 2, true,
         {{"T1", 1}, {"T6", 2}, {"T6", 3}, {"T2", 4}, {"T3", 5}, {"T4", 6}, {"T5", 7}}, 2},
        {"at 2 without shifting: numbers clash", 2, false,
         {{"T1", 1}, {"T2", 2}, {"T6", 2}, {"T3", 3}, {"T6", 3}, {"T4", 4}, {"T5", 5}}, 2},
        {"appended", -1, true,
         {{"T1", 1}, {"T2", 2}, {"T3", 3}, {"T4", 4}, {"T5", 5}, {"T6", 6}, {"T6", 7}}, 6},
        {"past the end: no gap", 40, true,
         {{"T1", 1}, {"T2", 2}, {"T3", 3}, {"T4", 4}, {"T5", 5}, {"T6", 6}, {"T6", 7}}, 6},
        {"at the front", 1, true,
         {{"T6", 1}, {"T6", 2}, {"T1", 3}, {"T2", 4}, {"T3", 5}, {"T4", 6}, {"T5", 7}}, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
        auto list = fivePlaylist();
        ListRecorder recorder(m_librarian);
        ASSERT_EQ(list->addTracksById(ids({"T6", "T6"}), c.position, c.shift), 0) << c.what;
        EXPECT_EQ(entries(*list), c.expected) << c.what;
        EXPECT_EQ(storedCount(*list), 7) << c.what;
        EXPECT_EQ(list->trackCount.value(), 7) << c.what;
        ASSERT_EQ(recorder.added.size(), 1u) << c.what;
        EXPECT_EQ(recorder.added[0].listId, list->getUniversalId());
        EXPECT_EQ(recorder.added[0].trackIds, ids({"T6", "T6"}));
        EXPECT_EQ(recorder.added[0].firstTrackNumber, c.firstNumber) << c.what;
        ASSERT_EQ(recorder.counts.size(), 1u);
        EXPECT_EQ(std::get<long long>(recorder.counts[0].list), list->getUniversalId());
    }
}

TEST_F(ListTrackTest, RefusedAndDroppedTracksWriteNothing)
{
    auto list = fivePlaylist();
    ListRecorder recorder(m_librarian);
    // A track of drive B: the whole call is refused before the first write.
    EXPECT_EQ(list->addTracksById({m_ids.at("T6"), m_ids.at("B1")}, -1, true), listresult::TrackNotInDatabase);
    EXPECT_EQ(list->addTracks({nullptr}, -1, true), listresult::UnusableTrack);
    EXPECT_EQ(entries(*list).size(), 5u);
    EXPECT_TRUE(recorder.added.empty());

    // A crate holds a track once.
    auto crate = makeList(LIST_TYPE_CRATE, {"Crate"});
    ASSERT_EQ(crate->addTracksById(ids({"T1", "T2", "T1"}), -1, true), 0);
    ASSERT_EQ(crate->addTracks({m_librarian->getTrack(m_ids.at("T2"))}, -1, true), 0);
    EXPECT_EQ(entries(*crate), numbered({"T1", "T2"}));
    ASSERT_EQ(recorder.added.size(), 1u) << "nothing is told when every track was dropped";
    ASSERT_EQ(recorder.counts.size(), 1u);
    const auto* byPath = std::get_if<ListNotification::ListPath>(&recorder.counts[0].list);
    ASSERT_TRUE(byPath) << "crates are told by path";
    EXPECT_EQ(byPath->path, Titles{"Crate"});
    EXPECT_EQ(byPath->type, LIST_TYPE_CRATE);
}

TEST_F(ListTrackTest, ATrackOfAnotherDriveIsEnteredThroughAReferenceRow)
{
    const long long b1 = databaseB()->mappedId(m_ids.at("B1"));
    {
        const auto performanceB = databaseB()->getPerformanceConnection();
        ASSERT_TRUE(performanceB);
        PerformanceDataRow analysis;
        analysis.id.set(b1);
        analysis.isAnalyzed.set(true);
        analysis.beatData.set({1, 2, 8});
        ASSERT_EQ(analysis.writeRow(*performanceB), 0);
    }
    auto list = fivePlaylist();
    auto crate = makeList(LIST_TYPE_CRATE, {"Box"});
    ListRecorder recorder(m_librarian);
    ASSERT_EQ(list->addTracks({m_librarian->getTrack(m_ids.at("B1"))}, 2, true), 0);
    // The second time the same reference is used again, refreshed.
    ASSERT_EQ(crate->addTracks({m_librarian->getTrack(m_ids.at("B1"))}, -1, true), 0);

    const auto references = [&] {
        return countRows("SELECT COUNT(*) FROM Track WHERE isExternalTrack = 1 AND uuidOfExternalDatabase = ? AND "
                         "idTrackInExternalDatabase = ?",
                         {databaseB()->uuid(), b1});
    };
    EXPECT_EQ(references(), 1);
    const long long reference = countRows("SELECT id FROM Track WHERE isExternalTrack = 1");
    const int64_t referenceId = databaseA()->getUniversalTrackId(reference);
    EXPECT_NE(referenceId, m_ids.at("B1"));
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListTrackList WHERE trackId = ? AND databaseUuid = ? AND "
                        "trackIdInOriginDatabase = ?",
                        {reference, databaseB()->uuid(), b1}),
              2)
        << "the entries name the reference and the track it stands for";
    std::vector<int64_t> order;
    ASSERT_EQ(list->trackIds(order), 0);
    EXPECT_EQ(order.size(), 6u);
    EXPECT_EQ(order[1], referenceId);
    EXPECT_EQ(storedCount(*list), 6);
    ASSERT_EQ(recorder.added.size(), 2u);
    EXPECT_EQ(recorder.added[0].trackIds, std::vector<int64_t>{referenceId});
    EXPECT_EQ(recorder.added[0].firstTrackNumber, 2);

    // The analysis came along.
    PerformanceDataRow copied;
    ASSERT_EQ(copied.read(*databaseA()->getPerformanceConnection(), reference), 0);
    EXPECT_EQ(copied.beatData.value(), (BlobData{1, 2, 8}));

    // The reference is the list's database's own track from now on.
    auto other = makeList(LIST_TYPE_PLAYLIST, {"Other"});
    ASSERT_EQ(other->addTracks({m_librarian->getTrack(referenceId)}, -1, true), 0);
    EXPECT_EQ(references(), 1);
}

TEST_F(ListTrackTest, RemovingAndMovingKeepTheNumbersContiguous)
{
    struct Case
    {
        const char* what;
        std::function<int(List&)> operation;
        Titles expected;
    };
    const std::vector<Case> cases = {
        {"remove one", [&](List& l) { return l.removeTracks(ids({"T3"})); }, {"T1", "T2", "T4", "T5"}},
        {"remove a track held twice",
         [&](List& l) {
             const int rc = l.addTracksById(ids({"T2"}), 4, true);
             return rc ? rc : l.removeTracks(ids({"T2"}));
         },
         {"T1", "T3", "T4", "T5"}},
        {"remove the first and last", [&](List& l) { return l.removeTracks(ids({"T1", "T5", "B1"})); },
         {"T2", "T3", "T4"}},
        {"remove at number 2", [&](List& l) { return l.removeTrackAt(2); }, {"T1", "T3", "T4", "T5"}},
        {"move one to the front", [&](List& l) { return l.moveTracks({{3, 3}}, 0); }, {"T4", "T1", "T2", "T3", "T5"}},
        {"move a range behind the last", [&](List& l) { return l.moveTracks({{0, 1}}, 5); },
         {"T3", "T4", "T5", "T1", "T2"}},
        {"move two ranges behind 3", [&](List& l) { return l.moveTracks({{0, 0}, {4, 4}}, 3); },
         {"T2", "T3", "T1", "T5", "T4"}},
        {"move onto itself", [&](List& l) { return l.moveTracks({{1, 2}}, 2); }, {"T1", "T2", "T3", "T4", "T5"}},
        {"set", [&](List& l) { return l.setTracks(ids({"T5", "B1", "T1", "T5"})); }, {"T5", "T1", "T5"}},
        {"renumber after gaps",
         [&](List& l) {
             const int rc = m_connection->executeSql("UPDATE ListTrackList SET trackNumber = trackNumber * 10", {});
             return rc ? rc : l.renumberTracks();
         },
         {"T1", "T2", "T3", "T4", "T5"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
        auto list = fivePlaylist();
        ASSERT_EQ(c.operation(*list), 0) << c.what;
        EXPECT_EQ(entries(*list), numbered(c.expected)) << c.what;
        EXPECT_EQ(storedCount(*list), static_cast<long long>(c.expected.size())) << c.what;
    }
}

TEST_F(ListTrackTest, BadMovesAreRefusedAndChangeNothing)
{
    auto list = fivePlaylist();
    ListRecorder recorder(m_librarian);
    for (const auto& ranges : {std::vector<std::pair<int, int>>{{4, 5}}, {{-1, 0}}, {{3, 2}}})
        EXPECT_NE(list->moveTracks(ranges, 0), 0);
    EXPECT_EQ(list->removeTrackAt(9), result::NoRow);
    EXPECT_EQ(entries(*list), numbered({"T1", "T2", "T3", "T4", "T5"}));
    EXPECT_TRUE(recorder.rearranged.empty());
    ASSERT_EQ(list->moveTracks({{4, 4}}, 0), 0);
    ASSERT_EQ(recorder.rearranged.size(), 1u);
    EXPECT_EQ(recorder.rearranged[0].listId, list->getUniversalId());
}

TEST_F(ListTrackTest, NotificationsWaitForTheTransactionAndGoWithItsRollback)
{
    auto list = fivePlaylist();
    ListRecorder recorder(m_librarian);
    {
        Database::Transaction transaction(databaseA());
        ASSERT_EQ(list->addTracksById(ids({"T6"}), 1, true), 0);
        ASSERT_EQ(list->moveTracks({{0, 0}}, 6), 0);
        EXPECT_TRUE(recorder.added.empty());
        EXPECT_TRUE(recorder.rearranged.empty());
    }
    EXPECT_TRUE(recorder.added.empty()) << "rolled back: nothing is told";
    EXPECT_EQ(entries(*list), numbered({"T1", "T2", "T3", "T4", "T5"}));
    {
        Database::Transaction transaction(databaseA());
        ASSERT_EQ(list->addTracksById(ids({"T6"}), 1, true), 0);
        transaction.commit();
    }
    EXPECT_EQ(recorder.added.size(), 1u);
    EXPECT_EQ(recorder.counts.size(), 1u);
    EXPECT_EQ(entries(*list), numbered({"T6", "T1", "T2", "T3", "T4", "T5"}));
}

TEST_F(ListTrackTest, TheCachedCountFollowsChangesMadeThroughAnotherObject)
{
    auto list = fivePlaylist();
    auto other = std::make_shared<List>();
    ASSERT_EQ(List::findListByPath(*m_connection, LIST_TYPE_PLAYLIST, {"Five"}, *other), 0);
    EXPECT_EQ(other->trackCount.value(), 5);
    ASSERT_EQ(list->removeTracks(ids({"T1", "T2"})), 0);
    EXPECT_EQ(other->trackCount.value(), 3);
}

TEST_F(ListTrackTest, AListWhoseDatabaseIsGoneFails)
{
    auto list = List::create(LIST_TYPE_PLAYLIST, nullptr);
    EXPECT_EQ(list->addTracksById(ids({"T1"}), -1, true), listresult::DatabaseGone);
    EXPECT_EQ(list->removeTracks(ids({"T1"})), listresult::DatabaseGone);
    EXPECT_EQ(list->moveTracks({{0, 0}}, 0), listresult::DatabaseGone);
    EXPECT_EQ(list->getUniversalId(), -1);
}
} // namespace
} // namespace librarian::testing
