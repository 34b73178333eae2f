#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Lists/tests/ListFixture.h"
#include "Librarian/src/Metadata/ChangeLogRows.h"
#include "Librarian/src/Metadata/MetaDataRows.h"
#include "Librarian/src/Metadata/RowWriter.h"

#include <algorithm>

namespace librarian::testing
{
namespace
{
class MetadataTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        m_performance = databaseA()->getPerformanceConnection();
        ASSERT_TRUE(m_performance);
    }

    long long local(const std::string& title) const { return databaseA()->mappedId(m_ids.at(title)); }

    // The stored value of a (track, type) row; NULL when there is none.
    DatabaseValue stored(const std::string& table, long long id, long long type)
    {
        const bool text = table == MetaData::tableName();
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT " + std::string(text ? "text" : "value") + " FROM " + table +
                                            " WHERE id = ? AND type = ?",
                                        statement),
                  0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({id, type}), 0);
        DatabaseValue value = NullValue();
        if (statement->executeForNextResult() == 0)
            statement->getValue(text ? DatabaseValueType::String : DatabaseValueType::Int64, 0, value);
        return value;
    }

    long long countIn(DatabaseConnectionInterface& connection, const std::string& sql,
                      const std::vector<DatabaseValue>& values = {})
    {
        long long count = -1;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(connection.prepare(sql, statement), 0) << sql;
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), 0);
        if (statement->executeForNextResult() == 0)
            statement->getInt64(0, count);
        return count;
    }

    std::vector<long long> changeLog(DatabaseConnectionInterface& connection, long long after)
    {
        std::vector<long long> items;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(connection.prepare("SELECT itemId FROM ChangeLog WHERE id > ? ORDER BY id", statement), 0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({after}), 0);
        while (statement->executeForNextResult() == 0) {
            long long item = 0;
            statement->getInt64(0, item);
            items.push_back(item);
        }
        return items;
    }

    long long lastChange(DatabaseConnectionInterface& connection)
    {
        return countIn(connection, "SELECT IFNULL(MAX(id), 0) FROM ChangeLog");
    }

    template <class Row, typename T>
    std::shared_ptr<Row> row(long long id, long long type, const T& value)
    {
        auto made = std::make_shared<Row>();
        made->id.set(id);
        made->type.set(type);
        made->value.set(value);
        return made;
    }

    // The writes of one of the two metadata tables, with three values of its kind.
    template <class Row, typename T>
    void checkWrites(const T& first, const T& second, const T& third)
    {
        const std::string table = Row::tableName();
        const long long t1 = local("T1");
        const long long t2 = local("T2");
        constexpr long long kType = 9;

        auto written = row<Row>(t1, kType, first);
        ASSERT_EQ(written->writeRow(*m_connection), 0) << table;
        EXPECT_EQ(stored(table, t1, kType), DatabaseValue(first)) << table;
        for (AbstractValue* column : written->columns())
            EXPECT_FALSE(column->isChanged()) << table << " " << column->columnName();

        // The row writer never overwrites; the replacing bulk writer does.
        EXPECT_EQ(row<Row>(t1, kType, second)->writeRow(*m_connection), result::ConstraintViolated) << table;
        EXPECT_EQ(stored(table, t1, kType), DatabaseValue(first)) << table;
        ASSERT_EQ(insertMetaDataRows(*m_connection, {row<Row>(t1, kType, second), row<Row>(t2, kType, third)}, true),
                  0)
            << table;
        EXPECT_EQ(stored(table, t1, kType), DatabaseValue(second)) << table;
        EXPECT_EQ(stored(table, t2, kType), DatabaseValue(third)) << table;

        // Without replacing, one clash fails the whole statement.
        const long long t3 = local("T3");
        EXPECT_EQ(insertMetaDataRows(*m_connection, {row<Row>(t3, kType, first), row<Row>(t1, kType, third)}, false),
                  result::ConstraintViolated)
            << table;
        EXPECT_EQ(stored(table, t1, kType), DatabaseValue(second)) << table;
        EXPECT_TRUE(isNull(stored(table, t3, kType))) << table;
        EXPECT_EQ(insertMetaDataRows(*m_connection, std::vector<std::shared_ptr<Row>>{}, true), 0) << table;

        // An unassigned type is the largest stored type plus one.
        const long long largest = countIn(*m_connection, "SELECT MAX(type) FROM " + table);
        auto generated = std::make_shared<Row>();
        generated->id.set(t3);
        generated->value.set(first);
        ASSERT_EQ(generated->writeRow(*m_connection), 0) << table;
        EXPECT_EQ(generated->type.value(), largest + 1) << table;
        EXPECT_EQ(stored(table, t3, largest + 1), DatabaseValue(first)) << table;

        // A key read as NULL is no key waiting for a value.
        auto nullKey = row<Row>(t3, kType, first);
        nullKey->type.fromDatabaseValue(NullValue());
        EXPECT_EQ(nullKey->writeRow(*m_connection), rowresult::NullKey) << table;
        // A track that does not exist.
        EXPECT_EQ(row<Row>(t1 + 1000, kType, first)->writeRow(*m_connection), result::ConstraintViolated) << table;
    }

    std::shared_ptr<DatabaseConnectionInterface> m_performance;
};

