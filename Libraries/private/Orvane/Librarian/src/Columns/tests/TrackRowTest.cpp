#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace librarian
{
namespace
{
TEST(ColumnValue, FromDatabaseValueTakesOnlyItsOwnKind)
{
    const struct
    {
        DatabaseValue given;
        int code;
        int plainAfter;
        bool nullableIsNull;
    } cases[] = {
        {DatabaseValue(7), result::Ok, 7, false},
        {DatabaseValue(7LL), result::WrongValueType, 0, false},
        {DatabaseValue(std::string("7")), result::WrongValueType, 0, false},
        {DatabaseValue(NullValue()), result::NullValue, 3, true},
    };
    for (const auto& c : cases) {
        Value<int, SchemaData, 59> plain;
        plain.set(3);
        EXPECT_EQ(plain.fromDatabaseValue(c.given), c.code) << valueTypeCode(c.given);
        EXPECT_EQ(plain.value(), c.plainAfter) << valueTypeCode(c.given);

        ValueNullable<int, SchemaData, 59> nullable;
        nullable.set(3);
        nullable.fromDatabaseValue(c.given);
        EXPECT_EQ(nullable.isNull(), c.nullableIsNull) << valueTypeCode(c.given);
        EXPECT_EQ(librarian::isNull(nullable.toDatabaseValue()), c.nullableIsNull);
    }
}

TEST(ColumnValue, ChangedOnlyByADifferentValueOrByLeavingNull)
{
    ValueNullable<int, SchemaData, 59> bpm;
    EXPECT_TRUE(bpm.isNull());
    bpm.set(0); // the held value, but the column was NULL
    EXPECT_TRUE(bpm.isChanged());
    bpm.clearChanged();
    bpm.set(0);
    EXPECT_FALSE(bpm.isChanged());
    bpm.set(128);
    EXPECT_TRUE(bpm.isChanged());

    ValuePrimaryKey<long long, SchemaData, 56> key;
    EXPECT_TRUE(key.unassignedFlag());
    EXPECT_TRUE(key.isNull());
    key.set(0);
    EXPECT_FALSE(key.unassignedFlag());
    EXPECT_FALSE(key.isNull());
}

class TrackRowTest : public testing::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_connection = openMetadata();
    }

    static TrackRow track(const std::string& path)
    {
        TrackRow row;
        row.path.set(path);
        row.filename.set(path.substr(path.rfind('/') + 1));
        return row;
    }

    long long readInt(const std::string& sql)
    {
        auto statement = throwOnConnectionError(*m_connection, sql);
        long long out = -1;
        EXPECT_EQ(statement->executeForNextResult(), 0) << sql;
        EXPECT_EQ(statement->getInt64(0, out), 0) << sql;
        return out;
    }

    std::shared_ptr<DatabaseConnectionSqlite> m_connection;
};

TEST_F(TrackRowTest, InsertsAndReadsBack)
{
    TrackRow written = track("Music/a.flac");
    written.bpmAnalyzed.set(123.5);
    written.uri.set("file:///a.flac");
    written.isBeatGridLocked.set(true);
    ASSERT_EQ(written.insert(*m_connection), 0);
    EXPECT_FALSE(written.id.unassignedFlag());
    EXPECT_EQ(written.id.value(), 1);
    EXPECT_FALSE(written.path.isChanged());

    TrackRow read;
    ASSERT_EQ(read.read(*m_connection, written.id.value()), 0);
    EXPECT_EQ(read.path.value(), "Music/a.flac");
    EXPECT_EQ(read.filename.value(), "a.flac");
    EXPECT_DOUBLE_EQ(read.bpmAnalyzed.value(), 123.5);
    EXPECT_EQ(read.uri.value(), "file:///a.flac");
    EXPECT_TRUE(read.isBeatGridLocked.value());
    EXPECT_TRUE(read.bpm.isNull());
    EXPECT_TRUE(read.idAlbumArt.isNull());
    for (AbstractValue* value : read.columns())
        EXPECT_FALSE(value->isChanged()) << value->columnName();

    TrackRow missing;
    EXPECT_EQ(missing.read(*m_connection, 99), result::NoRow);
}

