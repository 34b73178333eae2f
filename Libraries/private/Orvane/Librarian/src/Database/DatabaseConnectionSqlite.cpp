#include "Librarian/src/Database/DatabaseConnectionSqlite.h"
#include "Librarian/src/Database/SqlNames.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseAlterationHelper.h"
#include "Librarian/src/Database/PersistentJournalLayer.h"
#include "Librarian/src/Database/RegexpFunction.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

namespace librarian
{
namespace
{
std::mutex temporaryNameMutex;
int temporaryNameCounter = 1;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

void sleepMilliseconds(long milliseconds)
{
    timespec request{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

// Transaction statements are cached under the empty key.
constexpr int kBeginStatement = 40;
constexpr int kEndStatement = 41;
constexpr int kRollbackStatement = 42;
constexpr int kAliveStatement = 52;
constexpr int kUuidStatement = 54;
constexpr int kReadVersionStatement = 53;
constexpr int kWriteVersionStatement = 55;
// Dirty pages a transaction may hold before SQLite writes some of them into
// the file ahead of the commit: 2048 pages are 8 MiB of the library's 4 KiB
// pages, a batch of several thousand tracks in a library of tens of thousands.
constexpr const char* kCacheSpillPragma = "PRAGMA cache_spill = 2048";
} // namespace

int DatabaseConnectionSqlite::busyHandler(void*, int calls)
{
    if (calls >= 600) {
        qCritical("Busy fail!");
        return 0;
    }
    sleepMilliseconds(calls <= 1 ? 1 : calls < 100 ? calls : 100);
    return calls + 1;
}

DatabaseConnectionSqlite::DatabaseConnectionSqlite(LoggerFunction logger, int schemaType, const std::string& path,
                                                   std::shared_ptr<Database> database, bool temporary)
    : DatabaseConnectionInterface(std::move(logger), std::string())
    , m_path(path)
    , m_schemaType(schemaType)
    , m_database(database)
    , m_temporary(temporary)
{
    openDatabaseConnection(schemaType, path, temporary);
}

DatabaseConnectionSqlite::~DatabaseConnectionSqlite()
{
    // A persistent journal outlives the connection unless the mode goes back.
    if (m_open && !startsWith(m_path, "net://") && !m_temporary)
        setJournalMode("DELETE");
    releaseDatabaseConnection();
}

void DatabaseConnectionSqlite::openDatabaseConnection(int schemaType, const std::string& path, bool temporary)
{
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    const std::shared_ptr<Database> owner = m_database.lock();
    if (!owner)
        return;

    std::string name = path;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    std::shared_ptr<Librarian> librarian;
    if (temporary) {
        // A shared-cache in-memory database: nothing is written to the
        // working directory.
        std::lock_guard<std::mutex> nameLock(temporaryNameMutex);
        if (name.find("file:memdb") == std::string::npos)
            name = "file:memdb" + std::to_string(temporaryNameCounter++) + "?mode=memory&cache=shared";
        flags |= SQLITE_OPEN_URI;
        librarian = owner->librarian();
    } else {
        librarian = owner->librarian();
        if (!librarian) {
            critical(*this) << "DatabaseConnectionSqlite::openDatabaseConnection(...) > unable to retrieve Librarian "
                               "from database";
            throw exception(result::NoLibrarian, "Unable to retrieve Librarian from database");
        }
        if (path != ":memory:" && !startsWith(path, "net://")) {
            namespace fs = std::filesystem;
            std::error_code ec;
            const fs::path folder = fs::path(path).parent_path();
            if (!fs::is_directory(path, ec) && !folder.empty() && !fs::exists(folder, ec)) {
                fs::create_directories(folder, ec);
                if (ec)
                    throw exception(result::CreateDirectoryFailed,
                                    "Unable to create directory: " + folder.string() + " (" + ec.message() + ")");
            }
        }
    }

    // The library's file layer serves real files of a Librarian that has one;
    // local files of one without go through the layer that keeps a
    // persistent journal's folder from being synced at every commit.
    const bool realFile = !temporary && path != ":memory:";
    const char* vfs = realFile && librarian ? librarian->fileLayerName() : nullptr;
    if (!vfs && realFile && !startsWith(path, "net://"))
        vfs = persistentJournalLayerName();
    m_vfsName = vfs ? vfs : "";

    std::error_code statusError;
    const bool existedBefore = !temporary && path != ":memory:" && std::filesystem::exists(name, statusError);

    if (sqlite3_open_v2(name.c_str(), &m_handle, flags, vfs) != SQLITE_OK) {
        const std::string message = m_handle ? sqlite3_errmsg(m_handle) : "out of memory";
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        critical(*this) << "Failed to open connection: " << message;
        throw exception(result::OpenFailed, std::string(vfs ? "Unable to open vfs connection: " : "Unable to open database: ")
                                                + name + " with error " + message);
    }
    m_open = true;

    // What the library's SQL relies on, set explicitly rather than taken from
    // however SQLite was built.
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    sqlite3_extended_result_codes(m_handle, 0);

    auto fail = [&](int code, const std::string& text) {
        critical(*this) << text;
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        m_open = false;
        throw exception(code, text);
    };

    // A file with tables but no Information table belongs to something else:
    // it is refused and left exactly as it was, never given a schema.
    if (existedBefore && !startsWith(path, "net://")
        && (schemaType == MetadataSchema || schemaType == PerformanceSchema)) {
        long long objects = 0;
        if (countSchemaObjects(objects) == result::Ok && objects > 0 && !tableOrViewExists("Information"))
            fail(result::OpenFailed, "Not a library database: " + path);
    }

    if (!temporary && path != ":memory:") {
        std::string mode;
        if (const int rc = getJournalMode(mode); rc != result::Ok)
            fail(rc, "Failed to read the journal mode of database: " + path);
        std::transform(mode.begin(), mode.end(), mode.begin(), ::toupper);
        if (mode != "PERSIST") {
            if (const int rc = setJournalMode("PERSIST"); rc != result::Ok)
                fail(rc, "Failed to set expected journal mode");
        }
        if (getJournalMode(mode) == result::Ok)
            debug(*this) << "Journal mode now:" << mode;
    }

    // Every write that fires a trigger or checks a foreign key keeps a
    // statement journal; in a temporary file that costs a score of writes per
    // inserted track.
    // A batch of tracks touches a page in most leaves of the text indexes,
    // more pages than the cache holds: spilling them in mid-transaction costs
    // two more journal syncs and writes pages twice. The cache may grow to the
    // spill limit during a transaction and shrinks back at its end.
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA recursive_triggers = OFF",
                               "PRAGMA temp_store = MEMORY", kCacheSpillPragma}) {
        std::shared_ptr<StatementInterface> statement;
        int rc = prepare(pragma, statement);
        if (rc == result::Ok)
            rc = statement->execute();
        if (rc != result::Ok)
            fail(rc, std::string("Failed to run \"") + pragma + "\" on database: " + path + " (Error code: "
                         + std::to_string(rc) + ")");
    }