TEST_F(MetadataTest, MetadataRowsHoldOneValuePerTrackAndType)
{
    checkWrites<MetaData>(std::string("first"), std::string("second"), std::string("third"));
    checkWrites<MetaDataInteger>(11LL, 22LL, 33LL);
}

TEST_F(MetadataTest, PerformanceDataRoundTripsAndWritesOnlyWhatChanged)
{
    const long long t1 = local("T1");
    const long long base = lastChange(*m_performance);

    PerformanceDataRow row;
    row.id.set(t1);
    row.isAnalyzed.set(false);
    row.beatData.set({1, 2, 3});
    row.loops.set({9});
    ASSERT_EQ(row.writeRow(*m_performance), 0);
    EXPECT_EQ(changeLog(*m_performance, base), std::vector<long long>{}) << "an insert is no update";

    row.isAnalyzed.set(true);
    row.beatData.setNull();
    ASSERT_EQ(row.writeRow(*m_performance), 0);
    EXPECT_EQ(changeLog(*m_performance, base), std::vector<long long>{t1});
    PerformanceDataRow read;
    ASSERT_EQ(read.read(*m_performance, t1), 0);
    EXPECT_TRUE(read.isAnalyzed.value());
    EXPECT_TRUE(read.beatData.isNull());
    EXPECT_EQ(read.loops.value(), BlobData{9});
    EXPECT_TRUE(read.trackData.isNull()) << "never set: NULL in the insert";

    // Stored and unchanged: no statement, so no change log entry.
    EXPECT_EQ(row.writeRow(*m_performance), 0);
    EXPECT_EQ(read.updateRow(*m_performance), 0);
    EXPECT_EQ(changeLog(*m_performance, base).size(), 1u);

    // Copying marks only what differs.
    PerformanceDataRow::assignValues(read, read);
    PerformanceDataRow source;
    source.id.set(local("T2"));
    source.isAnalyzed.set(true);
    source.loops.set({7, 7});
    PerformanceDataRow::assignValues(read, source);
    std::vector<std::string> changed;
    for (AbstractValue* column : read.columns())
        if (column->isChanged())
            changed.push_back(column->columnName());
    EXPECT_EQ(changed, std::vector<std::string>{"loops"});
    EXPECT_EQ(read.id.value(), t1);
    ASSERT_EQ(read.updateRow(*m_performance), 0);
    EXPECT_EQ(changeLog(*m_performance, base), (std::vector<long long>{t1, t1}));
    PerformanceDataRow again;
    ASSERT_EQ(again.read(*m_performance, t1), 0);
    EXPECT_EQ(again.loops.value(), (BlobData{7, 7}));
    EXPECT_TRUE(again.isAnalyzed.value());
}

class RemovalRecorder : public kiv::Notifier::Observer
{
public:
    explicit RemovalRecorder(const std::shared_ptr<Librarian>& librarian)
    {
        librarian->notifier()->registerHandler(this, &RemovalRecorder::onRemoved);
    }
    ~RemovalRecorder() { disconnectAll(); }
    void onRemoved(const TrackNotification::Removed& removed) { this->removed.push_back(removed.trackIds); }
    std::vector<std::vector<int64_t>> removed;
};

