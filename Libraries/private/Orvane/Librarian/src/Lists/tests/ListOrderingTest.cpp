#include "Librarian/src/Lists/tests/ListFixture.h"

namespace librarian::testing
{
namespace
{
using ListOrderingTest = ListFixture;

class OrderRecorder : public kiv::Notifier::Observer
{
public:
    explicit OrderRecorder(const std::shared_ptr<Librarian>& librarian)
    {
        librarian->notifier()->registerHandler(this, &OrderRecorder::onOrder);
    }
    ~OrderRecorder() { disconnectAll(); }
    void onOrder(const ListNotification::OrderChanged& changed) { lists.push_back(changed.listId); }
    std::vector<int64_t> lists;
};

TEST_F(ListOrderingTest, ShiftingMovesTheOrderingOfOneTypeInARange)
{
    struct Case
    {
        const char* what;
        int amount;
        int from;
        int to;
        std::vector<int> expected; // orderings of P1..P4 afterwards
    };
    // P1..P4 are playlists with orderings 1, 2, 4, 5; the crate between them has 3.
    const std::vector<Case> cases = {
        {"open end", 10, 2, -1, {1, 12, 14, 15}},
        {"closed range", 10, 2, 4, {1, 12, 14, 5}},
        {"back by one", -1, 4, -1, {1, 2, 3, 4}},
        {"nothing in range", 5, 6, -1, {1, 2, 4, 5}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
        std::vector<std::shared_ptr<List>> playlists;
        for (const char* title : {"P1", "P2"})
            playlists.push_back(makeList(LIST_TYPE_PLAYLIST, {title}));
        auto crate = makeList(LIST_TYPE_CRATE, {"C"});
        for (const char* title : {"P3", "P4"})
            playlists.push_back(makeList(LIST_TYPE_PLAYLIST, {title}));
        ASSERT_EQ(playlists[2]->ordering.value(), 4) << c.what;

        OrderRecorder recorder(m_librarian);
        ASSERT_EQ(List::shiftOrdering(*m_connection, LIST_TYPE_PLAYLIST, c.amount, c.from, c.to), 0) << c.what;
        std::vector<int> orderings;
        std::vector<int64_t> moved;
        for (const auto& list : playlists) {
            const int before = list->ordering.value();
            ASSERT_EQ(list->refreshOrdering(), 0) << c.what;
            orderings.push_back(list->ordering.value());
            if (orderings.back() != before)
                moved.push_back(list->getUniversalId());
        }
        EXPECT_EQ(orderings, c.expected) << c.what;
        EXPECT_EQ(countRows("SELECT ordering FROM List WHERE type = 4"), 3) << c.what << ": another type";
        // One notice per moved list from the shift, then one per refresh above.
        ASSERT_GE(recorder.lists.size(), moved.size()) << c.what;
        EXPECT_EQ(std::vector<int64_t>(recorder.lists.begin(), recorder.lists.begin() + moved.size()), moved)
            << c.what;
        EXPECT_EQ(recorder.lists.size(), moved.size() + playlists.size()) << c.what;
    }
}

TEST_F(ListOrderingTest, RefreshingAListWhoseRowIsGone)
{
    auto list = makeList(LIST_TYPE_PLAYLIST, {"Gone"});
    ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
    OrderRecorder recorder(m_librarian);
    EXPECT_EQ(list->refreshOrdering(), listresult::RowNotFoundOnce);
    EXPECT_TRUE(recorder.lists.empty());
}

TEST_F(ListOrderingTest, AppendedEntriesRecordEveryPlay)
{
    auto history = makeList(LIST_TYPE_HISTORY, {"Tonight"});
    ListRecorder recorder(m_librarian);
    for (int play = 0; play < 2; ++play)
        ASSERT_EQ(history->appendTrackEntry(m_ids.at("T3"), 1700000000 + play), 0);
    EXPECT_EQ(entries(*history), (Numbered{{"T3", 0}, {"T3", 0}}));
    EXPECT_EQ(storedCount(*history), 2);
    EXPECT_EQ(history->trackCount.value(), 2);
    ASSERT_EQ(recorder.added.size(), 2u);
    for (const auto& added : recorder.added) {
        EXPECT_EQ(added.firstTrackNumber, -1);
        EXPECT_EQ(added.trackIds, std::vector<int64_t>{m_ids.at("T3")});
        EXPECT_EQ(added.listId, history->getUniversalId());
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListTrackList WHERE databaseUuid = ? AND trackIdInOriginDatabase = ?",
                        {databaseA()->uuid(), databaseA()->mappedId(m_ids.at("T3"))}),
              2);

    // Tracks the list's database does not hold.
    EXPECT_EQ(history->appendTrackEntry(m_ids.at("B1"), 0), listresult::TrackNotInDatabase);
    EXPECT_EQ(history->appendTrackEntry(987654321, 0), listresult::TrackNotInDatabase);
    EXPECT_EQ(storedCount(*history), 2);
    EXPECT_EQ(recorder.added.size(), 2u);
}

TEST_F(ListOrderingTest, EntriesInBulkAndRowsByKey)
{
    auto playlist = makeList(LIST_TYPE_PLAYLIST, {"Bulk"});
    const std::vector<int64_t> tracks = ids({"T1", "T2", "T3", "T4", "T5", "T6"});
    // More rows than one statement takes.
    constexpr int kRows = 300;
    std::vector<std::shared_ptr<ListTrackList>> rows;
    for (int i = 0; i < kRows; ++i) {
        auto row = std::make_shared<ListTrackList>();
        row->listId.set(playlist->id.value());
        row->listType.set(LIST_TYPE_PLAYLIST);
        row->trackId.set(databaseA()->mappedId(tracks[static_cast<size_t>(i) % tracks.size()]));
        row->trackNumber.set(i + 1);
        rows.push_back(row);
    }
    ASSERT_EQ(ListTrackList::insertRows(*m_connection, rows), 0);
    EXPECT_EQ(storedCount(*playlist), kRows);
    EXPECT_EQ(countRows("SELECT COUNT(DISTINCT id) FROM ListTrackList"), kRows);
    EXPECT_EQ(rows.front()->id.value() + kRows - 1, rows.back()->id.value()) << "row ids read back in order";
    EXPECT_EQ(ListTrackList::insertRows(*m_connection, {}), 0);

    // Rows written back with their ids replace the stored ones.
    for (auto& row : rows)
        row->trackNumber.set(kRows + 1 - row->trackNumber.value());
    ASSERT_EQ(ListTrackList::insertRows(*m_connection, rows), 0);
    EXPECT_EQ(storedCount(*playlist), kRows);
    EXPECT_EQ(countRows("SELECT trackNumber FROM ListTrackList WHERE id = ?", {rows.front()->id.value()}), kRows);

    const long long t1 = databaseA()->mappedId(m_ids.at("T1"));
    ASSERT_EQ(ListTrackList::updateTrackNumber(*m_connection, playlist->id.value(), LIST_TYPE_PLAYLIST, t1, kRows, 0),
              0);
    EXPECT_EQ(countRows("SELECT trackId FROM ListTrackList WHERE trackNumber = 0"), t1);

    // Key tuples: only the named parent rows go.
    auto a = makeList(LIST_TYPE_PLAYLIST, {"A", "B"});
    auto c = makeList(LIST_TYPE_PLAYLIST, {"C", "D"});
    ListParentList keys;
    const std::vector<AbstractValue*> keyColumns{&keys.listOriginId, &keys.listOriginType};
    const long long parents = countRows("SELECT COUNT(*) FROM ListParentList");
    EXPECT_EQ(deleteRowsByKeys(*m_connection, keyColumns, {}), 0);
    ASSERT_EQ(deleteRowsByKeys(*m_connection, keyColumns,
                               {{a->id.value(), LIST_TYPE_PLAYLIST}, {c->id.value(), LIST_TYPE_PLAYLIST}}),
              0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList"), parents - 2);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList WHERE listOriginId IN (?, ?)",
                        {a->id.value(), c->id.value()}),
              0);

