#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Track.h"

namespace librarian::testing
{
namespace
{
class MoveWatcher : public kiv::Notifier::Observer
{
public:
    ~MoveWatcher() { disconnectAll(); }
    void onMoved(const TrackNotification::MovedToLibrarian& moved) { seen.push_back(moved); }
    void onChanged(const TrackNotification::Changed& changed) { changedIds.push_back(changed.trackId); }
    std::vector<TrackNotification::MovedToLibrarian> seen;
    std::vector<int64_t> changedIds;
};

// Drive A with its librarian database and an imported (Serato) database;
// drive B with its librarian database.
class TrackReferencesTest : public LibraryFixture
{
public:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_librarianA = m_deviceA->databaseWithFlags(DATABASE_TYPE_NORMAL);
        m_imported = m_deviceA->databaseWithFlags(DATABASE_TYPE_SERATO);
        m_librarianB = m_deviceB->databaseWithFlags(DATABASE_TYPE_NORMAL);
        ASSERT_TRUE(m_librarianA && m_imported && m_librarianB);
        m_librarian->notifier()->registerHandler(&m_watcher, &MoveWatcher::onMoved);
    }

    int64_t add(const std::shared_ptr<Database>& database, const std::string& path,
                const std::function<void(TrackRow&)>& edit = {})
    {
        std::vector<TrackRow> rows(1);
        rows[0].path.set(path);
        rows[0].filename.set(path.substr(path.find_last_of('/') + 1));
        rows[0].setText("title", path);
        if (edit)
            edit(rows[0]);
        std::vector<int64_t> ids;
        EXPECT_EQ(m_librarian->addTracks(*database, rows, &ids), result::Ok);
        return ids.empty() ? -1 : ids[0];
    }
    // A row of another database that stands for `target`.
    int64_t addReference(const std::shared_ptr<Database>& database, const std::string& path, int64_t target)
    {
        auto owner = m_librarian->findDatabaseContainingTrack(target);
        const std::string uuid = owner->uuid();
        const long long local = owner->mappedId(target);
        return add(database, path, [&](TrackRow& row) {
            row.isExternalTrack.set(true);
            row.uuidOfExternalDatabase.set(uuid);
            row.idTrackInExternalDatabase.set(local);
        });
    }
    TrackRow row(int64_t id)
    {
        TrackRow out;
        EXPECT_EQ(m_librarian->readTrack(id, out), result::Ok);
        return out;
    }
    int trackCount(const std::shared_ptr<Database>& database)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(database->getMetaDataConnection()->prepare("SELECT COUNT(*) FROM Track", statement), result::Ok);
        EXPECT_EQ(statement->executeForNextResult(), result::Ok);
        int count = -1;
        statement->getInt(0, count);
        return count;
    }
    void expectRefersTo(int64_t id, const std::shared_ptr<Database>& database, int64_t target)
    {
        const TrackRow stored = row(id);
        EXPECT_TRUE(stored.isExternalTrack.value());
        EXPECT_EQ(stored.uuidOfExternalDatabase.value(), database->uuid());
        EXPECT_EQ(stored.idTrackInExternalDatabase.value(), database->mappedId(target));
    }

    std::shared_ptr<Database> m_librarianA, m_imported, m_librarianB;
    MoveWatcher m_watcher;
};