TEST_F(TrackRowTest, UpdateWritesOnlyTheChangedColumns)
{
    TrackRow mine = track("Music/b.mp3");
    ASSERT_EQ(mine.insert(*m_connection), 0);
    // Another writer sets the year meanwhile; writing my bpm must keep it.
    ASSERT_EQ(m_connection->executeSql("UPDATE Track SET year = ? WHERE id = ?", {1999, mine.id.value()}), 0);
    const long long logged = readInt("SELECT COUNT(*) FROM ChangeLog");

    EXPECT_EQ(mine.update(*m_connection), 0);
    EXPECT_EQ(readInt("SELECT COUNT(*) FROM ChangeLog"), logged) << "nothing changed, nothing written";

    mine.bpm.set(0);
    EXPECT_EQ(mine.update(*m_connection), 0);
    EXPECT_FALSE(mine.bpm.isChanged());
    EXPECT_EQ(readInt("SELECT COUNT(*) FROM ChangeLog"), logged + 1);

    TrackRow read;
    ASSERT_EQ(read.read(*m_connection, mine.id.value()), 0);
    EXPECT_EQ(read.year.value(), 1999);
    EXPECT_FALSE(read.bpm.isNull());
    EXPECT_EQ(read.bpm.value(), 0);

    read.year.setNull();
    EXPECT_EQ(read.update(*m_connection), 0);
    EXPECT_EQ(readInt("SELECT COUNT(*) FROM Track WHERE year IS NULL"), 1);

    TrackRow unsaved = track("Music/c.mp3");
    unsaved.bpm.set(1);
    EXPECT_EQ(unsaved.update(*m_connection), result::NullValue);
}

TEST_F(TrackRowTest, BatchInsertIsAllOrNothing)
{
    std::vector<TrackRow> batch;
    for (int i = 0; i < 500; ++i)
        batch.push_back(track("Music/" + std::to_string(i) + ".wav"));
    ASSERT_EQ(insertTracks(*m_connection, batch), 0);
    EXPECT_EQ(countRows(*m_connection, "Track"), 500);
    EXPECT_EQ(batch.front().id.value(), 1);
    EXPECT_EQ(batch.back().id.value(), 500);

    std::vector<TrackRow> clashing{track("Music/new.wav"), track("Music/7.wav")};
    EXPECT_EQ(insertTracks(*m_connection, clashing), result::ConstraintViolated);
    EXPECT_EQ(countRows(*m_connection, "Track"), 500);
    EXPECT_TRUE(clashing.front().id.unassignedFlag());
    EXPECT_FALSE(m_connection->isInTransaction());
}

