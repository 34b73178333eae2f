#include "Librarian/src/Database/Statement.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Corruption.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>

namespace librarian
{
namespace
{
void sleepRestarting(long nanoseconds)
{
    timespec request{0, nanoseconds};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

const std::map<int, const char*>& sqliteCodeNames()
{
    static const std::map<int, const char*> names = {
        {SQLITE_OK, "SQLITE_OK"}, {SQLITE_ERROR, "SQLITE_ERROR"}, {SQLITE_INTERNAL, "SQLITE_INTERNAL"},
        {SQLITE_PERM, "SQLITE_PERM"}, {SQLITE_ABORT, "SQLITE_ABORT"}, {SQLITE_BUSY, "SQLITE_BUSY"},
        {SQLITE_LOCKED, "SQLITE_LOCKED"}, {SQLITE_NOMEM, "SQLITE_NOMEM"}, {SQLITE_READONLY, "SQLITE_READONLY"},
        {SQLITE_INTERRUPT, "SQLITE_INTERRUPT"}, {SQLITE_IOERR, "SQLITE_IOERR"}, {SQLITE_CORRUPT, "SQLITE_CORRUPT"},
        {SQLITE_NOTFOUND, "SQLITE_NOTFOUND"}, {SQLITE_FULL, "SQLITE_FULL"}, {SQLITE_CANTOPEN, "SQLITE_CANTOPEN"},
        {SQLITE_PROTOCOL, "SQLITE_PROTOCOL"}, {SQLITE_EMPTY, "SQLITE_EMPTY"}, {SQLITE_SCHEMA, "SQLITE_SCHEMA"},
        {SQLITE_TOOBIG, "SQLITE_TOOBIG"}, {SQLITE_CONSTRAINT, "SQLITE_CONSTRAINT"},
        {SQLITE_MISMATCH, "SQLITE_MISMATCH"}, {SQLITE_MISUSE, "SQLITE_MISUSE"}, {SQLITE_NOLFS, "SQLITE_NOLFS"},
        {SQLITE_AUTH, "SQLITE_AUTH"}, {SQLITE_FORMAT, "SQLITE_FORMAT"}, {SQLITE_RANGE, "SQLITE_RANGE"},
        {SQLITE_NOTADB, "SQLITE_NOTADB"}, {SQLITE_NOTICE, "SQLITE_NOTICE"}, {SQLITE_WARNING, "SQLITE_WARNING"},
        {SQLITE_ROW, "SQLITE_ROW"}, {SQLITE_DONE, "SQLITE_DONE"},
#define LIBRARIAN_NAME(code) {code, #code}
        LIBRARIAN_NAME(SQLITE_BUSY_RECOVERY), LIBRARIAN_NAME(SQLITE_LOCKED_SHAREDCACHE),
        LIBRARIAN_NAME(SQLITE_READONLY_RECOVERY), LIBRARIAN_NAME(SQLITE_IOERR_READ),
        LIBRARIAN_NAME(SQLITE_CORRUPT_VTAB), LIBRARIAN_NAME(SQLITE_CANTOPEN_NOTEMPDIR),
        LIBRARIAN_NAME(SQLITE_CONSTRAINT_CHECK), LIBRARIAN_NAME(SQLITE_NOTICE_RECOVER_WAL),
        LIBRARIAN_NAME(SQLITE_WARNING_AUTOINDEX), LIBRARIAN_NAME(SQLITE_ABORT_ROLLBACK),
        LIBRARIAN_NAME(SQLITE_BUSY_SNAPSHOT), LIBRARIAN_NAME(SQLITE_IOERR_SHORT_READ),
        LIBRARIAN_NAME(SQLITE_CANTOPEN_ISDIR), LIBRARIAN_NAME(SQLITE_CONSTRAINT_COMMITHOOK),
        LIBRARIAN_NAME(SQLITE_NOTICE_RECOVER_ROLLBACK), LIBRARIAN_NAME(SQLITE_ERROR_SNAPSHOT),
        LIBRARIAN_NAME(SQLITE_READONLY_ROLLBACK), LIBRARIAN_NAME(SQLITE_IOERR_WRITE),
        LIBRARIAN_NAME(SQLITE_CANTOPEN_FULLPATH), LIBRARIAN_NAME(SQLITE_CONSTRAINT_FOREIGNKEY),
        LIBRARIAN_NAME(SQLITE_READONLY_DBMOVED), LIBRARIAN_NAME(SQLITE_IOERR_FSYNC),
        LIBRARIAN_NAME(SQLITE_CANTOPEN_CONVPATH), LIBRARIAN_NAME(SQLITE_CONSTRAINT_FUNCTION),
        LIBRARIAN_NAME(SQLITE_READONLY_CANTINIT), LIBRARIAN_NAME(SQLITE_IOERR_DIR_FSYNC),
        LIBRARIAN_NAME(SQLITE_CONSTRAINT_NOTNULL), LIBRARIAN_NAME(SQLITE_READONLY_DIRECTORY),
        LIBRARIAN_NAME(SQLITE_IOERR_TRUNCATE), LIBRARIAN_NAME(SQLITE_CONSTRAINT_PRIMARYKEY),
        LIBRARIAN_NAME(SQLITE_IOERR_FSTAT), LIBRARIAN_NAME(SQLITE_CONSTRAINT_TRIGGER),
        LIBRARIAN_NAME(SQLITE_IOERR_UNLOCK), LIBRARIAN_NAME(SQLITE_CONSTRAINT_UNIQUE),
        LIBRARIAN_NAME(SQLITE_IOERR_RDLOCK), LIBRARIAN_NAME(SQLITE_CONSTRAINT_VTAB),
        LIBRARIAN_NAME(SQLITE_IOERR_DELETE), LIBRARIAN_NAME(SQLITE_CONSTRAINT_ROWID),
        LIBRARIAN_NAME(SQLITE_IOERR_NOMEM), LIBRARIAN_NAME(SQLITE_IOERR_ACCESS),
        LIBRARIAN_NAME(SQLITE_IOERR_CHECKRESERVEDLOCK), LIBRARIAN_NAME(SQLITE_IOERR_LOCK),
        LIBRARIAN_NAME(SQLITE_IOERR_CLOSE), LIBRARIAN_NAME(SQLITE_IOERR_DIR_CLOSE),
        LIBRARIAN_NAME(SQLITE_IOERR_SHMOPEN), LIBRARIAN_NAME(SQLITE_IOERR_SHMSIZE),
        LIBRARIAN_NAME(SQLITE_IOERR_SHMLOCK), LIBRARIAN_NAME(SQLITE_IOERR_SHMMAP),
        LIBRARIAN_NAME(SQLITE_IOERR_SEEK), LIBRARIAN_NAME(SQLITE_IOERR_DELETE_NOENT),
        LIBRARIAN_NAME(SQLITE_IOERR_MMAP), LIBRARIAN_NAME(SQLITE_IOERR_GETTEMPPATH),
        LIBRARIAN_NAME(SQLITE_IOERR_CONVPATH),
#undef LIBRARIAN_NAME
    };
    return names;
}

int libraryCodeOfStep(int sqliteResult)
{
    switch (sqliteResult) {
    case SQLITE_OK:
    case SQLITE_DONE:
        return result::NoRow;
    case SQLITE_READONLY:
        return result::ReadOnly;
    case SQLITE_BUSY:
        return result::Busy;
    case SQLITE_INTERRUPT:
        return result::Interrupted;
    case SQLITE_CONSTRAINT:
        return result::ConstraintViolated;
    default:
        return result::StepFailed;
    }
}

struct Binder
{
    sqlite3_stmt* statement;
    int position;
    int operator()(int v) const { return sqlite3_bind_int(statement, position, v); }
    int operator()(long long v) const { return sqlite3_bind_int64(statement, position, v); }
    int operator()(const std::string& v) const
    {
        return sqlite3_bind_text(statement, position, v.c_str(), -1, SQLITE_TRANSIENT);
    }
    int operator()(double v) const { return sqlite3_bind_double(statement, position, v); }
    int operator()(float v) const { return sqlite3_bind_double(statement, position, static_cast<double>(v)); }
    int operator()(bool v) const { return sqlite3_bind_int(statement, position, v ? 1 : 0); }
    int operator()(const BlobData& v) const
    {
        if (v.empty())
            return sqlite3_bind_null(statement, position);
        return sqlite3_bind_blob(statement, position, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int operator()(NullValue) const { return sqlite3_bind_null(statement, position); }
};
} // namespace

std::string sqliteCodeName(int code)
{
    const auto& names = sqliteCodeNames();
    if (const auto it = names.find(code); it != names.end())
        return it->second;
    if (const auto it = names.find(code & 0xff); it != names.end())
        return it->second;
    return formatString("SQLITE_UNKNOWN(%d)", code);
}

StatementSqlite::StatementSqlite(LoggerFunction logger, sqlite3* handle, StatementDatabases databases)
    : LoggingObject(std::move(logger), std::string())
    , m_db(handle)
    , m_databases(std::move(databases))
{
}

StatementSqlite::~StatementSqlite()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

void StatementSqlite::initialize(DatabaseConnectionInterface& connection, const std::string& sql)
{
    m_sql = sql;
    m_mainDatabasePath = connection.databasePath();
    int attempts = 20;
    int rc = SQLITE_OK;
    for (;;) {
        --attempts;
        rc = sqlite3_prepare_v2(m_db, m_sql.c_str(), -1, &m_statement, nullptr);
        if (rc == SQLITE_BUSY && attempts > 0) {
            critical(*this) << "Got BUSY result from prepare, retrying ...";
            sleepRestarting(50'000'000);
            continue;
        }
        break;
    }
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        return;

    m_statement = nullptr;
    auto report = [&](auto&& line, const std::string& message) {
        line << message << "\n" << m_sql << "\n";
        writeStatusReport(line);
    };
    switch (rc) {
    case SQLITE_BUSY:
        report(critical(*this), "Error in StatementSqlite::initialize (busy)");
        break;
    case SQLITE_MISUSE:
        report(critical(*this), "Error in StatementSqlite::initialize (misuse)");
        break;
    case SQLITE_INTERRUPT:
        report(info(*this), "Error in StatementSqlite::initialize (interrupt)");
        break;
    default:
        report(critical(*this), "Error in StatementSqlite::initialize (" + std::to_string(rc) + ")");
        break;
    }
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)
        handleCorruption(*this, connection.database());
    throw exception(result::PrepareFailed, sqlite3_errstr(rc));
}

int StatementSqlite::bindValue(const DatabaseValue& value, int position)
{
    if (value.valueless_by_exception())
        return result::UnbindableValue;
    Binder binder;
    binder.statement = m_statement;
    binder.position = position;
    return std::visit(binder, value) == SQLITE_OK ? result::Ok : result::BindRefused;
}

int StatementSqlite::bindValues(const std::vector<DatabaseValue>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (const int rc = bindValue(values[i], static_cast<int>(i) + 1); rc != result::Ok)
            return rc;
    return result::Ok;
}

int StatementSqlite::executeForNextResult()
{
    if (!m_statement)
        return result::NoStatement;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return result::Ok;
    }
    m_hasRow = false;
    const int code = libraryCodeOfStep(rc);
    if (code == result::ConstraintViolated || code == result::StepFailed) {
        warning line(*this);
        line << "Error in StatementSqlite::executeForNextResult\n";
        writeStatusReport(line);
    }
    if (code == result::StepFailed) {
        const int dbError = sqlite3_errcode(m_db);
        if (dbError == SQLITE_NOTADB || dbError == SQLITE_CORRUPT)
            handleCorruption(*this, nullptr);
    }
    return code;
}

int StatementSqlite::execute()
{
    const int rc = executeForNextResult();
    m_hasRow = false;
    return rc == result::NoRow ? result::Ok : rc;
}

int StatementSqlite::executeWithValues(const std::vector<DatabaseValue>& values)
{
    if (m_statement)
        sqlite3_reset(m_statement);
    clearBindings();
    if (const int rc = bindValues(values); rc != result::Ok)
        return rc;
    return execute();
}

int StatementSqlite::clearBindings()
{
    if (m_statement && sqlite3_clear_bindings(m_statement) != SQLITE_OK)
        return result::ClearBindingsFailed;
    return result::Ok;
}

int StatementSqlite::getValue(DatabaseValueType type, int column, DatabaseValue& value)
{
    if (!m_hasRow)
        return result::NoRow;
    if (!m_statement)
        return result::NoStatement;
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        value = NullValue();
        return result::Ok;
    }
    try {
        switch (type) {
        case DatabaseValueType::Int:
            value = sqlite3_column_int(m_statement, column);
            return result::Ok;
        case DatabaseValueType::Int64:
            value = static_cast<long long>(sqlite3_column_int64(m_statement, column));
            return result::Ok;
        case DatabaseValueType::String:
        case DatabaseValueType::Date:
        case DatabaseValueType::Time: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
            const int bytes = sqlite3_column_bytes(m_statement, column);
            value = text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
            return result::Ok;
        }
        case DatabaseValueType::Double:
            value = sqlite3_column_double(m_statement, column);
            return result::Ok;
        case DatabaseValueType::Float:
            value = static_cast<float>(sqlite3_column_double(m_statement, column));
            return result::Ok;
        case DatabaseValueType::Bool:
            value = sqlite3_column_int(m_statement, column) != 0;
            return result::Ok;
        case DatabaseValueType::Blob: {
            const int bytes = sqlite3_column_bytes(m_statement, column);
            if (bytes <= 0) {
                value = NullValue();
                return result::Ok;
            }
            const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
            value = BlobData(data, data + bytes);
            return result::Ok;
        }
        default:
            return result::UnreadableType;
        }
    } catch (const std::exception& e) {
        if (type == DatabaseValueType::Date || type == DatabaseValueType::Time) {
            warning(*this) << "failure while reading " << (type == DatabaseValueType::Date ? "date " : "time ")
                           << "string from database: " << e.what();
        } else {
            warning(*this) << "failure while reading text from database: " << e.what();
        }
        if (type == DatabaseValueType::Blob)
            value = NullValue();
        return result::Ok;
    }
}

