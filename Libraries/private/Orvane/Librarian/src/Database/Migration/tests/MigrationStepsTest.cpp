// Single steps and their helpers: the text functions, the old blobs, and old
// files whose data a step of the chain could not take as it was.
#include "Librarian/src/Database/Migration/PerformanceDataFormats.h"
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"

#include <QtEndian>

namespace librarian::testing
{
namespace
{
TEST(MigrationText, SemicolonsOfTitlesBecomeLookAlikes)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"House", "House"},
        {"a;b;;", "a\xCD\xBE" "b\xCD\xBE\xCD\xBE"},
        {";", "\xCD\xBE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeSemicolons(c.in), c.out) << c.in;
}

TEST(MigrationText, ReservedPathCharactersMoveToThePrivateUseBlock)
{
    const std::string question = "\xEF\x80\xA5";
    const std::string colon = "\xEF\x80\xA2";
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"/Music/A?B:D.mp3", "/Music/A" + question + "B" + colon + "D.mp3"},
        {"E:/Music/x.mp3", "E:/Music/x.mp3"},
        {"Music/E:/x", "Music/E" + colon + "/x"},
        {"Music/Trailing /Dot./x", "Music/Trailing\xEF\x80\xA8/Dot\xEF\x80\xA9/x"},
        {"./../a\x01\x1F\"*<>\\|", "./../a\xEF\x80\x81\xEF\x80\x9F\xEF\x80\xA0\xEF\x80\xA1\xEF\x80\xA3\xEF\x80\xA4"
                                   "\xEF\x80\xA6\xEF\x80\xA7"},
        {"Music/ok.mp3", "Music/ok.mp3"},
        {"Music/folder/", "Music/folder/"},
        {"/", "/"},
        {"Two  /a:b/x:", "Two \xEF\x80\xA8/a\xEF\x80\xA2" "b/x\xEF\x80\xA2"},
        {"Caf\xC3\xA9/\xE2\x99\xAB.mp3", "Caf\xC3\xA9/\xE2\x99\xAB.mp3"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodePathForFileSystem(c.in), c.out) << c.in;
}

// The example of the old format's description: 441000 frames at 120 BPM.
TEST(OldPerformanceData, AConstantTempoGridEndsOnTheFirstBeatAfterTheTrack)
{
    const auto grid = oldperformance::constantTempoGrid(120, 0, 44100, 441000);
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[0].samplePosition, 0.0);
    EXPECT_EQ(grid[0].beatNumber, 0);
    EXPECT_EQ(grid[0].beatsToNextAnchor, 20u);
    EXPECT_EQ(grid[1].samplePosition, 441000.0);
    EXPECT_EQ(grid[1].beatNumber, 20);
    for (const auto& [rate, count] : std::vector<std::pair<double, double>>{{0, 441000}, {44100, 0}, {-1, 5}})
        EXPECT_TRUE(oldperformance::constantTempoGrid(120, 0, rate, count).empty()) << rate << " " << count;
}

QByteArray loopsWithCount(qint64 count, int entries)
{
    std::vector<oldperformance::Loop> loops(static_cast<size_t>(entries));
    for (auto& loop : loops) {
        loop.name = "x";
        loop.in = 1;
        loop.out = 2;
        loop.inSet = loop.outSet = 1;
    }
    QByteArray blob = oldperformance::writeLoops(loops);
    qToLittleEndian<qint64>(count, blob.data());
    return blob;
}

// Blobs from a drive: whatever their counts promise, only what they hold is read.
TEST(OldPerformanceData, ReadersTakeOnlyWhatTheBytesHold)
{
    const struct
    {
        const char* name;
        QByteArray blob;
        size_t entries;
    } loops[] = {
        {"empty", QByteArray(), 0},
        {"a count of more than there is", loopsWithCount(9, 3), 3},
        {"a negative count", loopsWithCount(-1, 3), 0},
        {"a huge count", loopsWithCount(std::numeric_limits<qint64>::max(), 2), 2},
        {"cut inside an entry", loopsWithCount(3, 3).left(8 + 2 * 24 + 10), 2},
        {"nine entries", loopsWithCount(9, 9), 9},
    };
    for (const auto& c : loops)
        EXPECT_EQ(oldperformance::readLoops(c.blob).size(), c.entries) << c.name;

    // Nine loops: the ninth keeps its beats, the count stays nine.
    auto nine = oldperformance::readLoops(loopsWithCount(9, 9));
    oldperformance::BeatData beats;
    beats.sampleRate = 44100;
    beats.bpm = 120;
    oldperformance::loopsToSampleFrames(nine, beats);
    EXPECT_EQ(nine[7].in, 22050.0);
    EXPECT_EQ(nine[8].in, 1.0);

    // Cues cut short keep those that are whole; garbage gives nothing.
    oldperformance::Cues cues;
    cues.cues = {{"a", 1, {}}, {"b", 2, {}}};
    QByteArray written = oldperformance::writeCues(cues);
    EXPECT_EQ(oldperformance::readCues_1_1_0(written.left(8 + 14 + 5)).cues.size(), 1u);
    EXPECT_TRUE(oldperformance::readCues_1_1_0(QByteArray("\x7f\xff\xff\xff\xff\xff\xff\xff", 8)).cues.empty());
    // Beat data that does not decompress reads as empty data: tempos at 30;
    // a block that declares gigabytes is not unpacked at all.
    EXPECT_TRUE(oldperformance::uncompressBeatData(QByteArray("\x7f\xff\xff\xff\x78\x9c", 6)).isEmpty());
    const auto unreadable = oldperformance::readBeatData(oldperformance::uncompressBeatData(QByteArray("nonsense")));
    EXPECT_EQ(unreadable.sampleRate, 0.0);
    EXPECT_EQ(unreadable.bpm, 30.0);
    EXPECT_TRUE(oldperformance::writeBeatData(unreadable).isEmpty());
}

