// The List-table jobs over two drives: create, remove, move and renumber
// lists, and add tracks by path.
#include "Orvane/Controller/Database/Jobs/ListJobs.h"
#include "Orvane/Controller/Database/Jobs/tests/ListJobsFixture.h"

#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/TrackCollection.h"

namespace jobs::testing
{
namespace
{

class ListJobsTest : public TwoDriveFixture
{
protected:
    // "path#ordering" of every list of the type in the database, by path.
    std::string lists(const std::shared_ptr<Database>& database, int type = LIST_TYPE_PLAYLIST)
    {
        std::string text;
        auto statement = throwOnConnectionError(*database->getMetaDataConnection(),
                                                "SELECT path, IFNULL(ordering, -1) FROM List WHERE type = " +
                                                    std::to_string(type) + " ORDER BY path");
        StatementLock lock(*statement);
        while (statement->executeForNextResult() == 0) {
            std::string path;
            int ordering = 0;
            statement->getString(0, path);
            statement->getInt(1, ordering);
            text += (text.empty() ? "" : " ") + path + "#" + std::to_string(ordering);
        }
        return text;
    }

    std::shared_ptr<List> make(const std::shared_ptr<Database>& database, const std::vector<std::string>& path,
                               bool folder = false, int type = LIST_TYPE_PLAYLIST)
    {
        auto list = std::make_shared<List>();
        EXPECT_EQ(List::resolveListPath(database, type, path, folder, *list), 0);
        return list;
    }