    if (sqlite3_busy_handler(m_handle, &DatabaseConnectionSqlite::busyHandler, this) != SQLITE_OK)
        fail(result::OpenFailed, "Unable to set busy handler to database");

    if (sqlite3_create_function_v2(m_handle, "REGEXP", 2, SQLITE_ANY, nullptr, &regexpFunction, nullptr, nullptr,
                                   nullptr)
        != SQLITE_OK)
        fail(result::OpenFailed, std::string("Database unable to inject REGEXP function. ") + sqlite3_errmsg(m_handle));

    // A file that never got past its schema creation (an interrupted first
    // open leaves a file without tables) is created again.
    if (!startsWith(path, "net://") && (!existedBefore || !tableOrViewExists("Information"))) {
        if (schemaType != MetadataSchema && schemaType != PerformanceSchema) {
            warning(*this) << "Database schema not supported yet!";
        } else if (librarian) {
            try {
                createSchema(*librarian);
            } catch (const exception& e) {
                fail(e.code, e.what());
            }
        }
    }

    std::shared_ptr<StatementInterface> uuidStatement;
    if (prepare("SELECT uuid FROM Information WHERE id = ?", uuidStatement) != result::Ok)
        return;
    cacheStatement("Information", kUuidStatement, uuidStatement);
    StatementLock statementLock(*uuidStatement);
    if (uuidStatement->bindValue(1, 1) == result::Ok && uuidStatement->executeForNextResult() == result::Ok) {
        std::string uuid;
        if (uuidStatement->getString(0, uuid) == result::Ok)
            m_databaseUuid = uuid;
    }
}

void DatabaseConnectionSqlite::createSchema(Librarian& librarian)
{
    const char* what = m_schemaType == MetadataSchema
        ? "Failed to check the existing tables of the meta data database in the "
        : "Failed to check the existing tables of the performance database in the ";
    const std::vector<SchemaStep> steps = librarian.schemaSteps(m_schemaType);
    // The whole schema is one transaction: a crash or a full disk leaves no
    // half-built file behind.
    if (const int rc = runTransactionStatement(kBeginStatement, "BEGIN IMMEDIATE TRANSACTION"); rc != result::Ok)
        throw exception(rc, "Failed starting transaction");
    for (size_t i = 0; i < steps.size(); ++i) {
        const int rc = steps[i](*this);
        if (rc != result::Ok) {
            runTransactionStatement(kRollbackStatement, "ROLLBACK TRANSACTION");
            throw exception(rc, what + std::to_string(i + 1) + " function call");
        }
    }
    if (const int rc = runTransactionStatement(kEndStatement, "END TRANSACTION"); rc != result::Ok) {
        runTransactionStatement(kRollbackStatement, "ROLLBACK TRANSACTION");
        throw exception(rc, "Commit failed, changes have been rolled back");
    }
}

bool DatabaseConnectionSqlite::wasReleased()
{
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    return !m_open;
}

void DatabaseConnectionSqlite::releaseDatabaseConnection()
{
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    {
        std::lock_guard<std::mutex> cacheLock(m_statementCacheMutex);
        m_statementCache.clear();
    }
    if (!m_open) {
        debug(*this) << "Called DatabaseConnectionSqlite::releaseDatabaseConnection (" << m_path
                     << ") which was already closed!";
        return;
    }
    {
        std::lock_guard<std::mutex> stateLock(m_stateMutex);
        m_inTransaction = false;
    }
    if (sqlite3_close_v2(m_handle) != SQLITE_OK) {
        critical(*this) << "Failure while closing database " << m_path << ":" << sqlite3_errmsg(m_handle);
        return;
    }
    m_handle = nullptr;
    m_open = false;
    debug(*this) << "Closed database " << m_path;
}

int DatabaseConnectionSqlite::interrupt()
{
    if (sqlite3* handle = m_handle)
        sqlite3_interrupt(handle);
    if (sqlite3* handle = m_integrityHandle)
        sqlite3_interrupt(handle);
    return result::Ok;
}

int DatabaseConnectionSqlite::isAlive()
{
    std::shared_ptr<StatementInterface> statement = cachedStatement(sqlnames::connectionStatementKey, kAliveStatement);
    if (!statement) {
        if (const int rc = prepare("SELECT 1", statement); rc != result::Ok)
            return rc;
        cacheStatement(sqlnames::connectionStatementKey, kAliveStatement, statement);
    }
    StatementLock lock(*statement);
    return statement->execute();
}

DatabaseConnectionInterface* DatabaseConnectionSqlite::findByType(const std::type_info& type)
{
    return typeid(*this) == type ? this : nullptr;
}

int DatabaseConnectionSqlite::prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out)
{
    if (!m_open)
        return result::NotOpen;
    try {
        auto statement = std::make_shared<StatementSqlite>(loggerFunction(), m_handle,
                                                           StatementDatabases{{m_schemaType, m_database}});
        statement->initialize(*this, sql);
        out = std::move(statement);
        return result::Ok;
    } catch (const exception& e) {
        return e.code;
    } catch (...) {
        return result::PrepareFailed;
    }
}

