// Every crate-list operation a DJ makes, one job each, over two drives whose
// library databases hold the same tree: after each step both drives' chains,
// entries and memberships are whole and their rows alike (each drive keeps
// its own view through isPersisted).
#include "Orvane/Controller/Database/Jobs/CraylistJobStorage.h"
#include "Orvane/Controller/Database/Jobs/CraylistJobs.h"
#include "Orvane/Controller/Database/Jobs/tests/ListJobsFixture.h"

#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

namespace jobs::testing
{
namespace
{

class CraylistJobsTest : public TwoDriveFixture
{
public:
    void SetUp() override
    {
        TwoDriveFixture::SetUp();
        ASSERT_TRUE(m_folders.isValid());
        ASSERT_TRUE(QDir(m_folders.path()).mkpath("Sets/Warmup"));
        ASSERT_TRUE(QDir(m_folders.path()).mkpath("Sets/Empty"));
        QFile file(m_folders.path() + "/Sets/Warmup/a.mp3");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::shared_ptr<Database> drive(char name) const { return name == 'A' ? databaseA() : databaseB(); }
    long long id(const std::string& path) const { return m_readerA.id(path); }

    template <class J>
    std::unique_ptr<J> sync(std::unique_ptr<J> job, bool collection)
    {
        job->syncMode = true;
        job->collectionMode = collection;
        return job;
    }

    // A device view is drive A's or B's ('A', 'B'); ' ' is the collection view.
    std::unique_ptr<Job> create(const std::string& title, const std::string& parent, char view = ' ')
    {
        return std::make_unique<CreateCraylistJob>(m_librarian, drive(view == 'B' ? 'B' : 'A'),
                                                   AbstractDatabaseModelCallbackData(), title,
                                                   parent.empty() ? -1 : id(parent), QRegExp(), true, view == ' ');
    }
    std::unique_ptr<Job> rename(const std::string& path, const std::string& title, char view = ' ')
    {
        auto job = sync(std::make_unique<RenameCraylistJob>(m_librarian, drive(view == 'B' ? 'B' : 'A'),
                                                            AbstractDatabaseModelCallbackData()),
                        view == ' ');
        job->craylistId = id(path);
        job->newTitle = title;
        return job;
    }
    std::unique_ptr<Job> move(const std::string& source, int option, const std::string& destination, char view = ' ')
    {
        auto job = sync(std::make_unique<MoveCraylistJob>(m_librarian, drive(view == 'B' ? 'B' : 'A'),
                                                          AbstractDatabaseModelCallbackData()),
                        view == ' ');
        job->sourceId = id(source);
        job->destinationId = id(destination);
        job->insertOption = option;
        return job;
    }
    std::unique_ptr<Job> remove(const std::string& path, char view = ' ')
    {
        auto job = sync(std::make_unique<RemoveCraylistJob>(m_librarian, drive(view == 'B' ? 'B' : 'A'),
                                                            AbstractDatabaseModelCallbackData()),
                        view == ' ');
        job->craylistId = id(path);
        return job;
    }
    std::unique_ptr<Job> add(const std::string& path, const std::vector<std::string>& titles)
    {
        auto job = std::make_unique<AddCraylistEntitiesJob>(m_librarian, databaseA(), true);
        job->craylistId = path.empty() ? -1 : id(path);
        job->trackIds = tracks(titles);
        return job;
    }
    // The crate's entries as a collection shows them in this order (a
    // filter hides the others).
    std::unique_ptr<Job> renumber(const std::string& path, const std::vector<std::string>& shown)
    {
        auto collection = std::make_shared<TrackCollection>();
        std::vector<TrackCollectionEntry> entries;
        int position = 1;
        for (const auto& title : shown) {
            const int64_t universal = m_ids.at(title);
            const auto holder = m_librarian->findDatabaseContainingTrack(universal);
            TrackCollectionEntry entry;
            entry.trackId = universal;
            entry.position = position++;
            entry.entryId = m_readerA.number(
                "SELECT id FROM CraylistEntities WHERE listId = ? AND trackId = ? AND databaseUuid = ?",
                {id(path), holder->mappedId(universal), holder->uuid()});
            entries.push_back(entry);
        }
        collection->appendEntries(entries);
        auto job = std::make_unique<RenumberCraylistEntitiesJob>(m_librarian, databaseA(),
                                                                 AbstractDatabaseModelCallbackData());
        job->syncMode = true;
        job->collection = collection;
        job->craylistId = id(path);
        return job;
    }
    std::unique_ptr<Job> folders(const std::string& parent)
    {
        return std::make_unique<CreateCraylistByFoldersJob>(
            m_librarian, databaseA(), AbstractDatabaseModelCallbackData(),
            QList<QUrl>{QUrl::fromLocalFile(m_folders.path() + "/Sets/")}, parent.empty() ? -1 : id(parent),
            QRegExp(".*\\.mp3"), "Crates", true, true);
    }

    std::unique_ptr<Job> createOnDriveAOnly(const std::string& title)
    {
        return std::make_unique<CreateCraylistJob>(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(),
                                                   title, -1, QRegExp(), false, true);
    }
    std::unique_ptr<Job> duplicate()
    {
        return std::make_unique<DuplicateAllLists>(m_librarian, AbstractDatabaseModelCallbackData());
    }

protected:
    QTemporaryDir m_folders;
};

struct Step
{
    const char* name;
    std::function<std::unique_ptr<Job>(CraylistJobsTest&)> job;
    int status;
    std::string treeA;
    std::string treeB;
    // Entries of crates (paths on drive A) that the step is about.
    std::map<std::string, std::string> entries;
    // A change made in one drive's database alone leaves the drives apart.
    bool alike = true;
};

void PrintTo(const Step& step, std::ostream* out) { *out << step.name; }

using T = CraylistJobsTest;
const std::vector<Step> kSteps = {
    {"CreateAtTheTop", [](T& t) { return t.create("House", ""); }, kSuccess, "House", "House", {}},
    {"CreateASecond", [](T& t) { return t.create("Techno", ""); }, kSuccess, "House Techno", "House Techno", {}},
    {"CreateAChild", [](T& t) { return t.create("Deep", "House"); }, kSuccess, "House(Deep) Techno",
     "House(Deep) Techno", {}},
    {"ATakenTitleGetsANumber", [](T& t) { return t.create("Deep", "House"); }, kSuccess, "House(Deep Deep 2) Techno",
     "House(Deep Deep 2) Techno", {}},
    {"AddTracksOfBothDrives", [](T& t) { return t.add("House/Deep", {"T1", "B1", "T2"}); }, kSuccess,
     "House(Deep Deep 2) Techno", "House(Deep Deep 2) Techno",
     {{"House/Deep", "T1 B1 T2"}, {"House", "T1/1 B1/1 T2/1"}}},
    {"AddATrackTwoChildrenHold", [](T& t) { return t.add("House/Deep 2", {"T2", "T3", "T2"}); }, kSuccess,
     "House(Deep Deep 2) Techno", "House(Deep Deep 2) Techno",
     {{"House/Deep 2", "T2 T3"}, {"House", "T1/1 B1/1 T2/2 T3/1"}}},
    {"AddTracksItHoldsAlready", [](T& t) { return t.add("House/Deep", {"T2"}); }, kSuccess,
     "House(Deep Deep 2) Techno", "House(Deep Deep 2) Techno",
     {{"House/Deep", "T1 B1 T2"}, {"House", "T1/1 B1/1 T2/2 T3/1"}}},
    {"AddToNoCrateFails", [](T& t) { return t.add("", {"T1"}); }, kFailed, "House(Deep Deep 2) Techno",
     "House(Deep Deep 2) Techno", {}},
    {"RenumberKeepsHiddenEntriesBehind", [](T& t) { return t.renumber("House/Deep", {"T2", "T1"}); }, kSuccess,
     "House(Deep Deep 2) Techno", "House(Deep Deep 2) Techno", {{"House/Deep", "T2 T1 B1"}}},
    {"Rename", [](T& t) { return t.rename("House/Deep 2", "Dub"); }, kSuccess, "House(Deep Dub) Techno",
     "House(Deep Dub) Techno", {{"House/Dub", "T2 T3"}}},
    {"RenameToASiblingsTitleFails", [](T& t) { return t.rename("Techno", "House"); }, kFailed,
     "House(Deep Dub) Techno", "House(Deep Dub) Techno", {}},
    {"RenameToAPathSeparatorFails", [](T& t) { return t.rename("Techno", "Acid;Trance"); }, kFailed,
     "House(Deep Dub) Techno", "House(Deep Dub) Techno", {}},
    {"MoveBeforeASibling", [](T& t) { return t.move("House/Dub", 0, "House/Deep"); }, kSuccess,
     "House(Dub Deep) Techno", "House(Dub Deep) Techno", {}},
    {"MoveIntoAnotherParent", [](T& t) { return t.move("House/Dub", 1, "Techno"); }, kSuccess,
     "House(Deep) Techno(Dub)", "House(Deep) Techno(Dub)",
     {{"House", "T1/1 B1/1 T2/1"}, {"Techno", "T2/1 T3/1"}, {"Techno/Dub", "T2 T3"}}},
    {"MoveIntoItsOwnChildFails", [](T& t) { return t.move("House", 1, "House/Deep"); }, kFailed,
     "House(Deep) Techno(Dub)", "House(Deep) Techno(Dub)", {}},
    {"RemoveInADrivesViewHidesIt", [](T& t) { return t.remove("House/Deep", 'B'); }, kSuccess,
     "House(Deep) Techno(Dub)", "House(~Deep) Techno(Dub)", {{"House/Deep", "T2 T1"}, {"House", "T1/1 T2/1"}}},
    {"RenameInADrivesViewSplitsIt", [](T& t) { return t.rename("House", "Garage", 'B'); }, kSuccess,
     "~Garage House(Deep) Techno(Dub)", "Garage ~House(~Deep) Techno(Dub)", {{"Garage", ""}}},
    {"CreateInADrivesViewShowsTheHiddenOne", [](T& t) { return t.create("House", "", 'B'); }, kSuccess,
     "~Garage House(Deep) Techno(Dub)", "Garage House(~Deep) Techno(Dub)", {}},
    {"MoveInADrivesViewSplitsIt", [](T& t) { return t.move("Techno/Dub", 1, "House", 'A'); }, kSuccess,
     "~Garage House(Deep Dub) Techno(~Dub)", "Garage House(~Deep ~Dub) Techno(Dub)",
     {{"House/Dub", "T2 T3"}, {"House", "T1/1 T2/2 T3/1"}, {"Techno/Dub", ""}, {"Techno", ""}}},
    {"FoldersBecomeCrates", [](T& t) { return t.folders(""); }, kSuccess,
     "~Garage House(Deep Dub) Techno(~Dub) Sets(Warmup)", "Garage House(~Deep ~Dub) Techno(Dub) Sets(Warmup)", {}},
    {"AChangeOnOneDriveOnly", [](T& t) { return t.createOnDriveAOnly("Solo"); }, kSuccess, "~Garage House(Deep Dub) Techno(~Dub) Sets(Warmup) Solo",
     "Garage House(~Deep ~Dub) Techno(Dub) Sets(Warmup)", {}, false},
    {"DuplicateBringsEveryDriveTheTree", [](T& t) { return t.duplicate(); }, kSuccess, "~Garage House(Deep Dub) Techno(~Dub) Sets(Warmup) Solo",
     "Garage House(~Deep ~Dub) Techno(Dub) Sets(Warmup) ~Solo", {}},
    {"RemoveAChildInTheCollection", [](T& t) { return t.remove("House/Dub"); }, kSuccess,
     "~Garage House(Deep) Techno(~Dub) Sets(Warmup) Solo", "Garage House(~Deep) Techno(Dub) Sets(Warmup) ~Solo",
     {{"House", "T1/1 T2/1"}}},
    {"RemoveInTheCollection", [](T& t) { return t.remove("House"); }, kSuccess,
     "~Garage Techno(~Dub) Sets(Warmup) Solo", "Garage Techno(Dub) Sets(Warmup) ~Solo", {}},
};

TEST_F(CraylistJobsTest, EveryOperationLeavesBothDrivesWholeAndAlike)
{
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        auto job = step.job(*this);
        DriveRecorder drives;
        EXPECT_EQ(run(*job, &drives), step.status);
        EXPECT_EQ(m_readerA.tree(), step.treeA);
        EXPECT_EQ(m_readerB.tree(), step.treeB);
        for (const auto& [path, text] : step.entries)
            EXPECT_EQ(m_readerA.entries(path), text) << path;
        EXPECT_EQ(m_readerA.faults(), "");
        EXPECT_EQ(m_readerB.faults(), "");
        if (step.alike)
            EXPECT_EQ(m_readerA.rows(), m_readerB.rows());
        // Every drive is used for the run and given back after it.
        EXPECT_EQ(drives.registered.size(), 2u);
        for (const auto& [path, count] : drives.inUse)
            EXPECT_EQ(count, 0) << path.toStdString();
    }
}

TEST_F(CraylistJobsTest, CreatedTitlesGoToTheSelectionAndRenamesFollowIt)
{
    CreateCraylistJob first(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(), "Set", -1, QRegExp(),
                            true, true);
    ASSERT_EQ(run(first), kSuccess);
    AbstractDatabaseModelCallbackData parent;
    parent.selectPath = QStringList{"/drive"};
    CreateCraylistJob second(m_librarian, databaseA(), parent, "Set", -1, QRegExp(), true, true);
    CreateCraylistJob third(m_librarian, databaseA(), parent, "Set", -1, QRegExp(), true, true);
    ASSERT_EQ(run(second), kSuccess);
    ASSERT_EQ(run(third), kSuccess);
    EXPECT_EQ(second.listStructure().selectPath, (QStringList{"/drive", "Set 2"}));
    EXPECT_EQ(third.listStructure().renamePath, (QStringList{"/drive", "Set 3"}));
    EXPECT_EQ(m_readerA.tree(), "Set Set 2 Set 3");
    EXPECT_EQ(third.createdId(), id("Set 3"));
    EXPECT_EQ(m_readerA.number("SELECT parentCraylistId FROM Craylists WHERE title = 'Set'"), 0);

    AbstractDatabaseModelCallbackData selected;
    selected.selectPath = QStringList{"/drive", "Set 2"};
    RenameCraylistJob rename(m_librarian, databaseA(), selected);
    rename.syncMode = true;
    rename.craylistId = id("Set 2");
    rename.newTitle = "Closing";
    ASSERT_EQ(run(rename), kSuccess);
    EXPECT_EQ(rename.listStructure().selectPath, (QStringList{"/drive", "Closing"}));
}

TEST_F(CraylistJobsTest, ALibraryErrorRollsBackEveryDrive)
{
    ASSERT_EQ(run(*create("House", "")), kSuccess);
    ASSERT_EQ(run(*create("Techno", "")), kSuccess);
    ASSERT_EQ(run(*create("Deep", "House")), kSuccess);
    ASSERT_EQ(run(*add("House/Deep", {"T1", "B1"})), kSuccess);
    const std::string before = m_readerA.rows();
    // Drive B alone has a "Deep" under Techno: the move succeeds in drive
    // A's schema and fails in B's, and A's part goes back with it.
    ASSERT_EQ(m_readerB.connection->executeSql(
                  "INSERT INTO Craylists (id, title, path, trackCount, parentCraylistId, isPersisted, nextCraylistId) "
                  "VALUES (99, 'Deep', 'Techno;Deep;', 0, ?, 1, 0)",
                  {DatabaseValue(id("Techno"))}),
              0);
    EXPECT_EQ(run(*move("House/Deep", 1, "Techno")), kFailed);
    EXPECT_EQ(m_readerA.rows(), before);
    EXPECT_EQ(m_readerA.tree(), "House(Deep) Techno");
    EXPECT_EQ(m_readerB.tree(), "House(Deep) Techno(Deep)");
    EXPECT_EQ(m_readerA.entries("House"), "T1/1 B1/1");
    EXPECT_EQ(m_readerB.entries("House"), "T1/1 B1/1");
    EXPECT_EQ(m_readerA.faults(), "");
    EXPECT_EQ(m_readerB.faults(), "");
}

// Implements the collection view only, and writes before it gets there.
class CollectionOnlyJob : public AbstractSyncCraylistJob
{
public:
    using AbstractSyncCraylistJob::AbstractSyncCraylistJob;

protected:
    void runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames) override
    {
        for (const auto& schema : schemaNames) {
            long long id = 0;
            ASSERT_EQ(craylistjobs::insertCraylist(connection, schema, "Written", 0, true, id), 0);
        }
    }
    void runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                      const librarian::Uuid& uuid, const SchemaSelection& selection) override
    {
        runCollectionJob(connection, schemaNames);
        AbstractSyncCraylistJob::runDeviceJob(connection, schemaNames, uuid, selection);
    }
};