// The typed reads take the value straight from SQLite: the same results as
// going through getValue, without building a DatabaseValue per column. One
// column call per read: the handle's mutex is taken once, and the statement
// belongs to the thread that holds it.
sqlite3_value* StatementSqlite::columnValue(int column, int& rc)
{
    rc = result::Ok;
    if (!m_hasRow) {
        rc = result::NoRow;
        return nullptr;
    }
    if (!m_statement) {
        rc = result::NoStatement;
        return nullptr;
    }
    sqlite3_value* value = sqlite3_column_value(m_statement, column);
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        rc = result::NullValue;
        return nullptr;
    }
    return value;
}

int StatementSqlite::getInt(int column, int& out)
{
    int rc;
    if (sqlite3_value* value = columnValue(column, rc))
        out = sqlite3_value_int(value);
    return rc;
}

int StatementSqlite::getInt64(int column, long long& out)
{
    int rc;
    if (sqlite3_value* value = columnValue(column, rc))
        out = sqlite3_value_int64(value);
    return rc;
}

int StatementSqlite::getString(int column, std::string& out)
{
    int rc;
    if (sqlite3_value* value = columnValue(column, rc)) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (text)
            out.assign(text, static_cast<size_t>(sqlite3_value_bytes(value)));
        else
            out.clear();
    }
    return rc;
}

