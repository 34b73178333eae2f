#include "Librarian/src/Columns/MappingClass.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/ConnectionDecorator.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace librarian::testing
{
namespace
{
// Test tables with a registry of their own: a two-part key (Pair) and a
// database-assigned key with a category column beside it (Labelled).
enum class InserterColumn : int
{
    PairA,
    PairB,
    PairNote,
    LabelledId,
    LabelledName,
    LabelledLabel,
    NamedName,
    NamedNumber
};
using InserterSchema = SchemaBase<InserterColumn>;

// A column read by the inserter after the keys were drawn: `interfere` runs
// once at that moment, as another writer would.
class NeighbourColumn : public Value<std::string, InserterSchema, static_cast<int>(InserterColumn::PairNote)>
{
public:
    DatabaseValue toDatabaseValue() const override
    {
        if (auto once = std::exchange(interfere, nullptr))
            once();
        return Value::toDatabaseValue();
    }
    mutable std::function<void()> interfere;
};

class PairRow : public MappingClass<PairRow>
{
public:
    PairRow()
    {
        registerColumn(InserterColumn::PairA, "Pair", "a");
        registerColumn(InserterColumn::PairB, "Pair", "b");
        registerColumn(InserterColumn::PairNote, "Pair", "note");
        a.unassign();
        b.unassign();
    }
    ValuePrimaryKey<long long, InserterSchema, 0> a;
    ValuePrimaryKey<long long, InserterSchema, 1> b;
    NeighbourColumn note;

    static const std::string& tableName()
    {
        static const std::string name = "Pair";
        return name;
    }
    static const ColumnPositions<PairRow>& columnPositions()
    {
        return columnPositionsOf<PairRow, &PairRow::a, &PairRow::b, &PairRow::note>();
    }
};

class LabelledRow;

// Stands for a category column: its value is a row of LabelledCategory keyed
// by the row's id, which exists only once the row is written.
class LabelColumn : public Value<std::string, InserterSchema, static_cast<int>(InserterColumn::LabelledLabel)>
{
public:
    explicit LabelColumn(const LabelledRow& row)
        : m_row(row)
    {
    }
    bool isReferenceWithCategory() const override { return true; }
    int storeToCategoryTable(DatabaseConnectionInterface& connection) const override;

private:
    const LabelledRow& m_row;
};

class LabelledRow : public MappingClass<LabelledRow>
{
public:
    LabelledRow()
    {
        registerPrimaryKeyColumn(InserterColumn::LabelledId, "Labelled", "id", true, true);
        registerColumn(InserterColumn::LabelledName, "Labelled", "name");
        registerColumn(InserterColumn::LabelledLabel, "Labelled", "label");
        id.unassign();
    }
    LabelledRow(const LabelledRow&) = delete;

    ValuePrimaryKey<long long, InserterSchema, 3> id;
    Value<std::string, InserterSchema, 4> name;
    LabelColumn label{*this};

    static const std::string& tableName()
    {
        static const std::string name = "Labelled";
        return name;
    }
    static const ColumnPositions<LabelledRow>& columnPositions()
    {
        return columnPositionsOf<LabelledRow, &LabelledRow::id, &LabelledRow::label, &LabelledRow::name>();
    }
};

int LabelColumn::storeToCategoryTable(DatabaseConnectionInterface& connection) const
{
    return connection.executeSql("INSERT INTO LabelledCategory ( id, label ) VALUES ( ?, ? )",
                                 {m_row.id.toDatabaseValue(), value()});
}

// A two-part key whose drawn part is text: its maximum is no number.
class NamedRow : public MappingClass<NamedRow>
{
public:
    NamedRow()
    {
        registerColumn(InserterColumn::NamedName, "Named", "name");
        registerColumn(InserterColumn::NamedNumber, "Named", "n");
        name.unassign();
    }
    ValuePrimaryKey<std::string, InserterSchema, 6> name;
    ValuePrimaryKey<long long, InserterSchema, 7> n;

    static const std::string& tableName()
    {
        static const std::string name = "Named";
        return name;
    }
    static const ColumnPositions<NamedRow>& columnPositions()
    {
        return columnPositionsOf<NamedRow, &NamedRow::name, &NamedRow::n>();
    }
};

// A row class with no column at all.
class NoColumnsRow : public MappingClass<NoColumnsRow>
{
public:
    static const std::string& tableName()
    {
        static const std::string name = "Nothing";
        return name;
    }
    static const ColumnPositions<NoColumnsRow>& columnPositions() { return columnPositionsOf<NoColumnsRow>(); }
};

// Counts the multi-row statements a batch writer prepares, and their verbs.
class CountingConnection : public BaseConnectionDecorator
{
public:
    using BaseConnectionDecorator::BaseConnectionDecorator;
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override
    {
        if (sql.rfind("INSERT OR ", 0) == 0)
            batches.push_back(sql.substr(0, sql.find(" INTO ")));
        return BaseConnectionDecorator::prepare(sql, out);
    }
    std::vector<std::string> batches;
};

class RowInserterTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_connection = databaseA()->getMetaDataConnection();
        ASSERT_TRUE(m_connection);
        for (const char* sql : {"CREATE TABLE Pair ( a INTEGER, b INTEGER, note TEXT, PRIMARY KEY ( a, b ) )",
                                "CREATE TABLE Labelled ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE )",
                                "CREATE TABLE LabelledCategory ( id INTEGER, label TEXT )",
                                "CREATE TABLE Named ( name TEXT, n INTEGER, PRIMARY KEY ( name, n ) )"})
            ASSERT_EQ(m_connection->executeSql(sql, {}), result::Ok) << sql;
    }

    long long number(const std::string& sql, const std::vector<DatabaseValue>& values = {})
    {
        return number(*m_connection, sql, values);
    }
    static long long number(DatabaseConnectionInterface& connection, const std::string& sql,
                            const std::vector<DatabaseValue>& values = {})
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(connection.prepare(sql, statement), result::Ok) << sql;
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), result::Ok);
        long long found = -1;
        if (statement->executeForNextResult() == result::Ok)
            statement->getInt64(0, found);
        return found;
    }

    std::shared_ptr<DatabaseConnectionInterface> m_connection;
};

