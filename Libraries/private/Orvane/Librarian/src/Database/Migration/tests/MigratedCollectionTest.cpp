// The collection of the oldest fixture after the whole chain: every track,
// list, entry, crate, cue, loop and grid is where it was, and the player's
// own readers take the converted analysis.
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"

#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListStructureNode.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"

#include <QByteArray>

#include <cmath>

namespace librarian::testing
{
namespace
{
const std::string kLookAlikeSemicolon = "\xCD\xBE";
const std::string kQuestionMarkStandIn = "\xEF\x80\xA5";

class MigratedCollection : public MigrationFixture
{
protected:
    void SetUp() override
    {
        MigrationFixture::SetUp();
        placeWithFiles("1.0.0");
        ASSERT_TRUE(openOnce());
        m_file = std::make_unique<RawFile>(metadataFile());
        m_performance = std::make_unique<RawFile>(performanceFile());
    }

    std::string value(const std::string& sql) const
    {
        const auto rows = query(m_file->handle(), sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<" + std::to_string(rows.size()) + " rows>";
    }

    QByteArray blob(const std::string& column, int track) const
    {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT " + column + " FROM PerformanceData WHERE id = " + std::to_string(track);
        QByteArray out;
        if (sqlite3_prepare_v2(m_performance->handle(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_BLOB)
            out = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                             sqlite3_column_bytes(statement, 0));
        sqlite3_finalize(statement);
        return out;
    }

    std::unique_ptr<RawFile> m_file;
    std::unique_ptr<RawFile> m_performance;
};

TEST_F(MigratedCollection, EveryItemSurvivesWithItsValues)
{
    const struct
    {
        const char* what;
        std::string sql;
        std::string expected;
    } cases[] = {
        // Tracks: one of the two of the same path went, with all of its own.
        {"tracks", "SELECT group_concat(id) FROM (SELECT id FROM Track ORDER BY id)", "1,2,3,4,5,7,8"},
        {"a reserved character in a path", "SELECT path || '|' || filename FROM Track WHERE id = 2",
         "Music/House/Beta" + kQuestionMarkStandIn + "Mix.mp3|Beta" + kQuestionMarkStandIn + "Mix.mp3"},
        {"a track without a path keeps none", "SELECT path IS NULL FROM Track WHERE id = 8", "1"},
        {"analysed tempo from the tempo", "SELECT bpmAnalyzed FROM Track WHERE id = 1", "128.0"},
        {"an analysed tempo of its own", "SELECT bpmAnalyzed FROM Track WHERE id = 4", "128.5"},
        {"the size of the one file on the drive", "SELECT fileBytes FROM Track WHERE id = 1", "1234"},
        {"no size without a file", "SELECT fileBytes IS NULL FROM Track WHERE id = 2", "1"},
        {"album art", "SELECT idAlbumArt || '|' || (SELECT hex(albumArt) FROM AlbumArt) FROM Track WHERE id = 1",
         "1|89504E470D0A1A0A"},
        {"beat grids are not locked", "SELECT group_concat(isBeatGridLocked) FROM Track", "0,0,0,0,0,0,0"},
        {"category texts", "SELECT COUNT(*) FROM MetaData", "16"},
        {"a title", "SELECT text FROM MetaData WHERE id = 7 AND type = 1", "Epsilon"},
        {"file types from the paths",
         "SELECT group_concat(id || '=' || text) FROM (SELECT id, text FROM MetaData WHERE type = 13 ORDER BY id)",
         "1=mp3,3=aac,4=flac"},
        {"category numbers", "SELECT COUNT(*) FROM MetaDataInteger", "13"},
        {"device compatibility of every track", "SELECT COUNT(*) FROM MetaDataInteger WHERE type = 12 AND value = 2",
         "7"},
        {"a rating", "SELECT value FROM MetaDataInteger WHERE id = 4 AND type = 5", "100"},
        // Lists of every kind, titles fit for paths, the counts the triggers keep.
        {"lists",
         "SELECT group_concat(type || ':' || id || ':' || path || ':' || trackCount || ':' || ordering, ' ') FROM "
         "(SELECT * FROM List ORDER BY type, id)",
         "1:1:Warmup;:2:0 1:2:Peak" + kLookAlikeSemicolon + "Time;:2:1 2:1:2019-06-01;:2:0 3:1:Prepare;:1:0 "
         "4:1:Genres;:0:0 4:2:Genres;Electronic;:1:1 4:3:Genres;Electronic;House;:2:2 4:4:Chill" +
             kLookAlikeSemicolon + "Out;:1:3"},
        {"only crates are exported explicitly", "SELECT group_concat(isExplicitlyExported) FROM (SELECT * FROM List "
         "ORDER BY type, id)", "0,0,0,0,1,1,1,1"},
        {"a playlist in its order",
         "SELECT group_concat(trackId) FROM (SELECT trackId FROM ListTrackList WHERE listType = 1 AND listId = 1 "
         "ORDER BY trackNumber)",
         "1,3"},
        {"a history in the order it was played",
         "SELECT group_concat(trackId || '#' || trackNumber) FROM (SELECT * FROM ListTrackList WHERE listType = 2 "
         "ORDER BY trackNumber)",
         "7#1,2#2"},
        {"a crate holds a track once",
         "SELECT group_concat(trackId) FROM (SELECT trackId FROM ListTrackList WHERE listType = 4 AND listId = 3 "
         "ORDER BY trackId)",
         "1,2"},
        {"entries name their database", "SELECT COUNT(DISTINCT databaseUuid) FROM ListTrackList", "1"},
        {"entries", "SELECT COUNT(*) FROM ListTrackList", "11"},
        {"every list has its parent rows; a top-level list names itself (a playlist twice)",
         "SELECT group_concat(a, ' ') FROM (SELECT listOriginType || ':' || listOriginId || '>' || listParentId AS a "
         "FROM ListParentList ORDER BY listOriginType, listOriginId)",
         "1:1>1 1:1>1 1:2>2 1:2>2 2:1>1 3:1>1 4:1>1 4:2>1 4:3>2 4:4>4"},
        {"crates below crates", "SELECT group_concat(listId || '>' || listIdChild) FROM (SELECT * FROM ListHierarchy "
         "ORDER BY listId, listIdChild)", "1>2,1>3,2>3"},
        {"the views of the old names", "SELECT (SELECT COUNT(*) FROM Playlist) || (SELECT COUNT(*) FROM Crate) || "
         "(SELECT COUNT(*) FROM CrateTrackList) || (SELECT COUNT(*) FROM CrateHierarchy)", "2443"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.sql), c.expected) << c.what;
    EXPECT_EQ(query(m_performance->handle(), "SELECT group_concat(id) FROM PerformanceData")[0][0], "1,2,3,4,5");
}

// The playlists' second top-level row from 1.9.0 shows no list twice.
TEST_F(MigratedCollection, ListsShowOnceInTheTree)
{
    auto librarian = makeMigratingLibrarian();
    DatabaseInterruptor interruptor;
    const auto device = librarian->openDrive(root(), true, interruptor, nullptr);
    ASSERT_TRUE(device);
    const auto databases = device->getDatabases();
    ASSERT_FALSE(databases.empty());
    for (const int type : {1, 4}) {
        ListStructureNode tree(nullptr, nullptr);
        ASSERT_EQ(librarian->getListStructureOfDatabase(type, databases.front(), ListStructureOrder::ById, &tree), 0);
        std::vector<std::string> titles;
        for (const auto& node : tree.children())
            titles.push_back(node->list()->title.value());
        const std::vector<std::string> expected =
            type == 1 ? std::vector<std::string>{"Warmup", "Peak" + kLookAlikeSemicolon + "Time"}
                      : std::vector<std::string>{"Genres", "Chill" + kLookAlikeSemicolon + "Out"};
        EXPECT_EQ(titles, expected) << "list type " << type;
    }
}

// What the player makes of a converted grid: beats every 60 / bpm seconds
// from the first beat the old data named.
TEST_F(MigratedCollection, GridsPlayOnADeckWithTheirBeatsWhereTheyWere)
{
    const struct
    {
        int track;
        double sampleRate;
        double length;
        double firstBeat;
        double bpm;
        double secondFirstBeat;
        double secondBpm;
    } cases[] = {
        {1, 44100, 44100.0 * 300, 1000, 128, 500, 64},
        {2, 48000, 48000.0 * 200, 2400, 100, 2400, 100},
        {3, 44100, 441000, 0, 120, 0, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("track " + std::to_string(c.track));
        const auto grid = BeatGrid::fromByteArray(qUncompress(blob("beatData", c.track)));
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->sampleRate, c.sampleRate);
        EXPECT_EQ(grid->lengthInSamples, c.length);
        EXPECT_TRUE(grid->isValid);
        const double samplesPerBeat = c.sampleRate * 60.0 / c.bpm;
        const double firstBeatNumber = grid->sampleToBeat(c.firstBeat);
        EXPECT_NEAR(firstBeatNumber, std::round(firstBeatNumber), 1e-9);
        for (const int beat : {1, 7, 64, 300}) {
            const double expected = c.firstBeat + beat * samplesPerBeat;
            if (expected < c.length) {
                EXPECT_NEAR(grid->beatToSample(std::round(firstBeatNumber) + beat), expected, 1e-6) << beat;
            }
        }
        // The grid ends on the first beat at or after the end of the track.
        const double end = grid->collection.anchors.back().samplePosition;
        EXPECT_GE(end, c.length);
        EXPECT_LT(end - samplesPerBeat, c.length);
        // The second grid, kept as the original, from its own first beat.
        const auto& original = grid->collection.originalAnchors;
        ASSERT_EQ(original.size(), 2u);
        const double secondPerBeat = c.sampleRate * 60.0 / c.secondBpm;
        EXPECT_NEAR(std::fmod(original[0].samplePosition - c.secondFirstBeat, secondPerBeat), 0.0, 1e-6);
        EXPECT_NEAR((original[1].samplePosition - original[0].samplePosition) / original[0].beatsToNextAnchor,
                    secondPerBeat, 1e-9);
    }
    // The example of a grid without first beats, anchor by anchor.
    const auto example = BeatGrid::fromByteArray(qUncompress(blob("beatData", 3)));
    ASSERT_TRUE(example);
    ASSERT_EQ(example->collection.anchors.size(), 2u);
    EXPECT_EQ(example->collection.anchors[0].samplePosition, 0.0);
    EXPECT_EQ(example->collection.anchors[0].beatsToNextAnchor, 20u);
    EXPECT_EQ(example->collection.anchors[1].samplePosition, 441000.0);
    EXPECT_EQ(example->collection.anchors[1].beatNumber, 20);
    // A grid without a sample rate gives the player nothing to go wrong on.
    EXPECT_TRUE(blob("beatData", 4).isNull());
}

TEST_F(MigratedCollection, CuesAndLoopsLoadWithTheirPositionsInFrames)
{
    CueData cues;
    ASSERT_NO_THROW(CueData::fromByteArray(cues, qUncompress(blob("quickCues", 1))));
    EXPECT_EQ(cues.quickCues[0].name, "Drop");
    EXPECT_EQ(cues.quickCues[0].position, 441000.0);
    EXPECT_EQ(cues.quickCues[0].color, (std::array<uint8_t, 4>{0xff, 0xff, 0x00, 0x00}));
    EXPECT_EQ(cues.quickCues[1].position, 882000.0);
    EXPECT_EQ(cues.quickCues[2].position, -1.0);
    EXPECT_EQ(cues.mainCuePosition, 44100.0);
    EXPECT_TRUE(cues.mainCueSetByUser);
    EXPECT_EQ(cues.autoMainCuePosition, 1000.0);
    CueData longName;
    ASSERT_NO_THROW(CueData::fromByteArray(longName, qUncompress(blob("quickCues", 4))));
    EXPECT_EQ(longName.quickCues[0].name, std::string(255, 'N'));

    const double perBeat1 = 44100.0 * 60 / 128;
    const struct
    {
        int track;
        int slot;
        std::string name;
        double in;
        double out;
    } loops[] = {
        {1, 0, "Intro", 1000 + 4 * perBeat1, 1000 + 8 * perBeat1},
        {1, 1, "Half", 16.0, 0.0},         // only its in point was set: left as it was
        {2, 0, std::string(255, 'L'), 2400 + 28800.0, 2400 + 3 * 28800.0},
        {3, 0, "Build", 8 * 22050.0, 16 * 22050.0},
        {4, 0, "Anywhere", 0.0, 0.0},      // no sample rate
        {5, 0, "Kept", 1.0, 2.0},          // no beat data to convert with
    };
    for (const auto& l : loops) {
        SCOPED_TRACE("track " + std::to_string(l.track) + " slot " + std::to_string(l.slot));
        const QByteArray bytes = blob("loops", l.track);
        LoopData data;
        ASSERT_NO_THROW(LoopData::fromBlob(data, std::vector<char>(bytes.begin(), bytes.end())));
        EXPECT_EQ(data.name(l.slot), l.name);
        EXPECT_DOUBLE_EQ(data.loopIn(l.slot), l.in);
        EXPECT_DOUBLE_EQ(data.loopOut(l.slot), l.out);
    }
}
} // namespace
} // namespace librarian::testing