TEST_F(TrackReferencesTest, AnImportedTrackIsCopiedWithItsDataAndEveryReferenceFollows)
{
    const int64_t imported = add(m_imported, rootA() + "/Music/set.mp3");
    {
        auto performance = m_imported->getPerformanceConnection();
        PerformanceDataRow data;
        data.id.set(m_imported->mappedId(imported));
        data.isAnalyzed.set(true);
        data.beatData.set(BlobData{1, 2, 3});
        ASSERT_EQ(data.insert(*performance), result::Ok);
        CopiedTrack copied;
        copied.trackId.set(m_imported->mappedId(imported));
        copied.uuidOfSourceDatabase.set("elsewhere");
        ASSERT_EQ(copied.insert(*m_imported->getMetaDataConnection()), result::Ok);
    }
    const int64_t onB = addReference(m_librarianB, rootA() + "/Music/set.mp3", imported);
    const int before = trackCount(m_librarianA);

    TrackRow destination;
    int64_t moved = -1;
    ASSERT_EQ(m_librarian->moveTrackToLibrarian(imported, destination, &moved), result::Ok);

    EXPECT_EQ(trackCount(m_librarianA), before + 1);
    EXPECT_EQ(m_librarian->findDatabaseContainingTrack(moved), m_librarianA);
    EXPECT_EQ(m_librarian->trackFilePath(moved), rootA() + "/Music/set.mp3");
    EXPECT_EQ(destination.text("title"), rootA() + "/Music/set.mp3");
    EXPECT_FALSE(destination.category("dateAdded").isNull());

    PerformanceDataRow data;
    ASSERT_EQ(data.read(*m_librarianA->getPerformanceConnection(), m_librarianA->mappedId(moved)), result::Ok);
    EXPECT_TRUE(data.isAnalyzed.value());
    EXPECT_EQ(data.beatData.value(), (BlobData{1, 2, 3}));
    CopiedTrack criteria;
    criteria.trackId.set(m_librarianA->mappedId(moved));
    std::vector<std::shared_ptr<CopiedTrack>> copies;
    ASSERT_EQ(CopiedTrack::findWhere(*m_librarianA->getMetaDataConnection(), {&criteria.trackId}, true, copies),
              result::Ok);
    EXPECT_EQ(copies.size(), 1u);

    expectRefersTo(imported, m_librarianA, moved);
    expectRefersTo(onB, m_librarianA, moved);
    ASSERT_EQ(m_watcher.seen.size(), 1u);
    EXPECT_EQ(m_watcher.seen[0].oldTrackId, imported);
    EXPECT_EQ(m_watcher.seen[0].newTrackId, moved);
}