int StatementSqlite::getDouble(int column, double& out)
{
    int rc;
    if (sqlite3_value* value = columnValue(column, rc))
        out = sqlite3_value_double(value);
    return rc;
}

int StatementSqlite::getFloat(int column, float& out)
{
    int rc;
    if (sqlite3_value* value = columnValue(column, rc))
        out = static_cast<float>(sqlite3_value_double(value));
    return rc;
}

int StatementSqlite::getBool(int column, bool& out)
{
    int rc;
    if (sqlite3_value* value = columnValue(column, rc))
        out = sqlite3_value_int(value) != 0;
    return rc;
}

int StatementSqlite::getBlob(int column, BlobData& out)
{
    DatabaseValue value;
    if (const int rc = getValue(DatabaseValueType::Blob, column, value); rc != result::Ok)
        return rc;
    if (BlobData* held = std::get_if<BlobData>(&value)) {
        out = std::move(*held);
        return result::Ok;
    }
    return result::NullValue;
}

int StatementSqlite::visitValue(DatabaseValueType type, int column, DatabaseValueVisitor& visitor)
{
    DatabaseValue value;
    if (const int rc = getValue(type, column, value); rc != result::Ok)
        return rc;
    return visitor.visit(value);
}

int StatementSqlite::reset()
{
    clearBindings();
    return m_statement ? sqlite3_reset(m_statement) : SQLITE_OK;
}