TEST_F(MetadataTest, DeletingATrackTakesItsRowsInBothFilesAlong)
{
    const long long t1 = local("T1");
    const long long t2 = local("T2");
    ASSERT_EQ(row<MetaDataInteger>(t2, 5, 4LL)->writeRow(*m_connection), 0);
    ASSERT_EQ(row<MetaData>(t2, 5, std::string("gone"))->writeRow(*m_connection), 0);
    for (long long id : {t1, t2}) {
        PerformanceDataRow analysis;
        analysis.id.set(id);
        analysis.isAnalyzed.set(true);
        analysis.beatData.set({4, 4});
        ASSERT_EQ(analysis.writeRow(*m_performance), 0);
    }
    ASSERT_TRUE(databaseA()->getPerformanceData(m_ids.at("T2")));
    auto playlist = makeList(1, {"P"});
    auto crate = makeList(4, {"C"});
    ASSERT_EQ(playlist->addTracksById(ids({"T1", "T2", "T3", "T2"}), -1, true), 0);
    ASSERT_EQ(crate->addTracksById(ids({"T2"}), -1, true), 0);
    const long long otherRows = countIn(*m_connection, "SELECT COUNT(*) FROM MetaData WHERE id <> ?", {t2});
    RemovalRecorder recorder(m_librarian);
    ListRecorder lists(m_librarian);

    // Ids no database knows change nothing.
    EXPECT_TRUE(databaseA()->deleteTracks({987654321}));
    EXPECT_TRUE(recorder.removed.empty());

    ASSERT_TRUE(databaseA()->deleteTracks({m_ids.at("T2"), m_ids.at("B1")}));
    for (const char* table : {"MetaData", "MetaDataInteger", "ListTrackList"}) {
        const std::string column = std::string(table) == "ListTrackList" ? "trackId" : "id";
        EXPECT_EQ(countIn(*m_connection, "SELECT COUNT(*) FROM " + std::string(table) + " WHERE " + column + " = ?",
                          {t2}),
                  0)
            << table;
    }
    EXPECT_EQ(countIn(*m_connection, "SELECT COUNT(*) FROM MetaData WHERE id <> ?", {t2}), otherRows);
    EXPECT_EQ(countIn(*m_performance, "SELECT COUNT(*) FROM PerformanceData WHERE id = ?", {t2}), 0);
    EXPECT_EQ(countIn(*m_performance, "SELECT COUNT(*) FROM PerformanceData WHERE id = ?", {t1}), 1);
    EXPECT_FALSE(databaseA()->containsTrack(m_ids.at("T2")));
    EXPECT_FALSE(databaseA()->getPerformanceData(m_ids.at("T2")));
    EXPECT_TRUE(databaseB()->containsTrack(m_ids.at("B1"))) << "another database's track is not this one's to delete";

    // The lists that lost entries are numbered without gaps and tell of it.
    EXPECT_EQ(entries(*playlist), numbered({"T1", "T3"}));
    EXPECT_EQ(storedCount(*playlist), 2);
    EXPECT_EQ(storedCount(*crate), 0);
    EXPECT_EQ(playlist->trackCount.value(), 2);
    EXPECT_EQ(lists.counts.size(), 2u);
    ASSERT_EQ(recorder.removed.size(), 1u);
    EXPECT_EQ(recorder.removed.front(), (std::vector<int64_t>{m_ids.at("T2"), m_ids.at("B1")}));
}

