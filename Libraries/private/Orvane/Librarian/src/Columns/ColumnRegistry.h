#pragma once

#include "Librarian/src/Database/DatabaseAlterationHelper.h"
#include "Librarian/src/Database/DatabaseValue.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace librarian
{
// Everything a column value needs to know about its column but does not
// carry itself: a row object costs no more than its values, and the CREATE
// TABLE builder, index creation and the query builders read the same entry.
struct ColumnDefinition
{
    std::string tableName;
    std::string columnName;
    DatabaseValue defaultValue = 0;
    bool hasDefault = false;
    bool createIndex = false;
    bool dateFlag = false;
    bool timeFlag = false;
    std::vector<std::string> uniqueConstraintNames;
    bool primaryKeyFlag = false;
    std::string constraintText;
    std::string referencedTable;
    std::string referencedColumn;
    std::vector<std::pair<std::string, std::string>> tupleParts;
    std::string referenceTable;
    std::string referenceIdColumn;
    std::string referenceTypeColumn;
    std::string referenceValueColumn;
    bool categoryStorageFlag = false;
};

// Referential actions of a foreign key as the registry stores them.
enum ForeignKeyAction : int
{
    NoAction = 0,
    Restrict = 1,
    SetNull = 2,
    SetDefault = 3,
    Cascade = 4
};


// One process-wide table of column definitions per column-id enumeration.
// Entries are written once and never changed, so a reference handed out stays
// valid; the lock only covers the map's structure during first use from
// several threads.
template <typename ColumnIdT>
class SchemaBase
{
public:
    using ColumnId = ColumnIdT;

    // The entry of an id; an id never registered gets an empty entry, and a
    // later registration of it is then ignored.
    static const ColumnDefinition& columnInfo(ColumnId id)
    {
        std::lock_guard<std::mutex> lock(mutex());
        return table()[static_cast<int>(id)];
    }

    static bool isRegistered(ColumnId id)
    {
        std::lock_guard<std::mutex> lock(mutex());
        return table().count(static_cast<int>(id)) != 0;
    }

    // The first registration of an id wins; later ones change nothing.
    template <typename Fill>
    static void registerOnce(ColumnId id, Fill&& fill)
    {
        std::lock_guard<std::mutex> lock(mutex());
        auto& entries = table();
        if (entries.count(static_cast<int>(id)) != 0)
            return;
        ColumnDefinition definition;
        fill(definition);
        entries.emplace(static_cast<int>(id), std::move(definition));
    }

private:
    static std::map<int, ColumnDefinition>& table()
    {
        static std::map<int, ColumnDefinition> entries;
        return entries;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};

// Column ids of the library's own tables (metadata and performance files).
enum class SchemaDataColumnID : int
{
};
using SchemaData = SchemaBase<SchemaDataColumnID>;

inline SchemaDataColumnID schemaDataColumn(int id) { return static_cast<SchemaDataColumnID>(id); }
// Track.id, the column most queries start from.
inline const ColumnDefinition& trackIdColumnInfo() { return SchemaData::columnInfo(schemaDataColumn(56)); }
inline const std::string& trackIdColumnName() { return trackIdColumnInfo().columnName; }

template <typename ColumnId>
void registerColumn(ColumnId id, const std::string& table, const std::string& column,
                    std::vector<std::string> uniqueNames = {})
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.uniqueConstraintNames = std::move(uniqueNames);
    });
}

template <typename ColumnId>
void registerIndexedColumn(ColumnId id, const std::string& table, const std::string& column, bool createIndex,
                           std::vector<std::string> uniqueNames = {})
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.createIndex = createIndex;
        d.uniqueConstraintNames = std::move(uniqueNames);
    });
}

template <typename ColumnId>
void registerColumnWithDefault(ColumnId id, const std::string& table, const std::string& column,
                               const DatabaseValue& defaultValue, std::vector<std::string> uniqueNames = {},
                               bool hasDefault = true)
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.defaultValue = defaultValue;
        d.hasDefault = hasDefault;
        d.uniqueConstraintNames = std::move(uniqueNames);
    });
}

template <typename ColumnId>
void registerPrimaryKeyColumn(ColumnId id, const std::string& table, const std::string& column,
                              bool primaryKeyFlag, bool autoincrement, std::vector<std::string> uniqueNames = {},
                              const std::string& keyText = "PRIMARY KEY")
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.uniqueConstraintNames = std::move(uniqueNames);
        d.createIndex = true;
        d.primaryKeyFlag = primaryKeyFlag;
        d.constraintText = keyText + (autoincrement ? " AUTOINCREMENT" : "");
    });
}

// Key columns that their row class registers in place: no index of their own.
template <typename ColumnId>
void registerInPlaceKeyColumn(ColumnId id, const std::string& table, const std::string& column,
                              std::vector<std::string> uniqueNames = {})
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.uniqueConstraintNames = std::move(uniqueNames);
        d.primaryKeyFlag = true;
        d.constraintText = "PRIMARY KEY AUTOINCREMENT";
    });
}

template <typename ColumnId>
void registerForeignKeyColumn(ColumnId id, const std::string& table, const std::string& column,
                              const std::string& referencedTable, const std::string& referencedColumn, int onDelete,
                              int onUpdate)
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.createIndex = true;
        d.referencedTable = referencedTable;
        d.referencedColumn = referencedColumn;
        d.constraintText = "FOREIGN KEY ( [" + column + "] ) REFERENCES " + referencedTable + " ( [" +
            referencedColumn + "] ) " + foreignKeyActionsText(onDelete, onUpdate);
    });
}

// One column of a multi-column foreign key into List; the parts are the other
// (local column, referenced column) pairs of the same tuple.
template <typename ColumnId>
void registerForeignKeyTupleColumn(ColumnId id, const std::string& table, const std::string& column,
                                   const std::string& referencedColumn, int onDelete, int onUpdate,
                                   const std::vector<std::pair<std::string, std::string>>& parts)
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.createIndex = true;
        d.referencedTable = "List";
        d.referencedColumn = referencedColumn;
        d.tupleParts = parts;
        std::string text = "FOREIGN KEY ( [" + column;
        for (const auto& part : parts)
            text += "], [" + part.first;
        text += "] ) REFERENCES List ( [" + referencedColumn;
        for (const auto& part : parts)
            text += "], [" + part.second;
        text += "] ) " + foreignKeyActionsText(onDelete, onUpdate);
        d.constraintText = std::move(text);
    });
}

template <typename ColumnId>
void registerReferenceColumn(ColumnId id, const std::string& table, const std::string& column,
                             const std::string& referenceTable, const std::string& idColumn,
                             const std::string& typeColumn, const std::string& valueColumn, bool categoryStorage)
{
    SchemaBase<ColumnId>::registerOnce(id, [&](ColumnDefinition& d) {
        d.tableName = table;
        d.columnName = column;
        d.referenceTable = referenceTable;
        d.referenceIdColumn = idColumn;
        d.referenceTypeColumn = typeColumn;
        d.referenceValueColumn = valueColumn;
        d.categoryStorageFlag = categoryStorage;
    });
}

template <typename ColumnId>
void registerMetaDataReferenceColumn(ColumnId id, const std::string& table, const std::string& column)
{
    registerReferenceColumn(id, table, column, "MetaData", "id", "type", "text", false);
}
} // namespace librarian
