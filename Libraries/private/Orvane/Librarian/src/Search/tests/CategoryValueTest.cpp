#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/ResultCodes.h"

#include <optional>

namespace librarian::testing
{
namespace
{
class CategoryValueTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_connection = m_database->getMetaDataConnection();
        ASSERT_TRUE(m_connection);
        TrackRow track;
        track.path.set("a.mp3");
        ASSERT_EQ(track.insert(*m_connection), 0);
        m_trackId = track.id.value();
    }

    // The stored text of a MetaData row; "<no row>" when there is none.
    DatabaseValue storedText(int type)
    {
        auto statement = throwOnConnectionError(*m_connection, "SELECT text FROM MetaData WHERE id = ? AND type = ?");
        EXPECT_EQ(statement->bindValues({m_trackId, type}), 0);
        DatabaseValue value = std::string("<no row>");
        if (statement->executeForNextResult() == 0) {
            EXPECT_EQ(statement->getValue(DatabaseValueType::String, 0, value), 0);
        }
        return value;
    }

    std::shared_ptr<DatabaseConnectionInterface> m_connection;
    long long m_trackId = 0;
};

TEST_F(CategoryValueTest, LoadWithoutARowGivesTheAbsentValue)
{
    const struct
    {
        const char* attribute;
        DatabaseValue value;
        bool null;
    } cases[] = {
        {"title", std::string(), true},
        {"key", 0, false},
        {"playedIndicator", 0LL, false},
        {"trackPlayed", false, false},
        // A date keeps its NULL: the held 0 is no date.
        {"dateAdded", 0LL, true},
    };
    for (const auto& c : cases) {
        CategoryValue value(*categoryColumnByName(c.attribute));
        EXPECT_EQ(value.load(*m_connection, m_trackId), 0) << c.attribute;
        EXPECT_EQ(value.value(), c.value) << c.attribute;
        EXPECT_EQ(value.isNull(), c.null) << c.attribute;
        EXPECT_FALSE(value.isModified()) << c.attribute;
    }
}

TEST_F(CategoryValueTest, SetMarksOnlyRealChanges)
{
    CategoryValue title(*categoryColumnByName("title"));
    EXPECT_EQ(title.set(std::string()), 0);
    EXPECT_FALSE(title.isModified());
    EXPECT_EQ(title.set(std::string("Strobe")), 0);
    EXPECT_TRUE(title.isModified());
    title.clearModified();
    title.set(std::string("Strobe"));
    EXPECT_FALSE(title.isModified());
    title.set(std::string());
    EXPECT_TRUE(title.isModified());
    EXPECT_TRUE(title.isNull());
    EXPECT_EQ(title.set(5), result::WrongValueType);

    // Key 0 is C: a NULL member given its held value takes it.
    CategoryValue key(*categoryColumnByName("key"));
    key.set(0);
    EXPECT_FALSE(key.isNull());
    EXPECT_TRUE(key.isModified());
    key.clearModified();
    key.set(0);
    EXPECT_FALSE(key.isModified());
}

TEST_F(CategoryValueTest, StoreWritesOneRowPerAttribute)
{
    CategoryValue title(*categoryColumnByName("title"));
    title.set(std::string("Strobe"));
    ASSERT_EQ(title.store(*m_connection, m_trackId), 0);
    title.set(std::string("Ghosts"));
    ASSERT_EQ(title.store(*m_connection, m_trackId), 0);
    EXPECT_EQ(storedText(1), DatabaseValue(std::string("Ghosts")));

    // A NULL member is a row holding NULL, which loads as NULL with the text kept.
    title.set(std::string());
    ASSERT_EQ(title.store(*m_connection, m_trackId), 0);
    EXPECT_TRUE(librarian::isNull(storedText(1)));
    CategoryValue loaded(*categoryColumnByName("title"));
    loaded.assignFromDatabaseValue(std::string("kept"));
    ASSERT_EQ(loaded.load(*m_connection, m_trackId), 0);
    EXPECT_TRUE(loaded.isNull());

    CategoryValue added(*categoryColumnByName("dateAdded"));
    added.set(86400LL * 365);
    ASSERT_EQ(added.store(*m_connection, m_trackId), 0);
    CategoryValue readBack(*categoryColumnByName("dateAdded"));
    ASSERT_EQ(readBack.load(*m_connection, m_trackId), 0);
    EXPECT_EQ(readBack.value(), DatabaseValue(86400LL * 365));
    EXPECT_EQ(readBack.displayText().size(), 10u) << readBack.displayText(); // dd/mm/yyyy
}