int DatabaseConnectionSqlite::countSchemaObjects(long long& count)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepare("SELECT COUNT(*) FROM sqlite_master", statement); rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    return statement->getInt64(0, count);
}

bool DatabaseConnectionSqlite::existsQuery(const char* sql, const std::string& name)
{
    std::shared_ptr<StatementInterface> statement;
    if (prepare(sql, statement) != result::Ok)
        return false;
    bool exists = false;
    if (statement->bindValue(name, 1) != result::Ok || statement->executeForNextResult() != result::Ok
        || statement->getBool(0, exists) != result::Ok)
        return false;
    return exists;
}

bool DatabaseConnectionSqlite::tableExists(const std::string& name)
{
    return existsQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='table' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::viewExists(const std::string& name)
{
    return existsQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='view' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::tableOrViewExists(const std::string& name)
{
    return existsQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='table' OR type='view' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::triggerExists(const std::string& name)
{
    return existsQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='trigger' ) AND name=?", name);
}

int DatabaseConnectionSqlite::executeSql(const std::string& sql, const std::vector<DatabaseValue>& values)
{
    if (!m_open)
        return result::NotOpen;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepare(sql, statement); rc != result::Ok)
        return rc;
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    return statement->execute();
}

long long DatabaseConnectionSqlite::lastInsertRowId()
{
    if (!m_open)
        throw exception(result::NotOpen, std::string());
    return sqlite3_last_insert_rowid(m_handle);
}

int DatabaseConnectionSqlite::lastInsertRowIdInto(DatabaseValue& value)
{
    if (!m_open)
        return result::NotOpen;
    value = static_cast<long long>(sqlite3_last_insert_rowid(m_handle));
    return result::Ok;
}

std::string DatabaseConnectionSqlite::databasePath() { return m_path; }
std::shared_ptr<Database> DatabaseConnectionSqlite::database() { return m_database.lock(); }

std::shared_ptr<Librarian> DatabaseConnectionSqlite::librarian()
{
    const auto owner = m_database.lock();
    return owner ? owner->librarian() : nullptr;
}

int DatabaseConnectionSqlite::schemaType() { return m_schemaType; }
bool DatabaseConnectionSqlite::isTemporary() { return m_temporary; }
std::string DatabaseConnectionSqlite::identifierQuote() { return sqlnames::identifierQuote; }
std::string DatabaseConnectionSqlite::identifierOpenBracket() { return sqlnames::openingBracket; }
std::string DatabaseConnectionSqlite::identifierCloseBracket() { return sqlnames::closingBracket; }

std::string DatabaseConnectionSqlite::escapeForLike(const std::string& text, char& escape)
{
    if (text.empty() || text.find_first_of("%_") == std::string::npos) {
        escape = 0;
        return text;
    }
    const std::string& candidates = sqlnames::likeEscapeCandidates;
    bool escapeItself = false;
    escape = candidates.back();
    const auto free = std::find_if(candidates.begin(), candidates.end(),
                                   [&](char c) { return text.find(c) == std::string::npos; });
    if (free != candidates.end())
        escape = *free;
    else
        escapeItself = true;
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (c == '%' || c == '_' || (escapeItself && c == escape))
            out += escape;
        out += c;
    }
    return out;
}