// A batch bigger than the page cache still reaches the file only at its
// commit: pages spilled in mid-transaction cost two more journal syncs and are
// written twice.
TEST_F(TrackRowTest, ABigBatchReachesTheFileOnlyAtItsCommit)
{
    std::vector<TrackRow> batch;
    for (int i = 0; i < 5000; ++i) {
        batch.push_back(track("Music/Artist " + std::to_string(i % 300) + "/" + std::to_string(i) + ".mp3"));
        batch.back().setText("title", "Title " + std::to_string(i * 7919 % 5000));
        batch.back().setText("artist", "Artist " + std::to_string(i % 300));
    }
    const auto fileBytes = [this] {
        std::ifstream file(metadataPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string before = fileBytes();
    ASSERT_EQ(m_connection->beginTransaction(), result::Ok);
    ASSERT_EQ(insertTracks(*m_connection, batch), result::Ok);
    EXPECT_TRUE(fileBytes() == before) << "pages reached the file before the commit";
    ASSERT_EQ(m_connection->commitTransaction(), result::Ok);
    EXPECT_FALSE(fileBytes() == before);
    EXPECT_EQ(countRows(*m_connection, "Track"), 5000);
}

TEST_F(TrackRowTest, EveryRowOfABatchGetsItsOwnIdAndAttributes)
{
    // More rows than one statement takes, a row with an id of its own among them.
    std::vector<TrackRow> batch;
    for (int i = 0; i < 123; ++i) {
        batch.push_back(track("Music/" + std::to_string(i) + ".wav"));
        batch.back().setText("title", "Title " + std::to_string(i));
        batch.back().category("key").set(i % 24);
    }
    batch[75].id.set(5000);
    ASSERT_EQ(insertTracks(*m_connection, batch), 0);
    long long previous = 0;
    for (int i = 0; i < 123; ++i) {
        const long long id = batch[static_cast<size_t>(i)].id.value();
        if (i != 75) {
            EXPECT_GT(id, previous) << i;
            previous = id;
        }
        TrackRow read;
        ASSERT_EQ(read.read(*m_connection, id), 0) << i;
        EXPECT_EQ(read.path.value(), "Music/" + std::to_string(i) + ".wav");
        EXPECT_EQ(read.text("title"), "Title " + std::to_string(i));
        EXPECT_EQ(read.category("key").value(), DatabaseValue(i % 24)) << i;
        EXPECT_FALSE(batch[static_cast<size_t>(i)].path.isChanged());
        EXPECT_FALSE(batch[static_cast<size_t>(i)].category("title").isModified());
    }
    EXPECT_EQ(batch[75].id.value(), 5000);
    EXPECT_EQ(countRows(*m_connection, "MetaData"), 123);

    // A clash in the last statement of a batch undoes the rows of the earlier ones.
    std::vector<TrackRow> late;
    for (int i = 0; i < 60; ++i)
        late.push_back(track("Music/late" + std::to_string(i) + ".wav"));
    late.back().path.set("Music/3.wav");
    EXPECT_EQ(insertTracks(*m_connection, late), result::ConstraintViolated);
    EXPECT_EQ(countRows(*m_connection, "Track"), 123);
    EXPECT_TRUE(late.front().id.unassignedFlag());
}
} // namespace
} // namespace librarian

namespace librarian
{
namespace
{
TEST(ColumnValue, ContainsAnyText)
{
    TrackRow row;
    row.filename.set("ABC é.mp3");
    row.bpmAnalyzed.set(128.0);
    row.isBeatGridLocked.set(true);
    const struct
    {
        const char* name;
        const AbstractValue& value;
        std::vector<std::string> texts;
        bool upperCase;
        bool expected;
    } cases[] = {
        {"no texts match a null column", row.bpm, {}, false, true},
        {"an empty text is found everywhere", row.bpm, {"x", ""}, false, true},
        {"a null column holds no text", row.bpm, {"0"}, false, false},
        {"bool reads as a digit", row.isBeatGridLocked, {"1"}, false, true},
        {"bool is not a word", row.isBeatGridLocked, {"true"}, false, false},
        {"double with six digits", row.bpmAnalyzed, {"12"}, false, true},
        {"no trailing decimals", row.bpmAnalyzed, {"128.0"}, false, false},
        {"case matters without the flag", row.filename, {"abc"}, false, false},
        {"upper-casing folds ASCII", row.filename, {"abc"}, true, true},
        {"no folding beyond ASCII", row.filename, {"É"}, true, false},
        {"any one of several", row.filename, {"zzz", ".mp3"}, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.containsAnyText(c.texts, c.upperCase), c.expected) << c.name;

    EXPECT_TRUE(row.playOrder.isSearchable());
    EXPECT_TRUE(row.filename.isSearchable());
    EXPECT_FALSE(row.bitrate.isSearchable());
    EXPECT_FALSE(row.path.isSearchable());
}
} // namespace
} // namespace librarian