TEST_F(CraylistJobsTest, AVariantAJobLacksFailsAndRollsBack)
{
    CollectionOnlyJob device(m_librarian, databaseA(), AbstractDatabaseModelCallbackData());
    device.syncMode = true;
    device.collectionMode = false;
    DriveRecorder drives;
    EXPECT_EQ(run(device, &drives), kFailed);
    EXPECT_NE(device.jobError().indexOf("calling empty runDeviceJob!"), -1) << device.jobError().toStdString();
    EXPECT_NE(device.jobError().indexOf("AbstractSyncCraylistJob:76"), -1);
    EXPECT_EQ(m_readerA.tree(), "");
    EXPECT_EQ(m_readerB.tree(), "");
    // The drives are given back also when the body throws.
    for (const auto& [path, count] : drives.inUse)
        EXPECT_EQ(count, 0) << path.toStdString();

    CollectionOnlyJob player(m_librarian, databaseA(), AbstractDatabaseModelCallbackData());
    EXPECT_EQ(run(player), kFailed);
    EXPECT_NE(player.jobError().indexOf("calling empty runNoSyncJob!"), -1);

    CollectionOnlyJob collection(m_librarian, databaseA(), AbstractDatabaseModelCallbackData());
    collection.syncMode = true;
    EXPECT_EQ(run(collection), kSuccess);
    EXPECT_EQ(m_readerA.tree(), "Written");
    EXPECT_EQ(m_readerB.tree(), "Written");
}