TEST_F(TrackReferencesTest, TracksTheLibrarianHasAlreadyAreNotCopied)
{
    struct Case
    {
        const char* name;
        // Sets up the drives and answers with the track to move.
        std::function<int64_t(TrackReferencesTest&, int64_t owned, const std::string& file)> source;
        bool notifies;
        bool oldIsSource;
    };
    const Case cases[] = {
        {"already in the librarian database",
         [](TrackReferencesTest&, int64_t owned, const std::string&) { return owned; }, true, false},
        {"same file imported",
         [](TrackReferencesTest& t, int64_t, const std::string& file) { return t.add(t.m_imported, file); }, true,
         true},
        {"reference to the librarian's row",
         [](TrackReferencesTest& t, int64_t owned, const std::string& file) {
             return t.addReference(t.m_librarianB, file, owned);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_watcher.seen.clear();
        const std::string file = rootA() + "/" + c.name + ".mp3";
        const int64_t owned = add(m_librarianA, file);
        const int64_t source = c.source(*this, owned, file);
        const int countA = trackCount(m_librarianA);

        TrackRow destination;
        int64_t moved = -1;
        ASSERT_EQ(m_librarian->moveTrackToLibrarian(source, destination, &moved), result::Ok);
        EXPECT_EQ(moved, owned);
        EXPECT_EQ(trackCount(m_librarianA), countA);
        EXPECT_EQ(destination.text("title"), file);
        if (!c.notifies) {
            EXPECT_TRUE(m_watcher.seen.empty());
            continue;
        }
        ASSERT_EQ(m_watcher.seen.size(), 1u);
        EXPECT_EQ(m_watcher.seen[0].oldTrackId, c.oldIsSource ? source : -1);
        EXPECT_EQ(m_watcher.seen[0].newTrackId, owned);
        if (c.oldIsSource)
            expectRefersTo(source, m_librarianA, owned);
    }
}

TEST_F(TrackReferencesTest, AFileIsFoundAsItsOwnRowBeforeAnyReference)
{
    const std::string owned = rootA() + "/owned.mp3";
    const std::string imported = rootA() + "/imported.mp3";
    const std::string referenced = rootA() + "/referenced.mp3";
    const int64_t ownedId = add(m_librarianA, owned);
    const int64_t importedId = add(m_imported, imported);
    const int64_t importedReference = addReference(m_librarianB, imported, importedId);
    const int64_t referenceOnly = addReference(m_librarianB, referenced, ownedId);

    struct Case
    {
        std::string path;
        int excludeMask;
        int64_t found; // -1: none
        int64_t inLibrarian;
    };
    const Case cases[] = {
        {owned, 0, ownedId, ownedId},
        {imported, 0, importedId, -1},
        {imported, DATABASE_TYPE_SERATO, importedReference, -1},
        {referenced, 0, referenceOnly, -1},
        {rootA() + "/unknown.mp3", 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " mask " + std::to_string(c.excludeMask));
        const auto track = m_librarian->findTrackByPathInAllDatabases(c.path, c.excludeMask);
        EXPECT_EQ(track ? track->getId() : -1, c.found);
        const auto library = m_librarian->getLibraryTrackByPath(c.path);
        EXPECT_EQ(library ? library->getId() : -1, c.inLibrarian);
    }
}

TEST_F(TrackReferencesTest, LookupsAndAvailabilityAcrossEveryDatabase)
{
    EXPECT_FALSE(m_deviceA->hasTracks());
    const auto available = [](TrackRow& row) { row.category("isAvailable").set(DatabaseValue(true)); };
    const int64_t a = add(m_librarianA, rootA() + "/a.mp3", available);
    EXPECT_TRUE(m_deviceA->hasTracks());
    EXPECT_FALSE(m_librarian->getFileSystemTrackByPath(rootA() + "/a.mp3"));
    const int64_t b = add(m_librarianB, rootB() + "/b.mp3", available);
    const int64_t reference = addReference(m_imported, rootA() + "/a.mp3", a);
    auto streaming = m_deviceA->databaseWithFlags(DATABASE_TYPE_STREAMING);
    const int64_t streamed = add(streaming, "svc:/track/1", [](TrackRow& row) { row.uri.set("svc:/track/1"); });

    m_librarian->notifier()->registerHandler(&m_watcher, &MoveWatcher::onChanged);
    ASSERT_EQ(m_librarian->setTracksFileAvailability({}, false), result::Ok);
    EXPECT_TRUE(m_watcher.changedIds.empty());
    ASSERT_EQ(m_librarian->setTracksFileAvailability({a, 999999}, false), result::Ok);
    EXPECT_EQ(m_watcher.changedIds, (std::vector<int64_t>{a, 999999}));
    EXPECT_EQ(row(a).category("isAvailable").value(), DatabaseValue(false));
    EXPECT_EQ(row(b).category("isAvailable").value(), DatabaseValue(true));

    auto track = m_librarian->getTrack(a);
    std::vector<int64_t> references;
    ASSERT_EQ(m_librarian->findReferencesToTrack(*track, references), result::Ok);
    EXPECT_EQ(references, (std::vector<int64_t>{reference}));

    EXPECT_TRUE(m_librarian->hasUniversalTrackId(b));
    EXPECT_FALSE(m_librarian->hasUniversalTrackId(999999));
    EXPECT_FALSE(m_librarian->getPerformanceData(a));
    const auto byUri = m_librarian->getStreamingTrackByUri("svc:/track/1");
    EXPECT_EQ(byUri ? byUri->getId() : -1, streamed);
    EXPECT_FALSE(m_librarian->getStreamingTrackByUri("svc:/track/2"));
    const auto onDrive = m_librarian->getDriveTrackByPath(rootA() + "/a.mp3");
    EXPECT_EQ(onDrive ? onDrive->getId() : -1, reference);
}

TEST_F(TrackReferencesTest, WithoutALibrarianDatabaseForTheFileNothingChanges)
{
    const int64_t outside = add(m_imported, "/nowhere/else.mp3");
    const int countA = trackCount(m_librarianA);
    TrackRow destination;
    EXPECT_NE(m_librarian->moveTrackToLibrarian(outside, destination), result::Ok);
    EXPECT_EQ(trackCount(m_librarianA), countA);
    EXPECT_FALSE(row(outside).isExternalTrack.value());
    EXPECT_TRUE(m_watcher.seen.empty());

    EXPECT_EQ(m_librarian->moveTrackToLibrarian(987654, destination), 38);
}
} // namespace
} // namespace librarian::testing
