#include "Librarian/src/Columns/ColumnRegistry.h"

#include <gtest/gtest.h>

namespace librarian
{
namespace
{
// A column-id space of its own, so these cases neither see nor disturb the
// library's tables.
enum class TestColumn : int
{
};
TestColumn testId(int n) { return static_cast<TestColumn>(n); }
using TestSchema = SchemaBase<TestColumn>;

TEST(ColumnRegistry, FirstRegistrationWins)
{
    registerColumn(testId(56), "Track", "id");
    registerPrimaryKeyColumn(testId(56), "Other", "key", true, true);
    EXPECT_EQ(TestSchema::columnInfo(testId(56)).tableName, "Track");
    EXPECT_EQ(TestSchema::columnInfo(testId(56)).columnName, "id");
    EXPECT_TRUE(TestSchema::columnInfo(testId(56)).constraintText.empty());
}

TEST(ColumnRegistry, LookupOfUnknownIdInsertsEmptyEntryThatLaterRegistrationCannotFill)
{
    EXPECT_FALSE(TestSchema::isRegistered(testId(12)));
    const ColumnDefinition& entry = TestSchema::columnInfo(testId(12));
    EXPECT_TRUE(entry.tableName.empty());
    EXPECT_TRUE(entry.columnName.empty());
    EXPECT_FALSE(entry.createIndex);
    EXPECT_TRUE(TestSchema::isRegistered(testId(12)));
    registerColumn(testId(12), "Track", "late");
    EXPECT_TRUE(TestSchema::columnInfo(testId(12)).columnName.empty());
}

TEST(ColumnRegistry, ConstraintTexts)
{
    registerPrimaryKeyColumn(testId(100), "T", "a", true, false);
    registerPrimaryKeyColumn(testId(101), "T", "b", false, true);
    registerForeignKeyColumn(testId(102), "CopiedTrack", "trackId", "Track", "id", Cascade, NoAction);
    registerForeignKeyColumn(testId(103), "T", "c", "U", "x", NoAction, NoAction);
    registerForeignKeyColumn(testId(104), "T", "d", "U", "x", Cascade, Restrict);
    registerForeignKeyTupleColumn(testId(105), "ListHierarchy", "listId", "id", Cascade, NoAction,
                                  {{"listType", "type"}});
    registerForeignKeyTupleColumn(testId(106), "T", "e", "id", NoAction, SetNull, {{"f", "type"}, {"g", "extra"}});

    const struct
    {
        int column;
        const char* text;
    } cases[] = {
        {100, "PRIMARY KEY"},
        {101, "PRIMARY KEY AUTOINCREMENT"},
        {102, "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE"},
        {103, "FOREIGN KEY ( [c] ) REFERENCES U ( [x] ) "},
        {104, "FOREIGN KEY ( [d] ) REFERENCES U ( [x] )  ON DELETE CASCADE ON UPDATE RESTRICT"},
        {105, "FOREIGN KEY ( [listId], [listType] ) REFERENCES List ( [id], [type] )  ON DELETE CASCADE"},
        {106, "FOREIGN KEY ( [e], [f], [g] ) REFERENCES List ( [id], [type], [extra] )  ON UPDATE SET NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestSchema::columnInfo(testId(c.column)).constraintText, c.text) << "column " << c.column;

    // Keys and foreign keys get an index; a primary key keeps the flag it was given.
    EXPECT_TRUE(TestSchema::columnInfo(testId(100)).createIndex);
    EXPECT_TRUE(TestSchema::columnInfo(testId(100)).primaryKeyFlag);
    EXPECT_FALSE(TestSchema::columnInfo(testId(101)).primaryKeyFlag);
    EXPECT_TRUE(TestSchema::columnInfo(testId(105)).createIndex);
    EXPECT_EQ(TestSchema::columnInfo(testId(105)).referencedTable, "List");
}

TEST(ColumnRegistry, DefaultsAndReferences)
{
    registerColumnWithDefault(testId(200), "Track", "isBeatGridLocked", DatabaseValue(false));
    registerColumnWithDefault(testId(201), "T", "stored", DatabaseValue(7), {}, false);
    registerMetaDataReferenceColumn(testId(202), "Track", "id");
    registerReferenceColumn(testId(203), "Track", "id", "MetaDataInteger", "id", "type", "value", true);
    registerIndexedColumn(testId(204), "Track", "path", true, {"C_path"});

    EXPECT_TRUE(TestSchema::columnInfo(testId(200)).hasDefault);
    EXPECT_EQ(TestSchema::columnInfo(testId(200)).defaultValue, DatabaseValue(false));
    EXPECT_FALSE(TestSchema::columnInfo(testId(201)).hasDefault);
    EXPECT_EQ(TestSchema::columnInfo(testId(201)).defaultValue, DatabaseValue(7));

    const ColumnDefinition& metaData = TestSchema::columnInfo(testId(202));
    EXPECT_EQ(metaData.referenceTable, "MetaData");
    EXPECT_EQ(metaData.referenceIdColumn, "id");
    EXPECT_EQ(metaData.referenceTypeColumn, "type");
    EXPECT_EQ(metaData.referenceValueColumn, "text");
    EXPECT_FALSE(metaData.categoryStorageFlag);
    EXPECT_TRUE(TestSchema::columnInfo(testId(203)).categoryStorageFlag);
    EXPECT_EQ(TestSchema::columnInfo(testId(203)).referenceValueColumn, "value");

    EXPECT_TRUE(TestSchema::columnInfo(testId(204)).createIndex);
    EXPECT_EQ(TestSchema::columnInfo(testId(204)).uniqueConstraintNames, std::vector<std::string>{"C_path"});
}

} // namespace
} // namespace librarian