// Keys of a two-part key that the database cannot assign are the column's
// maximum plus one; one maximum serves the whole call, so two drawn parts
// that meet the same maximum fail instead of writing a clash.
TEST_F(RowInserterTest, DrawnKeyPartsAndTheirFailures)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<long long, long long>> stored;
        std::function<void(PairRow&)> prepare;
        int expected;
        long long expectedA;
    };
    const Case cases[] = {
        {"first part drawn on an empty table", {}, [](PairRow& row) { row.b.set(5); }, result::Ok, 1},
        {"first part drawn after stored rows", {{3, 1}, {2, 9}}, [](PairRow& row) { row.b.set(5); }, result::Ok, 4},
        {"both parts drawn, equal maxima", {}, [](PairRow&) {}, result::ConstraintViolated, -1},
        {"both parts drawn, equal maxima after stored rows", {{4, 4}}, [](PairRow&) {},
         result::ConstraintViolated, -1},
        {"a key that read NULL", {},
         [](PairRow& row) {
             row.a.fromDatabaseValue(NullValue());
             row.b.set(5);
         },
         result::NullKey, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_connection->executeSql("DELETE FROM Pair", {}), result::Ok);
        for (const auto& [a, b] : c.stored)
            ASSERT_EQ(m_connection->executeSql("INSERT INTO Pair ( a, b ) VALUES ( ?, ? )", {a, b}), result::Ok);
        PairRow row;
        row.note.set("mine");
        c.prepare(row);
        EXPECT_EQ(row.insert(*m_connection), c.expected);
        if (c.expected == result::Ok) {
            EXPECT_EQ(row.a.value(), c.expectedA);
            EXPECT_FALSE(row.a.isNull());
            EXPECT_EQ(number("SELECT a FROM Pair WHERE note = 'mine'"), c.expectedA);
            EXPECT_EQ(row.visitColumns(), 0);
        } else {
            EXPECT_EQ(number("SELECT COUNT(*) FROM Pair WHERE note = 'mine'"), 0);
            EXPECT_TRUE(row.note.isChanged());
            EXPECT_TRUE(row.a.isNull());
        }
    }
}

// Another writer takes the drawn key between the maximum and the write: the
// key is drawn again from the moved maximum. A clash that is not about the
// drawn key ends with 92 once the maximum stops moving.
TEST_F(RowInserterTest, ADrawnKeyTakenMeanwhileIsDrawnAgain)
{
    ASSERT_EQ(m_connection->executeSql("INSERT INTO Pair ( a, b ) VALUES ( 1, 5 )", {}), result::Ok);
    PairRow row;
    row.b.set(5);
    int interferences = 0;
    row.note.interfere = [&] {
        ++interferences;
        EXPECT_EQ(m_connection->executeSql("INSERT INTO Pair ( a, b, note ) VALUES ( 2, 5, 'theirs' )", {}),
                  result::Ok);
    };
    ASSERT_EQ(row.insert(*m_connection), result::Ok);
    EXPECT_EQ(interferences, 1);
    EXPECT_EQ(row.a.value(), 3);
    EXPECT_EQ(number("SELECT COUNT(*) FROM Pair"), 3);

    // A clash on another column than the key: drawing again finds the same
    // maximum, so the insert ends instead of looping.
    ASSERT_EQ(m_connection->executeSql("CREATE UNIQUE INDEX pair_note ON Pair ( note )", {}), result::Ok);
    PairRow twin;
    twin.b.set(7);
    twin.note.set("theirs");
    EXPECT_EQ(twin.insert(*m_connection), result::ConstraintViolated);
    EXPECT_TRUE(twin.a.isNull());
    EXPECT_EQ(number("SELECT COUNT(*) FROM Pair"), 3);
}