TEST_F(CraylistJobsTest, OnAPlayerTheJobTouchesOnlyItsOwnDrive)
{
    CreateCraylistJob job(m_librarian, databaseB(), AbstractDatabaseModelCallbackData(), "Only B", -1, QRegExp(),
                          false, true);
    ASSERT_EQ(run(job), kSuccess);
    EXPECT_EQ(m_readerB.tree(), "Only B");
    EXPECT_EQ(m_readerA.tree(), "");
    EXPECT_EQ(job.schemaNames(), (std::vector<std::string>{""}));
}

TEST_F(CraylistJobsTest, AddingTellsTheTracksAndRenumberingTheRearrangement)
{
    ASSERT_EQ(run(*create("Set", "")), kSuccess);
    struct Recorder : kiv::Notifier::Observer
    {
        std::vector<ListNotification::TracksAdded> added;
        std::vector<ListNotification::TracksRearranged> rearranged;
        void onAdded(const ListNotification::TracksAdded& n) { added.push_back(n); }
        void onRearranged(const ListNotification::TracksRearranged& n) { rearranged.push_back(n); }
    } recorder;
    m_librarian->notifier()->registerHandler(&recorder, &Recorder::onAdded);
    m_librarian->notifier()->registerHandler(&recorder, &Recorder::onRearranged);
    ASSERT_EQ(run(*add("Set", {})), kSuccess);
    ASSERT_EQ(run(*add("Set", {"B2", "T3"})), kSuccess);
    ASSERT_EQ(run(*renumber("Set", {"T3", "B2"})), kSuccess);
    recorder.disconnectAll();
    ASSERT_EQ(recorder.added.size(), 2u);
    EXPECT_TRUE(recorder.added[0].trackIds.empty());
    EXPECT_EQ(recorder.added[1].trackIds, tracks({"B2", "T3"}));
    EXPECT_EQ(recorder.added[1].listId, id("Set"));
    ASSERT_EQ(recorder.rearranged.size(), 1u);
    EXPECT_EQ(m_readerA.entries("Set"), "T3 B2");
    EXPECT_EQ(m_readerB.entries("Set"), "T3 B2");
}

