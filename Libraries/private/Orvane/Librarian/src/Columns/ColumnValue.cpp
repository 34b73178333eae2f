#include "Librarian/src/Columns/ColumnValue.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"


#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace librarian
{
int AbstractValue::queryMaximum(DatabaseConnectionInterface& connection, DatabaseValue& maximum) const
{
    constexpr int kMaximumStatement = 47;
    // One statement per column: a statement per table would answer a later
    // column's query with the first column's maximum.
    const std::string key = tableName() + "." + columnName();
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, kMaximumStatement);
    if (!statement) {
        const std::string sql = "SELECT MAX(" + connection.identifierQuote() + columnName() +
                                connection.identifierQuote() + ") FROM " + connection.identifierQuote() +
                                tableName() + connection.identifierQuote();
        if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
            return rc;
        connection.cacheStatement(key, kMaximumStatement, statement);
    }
    StatementLock lock(*statement);
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    DatabaseValue read;
    if (const int rc = statement->getValue(valueType(), 0, read); rc != result::Ok)
        return rc;
    maximum = librarian::isNull(read) ? DatabaseValue(0LL) : std::move(read);
    return result::Ok;
}

int AbstractValue::storeToCategoryTable(DatabaseConnectionInterface&) const { return result::NotSupported; }

int incrementValue(DatabaseValue& value)
{
    return std::visit(
        [](auto& held) -> int {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>)
                held = static_cast<T>(held + 1);
            else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>)
                held = static_cast<T>(held + 1.0);
            else
                return result::NotANumber;
            return result::Ok;
        },
        value);
}

std::string valueSearchText(const DatabaseValue& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return {};
            else if constexpr (std::is_same_v<T, std::string>)
                return held;
            else if constexpr (std::is_same_v<T, BlobData>)
                return std::string(held.begin(), held.end());
            else if constexpr (std::is_same_v<T, bool>)
                return held ? "1" : "0";
            else {
                std::ostringstream text;
                text << held;
                return text.str();
            }
        },
        value);
}

namespace
{
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
} // namespace

bool AbstractValue::containsAnyText(const std::vector<std::string>& texts, bool upperCase) const
{
    if (texts.empty())
        return true;
    const std::string own = upperCase ? upper(valueSearchText(toDatabaseValue())) : valueSearchText(toDatabaseValue());
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return own.find(upperCase ? upper(text) : text) != std::string::npos;
    });
}
} // namespace librarian