TEST_F(CategoryValueTest, TrackRowWritesItsAttributesAndOnlyChangedOnes)
{
    TrackRow track;
    track.path.set("b.mp3");
    track.uri.set("");
    track.setText("title", "Strobe");
    track.setText("artist", "deadmau5");
    track.category("key").set(9);
    ASSERT_EQ(track.insert(*m_connection), 0);
    EXPECT_TRUE(track.uri.isNull());

    TrackRow read;
    ASSERT_EQ(read.read(*m_connection, track.id.value()), 0);
    EXPECT_EQ(read.text("title"), "Strobe");
    EXPECT_EQ(read.text("artist"), "deadmau5");
    EXPECT_TRUE(read.category("album").isNull());
    EXPECT_EQ(read.category("key").value(), DatabaseValue(9));
    EXPECT_TRUE(read.uri.isNull());
    EXPECT_EQ(countRows(*m_connection, "Track WHERE uri IS NULL"), 2);
    EXPECT_EQ(countRows(*m_connection, "Track WHERE uri = ''"), 0);

    // Another writer changes the artist behind the row's back; an update of
    // the title alone leaves it.
    ASSERT_EQ(m_connection->executeSql("UPDATE MetaData SET text = 'other' WHERE id = ? AND type = 2",
                                       {track.id.value()}),
              0);
    read.setText("title", "Ghosts");
    ASSERT_EQ(read.update(*m_connection), 0);
    TrackRow again;
    ASSERT_EQ(again.read(*m_connection, track.id.value()), 0);
    EXPECT_EQ(again.text("title"), "Ghosts");
    EXPECT_EQ(again.text("artist"), "other");
    EXPECT_FALSE(read.category("title").isModified());

    // A batch that fails leaves no attribute rows behind.
    const long long before = countRows(*m_connection, "MetaData");
    std::vector<TrackRow> batch(2);
    batch[0].path.set("c.mp3");
    batch[0].setText("title", "kept only if all go in");
    batch[1].id.set(track.id.value()); // a taken id
    EXPECT_NE(insertTracks(*m_connection, batch), 0);
    EXPECT_EQ(countRows(*m_connection, "MetaData"), before);
}
TEST(TrackRowLength, CalculatedLengthAndItsText)
{
    const struct
    {
        std::optional<int> length;
        int calculated;
        const char* text;
    } cases[] = {
        {std::nullopt, 1, "00:01"}, {0, 1, "00:01"},     {-5, 1, "00:01"},
        {75, 75, "01:15"},          {3599, 3599, "59:59"}, {3725, 3725, "1:02:05"},
    };
    for (const auto& c : cases) {
        TrackRow track;
        if (c.length)
            track.length.set(*c.length);
        track.updateCalculatedLength();
        EXPECT_EQ(track.lengthCalculated.value(), c.calculated);
        EXPECT_FALSE(track.lengthCalculated.isNull());
        EXPECT_TRUE(track.lengthCalculated.isChanged());
        EXPECT_EQ(track.text("lengthText"), c.text);
        track.lengthCalculated.clearChanged();
        track.category("lengthText").clearModified();
        track.updateCalculatedLength();
        EXPECT_FALSE(track.lengthCalculated.isChanged());
        EXPECT_FALSE(track.category("lengthText").isModified());
    }
}
} // namespace
} // namespace librarian::testing