void StatementSqlite::lock() { m_mutex.lock(); }

int StatementSqlite::unlock()
{
    const int rc = reset();
    m_mutex.unlock();
    return rc;
}

bool StatementSqlite::try_lock() { return m_mutex.try_lock(); }

StatementInterface* StatementSqlite::findByType(const std::type_info& type)
{
    return typeid(*this) == type ? this : nullptr;
}

void StatementSqlite::writeStatusReport(std::ostream& out) const
{
    const int code = sqlite3_errcode(m_db);
    out << "StatementSqlite (" << static_cast<const void*>(this) << "), Status: "
        << (code == SQLITE_OK ? "Ok" : code == SQLITE_INTERRUPT ? "Interrupted" : "Error") << std::endl;
    out << "* Main db filename: " << std::filesystem::path(m_mainDatabasePath).filename().string() << std::endl;
    out << "* Query string: ";
    if (m_sql.size() > 100)
        out.write(m_sql.data(), 97) << "...";
    else
        out << m_sql;
    out << std::endl;
    if (code != SQLITE_OK && code != SQLITE_INTERRUPT)
        out << "* Error: " << sqliteCodeName(code) << " ( " << sqlite3_errmsg(m_db) << ")" << std::endl;
    out.flush();
}

std::shared_ptr<StatementInterface> throwOnConnectionError(DatabaseConnectionInterface& connection,
                                                           const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        throw exception(rc, std::string());
    return statement;
}

std::shared_ptr<StatementInterface> prepareStatementOrThrow(DatabaseConnectionInterface& connection,
                                                            const std::string& key, int id, const std::string& sql)
{
    if (auto cached = connection.cachedStatement(key, id))
        return cached;
    return connection.cacheStatement(key, id, throwOnConnectionError(connection, sql));
}
} // namespace librarian