// A lone key is the database's; category columns are no columns of the table
// and store themselves once the row (and so its id) exists.
TEST_F(RowInserterTest, DatabaseKeysAndCategoryColumns)
{
    LabelledRow first;
    first.name.set("first");
    first.label.set("red");
    ASSERT_EQ(first.insert(*m_connection), result::Ok);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_EQ(first.id.value(), number("SELECT id FROM Labelled WHERE name = 'first'"));
    EXPECT_EQ(number("SELECT id FROM LabelledCategory WHERE label = 'red'"), first.id.value());
    EXPECT_EQ(first.visitColumns(), 0);

    LabelledRow second;
    second.name.set("second");
    second.label.set("blue");
    ASSERT_EQ(second.insert(*m_connection), result::Ok);
    EXPECT_EQ(second.id.value(), first.id.value() + 1);

    // A clash the database reports, with no drawn key: no retry, and the row
    // keeps its marks and its unassigned key.
    LabelledRow clash;
    clash.name.set("first");
    clash.label.set("green");
    EXPECT_EQ(clash.insert(*m_connection), result::ConstraintViolated);
    EXPECT_TRUE(clash.id.isNull());
    EXPECT_TRUE(clash.id.unassignedFlag());
    EXPECT_TRUE(clash.name.isChanged());
    EXPECT_TRUE(clash.label.isChanged());
    EXPECT_EQ(number("SELECT COUNT(*) FROM LabelledCategory"), 2);
}

TEST_F(RowInserterTest, AKeyMaximumThatIsNoNumber)
{
    ASSERT_EQ(m_connection->executeSql("INSERT INTO Named ( name, n ) VALUES ( 'x', 1 )", {}), result::Ok);
    NamedRow row;
    row.n.set(2);
    EXPECT_EQ(row.insert(*m_connection), result::NotANumber);
    EXPECT_EQ(number("SELECT COUNT(*) FROM Named"), 1);
}

// The INSERT of a table is prepared once per connection, under (table, 0).
TEST_F(RowInserterTest, TheStatementIsCachedPerConnection)
{
    const auto other = databaseB()->getMetaDataConnection();
    ASSERT_TRUE(other);
    ASSERT_EQ(other->executeSql("CREATE TABLE Labelled ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE )",
                                {}),
              result::Ok);
    ASSERT_EQ(other->executeSql("CREATE TABLE LabelledCategory ( id INTEGER, label TEXT )", {}), result::Ok);
    EXPECT_FALSE(m_connection->cachedStatement("Labelled", 0));

    LabelledRow first;
    first.name.set("one");
    ASSERT_EQ(first.insert(*m_connection), result::Ok);
    const auto cached = m_connection->cachedStatement("Labelled", 0);
    ASSERT_TRUE(cached);
    LabelledRow second;
    second.name.set("two");
    ASSERT_EQ(second.insert(*m_connection), result::Ok);
    EXPECT_EQ(m_connection->cachedStatement("Labelled", 0), cached);

    EXPECT_FALSE(other->cachedStatement("Labelled", 0));
    LabelledRow elsewhere;
    elsewhere.name.set("one");
    ASSERT_EQ(elsewhere.insert(*other), result::Ok);
    const auto own = other->cachedStatement("Labelled", 0);
    ASSERT_TRUE(own);
    EXPECT_NE(own, cached);
}

TEST_F(RowInserterTest, IteratorsWalkThePositionTableAndStopAtItsEnd)
{
    NoColumnsRow nothing;
    EXPECT_TRUE(nothing.begin().atEnd());
    EXPECT_EQ(nothing.begin(), nothing.end());
    EXPECT_TRUE(nothing.columns().empty());

    PairRow pair;
    auto walk = pair.begin();
    EXPECT_EQ(&*walk, &pair.a);
    ++walk;
    EXPECT_EQ(&*walk, &pair.b);
    ++walk;
    ++walk;
    EXPECT_TRUE(walk.atEnd());
    ++walk; // never beyond the end
    EXPECT_EQ(walk.position(), 3u);
    EXPECT_EQ(walk, pair.end());

    struct Count
    {
        const char* row;
        std::uint32_t columns;
    };
    const Count counts[] = {{"TrackRow", TrackRow::columnCount()},
                            {"PerformanceDataRow", PerformanceDataRow::columnCount()}};
    EXPECT_EQ(counts[0].columns, 19u) << counts[0].row;
    EXPECT_EQ(counts[1].columns, 12u) << counts[1].row;
}