std::shared_ptr<StatementInterface> DatabaseConnectionSqlite::cacheStatement(
    const std::string& key, int id, const std::shared_ptr<StatementInterface>& statement)
{
    std::lock_guard<std::mutex> lock(m_statementCacheMutex);
    auto& entry = m_statementCache[{key, id}];
    entry = statement;
    return entry;
}

std::shared_ptr<StatementInterface> DatabaseConnectionSqlite::cachedStatement(const std::string& key, int id)
{
    std::lock_guard<std::mutex> lock(m_statementCacheMutex);
    return m_statementCache[{key, id}];
}

int DatabaseConnectionSqlite::runTransactionStatement(int id, const char* sql)
{
    if (!m_open)
        return result::NotOpen;
    std::shared_ptr<StatementInterface> statement = cachedStatement(std::string(), id);
    if (!statement) {
        if (const int rc = prepare(sql, statement); rc != result::Ok)
            return rc;
        cacheStatement(std::string(), id, statement);
    }
    StatementLock lock(*statement);
    return statement->execute();
}

void DatabaseConnectionSqlite::endTransactionState()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_inTransaction = false;
}

int DatabaseConnectionSqlite::beginTransaction()
{
    const int rc = runTransactionStatement(kBeginStatement, "BEGIN IMMEDIATE TRANSACTION");
    if (rc == result::Ok) {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_inTransaction = true;
    }
    return rc;
}

int DatabaseConnectionSqlite::commitTransaction()
{
    if (!m_open)
        return result::NotOpen;
    const int rc = runTransactionStatement(kEndStatement, "END TRANSACTION");
    // The flag clears whatever END answered; after a failed END the caller
    // rolls back what SQLite still holds open.
    endTransactionState();
    return rc;
}