TEST_F(CraylistJobsTest, AnImportCopiesTheCrateTreeWithItsTracksOrStopsAtAnAbort)
{
    // Drive B's database stands in for an outside library's: a crate with a
    // sub-crate, written there alone.
    const auto source = m_readerB.connection;
    long long outer = 0;
    long long inner = 0;
    ASSERT_EQ(craylistjobs::insertCraylist(source, "", "Ext", 0, true, outer), 0);
    ASSERT_EQ(craylistjobs::insertCraylist(source, "", "Sub", outer, true, inner), 0);
    const auto identity = [&](const std::string& title) {
        const int64_t universal = m_ids.at(title);
        const auto holder = m_librarian->findDatabaseContainingTrack(universal);
        return Identifier<Track>(holder->mappedId(universal), holder->uuid());
    };
    ASSERT_EQ(craylistjobs::addOwnEntries(source, "", outer, {identity("B2")}), 0);
    ASSERT_EQ(craylistjobs::addOwnEntries(source, "", inner, {identity("B1")}), 0);
    ASSERT_EQ(run(*createOnDriveAOnly("First")), kSuccess);
    ASSERT_EQ(m_readerB.entries("Ext"), "B2 B1/1");

    ImportCraylistJob aborted(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(), databaseB(), outer, 0, 1);
    aborted.requestAbort();
    EXPECT_EQ(run(aborted), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_EQ(m_readerA.tree(), "First");

    ImportCraylistJob job(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(), databaseB(), outer, 0, 1);
    ASSERT_EQ(run(job), kSuccess);
    EXPECT_EQ(m_readerA.tree(), "First Ext(Sub)");
    // Every track the source crate shows is the copy's own, in its order.
    EXPECT_EQ(m_readerA.entries("Ext"), "B2 B1");
    EXPECT_EQ(m_readerA.entries("Ext/Sub"), "B1");
    EXPECT_EQ(m_readerA.faults(), "");
    // Importing it again gives the copy a number instead of failing.
    ImportCraylistJob again(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(), databaseB(), outer,
                            id("First"), 0);
    ASSERT_EQ(run(again), kSuccess);
    EXPECT_EQ(m_readerA.tree(), "Ext 2(Sub) First Ext(Sub)");
}

TEST_F(CraylistJobsTest, LooseFilesAtTheTopGetOneCrateAndNoneInsideACrate)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    for (const char* name : {"one.mp3", "two.mp3", "notes.txt"}) {
        QFile file(files.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QList<QUrl> urls{QUrl::fromLocalFile(files.path() + "/notes.txt"),
                           QUrl::fromLocalFile(files.path() + "/one.mp3"),
                           QUrl::fromLocalFile(files.path() + "/two.mp3")};
    CreateCraylistByFoldersJob top(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(), urls, 0,
                                   QRegExp(".*\\.mp3"), "Crates", true, true);
    ASSERT_EQ(run(top), kSuccess);
    EXPECT_EQ(m_readerA.tree(), "Crates");
    EXPECT_EQ(top.looseFilesCraylistId(), id("Crates"));
    EXPECT_EQ(top.listStructure().selectPath, QStringList{"Crates"});

    CreateCraylistByFoldersJob inside(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(), urls,
                                      id("Crates"), QRegExp(".*\\.mp3"), "Crates", true, true);
    ASSERT_EQ(run(inside), kSuccess);
    EXPECT_EQ(m_readerA.tree(), "Crates");
    EXPECT_EQ(inside.looseFilesCraylistId(), -1);

    // A folder whose name is taken under the parent gets a number; the
    // folders' crates are reported with their URLs.
    ASSERT_TRUE(QDir(files.path()).mkpath("Crates/Inner"));
    QFile inner(files.path() + "/Crates/Inner/x.mp3");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    CreateCraylistByFoldersJob folder(m_librarian, databaseA(), AbstractDatabaseModelCallbackData(),
                                      {QUrl::fromLocalFile(files.path() + "/Crates")}, 0, QRegExp(".*\\.mp3"),
                                      "Crates", true, true);
    ASSERT_EQ(run(folder), kSuccess);
    EXPECT_EQ(m_readerA.tree(), "Crates Crates 2(Inner)");
    ASSERT_EQ(folder.folderCraylists().size(), 2u);
    EXPECT_EQ(folder.folderCraylists()[1].first, id("Crates 2/Inner"));
    EXPECT_EQ(folder.folderCraylists()[1].second, QUrl::fromLocalFile(files.path() + "/Crates/Inner"));
}
} // namespace
} // namespace jobs::testing
