#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/AlbumArt.h"
#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"
#include "Librarian/src/Track.h"

namespace librarian::testing
{
namespace
{
class CopyWatcher : public kiv::Notifier::Observer
{
public:
    ~CopyWatcher() { disconnectAll(); }
    void onCollectionChanged(const CollectionNotification::Changed&) { ++collectionChanges; }
    void onCountChanged(const ListNotification::TrackCountChanged& changed)
    {
        if (const auto* path = std::get_if<ListNotification::ListPath>(&changed.list))
            crateCounts += path->type == LIST_TYPE_CRATE ? 1 : 0;
    }
    int collectionChanges = 0;
    int crateCounts = 0;
};

// Drive A's library and imported (Serato) databases, drive B's library database.
class CopiesFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_libraryA = m_deviceA->databaseWithFlags(DATABASE_TYPE_NORMAL);
        m_importedA = m_deviceA->databaseWithFlags(DATABASE_TYPE_SERATO);
        m_libraryB = m_deviceB->databaseWithFlags(DATABASE_TYPE_NORMAL);
        m_importedB = m_deviceB->databaseWithFlags(DATABASE_TYPE_SERATO);
        ASSERT_TRUE(m_libraryA && m_importedA && m_libraryB && m_importedB);
    }
    std::vector<int64_t> addMany(const std::shared_ptr<Database>& database, const std::string& root,
                                 const std::string& prefix, int count)
    {
        std::vector<TrackRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(makeTrack(root, {prefix + std::to_string(i) + ".mp3", {{"title", prefix + std::to_string(i)}}}));
        std::vector<int64_t> ids;
        EXPECT_EQ(m_librarian->addTracks(*database, rows, &ids), result::Ok);
        for (size_t i = 0; i < ids.size(); ++i)
            m_ids[prefix + std::to_string(i)] = ids[i];
        return ids;
    }
    void writeAnalysis(const std::shared_ptr<Database>& database, int64_t trackId, const BlobData& beats)
    {
        PerformanceDataRow row;
        row.id.set(database->mappedId(trackId));
        row.isAnalyzed.set(true);
        row.beatData.set(beats);
        ASSERT_EQ(row.writeRow(*database->getPerformanceConnection()), result::Ok);
    }
    static long long tracksIn(const std::shared_ptr<Database>& database)
    {
        return number(*database->getMetaDataConnection(), "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL");
    }
    std::vector<std::shared_ptr<Track>> tracks(const std::vector<int64_t>& ids) const
    {
        std::vector<std::shared_ptr<Track>> out;
        for (const int64_t id : ids)
            out.push_back(m_librarian->getTrack(id));
        return out;
    }

    std::shared_ptr<Database> m_libraryA;
    std::shared_ptr<Database> m_importedA;
    std::shared_ptr<Database> m_libraryB;
    std::shared_ptr<Database> m_importedB;
};

using PerformanceDataLookupTest = CopiesFixture;

TEST_F(PerformanceDataLookupTest, StoredRowElseANewUnsavedRowOfTheHoldingDatabase)
{
    const int64_t analysed = addTrack(m_libraryB, rootB(), "Analysed");
    writeAnalysis(m_libraryB, analysed, {7});
    addTrack(m_importedA, rootA(), "Padding"); // the imported track below is not row 1 there
    const int64_t imported = addTrack(m_importedA, rootA(), "Imported");

    EXPECT_FALSE(m_librarian->getOrCreatePerformanceData(987654));

    const auto stored = m_librarian->getOrCreatePerformanceData(analysed);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->beatData.value(), BlobData{7});

    const auto fresh = m_librarian->getOrCreatePerformanceData(imported);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->id.value(), m_importedA->mappedId(imported));
    EXPECT_FALSE(fresh->id.unassignedFlag());
    EXPECT_EQ(number(*m_importedA->getPerformanceConnection(), "SELECT COUNT(*) FROM PerformanceData"), 0);
}

using CopiedTracksTest = CopiesFixture;

// Tracks of both drives' imported databases go into the library database of
// their own drive, with their analysis and, when asked, their origin.
TEST_F(CopiedTracksTest, CopiesGoToTheirDrivesLibraryAndRememberTheirOrigin)
{
    CopyWatcher watcher;
    m_librarian->notifier()->registerHandler(&watcher, &CopyWatcher::onCollectionChanged);
    m_librarian->notifier()->registerHandler(&watcher, &CopyWatcher::onCountChanged);
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        const std::string prefix = remember ? "R" : "N";
        const int64_t onA = addTrack(m_importedA, rootA(), prefix + "OnA");
        const int64_t onB = addTrack(m_importedB, rootB(), prefix + "OnB");
        writeAnalysis(m_importedA, onA, {1, 2});
        const long long beforeA = tracksIn(m_libraryA);
        const long long beforeB = tracksIn(m_libraryB);
        watcher.collectionChanges = 0;
        watcher.crateCounts = 0;

        DatabaseInterruptor interruptor;
        std::vector<int64_t> copies;
        ASSERT_EQ(m_librarian->rememberCopiedTracks(tracks({onA, onB}), remember, DATABASE_TYPE_NORMAL, interruptor,
                                                    false, &copies),
                  result::Ok);
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(tracksIn(m_libraryA), beforeA + 1);
        EXPECT_EQ(tracksIn(m_libraryB), beforeB + 1);
        EXPECT_EQ(watcher.collectionChanges, 3); // once per target, once at the end
        EXPECT_EQ(watcher.crateCounts, 2);

        for (const int64_t copy : copies) {
            auto track = m_librarian->getTrack(copy);
            ASSERT_TRUE(track);
            const auto origin = m_librarian->getCopiedTrackOrigin(*track, *track->database()->getMetaDataConnection());
            const int64_t expected = track->database() == m_libraryA ? onA : onB;
            EXPECT_EQ(m_librarian->trackFilePath(copy), m_librarian->trackFilePath(expected));
            if (remember) {
                ASSERT_TRUE(origin);
                EXPECT_EQ(origin->getId(), expected);
            } else {
                EXPECT_FALSE(origin);
            }
        }
        const auto analysis = m_libraryA->getPerformanceData(
            m_libraryA->containsTrack(copies[0]) ? copies[0] : copies[1]);
        ASSERT_TRUE(analysis);
        EXPECT_EQ(analysis->beatData.value(), (BlobData{1, 2}));
    }
}