// Data an old program left that a step's new key or reference could not
// hold: the step keeps what it can and the chain goes on, where a refusing
// step would keep the library closed on every opening.
class AwkwardOldData : public MigrationFixture
{
};

TEST_F(AwkwardOldData, StepsKeepWhatTheirTablesCanHoldAndTheChainGoesOn)
{
    const struct
    {
        const char* name;
        std::string version;
        std::string change;
        std::string check;
        std::string expected;
    } cases[] = {
        {"a category row of no track and a second row of a pair", "1.2.0",
         "INSERT INTO MetaData VALUES (99, 1, 'Nobody'), (1, 1, 'Second title')",
         "SELECT group_concat(id || '=' || text) FROM MetaData WHERE type = 1 AND id IN (1, 99)", "1=Alpha"},
        {"a track that has the compatibility category already", "1.10.1",
         "INSERT INTO MetaDataInteger VALUES (1, 12, 0)",
         "SELECT group_concat(id || '=' || value) FROM MetaDataInteger WHERE type = 12 AND id IN (1, 2)", "1=0,2=2"},
        {"a crate without a parent row", "1.8.1", "DELETE FROM CrateParentList WHERE crateOriginId = 4",
         "SELECT (SELECT group_concat(id) FROM List WHERE type = 4) || '|' || (SELECT COUNT(*) FROM ListTrackList "
         "WHERE listType = 4 AND listId = 4)",
         "1,2,3|0"},
        {"crates whose parents go round", "1.8.1",
         "UPDATE CrateParentList SET crateParentId = 3 WHERE crateOriginId = 2",
         "SELECT (SELECT group_concat(id) FROM List WHERE type = 4) || '|' || (SELECT COUNT(*) FROM ListHierarchy)",
         "1,4|0"},
        {"a crate link stored twice is carried once", "1.8.1",
         "INSERT INTO CrateHierarchy VALUES (1, 2); INSERT INTO CrateParentList VALUES (2, 1)",
         "SELECT (SELECT COUNT(*) FROM ListHierarchy WHERE listId = 1 AND listIdChild = 2) || '|' || (SELECT COUNT(*) "
         "FROM ListParentList WHERE listOriginType = 4 AND listOriginId = 2)",
         "1|1"},
        {"a playlist and a prepare list of one title stay two lists", "1.7.1",
         "UPDATE Preparelist SET title = 'Warmup'",
         "SELECT group_concat(type || ':' || id) FROM (SELECT * FROM List WHERE title = 'Warmup' ORDER BY type)",
         "1:1,3:1"},
        {"a history entry is numbered by its list, not by its date", "1.7.1",
         "UPDATE HistorylistTrackList SET date = 0",
         "SELECT COUNT(*) || '|' || MIN(trackNumber) FROM ListTrackList WHERE listType = 2", "2|1"},
        {"an entry of a playlist that is gone", "1.7.1",
         "PRAGMA foreign_keys = OFF; INSERT INTO PlaylistTrackList VALUES (7, 1, 1, 'x', 1)",
         "SELECT COUNT(*) FROM ListTrackList WHERE listType = 1", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        placeFixture(c.version);
        executeOn(metadataFile(), c.change);
        ASSERT_TRUE(openOnce());
        EXPECT_EQ(versionOf(metadataFile()), DatabaseVersion(1, 18, 0));
        RawFile file(metadataFile());
        EXPECT_EQ(query(file.handle(), c.check)[0][0], c.expected);
    }
}

TEST(MigrationManagerFactory, BuildsTheChainFromTwoToTheCurrentVersion)
{
    const auto steps = builtInMigrationSteps();
    ASSERT_EQ(steps.size(), 30u);
    EXPECT_EQ(steps.front()->fromVersion(), DatabaseVersion(1, 2, 0));
    EXPECT_EQ(steps.back()->toVersion(), DatabaseVersion(1, 18, 0));
    // One chain: each step starts where the one before it ends.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i]->fromVersion(), steps[i - 1]->toVersion()) << i;
    const auto first = performanceDataMigrationSteps();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.front()->fromVersion(), DatabaseVersion(1, 0, 0));
    EXPECT_EQ(first.back()->toVersion(), steps.front()->fromVersion());
    EXPECT_EQ(DatabaseMigrationManagerFactory::createManager(nullptr)->highestVersion(), DatabaseVersion(1, 18, 0));
}
} // namespace
} // namespace librarian::testing