int DatabaseConnectionSqlite::rollbackTransaction()
{
    if (!m_open)
        return result::NotOpen;
    const int rc = runTransactionStatement(kRollbackStatement, "ROLLBACK TRANSACTION");
    endTransactionState();
    return rc;
}

bool DatabaseConnectionSqlite::isInTransaction()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_inTransaction;
}

std::string DatabaseConnectionSqlite::dateFormat()
{
    const auto owner = librarian();
    return owner ? owner->dateFormat() : "%d/%m/%Y";
}

std::string DatabaseConnectionSqlite::dateSortFormat() { return sqlnames::storageDateFormat; }

std::string DatabaseConnectionSqlite::dateTimeFormat()
{
    const auto owner = librarian();
    return owner ? owner->dateTimeFormat() : "%d/%m/%Y %H:%M";
}

std::string DatabaseConnectionSqlite::dateTimeSortFormat() { return sqlnames::storageDateTimeFormat; }

std::string DatabaseConnectionSqlite::sortableDateExpressionStart()
{
    return "strftime(" + identifierQuote() + dateSortFormat() + identifierQuote() + ", datetime(";
}

std::string DatabaseConnectionSqlite::unixTimeExpressionEnd()
{
    const std::string q = identifierQuote();
    return ", " + q + "unixepoch" + q + ", " + q + "localtime" + q + "))";
}

std::string DatabaseConnectionSqlite::sortableDateTimeExpressionStart()
{
    return "strftime(" + identifierQuote() + dateTimeSortFormat() + identifierQuote() + ", datetime(";
}

std::string DatabaseConnectionSqlite::unixTimeExpressionEnd2() { return unixTimeExpressionEnd(); }

void DatabaseConnectionSqlite::setDatabaseUuid(const std::string& uuid) { m_databaseUuid = uuid; }
std::string DatabaseConnectionSqlite::databaseUuid() { return m_databaseUuid; }

int DatabaseConnectionSqlite::writeDatabaseVersion(const DatabaseVersion& version)
{
    if (!m_open)
        return result::NotOpen;
    try {
        auto statement = prepareStatementOrThrow(*this, "Information", kWriteVersionStatement,
                                                 "UPDATE Information SET schemaVersionMajor = ?, schemaVersionMinor = "
                                                 "?, schemaVersionPatch = ? WHERE id = ?");
        StatementLock lock(*statement);
        return statement->executeWithValues(
            {version.majorVersion, version.minorVersion, version.patchVersion, 1});
    } catch (const exception& e) {
        return e.code;
    }
}

DatabaseVersion DatabaseConnectionSqlite::readDatabaseVersion()
{
    DatabaseVersion version;
    int rc = result::Ok;
    try {
        auto statement = prepareStatementOrThrow(
            *this, "Information", kReadVersionStatement,
            "SELECT schemaVersionMajor, schemaVersionMinor, schemaVersionPatch FROM Information WHERE id = ?");
        StatementLock lock(*statement);
        rc = statement->bindValue(1, 1);
        if (rc == result::Ok)
            rc = statement->executeForNextResult();
        if (rc == result::Ok)
            rc = statement->getInt(0, version.majorVersion);
        if (rc == result::Ok)
            rc = statement->getInt(1, version.minorVersion);
        if (rc == result::Ok)
            rc = statement->getInt(2, version.patchVersion);
    } catch (const exception& e) {
        rc = e.code;
    }
    if (rc != result::Ok) {
        version = DatabaseVersion();
        warning(*this) << "Failed to retrieve database version from database:" << m_path << "Error code:" << rc;
    }
    return version;
}

void DatabaseConnectionSqlite::markVacuumPending() { m_vacuumPending = true; }

int DatabaseConnectionSqlite::vacuumIfPending()
{
    if (!m_open)
        return result::NotOpen;
    if (!m_vacuumPending)
        return result::Ok;
    const int rc = vacuum();
    if (rc == result::Ok)
        m_vacuumPending = false;
    return rc;
}

int DatabaseConnectionSqlite::vacuum()
{
    if (!m_open)
        return result::NotOpen;
    if (startsWith(m_path, "net://"))
        return result::Ok;
    return executeSql("VACUUM", {});
}

