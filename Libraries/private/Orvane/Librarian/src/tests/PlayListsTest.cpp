#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

#include <set>
#include <thread>

namespace librarian::testing
{
namespace
{
class AddedCounter : public kiv::Notifier::Observer
{
public:
    ~AddedCounter() { disconnectAll(); }
    void onAdded(const ListNotification::Added& added)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        titles.push_back(added.list ? added.list->title.value() : "");
    }
    std::mutex m_mutex;
    std::vector<std::string> titles;
};

using PrepareListTest = LibraryFixture;

TEST_F(PrepareListTest, CallersAtOnceGetOneNewListAndLaterCallersTheSame)
{
    AddedCounter added;
    m_librarian->notifier()->registerHandler(&added, &AddedCounter::onAdded);
    EXPECT_FALSE(m_librarian->getOrCreatePrepareList(nullptr));

    std::vector<std::shared_ptr<List>> lists(4);
    std::vector<std::thread> callers;
    for (auto& list : lists)
        callers.emplace_back([&, target = &list] { *target = m_librarian->getOrCreatePrepareList(m_deviceA); });
    for (auto& caller : callers)
        caller.join();
    std::set<long long> ids;
    for (const auto& list : lists) {
        ASSERT_TRUE(list);
        ids.insert(list->id.value());
        EXPECT_EQ(list->title.value(), "Prepare");
        EXPECT_EQ(list->type.value(), LIST_TYPE_PREPARE);
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(added.titles, std::vector<std::string>{"Prepare"});
    EXPECT_EQ(number(*databaseA()->getMetaDataConnection(), "SELECT COUNT(*) FROM List WHERE type = 3"), 1);

    // Drive B gets its own.
    const auto other = m_librarian->getOrCreatePrepareList(m_deviceB);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->getDatabase(), databaseB());
    EXPECT_EQ(added.titles.size(), 2u);
}

using HistoryTest = LibraryFixture;

TEST_F(HistoryTest, TracksOfEveryDatabaseReachTheHistoryOfTheCurrentDrive)
{
    const int64_t local = addTrack(databaseA(), rootA(), "Local");
    EXPECT_EQ(m_librarian->addTrackToHistory(m_librarian->getTrack(local), 0), 60);

    m_librarian->setCurrentDevice(m_deviceA);
    ASSERT_EQ(m_librarian->createHistoryListForCurrentSession("Tonight"), result::Ok);
    const int64_t onB = addTrack(databaseB(), rootB(), "OnB");
    const auto importedA = m_deviceA->databaseWithFlags(DATABASE_TYPE_SERATO);
    const std::string uuidB = databaseB()->uuid();
    const long long localB = databaseB()->mappedId(onB);
    const int64_t pointsToB = addTrack(importedA, rootA(), "PointsToB", [&](TrackRow& row) {
        row.isExternalTrack.set(true);
        row.uuidOfExternalDatabase.set(uuidB);
        row.idTrackInExternalDatabase.set(localB);
    });
    const int64_t dangling = addTrack(importedA, rootA(), "Dangling", [&](TrackRow& row) {
        row.isExternalTrack.set(true);
        row.uuidOfExternalDatabase.set(uuidB);
        row.idTrackInExternalDatabase.set(4242);
    });

    struct Case
    {
        const char* name;
        int64_t track;
        int rc;
    };
    const Case cases[] = {
        {"a track of the history's database", local, result::Ok},
        {"a track of another drive", onB, result::Ok},
        {"a reference to that track", pointsToB, result::Ok},
        {"a reference whose origin is gone", dangling, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_librarian->addTrackToHistory(m_librarian->getTrack(c.track), 1000), c.rc);
    }
    auto connection = databaseA()->getMetaDataConnection();
    const long long historyId = m_librarian->sessionHistoryList()->id.value();
    EXPECT_EQ(number(*connection, "SELECT COUNT(*) FROM ListTrackList WHERE listType = 2 AND listId = " +
                                      std::to_string(historyId)),
              3);
    // Both plays of B's track went through one reference row in A.
    EXPECT_EQ(number(*connection, "SELECT COUNT(*) FROM Track WHERE isExternalTrack = 1 AND uuidOfExternalDatabase = '" +
                                      uuidB + "'"),
              1);
    EXPECT_EQ(number(*connection, "SELECT COUNT(DISTINCT trackId) FROM ListTrackList WHERE listType = 2"), 2);
}
} // namespace
} // namespace librarian::testing