namespace librarian::rows
{
namespace
{
// Statement cache kinds of the row writers and readers.
constexpr int kInsertKind = 0;
constexpr int kSelectKind = 40;
constexpr int kExistsKind = 23;

AbstractValue* keyOf(const std::vector<AbstractValue*>& values)
{
    AbstractValue* key = nullptr;
    for (AbstractValue* value : values) {
        if (!value->isPrimaryKey())
            continue;
        if (key)
            return nullptr; // several key columns: not a row these helpers key by
        key = value;
    }
    return key;
}

} // namespace

namespace
{
// The value a key column takes from a row id: the column's own integer kind,
// since a column stores only the exact alternative of its type.
DatabaseValue rowIdValueFor(const AbstractValue& column, long long rowId)
{
    if (column.valueType() == DatabaseValueType::Int)
        return static_cast<int>(rowId);
    return rowId;
}

std::string insertStatementText(const std::string& table, const std::vector<AbstractValue*>& columns)
{
    std::string names;
    std::string marks;
    for (const AbstractValue* column : columns) {
        if (column->isReferenceWithCategory())
            continue;
        names += (names.empty() ? "" : ", ") + column->columnName();
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO " + table + " ( " + names + " ) VALUES  ( " + marks + " )";
}
} // namespace

int insertRow(DatabaseConnectionInterface& connection, const std::string& table,
              const std::vector<AbstractValue*>& columns)
{
    if (columns.empty())
        return result::LogicError;
    const auto keyCount = std::count_if(columns.begin(), columns.end(),
                                        [](const AbstractValue* column) { return column->isPrimaryKey(); });
    std::vector<DatabaseValue> values;
    std::vector<AbstractValue*> categories;
    std::map<AbstractValue*, DatabaseValue> computedKeys;
    // One for the whole call: a maximum met twice means that no other writer
    // moved the table on, so drawing again cannot help.
    DatabaseValue rememberedMaximum = NullValue();
    for (;;) {
        values.clear();
        categories.clear();
        for (AbstractValue* column : columns) {
            if (column->isReferenceWithCategory()) {
                categories.push_back(column);
                continue;
            }
            if (!column->isPrimaryKey() || !column->isNull()) {
                values.push_back(column->toDatabaseValue());
                continue;
            }
            if (!column->unassignedFlag())
                return result::NullKey;
            if (column->isUnassigned() && keyCount == 1) {
                values.push_back(NullValue());
                continue;
            }
            DatabaseValue maximum;
            if (const int rc = column->queryMaximum(connection, maximum); rc != result::Ok)
                return rc;
            if (librarian::isNull(maximum))
                return result::NotANumber;
            if (maximum == rememberedMaximum)
                return result::ConstraintViolated;
            rememberedMaximum = maximum;
            if (incrementValue(maximum) != result::Ok)
                return result::NotANumber;
            values.push_back(maximum);
            computedKeys[column] = std::move(maximum);
        }

        // A table's rows always name the same columns: the text is only
        // needed the first time, and batches insert thousands of rows.
        std::shared_ptr<StatementInterface> statement = connection.cachedStatement(table, kInsertKind);
        if (!statement) {
            if (const int rc = connection.prepare(insertStatementText(table, columns), statement); rc != result::Ok)
                return rc;
            if (!statement)
                return result::NoStatement;
            connection.cacheStatement(table, kInsertKind, statement);
        }
        int rc = result::Ok;
        {
            StatementLock lock(*statement);
            rc = statement->bindValues(values);
            if (rc == result::Ok)
                rc = statement->execute();
        }
        if (rc == result::ConstraintViolated && !computedKeys.empty())
            continue;
        if (rc != result::Ok)
            return rc;
        break;
    }

    AbstractValue* loneKey = nullptr;
    for (AbstractValue* column : columns)
        if (column->isPrimaryKey())
            loneKey = keyCount == 1 ? column : nullptr;
    if (loneKey && loneKey->isUnassigned()) {
        if (const int rc = loneKey->fromDatabaseValue(rowIdValueFor(*loneKey, connection.lastInsertRowId()));
            rc != result::Ok)
            return rc;
    } else {
        for (auto& [column, key] : computedKeys)
            column->fromDatabaseValue(key);
    }
    for (AbstractValue* category : categories)
        if (const int rc = category->storeToCategoryTable(connection); rc != result::Ok)
            return rc;
    for (AbstractValue* column : columns)
        column->clearChanged();
    return result::Ok;
}

int insertRow(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& columns)
{
    const auto own = std::find_if(columns.begin(), columns.end(),
                                  [](const AbstractValue* column) { return !column->isReferenceWithCategory(); });
    if (own == columns.end())
        return result::LogicError;
    return insertRow(connection, (*own)->tableName(), columns);
}

int rowExists(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& columns, bool& exists)
{
    exists = false;
    if (columns.empty())
        return result::LogicError;
    const std::string& table = columns.front()->tableName();
    std::string key = table;
    std::string conditions;
    std::vector<DatabaseValue> values;
    for (const AbstractValue* column : columns) {
        key += column->columnName();
        conditions += (conditions.empty() ? "" : " AND ") + column->columnName() + " =  ? ";
        values.push_back(column->toDatabaseValue());
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, key, kExistsKind,
                                        "SELECT EXISTS ( SELECT 1 FROM " + table + " WHERE " + conditions +
                                            ") AS entryExists",
                                        statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    int rc = statement->bindValues(values);
    if (rc == result::Ok)
        rc = statement->executeForNextResult();
    long long found = 0;
    if (rc == result::Ok)
        rc = statement->getInt64(0, found);
    statement->reset();
    exists = found != 0;
    return rc;
}

int insertRowIfMissing(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& columns)
{
    bool exists = false;
    if (const int rc = rowExists(connection, columns, exists); rc != result::Ok)
        return rc;
    return exists ? result::Ok : insertRow(connection, columns);
}

int updateChangedColumns(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& values)
{
    AbstractValue* key = keyOf(values);
    if (!key || key->isNull())
        return result::NullValue;
    std::string assignments;
    std::vector<DatabaseValue> parameters;
    for (AbstractValue* value : values) {
        if (value == key || !value->isChanged())
            continue;
        assignments += (assignments.empty() ? "" : ", ") + value->columnName() + " = ?";
        parameters.push_back(value->toDatabaseValue());
    }
    if (parameters.empty())
        return result::Ok;
    parameters.push_back(key->toDatabaseValue());
    // Each set of changed columns is its own text; not worth caching.
    if (const int rc = connection.executeSql(
            "UPDATE " + key->tableName() + " SET " + assignments + " WHERE " + key->columnName() + " = ?", parameters);
        rc != result::Ok)
        return rc;
    for (AbstractValue* value : values)
        value->clearChanged();
    return result::Ok;
}

int readRow(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& values)
{
    AbstractValue* key = keyOf(values);
    if (!key || key->isNull())
        return result::NullValue;
    std::string names;
    for (AbstractValue* value : values)
        names += (names.empty() ? "" : ", ") + value->columnName();
    const std::string& table = key->tableName();
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, table, kSelectKind,
                              "SELECT " + names + " FROM " + table + " WHERE " + key->columnName() + " = ?", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    int rc = statement->bindValues({key->toDatabaseValue()});
    if (rc == result::Ok)
        rc = statement->executeForNextResult();
    for (size_t i = 0; rc == result::Ok && i < values.size(); ++i) {
        DatabaseValue read;
        rc = statement->getValue(values[i]->valueType(), static_cast<int>(i), read);
        if (rc == result::Ok) {
            rc = values[i]->fromDatabaseValue(read);
            // A NULL in a column whose value class has no NULL keeps the value's default.
            if (rc == result::NullValue && !values[i]->isNullable())
                rc = result::Ok;
        }
        values[i]->clearChanged();
    }
    return rc;
}
} // namespace librarian::rows
