#include "Librarian/src/Columns/ColumnValue.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"


#include <algorithm>
#include <cctype>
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

int insertRow(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& values)
{
    if (values.empty())
        return result::LogicError;
    AbstractValue* key = keyOf(values);
    const bool keyFromDatabase = key && key->unassignedFlag();
    std::vector<DatabaseValue> parameters;
    parameters.reserve(values.size());
    for (AbstractValue* value : values)
        parameters.push_back(value == key && keyFromDatabase ? DatabaseValue(NullValue()) : value->toDatabaseValue());
    const std::string& table = values.front()->tableName();
    // A table's rows always name the same columns: the text is only needed
    // the first time, and batches insert thousands of rows.
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(table, kInsertKind);
    if (!statement) {
        std::string names;
        std::string marks;
        for (AbstractValue* value : values) {
            names += (names.empty() ? "" : ", ") + value->columnName();
            marks += marks.empty() ? "?" : ", ?";
        }
        if (const int rc = cachedOrPrepared(connection, table, kInsertKind,
                                  "INSERT INTO " + table + " ( " + names + " ) VALUES ( " + marks + " )", statement);
            rc != result::Ok)
            return rc;
    }
    {
        StatementLock lock(*statement);
        if (const int rc = statement->executeWithValues(parameters); rc != result::Ok)
            return rc;
    }
    if (keyFromDatabase)
        if (const int rc = key->fromDatabaseValue(connection.lastInsertRowId()); rc != result::Ok)
            return rc;
    for (AbstractValue* value : values)
        value->clearChanged();
    return result::Ok;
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