// A row needs writing when a column changed, a track row also when a
// category attribute did.
TEST_F(RowInserterTest, RowsTellWhetherAnythingChanged)
{
    struct Case
    {
        const char* name;
        std::function<void(TrackRow&)> change;
        int expected;
    };
    const Case cases[] = {
        {"nothing changed", [](TrackRow&) {}, 0},
        {"the first column", [](TrackRow& row) { row.id.set(12); }, 1},
        {"the last column", [](TrackRow& row) { row.isBeatGridLocked.set(true); }, 1},
        {"an equal value", [](TrackRow& row) { row.isBeatGridLocked.set(false); }, 0},
        {"a category attribute only", [](TrackRow& row) { row.setText("title", "Pear"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackRow row;
        row.clearAllChanged();
        for (auto& category : row.categories)
            category.clearModified();
        c.change(row);
        EXPECT_EQ(row.visitColumns(), c.expected);
    }

    PerformanceDataRow performance;
    EXPECT_EQ(performance.visitColumns(), 0);
    performance.hasTraktorValues.set(true);
    EXPECT_EQ(performance.visitColumns(), 1);
}

// Performance data is written 66 rows (800 values) per statement; rows that
// all carry their id replace stored ones, one row without its id makes every
// statement roll back on a clash instead.
TEST_F(RowInserterTest, PerformanceDataIsWrittenInBatchesOf800Values)
{
    const auto performance = databaseA()->getPerformanceConnection();
    ASSERT_TRUE(performance);
    struct Case
    {
        const char* name;
        int rows;
        bool firstWithoutId;
        std::vector<std::string> statements;
    };
    const std::string replace = "INSERT OR REPLACE";
    const std::string rollback = "INSERT OR ROLLBACK";
    const Case cases[] = {
        {"no rows", 0, false, {}},
        {"one row", 1, false, {replace}},
        {"66 rows", 66, false, {replace}},
        {"67 rows", 67, false, {replace, replace}},
        {"132 rows", 132, false, {replace, replace}},
        {"one row without its id", 67, true, {rollback, rollback}},
    };
    long long nextId = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without its id gets the next one above the stored ids: the
        // ids given here leave room for it.
        nextId += 1000;
        std::vector<std::shared_ptr<PerformanceDataRow>> rows;
        for (int i = 0; i < c.rows; ++i) {
            auto row = std::make_shared<PerformanceDataRow>();
            if (!(c.firstWithoutId && i == 0))
                row->id.set(nextId++);
            row->isAnalyzed.set(true);
            rows.push_back(row);
        }
        const long long before = number(*performance, "SELECT COUNT(*) FROM PerformanceData");
        CountingConnection counting(performance.get());
        EXPECT_EQ(PerformanceDataRow::writeRowsInBatches(counting, rows.begin(), rows.end()), result::Ok);
        EXPECT_EQ(counting.batches, c.statements);
        EXPECT_EQ(number(*performance, "SELECT COUNT(*) FROM PerformanceData"), before + c.rows);
        // Ids the database gave are read back only when it gave every row
        // one; the others' ids were theirs already.
        for (const auto& row : rows)
            EXPECT_EQ(row->id.isNull(), c.firstWithoutId && row == rows.front());
    }

    // A failing statement stops the batches after it: 140 rows, the second
    // batch holds an id that is stored already.
    std::vector<std::shared_ptr<PerformanceDataRow>> rows;
    const long long storedId = nextId - 1;
    nextId += 1000;
    for (int i = 0; i < 140; ++i) {
        auto row = std::make_shared<PerformanceDataRow>();
        if (i > 0)
            row->id.set(i == 100 ? storedId : nextId++);
        rows.push_back(row);
    }
    const long long before = number(*performance, "SELECT COUNT(*) FROM PerformanceData");
    CountingConnection counting(performance.get());
    EXPECT_EQ(PerformanceDataRow::writeRowsInBatches(counting, rows.begin(), rows.end()),
              result::ConstraintViolated);
    EXPECT_EQ(counting.batches, (std::vector<std::string>{rollback, rollback}));
    EXPECT_EQ(number(*performance, "SELECT COUNT(*) FROM PerformanceData"), before + 66);
}
} // namespace
} // namespace librarian::testing