    EXPECT_EQ(bindLists(nullptr, {a}), listresult::DatabaseGone);
    auto loose = std::make_shared<List>();
    ASSERT_EQ(bindLists(databaseA(), {loose, nullptr}), 0);
    EXPECT_EQ(loose->getDatabase(), databaseA());
    EXPECT_EQ(loose->getLibrarian(), m_librarian);
}
} // namespace
} // namespace librarian::testing

namespace librarian::testing
{
namespace
{
TEST_F(ListOrderingTest, CollectionsShowTheListInItsOrderOrSorted)
{
    auto playlist = makeList(LIST_TYPE_PLAYLIST, {"Shown"});
    ASSERT_EQ(playlist->addTracksById(ids({"T3", "T1", "T5", "T2"}), -1, true), 0);
    auto other = makeList(LIST_TYPE_PLAYLIST, {"Other"});
    ASSERT_EQ(other->addTracksById(ids({"T6"}), -1, true), 0);

    auto inOrder = playlist->getTrackCollection();
    ASSERT_TRUE(inOrder);
    EXPECT_EQ(titlesOf(inOrder->trackIds()), (Titles{"T3", "T1", "T5", "T2"}));
    auto byTitle = playlist->getSortedTrackCollection({{0, 1}});
    ASSERT_TRUE(byTitle);
    EXPECT_EQ(titlesOf(byTitle->trackIds()), (Titles{"T5", "T3", "T2", "T1"}));

    // A move shows in the next fill.
    ASSERT_EQ(playlist->moveTracks({{2, 3}}, 0), 0);
    auto moved = std::make_shared<TrackCollection>();
    ASSERT_EQ(playlist->fillTrackCollection(moved, {{24, 0}}), 0);
    EXPECT_EQ(titlesOf(moved->trackIds()), (Titles{"T5", "T2", "T3", "T1"}));

    EXPECT_EQ(playlist->fillTrackCollection(nullptr, {}), 54);
    auto loose = std::make_shared<List>();
    EXPECT_EQ(loose->fillTrackCollection(moved, {}), listresult::DatabaseGone);
    EXPECT_FALSE(loose->getTrackCollection());
}
} // namespace
} // namespace librarian::testing
