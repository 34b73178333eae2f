#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Track.h"

namespace librarian::testing
{
namespace
{
class ChangeWatcher : public kiv::Notifier::Observer
{
public:
    ~ChangeWatcher() { disconnectAll(); }
    void onChanged(const TrackNotification::Changed& changed) { ids.push_back(changed.trackId); }
    std::vector<int64_t> ids;
};

class TrackObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_drive.isValid());
        m_librarian = std::make_shared<Librarian>(m_log.function());
        m_device = m_librarian->openDrive(m_drive.path().toStdString(), true);
        ASSERT_TRUE(m_device);
        m_database = m_device->databaseWithFlags(DATABASE_TYPE_NORMAL);
        std::vector<TrackRow> rows(1);
        rows[0].path.set(m_drive.path().toStdString() + "/a.mp3");
        rows[0].filename.set("a.mp3");
        rows[0].setText("title", "Before");
        std::vector<int64_t> ids;
        ASSERT_EQ(m_librarian->addTracks(*m_database, rows, &ids), result::Ok);
        m_id = ids.at(0);
    }

    QTemporaryDir m_drive;
    LogSink m_log;
    std::shared_ptr<Librarian> m_librarian;
    std::shared_ptr<Device> m_device;
    std::shared_ptr<Database> m_database;
    int64_t m_id = -1;
};

TEST_F(TrackObjectTest, RemovedAndRenumberedTracksTurnInvalid)
{
    struct Case
    {
        const char* name;
        std::function<void(kiv::Notifier&, int64_t id)> post;
        int64_t storedAfter; // 0: unchanged
        bool valid;
    };
    const Case cases[] = {
        {"removed", [](kiv::Notifier& n, int64_t id) { n.notify(TrackNotification::Removed{{5, id, 9}}); }, 0,
         false},
        {"another removed", [](kiv::Notifier& n, int64_t id) { n.notify(TrackNotification::Removed{{id + 1}}); }, 0,
         true},
        {"nothing removed", [](kiv::Notifier& n, int64_t) { n.notify(TrackNotification::Removed{{}}); }, 0, true},
        {"renumbered",
         [](kiv::Notifier& n, int64_t id) { n.notify(TrackNotification::UniversalIdChanged{id, 777}); }, 777, false},
        {"another renumbered",
         [](kiv::Notifier& n, int64_t id) { n.notify(TrackNotification::UniversalIdChanged{id + 1, 777}); }, 0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = m_librarian->getTrack(m_id);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->getId(), m_id);
        c.post(*m_librarian->notifier(), m_id);
        EXPECT_EQ(track->storedId(), c.storedAfter ? c.storedAfter : m_id);
        EXPECT_EQ(track->isValid(), c.valid);
        EXPECT_EQ(track->getId(), c.valid ? m_id : -1);
    }
}

TEST_F(TrackObjectTest, AChangedRowReachesEveryTrackOfThatId)
{
    auto shown = m_librarian->getTrack(m_id);
    auto edited = m_librarian->getTrack(m_id);
    ASSERT_TRUE(shown && edited && shown != edited);

    // The writer's own copy travels with the notification.
    TrackRow row = edited->row();
    row.setText("title", "Edited");
    edited->setRow(row);
    m_librarian->notifyTrackChanged(*edited);
    EXPECT_EQ(shown->row().text("title"), "Edited");

    // Without a copy, receivers read the stored row again.
    TrackRow stored;
    ASSERT_EQ(stored.read(*m_database->getMetaDataConnection(), m_database->mappedId(m_id)), result::Ok);
    stored.setText("title", "Stored");
    ASSERT_EQ(stored.update(*m_database->getMetaDataConnection()), result::Ok);
    m_librarian->notifier()->notify(TrackNotification::Changed{nullptr, false, m_id});
    EXPECT_EQ(shown->row().text("title"), "Stored");

    // A renumbered track becomes valid again by the copy of its new row.
    m_librarian->notifier()->notify(TrackNotification::UniversalIdChanged{m_id, 4242});
    EXPECT_EQ(shown->getId(), -1);
    Track renumbered(4242, row);
    m_librarian->notifyTrackChanged(renumbered);
    EXPECT_EQ(shown->getId(), 4242);

    // An invalid track's change names no track.
    ChangeWatcher watcher;
    m_librarian->notifier()->registerHandler(&watcher, &ChangeWatcher::onChanged);
    m_librarian->notifier()->notify(TrackNotification::Removed{{4242}});
    m_librarian->notifyTrackChanged(*shown);
    EXPECT_EQ(watcher.ids, (std::vector<int64_t>{-1}));
}

TEST_F(TrackObjectTest, AWrittenTrackReachesItsHoldersAndItsReferences)
{
    auto imported = m_device->databaseWithFlags(DATABASE_TYPE_SERATO);
    ASSERT_TRUE(imported);
    std::vector<TrackRow> references(1);
    references[0].path.set(m_drive.path().toStdString() + "/a.mp3");
    references[0].filename.set("a.mp3");
    references[0].isExternalTrack.set(true);
    references[0].uuidOfExternalDatabase.set(m_database->uuid());
    references[0].idTrackInExternalDatabase.set(m_database->mappedId(m_id));
    std::vector<int64_t> ids;
    ASSERT_EQ(m_librarian->addTracks(*imported, references, &ids), result::Ok);
    const auto titleOf = [&](int64_t id) {
        TrackRow stored;
        EXPECT_EQ(m_librarian->readTrack(id, stored), result::Ok);
        return stored.text("title");
    };

    auto edited = m_librarian->getTrack(m_id);
    auto shown = m_librarian->getTrack(m_id);
    const auto retitle = [&](const std::string& title) {
        TrackRow row = edited->row();
        row.setText("title", title);
        edited->setRow(row);
        return edited->update(true);
    };
    ASSERT_EQ(retitle("Written"), result::Ok);
    EXPECT_EQ(titleOf(m_id), "Written");
    EXPECT_EQ(shown->row().text("title"), "Written");
    EXPECT_EQ(titleOf(ids[0]), "Written");
    EXPECT_TRUE(references[0].isExternalTrack.value()) << "the reference stays a reference";

    Track::setCopyUpdatesEnabled(false);
    ASSERT_EQ(retitle("Quiet"), result::Ok);
    Track::setCopyUpdatesEnabled(true);
    EXPECT_EQ(titleOf(m_id), "Quiet");
    EXPECT_EQ(titleOf(ids[0]), "Written");

    m_librarian->notifier()->notify(TrackNotification::Removed{{m_id}});
    EXPECT_EQ(retitle("Gone"), 38);
    EXPECT_EQ(Track(5).update(true), 12);
}

TEST_F(TrackObjectTest, AlbumArtComesWithTheTrack)
{
    const std::vector<uint8_t> art = {0x89, 'P', 'N', 'G', 0, 1};
    auto connection = m_database->getMetaDataConnection();
    ASSERT_EQ(connection->executeSql("INSERT INTO AlbumArt ( id, hash, albumArt ) VALUES ( 3, 'h', ? )",
                                     {DatabaseValue(BlobData(art))}),
              result::Ok);
    TrackRow stored;
    ASSERT_EQ(stored.read(*connection, m_database->mappedId(m_id)), result::Ok);
    stored.idAlbumArt.set(3);
    ASSERT_EQ(stored.update(*connection), result::Ok);

    auto track = m_librarian->getTrack(m_id);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->albumArt(), art);
    EXPECT_FALSE(m_librarian->getTrack(m_id + 1000));
}
} // namespace
} // namespace librarian::testing