TEST_F(MetadataTest, UpdatesOfTrackedTablesAppendToTheChangeLog)
{
    const long long base = lastChange(*m_connection);
    const long long t1 = local("T1");
    const long long t2 = local("T2");
    const long long t3 = local("T3");
    ASSERT_EQ(m_connection->executeSql("UPDATE Track SET bpm = 120 WHERE id IN (?, ?, ?)", {t1, t2, t3}), 0);
    std::vector<long long> items = changeLog(*m_connection, base);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<long long>{t1, t2, t3}));

    // A metadata row and the track of the same id log the same item.
    const long long next = lastChange(*m_connection);
    ASSERT_EQ(m_connection->executeSql("UPDATE MetaData SET text = 'x' WHERE id = ? AND type = 1", {t1}), 0);
    ASSERT_EQ(m_connection->executeSql("UPDATE Track SET bpm = 121 WHERE id = ?", {t1}), 0);
    EXPECT_EQ(changeLog(*m_connection, next), (std::vector<long long>{t1, t1}));

    // Setting up again makes no second trigger.
    for (auto* connection : {m_connection.get(), m_performance.get()}) {
        const long long triggers =
            countIn(*connection, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'trigger_after_update_%'");
        ASSERT_EQ(createChangeLogTriggers(*connection), 0);
        EXPECT_EQ(countIn(*connection, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'trigger_after_update_%'"),
                  triggers);
        EXPECT_EQ(triggers, connection == m_connection.get() ? 3 : 1);
    }
}

// The triggers fire after updates only: a new track logs nothing, each
// update of it one entry, and setting the tables up again keeps the log.
TEST_F(MetadataTest, TheChangeLogFollowsUpdatesOnly)
{
    const long long base = lastChange(*m_connection);
    TrackRow track;
    track.path.set(rootA() + "/new.mp3");
    track.filename.set("new.mp3");
    ASSERT_EQ(track.insert(*m_connection), 0);
    EXPECT_EQ(lastChange(*m_connection), base);

    for (int bpm : {90, 91, 92}) {
        track.bpm.set(bpm);
        ASSERT_EQ(track.update(*m_connection), 0);
    }
    EXPECT_EQ(changeLog(*m_connection, base), (std::vector<long long>(3, track.id.value())));
    EXPECT_EQ(countIn(*m_connection, "SELECT COUNT(*) FROM ChangeLog WHERE id > ?", {base}), 3);
    EXPECT_EQ(countIn(*m_connection, "SELECT MAX(id) - MIN(id) FROM ChangeLog WHERE id > ?", {base}), 2);

    const long long logged = countIn(*m_connection, "SELECT COUNT(*) FROM ChangeLog");
    ASSERT_EQ(ensureChangeLogTable(*m_connection), 0);
    ASSERT_EQ(createChangeLogTriggers(*m_connection), 0);
    EXPECT_EQ(countIn(*m_connection, "SELECT COUNT(*) FROM ChangeLog"), logged);
}

TEST_F(MetadataTest, ChangeLogAndPackColumns)
{
    struct Case
    {
        const char* row;
        std::string table;
        std::vector<std::string> columns;
        std::vector<std::string> expected;
    };
    const auto names = [](MappingClassBase&& row) {
        std::vector<std::string> out;
        for (const AbstractValue* column : row.columns())
            out.push_back(column->columnName());
        return out;
    };
    const Case cases[] = {
        {"ChangeLog", ChangeLog().rowTableName(), names(ChangeLog()), {"id", "itemId"}},
        {"Pack", Pack().rowTableName(), names(Pack()), {"id", "packId", "changeLogDatabaseUuid", "changeLogId"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(c.table, c.row);
        EXPECT_EQ(c.columns, c.expected);
    }
    EXPECT_EQ(ChangeLog().id.definition().constraintText, "PRIMARY KEY AUTOINCREMENT");
    EXPECT_TRUE(Pack().id.isNull());
    // An id never registered answers from an empty record.
    const ColumnDefinition& unknown = Pack::Schema::columnInfo(static_cast<Pack::ColumnId>(17));
    EXPECT_TRUE(unknown.tableName.empty());
    EXPECT_TRUE(unknown.columnName.empty());
    EXPECT_FALSE(unknown.primaryKeyFlag);
}

TEST_F(MetadataTest, ChangeLogAndPackRowsAndWhichDatabasesHaveThem)
{
    ChangeLog entry;
    entry.itemId.set(local("T4"));
    ASSERT_EQ(entry.insert(*m_connection), 0);
    EXPECT_EQ(entry.id.value(), lastChange(*m_connection));
    EXPECT_FALSE(entry.id.unassignedFlag());

    Pack pack;
    pack.packId.set("pack-1");
    pack.changeLogDatabaseUuid.set(databaseA()->uuid());
    pack.changeLogId.set(entry.id.value());
    ASSERT_EQ(pack.insert(*m_connection), 0);
    EXPECT_EQ(countIn(*m_connection, "SELECT changeLogId FROM Pack WHERE id = ? AND packId = 'pack-1' AND "
                                     "changeLogDatabaseUuid = ?",
                      {pack.id.value(), databaseA()->uuid()}),
              entry.id.value());

    // Only a drive's own library keeps a change log: an imported library's
    // updates leave no trace.
    std::shared_ptr<Database> imported;
    for (const auto& database : m_deviceA->getDatabases())
        if (database->databaseType() & DATABASE_TYPE_SERATO)
            imported = database;
    ASSERT_TRUE(imported);
    const auto metadata = imported->getMetaDataConnection();
    const auto performance = imported->getPerformanceConnection();
    ASSERT_TRUE(metadata && performance);
    for (const char* table : {"ChangeLog", "Pack"})
        EXPECT_FALSE(metadata->tableOrViewExists(table)) << table;
    EXPECT_FALSE(performance->tableOrViewExists("ChangeLog"));
    EXPECT_EQ(countIn(*metadata, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                 "'trigger_after_update_%'"),
              0);
}
} // namespace
} // namespace librarian::testing