    // Pairs of ancestor and descendant titles in ListHierarchy.
    std::string hierarchy(const std::shared_ptr<Database>& database)
    {
        std::string text;
        auto statement = throwOnConnectionError(
            *database->getMetaDataConnection(),
            "SELECT a.title || '>' || d.title FROM ListHierarchy AS h INNER JOIN List AS a ON a.id = h.listId AND "
            "a.type = h.listType INNER JOIN List AS d ON d.id = h.listIdChild AND d.type = h.listTypeChild ORDER BY "
            "1");
        StatementLock lock(*statement);
        while (statement->executeForNextResult() == 0) {
            std::string pair;
            statement->getString(0, pair);
            text += (text.empty() ? "" : " ") + pair;
        }
        return text;
    }
};

TEST_F(ListJobsTest, CreatingMakesEveryMissingLevelAndReportsItsName)
{
    DriveRecorder drives;
    CreateListJob job(m_librarian, databaseA(), {"Sets", "Live", "Late"}, LIST_TYPE_PLAYLIST, false);
    ASSERT_EQ(run(job, &drives), kSuccess);
    EXPECT_EQ(job.createdListName(), "Late");
    EXPECT_EQ(lists(databaseA()), "Sets;#1 Sets;Live;#2 Sets;Live;Late;#3");
    EXPECT_EQ(lists(databaseB()), "");
    EXPECT_EQ(drives.registered.count(QString::fromStdString(rootA())), 1u);

    CreateListJob empty(m_librarian, databaseA(), {}, LIST_TYPE_PLAYLIST, false);
    EXPECT_EQ(run(empty), kFailed);
    // Without a database nothing is touched and the queue counts it done.
    CreateListJob lost(m_librarian, nullptr, {"X"}, LIST_TYPE_PLAYLIST, false);
    EXPECT_EQ(run(lost), kSuccess);
    EXPECT_EQ(lists(databaseA()), "Sets;#1 Sets;Live;#2 Sets;Live;Late;#3");
}

TEST_F(ListJobsTest, RemovingTakesThePathOnEveryDriveOrOnOne)
{
    for (const auto& database : {databaseA(), databaseB()}) {
        make(database, {"Sets", "Live"});
        make(database, {"Keep"});
    }
    RemoveListJob one(0, LIST_TYPE_PLAYLIST, m_librarian, {"Sets"}, QString::fromStdString(rootB()));
    ASSERT_EQ(run(one), kSuccess);
    EXPECT_EQ(lists(databaseB()), "Keep;#3");
    EXPECT_NE(lists(databaseA()).find("Sets;Live;"), std::string::npos);

    RemoveListJob every(0, LIST_TYPE_PLAYLIST, m_librarian, {"Sets"}, QString());
    ASSERT_EQ(run(every), kSuccess);
    EXPECT_EQ(lists(databaseA()), "Keep;#3");

    RemoveListJob nothing(0, LIST_TYPE_PLAYLIST, m_librarian, {}, QString());
    EXPECT_EQ(run(nothing), kFailed);
    RemoveListJob nowhere(0, LIST_TYPE_PLAYLIST, m_librarian, {"Keep"}, "/no/such/drive");
    EXPECT_EQ(run(nowhere), kFailed);
    EXPECT_EQ(lists(databaseA()), "Keep;#3");
}

TEST_F(ListJobsTest, MovingIntoAFolderRewritesParentsHierarchyAndPaths)
{
    make(databaseA(), {"R", "H"}, true);
    make(databaseA(), {"F", "G", "X"});
    const auto folder = make(databaseA(), {"F"}, true);
    const auto target = make(databaseA(), {"R", "H"}, true);
    MoveListJob job(m_librarian, folder->getUniversalId(), target->getUniversalId(), 1, 1);
    ASSERT_EQ(run(job), kSuccess);
    EXPECT_TRUE(job.moved());
    EXPECT_EQ(job.movedListPath(), (QStringList{QString::fromStdString(rootA()), "R", "H", "F"}));
    EXPECT_EQ(hierarchy(databaseA()), "F>G F>X G>X H>F H>G H>X R>F R>G R>H R>X");
    EXPECT_NE(lists(databaseA()).find("R;H;F;G;X;"), std::string::npos);

    // Dropped onto itself: nothing.
    MoveListJob self(m_librarian, folder->getUniversalId(), folder->getUniversalId(), 0, 1);
    ASSERT_EQ(run(self), kSuccess);
    EXPECT_FALSE(self.moved());
}

TEST_F(ListJobsTest, MovingAmongSiblingsShiftsTheOrderings)
{
    std::vector<std::shared_ptr<List>> made;
    for (const char* title : {"P1", "P2", "P3", "P4", "P5"})
        made.push_back(make(databaseA(), {title}));
    ASSERT_EQ(lists(databaseA()), "P1;#1 P2;#2 P3;#3 P4;#4 P5;#5");
    MoveListJob job(m_librarian, made[4]->getUniversalId(), made[1]->getUniversalId(), 0, 2);
    ASSERT_EQ(run(job), kSuccess);
    EXPECT_TRUE(job.moved());
    EXPECT_EQ(lists(databaseA()), "P1;#1 P2;#3 P3;#4 P4;#5 P5;#2");

    MoveListJob same(m_librarian, made[0]->getUniversalId(), made[1]->getUniversalId(), 0, 1);
    ASSERT_EQ(run(same), kSuccess);
    EXPECT_FALSE(same.moved());
}

TEST_F(ListJobsTest, AddingByIdsCreatesThePathAndStopsAtAnUnknownTrack)
{
    AddTracksByUniversalIdsToListJob job(LIST_TYPE_PLAYLIST, {"New", "Set"}, tracks({"T1", "T2"}), m_librarian);
    ASSERT_EQ(run(job), kSuccess);
    const auto list = std::make_shared<List>();
    ASSERT_EQ(List::findListByPath(*databaseA()->getMetaDataConnection(), LIST_TYPE_PLAYLIST, {"New", "Set"}, *list),
              0);
    std::vector<int64_t> ids;
    ASSERT_EQ(list->trackIds(ids), 0);
    EXPECT_EQ(ids, tracks({"T1", "T2"}));

    std::vector<int64_t> withUnknown = tracks({"T3"});
    withUnknown.push_back(987654);
    withUnknown.push_back(m_ids.at("T1"));
    AddTracksByUniversalIdsToListJob failing(LIST_TYPE_PLAYLIST, {"New", "Set"}, withUnknown, m_librarian);
    EXPECT_EQ(run(failing), kFailed);
    ASSERT_EQ(list->trackIds(ids), 0);
    EXPECT_EQ(ids, tracks({"T1", "T2", "T3"}));

    AddTracksByUniversalIdsToListJob history(LIST_TYPE_HISTORY, {"Old"}, tracks({"T1"}), m_librarian);
    EXPECT_EQ(run(history), kSuccess);
    EXPECT_EQ(lists(databaseA(), LIST_TYPE_HISTORY), "");
}

TEST_F(ListJobsTest, RenumberingStoresTheShownOrder)
{
    const auto list = make(databaseA(), {"Set"});
    ASSERT_EQ(list->addTracksById(tracks({"T1", "T2", "T3"}), -1, false), 0);
    auto collection = std::make_shared<TrackCollection>();
    collection->appendTracks(tracks({"T3", "T1", "T2"}));
    collection->setSourceList(list);
    // Only an ordered list's collection is renumbered.
    collection->setFlags(0);
    RenumberListJob ignored(collection);
    ASSERT_EQ(run(ignored), kSuccess);
    std::vector<int64_t> ids;
    ASSERT_EQ(list->trackIds(ids), 0);
    EXPECT_EQ(ids, tracks({"T1", "T2", "T3"}));

    collection->setFlags(TrackCollection::OrderedList);
    RenumberListJob job(collection);
    ASSERT_EQ(run(job), kSuccess);
    ASSERT_EQ(list->trackIds(ids), 0);
    EXPECT_EQ(ids, tracks({"T3", "T1", "T2"}));
}
} // namespace
} // namespace jobs::testing