int DatabaseConnectionSqlite::clearContents()
{
    if (!m_open)
        return result::NotOpen;
    auto run = [this](const std::string& sql, const std::vector<DatabaseValue>& values) {
        const int rc = executeSql(sql, values);
        if (rc == result::Ok)
            m_vacuumPending = true;
        return rc;
    };
    if (m_schemaType == PerformanceSchema)
        return run("DELETE FROM PerformanceData", {});
    if (m_schemaType != MetadataSchema)
        return result::UnknownSchemaType;
    for (const char* table : {"Track", "MetaData", "MetaDataInteger", "AlbumArt", "CopiedTrack", "ListHierarchy",
                              "ListParentList"})
        if (const int rc = run(std::string("DELETE FROM ") + table, {}); rc != result::Ok)
            return rc;
    for (int type = 0; type <= 5; ++type) {
        if (const int rc = run("DELETE FROM List WHERE type = ?", {type}); rc != result::Ok)
            return rc;
        if (const int rc = run("DELETE FROM ListTrackList WHERE listType = ?", {type}); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

std::string DatabaseConnectionSqlite::displayDateExpression(const std::string& expression)
{
    const std::string q = identifierQuote();
    return "strftime(" + q + dateFormat() + q + ", datetime(" + expression + unixTimeExpressionEnd();
}

std::string DatabaseConnectionSqlite::displayDateTimeExpression(const std::string& expression)
{
    const std::string q = identifierQuote();
    return "strftime(" + q + dateTimeFormat() + q + ", datetime(" + expression + unixTimeExpressionEnd();
}

int DatabaseConnectionSqlite::formatDateTime(unsigned int unixTime, std::string& out)
{
    if (!m_open)
        return result::NotOpen;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepare("SELECT " + displayDateTimeExpression(std::to_string(unixTime)), statement);
        rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    return statement->getString(0, out);
}

std::string DatabaseConnectionSqlite::likeWildcard() { return "%"; }

std::shared_ptr<DatabaseAlterationHelperInterface> DatabaseConnectionSqlite::createAlterationHelper()
{
    return std::make_shared<DatabaseAlterationHelperSqlite>(this);
}

std::shared_ptr<DatabaseConnectionInterface> DatabaseConnectionSqlite::sharedFromThis()
{
    return shared_from_this();
}

int DatabaseConnectionSqlite::checkIntegrity()
{
    if (!m_open)
        return result::NotOpen;
    if (m_integrityHandle)
        return result::Ok;
    int rc = result::Ok;
    if (sqlite3_open_v2(m_path.c_str(), &m_integrityHandle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        m_vfsName.empty() ? nullptr : m_vfsName.c_str())
        != SQLITE_OK) {
        rc = result::OpenFailed;
    } else {
        sqlite3_busy_handler(m_integrityHandle, &DatabaseConnectionSqlite::busyHandler, this);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_integrityHandle, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
            rc = result::PrepareFailed;
        } else if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (!text || std::string(text) != sqlnames::integrityAnswer) {
                critical(*this) << "Database " << m_path << " failed integrity check";
                rc = result::IntegrityCheckFailed;
            }
        } else {
            rc = result::StepFailed;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(m_integrityHandle);
    m_integrityHandle = nullptr;
    return rc;
}

int DatabaseConnectionSqlite::changeCount(int& out)
{
    out = m_handle ? sqlite3_changes(m_handle) : 0;
    return result::Ok;
}

std::string DatabaseConnectionSqlite::concatExpression(const std::vector<std::string>& parts, bool quote)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += " || ";
        out += quote ? "\"" + parts[i] + "\"" : parts[i];
    }
    return out;
}

int DatabaseConnectionSqlite::getJournalMode(std::string& out)
{
    out.clear();
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepare("PRAGMA journal_mode", statement); rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    return statement->getString(0, out);
}

int DatabaseConnectionSqlite::setJournalMode(const std::string& mode)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepare("PRAGMA journal_mode = " + mode, statement); rc != result::Ok) {
        warning(*this) << "Failed to set jounal mode of database: " << m_path << " (Error code: " << rc << ")";
        return rc;
    }
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    std::string reported;
    if (const int rc = statement->getString(0, reported); rc != result::Ok)
        return rc;
    std::string lower = mode;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (reported != lower)
        warning(*this) << "Failed to set jounal mode of database: " << m_path << " Journal mode is: " << reported;
    return result::Ok;
}
} // namespace librarian