TEST_F(CopiedTracksTest, TracksWithoutATargetOrAlreadyThereAreLeftOut)
{
    const int64_t library = addTrack(m_libraryA, rootA(), "AlreadyThere");
    const int64_t imported = addTrack(m_importedA, rootA(), "Imported");
    DatabaseInterruptor interruptor;
    std::vector<int64_t> copies;
    // No drive has an iTunes database; the library track is in its target.
    EXPECT_EQ(m_librarian->rememberCopiedTracks(tracks({imported}), true, DATABASE_TYPE_ITUNES, interruptor, false,
                                                &copies),
              result::Ok);
    EXPECT_EQ(m_librarian->rememberCopiedTracks(tracks({library}), true, DATABASE_TYPE_NORMAL, interruptor, false,
                                                &copies),
              result::Ok);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(tracksIn(m_libraryA), 1);

    // An interrupted job copies nothing and says so.
    DatabaseInterruptor stopped;
    stopped.interrupt();
    EXPECT_EQ(m_librarian->rememberCopiedTracks(tracks({imported}), true, DATABASE_TYPE_NORMAL, stopped, false,
                                                &copies),
              result::Interrupted);
    EXPECT_EQ(tracksIn(m_libraryA), 1);
}

// More origins than one batch statement takes.
TEST_F(CopiedTracksTest, ManyOriginsAreAllRecorded)
{
    const auto ids = addMany(m_importedA, rootA(), "Many", 300);
    auto collection = std::make_shared<TrackCollection>();
    collection->appendTracks(ids);
    DatabaseInterruptor interruptor;
    ASSERT_EQ(m_librarian->copyTracks(collection, true, DATABASE_TYPE_NORMAL, interruptor, false), result::Ok);
    auto connection = m_libraryA->getMetaDataConnection();
    EXPECT_EQ(tracksIn(m_libraryA), 300);
    EXPECT_EQ(number(*connection, "SELECT COUNT(*) FROM CopiedTrack c JOIN Track t ON t.id = c.trackId WHERE "
                                  "c.uuidOfSourceDatabase = '" + m_importedA->uuid() + "'"),
              300);
    EXPECT_EQ(number(*connection, "SELECT COUNT(DISTINCT idOfTrackInSourceDatabase) FROM CopiedTrack"), 300);
}

TEST_F(CopiedTracksTest, OriginIsEmptyWithoutAUsableRecord)
{
    const int64_t copy = addTrack(m_libraryA, rootA(), "Copy");
    const int64_t source = addTrack(m_importedA, rootA(), "Source");
    auto track = m_librarian->getTrack(copy);
    ASSERT_TRUE(track);
    auto connection = m_libraryA->getMetaDataConnection();
    const long long localCopy = m_libraryA->mappedId(copy);
    struct Case
    {
        const char* name;
        std::string uuid;
        long long sourceId;
        bool found;
    };
    const Case cases[] = {
        {"no record", "", 0, false},
        {"a database that is not here", "00000000-0000-0000-0000-000000000000", m_importedA->mappedId(source), false},
        {"an empty uuid", "", m_importedA->mappedId(source), false},
        {"a negative id", m_importedA->uuid(), -5, false},
        {"a usable record", m_importedA->uuid(), m_importedA->mappedId(source), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(connection->executeSql("DELETE FROM CopiedTrack", {}), result::Ok);
        if (std::string(c.name) != "no record") {
            ASSERT_EQ(connection->executeSql("INSERT INTO CopiedTrack VALUES (?, ?, ?)",
                                             {localCopy, c.uuid, c.sourceId}),
                      result::Ok);
        }
        const auto origin = m_librarian->getCopiedTrackOrigin(*track, *connection);
        EXPECT_EQ(origin != nullptr, c.found);
        if (origin) {
            EXPECT_EQ(origin->getId(), source);
        }
    }
}

using AlbumArtTest = CopiesFixture;

TEST_F(AlbumArtTest, FindsTheIdOfAHash)
{
    auto connection = m_libraryA->getMetaDataConnection();
    AlbumArt first;
    first.hash.set("cafe");
    first.albumArt.set({1, 2, 3});
    ASSERT_EQ(first.insert(*connection), result::Ok);
    AlbumArt second;
    second.hash.set("beef");
    ASSERT_EQ(second.insert(*connection), result::Ok);

    struct Case
    {
        std::string hash;
        int rc;
        long long id;
    };
    const Case cases[] = {
        {"beef", result::Ok, second.id.value()},
        {"cafe", result::Ok, first.id.value()},
        {"CAFE", result::NoRow, -7},
        {"x' OR 1=1 --", result::NoRow, -7},
        {"", result::NoRow, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        long long id = -7;
        EXPECT_EQ(AlbumArt::findIdByHash(c.hash, *connection, id), c.rc);
        EXPECT_EQ(id, c.id);
    }
    // The performance file has no such table.
    long long id = -7;
    EXPECT_NE(AlbumArt::findIdByHash("cafe", *m_libraryA->getPerformanceConnection(), id), result::Ok);
    EXPECT_EQ(id, -7);
}
} // namespace
} // namespace librarian::testing
