#include "Librarian/src/Database/DatabaseAlterationHelper.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
namespace
{
constexpr int kEmptyName = 90;

std::string columnTypeText(DatabaseValueType type)
{
    switch (type) {
    case DatabaseValueType::Int:
    case DatabaseValueType::Int64:
        return " INTEGER";
    case DatabaseValueType::Bool:
        return " NUMERIC";
    case DatabaseValueType::String:
        return " TEXT";
    default:
        throw std::logic_error("Type support not implemented");
    }
}

std::string join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}
} // namespace

int DatabaseAlterationHelperSqlite::run(const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = m_connection->prepare(sql, statement); rc != result::Ok)
        return rc;
    return statement->execute();
}

int DatabaseAlterationHelperSqlite::columnExists(const std::string& table, const std::string& column, bool& exists)
{
    exists = false;
    if (table.empty() || column.empty())
        return kEmptyName;
    const std::string q = m_connection->identifierQuote();
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = m_connection->prepare("PRAGMA table_info( " + q + table + q + " )", statement); rc != result::Ok)
        return rc;
    int rc;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        std::string name;
        if (const int read = statement->getString(1, name); read != result::Ok)
            return read;
        if (name == column) {
            exists = true;
            return result::Ok;
        }
    }
    return rc == result::NoRow ? result::Ok : rc;
}

int DatabaseAlterationHelperSqlite::addTypedColumn(const std::string& table, const std::string& column,
                                                   DatabaseValueType type)
{
    const std::string typeText = columnTypeText(type);
    const std::string q = m_connection->identifierQuote();
    return run("ALTER TABLE " + q + table + q + " ADD COLUMN [" + column + "]" + typeText);
}

int DatabaseAlterationHelperSqlite::addColumnWithDefault(const std::string& table, const std::string& column,
                                                         const DatabaseValue& defaultValue, DatabaseValueType type)
{
    const std::string q = m_connection->identifierQuote();
    std::string sql = "ALTER TABLE " + q + table + q + " ADD COLUMN [" + column + "]";
    if (type != DatabaseValueType::Int && type != DatabaseValueType::Int64 && type != DatabaseValueType::Bool)
        throw std::logic_error("Type support not implemented");
    sql += columnTypeText(type);
    std::string text;
    if (const int* v = std::get_if<int>(&defaultValue))
        text = formatString("%d", *v);
    else if (const long long* v = std::get_if<long long>(&defaultValue))
        text = formatString("%lld", *v);
    else if (const bool* v = std::get_if<bool>(&defaultValue))
        text = formatString("%d", *v ? 1 : 0);
    if (!text.empty())
        sql += " DEFAULT " + text;
    bool exists = false;
    if (const int rc = columnExists(table, column, exists); rc != result::Ok)
        return rc;
    return exists ? result::Ok : run(sql);
}

int DatabaseAlterationHelperSqlite::addIndexedColumn(const std::string& table, const std::string& column,
                                                     DatabaseValueType type)
{
    if (const int rc = addTypedColumn(table, column, type); rc != result::Ok)
        return rc;
    return run("CREATE INDEX index_" + table + "_" + column + " ON " + table + " ( " + column + " )");
}

int DatabaseAlterationHelperSqlite::addUntypedColumnWithDefault(const std::string& table, const std::string& column,
                                                                const DatabaseValue& defaultValue, bool createIndex)
{
    struct DefaultText
    {
        std::string operator()(int v) const { return formatString("%d", v); }
        std::string operator()(long long v) const { return formatString("%lld", v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(double v) const { return formatString("%f", v); }
        std::string operator()(float v) const { return formatString("%f", static_cast<double>(v)); }
        std::string operator()(bool v) const { return formatString("%d", v ? 1 : 0); }
        std::string operator()(const BlobData& v) const
        {
            std::string out;
            for (const unsigned char byte : v)
                out += formatString("%d", static_cast<int>(byte));
            return out;
        }
        std::string operator()(NullValue) const { return std::string(); }
    };
    const std::string text = std::visit(DefaultText(), defaultValue);
    const std::string q = m_connection->identifierQuote();
    std::string sql = "ALTER TABLE " + q + table + q + " ADD COLUMN [" + column + "]";
    if (!text.empty())
        sql += " DEFAULT [" + text + "]";
    bool exists = false;
    if (const int rc = columnExists(table, column, exists); rc != result::Ok)
        return rc;
    if (exists)
        return result::Ok;
    const int rc = run(sql);
    if (rc != result::Ok || !createIndex)
        return rc;
    return run("CREATE INDEX index_" + table + "_" + column + " ON " + table + " ( " + column + " )");
}

int DatabaseAlterationHelperSqlite::dropTable(const std::string& name) { return run("DROP TABLE IF EXISTS " + name); }
int DatabaseAlterationHelperSqlite::dropIndex(const std::string& name) { return run("DROP INDEX IF EXISTS " + name); }
int DatabaseAlterationHelperSqlite::dropView(const std::string& name) { return run("DROP VIEW IF EXISTS " + name); }
int DatabaseAlterationHelperSqlite::dropTrigger(const std::string& name)
{
    return run("DROP TRIGGER IF EXISTS " + name);
}

int DatabaseAlterationHelperSqlite::renameTable(const std::string& oldName, const std::string& newName)
{
    return run("ALTER TABLE " + oldName + " RENAME TO " + newName);
}

int DatabaseAlterationHelperSqlite::copyRows(const std::string& source, const std::string& target,
                                             const std::vector<std::string>& sourceColumns,
                                             const std::vector<std::string>& targetColumns, bool orIgnore,
                                             const std::string& tail)
{
    const std::string targetList = targetColumns.empty() ? std::string() : "(" + join(targetColumns, ",") + ")";
    const std::string sourceList = sourceColumns.empty() ? std::string("*") : join(sourceColumns, ",");
    return run(std::string("INSERT") + (orIgnore ? " OR IGNORE" : "") + " INTO " + target + " " + targetList
               + " SELECT " + sourceList + " FROM " + source + " " + tail);
}

std::string foreignKeyActionsText(int onDelete, int onUpdate)
{
    static const char* const words[] = {"", "RESTRICT", "SET NULL", "SET DEFAULT", "CASCADE"};
    auto word = [](int action) { return action >= 1 && action <= 4 ? words[action] : ""; };
    std::string out;
    if (onDelete != 0)
        out += std::string(" ON DELETE ") + word(onDelete);
    if (onUpdate != 0)
        out += std::string(" ON UPDATE ") + word(onUpdate);
    return out;
}
} // namespace librarian
