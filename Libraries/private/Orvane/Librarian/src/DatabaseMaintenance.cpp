// Work on the contents of a Database's two files rather than on its own
// state: emptying them, the played indicator, lists of one type, new lists in
// a path, tracks still to analyse, copied tracks, and the copy of a drive's
// legacy database files into its new library folder.
#include "Librarian/src/Database.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/Information.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/RowQuery.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace librarian
{
namespace
{
constexpr int kChildOrderingStatement = 66;
constexpr int kTopOrderingStatement = 67;
constexpr int kLegacyCopyFailed = 79;
const char* const kOrderingKey = "ListOrderingInPath";

// Universal ids of the local ids one statement selects, skipping those
// already collected.
int collectTrackIds(Database& database, DatabaseConnectionInterface& connection, const std::string& sql,
                    const std::vector<DatabaseValue>& values, std::set<int64_t>& seen, std::vector<int64_t>& ids)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    int rc;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        long long localId = 0;
        if (const int read = statement->getInt64(0, localId); read != result::Ok)
            return read;
        const int64_t universal = database.getUniversalTrackId(localId);
        if (seen.insert(universal).second)
            ids.push_back(universal);
    }
    return rc == result::NoRow ? result::Ok : rc;
}
} // namespace

int Database::clearPerformanceData()
{
    int metaDataResult = result::Ok;
    if (const auto connection = getMetaDataConnection()) {
        metaDataResult = connection->clearContents();
        if (metaDataResult != result::Ok)
            warning(*this) << "Failure while clearing meta data of database: " << connection->databasePath()
                           << " error code: " << metaDataResult;
    }
    int performanceResult = result::Ok;
    if (const auto connection = getPerformanceConnection()) {
        performanceResult = connection->clearContents();
        if (performanceResult != result::Ok)
            warning(*this) << "Failure while clearing performance data of database: " << connection->databasePath()
                           << " error code: " << performanceResult;
    }
    return metaDataResult != result::Ok ? metaDataResult : performanceResult;
}

int64_t Database::getCurrentPlayedIndiciator()
{
    {
        std::lock_guard<std::mutex> lock(m_playedIndicatorLock);
        if (m_hasPlayedIndicator)
            return m_playedIndicator;
    }
    const auto connection = getMetaDataConnection();
    Information information;
    std::lock_guard<std::mutex> lock(m_playedIndicatorLock);
    if (!m_hasPlayedIndicator && connection
        && Information::readSchemaVersion(*connection, information) == result::Ok) {
        m_playedIndicator = information.currentPlayedIndiciator.value();
        m_hasPlayedIndicator = true;
    }
    return m_playedIndicator;
}

void Database::setCurrentPlayedIndiciator(int64_t value)
{
    const auto connection = getMetaDataConnection();
    if (!connection)
        return;
    Information information;
    if (Information::readSchemaVersion(*connection, information) != result::Ok)
        return;
    information.currentPlayedIndiciator.set(value);
    if (information.currentPlayedIndiciator.isChanged()) {
        const int rc = information.update(*connection);
        if (rc != result::Ok)
            warning(*this) << "Failure while writing the played indicator. Error code: " << rc;
    }
    std::lock_guard<std::mutex> lock(m_playedIndicatorLock);
    m_playedIndicator = value;
    m_hasPlayedIndicator = true;
}

std::vector<std::shared_ptr<List>> Database::getAllPlaylists(int listType, int mask)
{
    std::vector<std::shared_ptr<List>> lists;
    if ((m_type & mask) == 0)
        return lists;
    const auto connection = getMetaDataConnection();
    if (!connection)
        return lists;
    List criteria;
    criteria.type.set(listType);
    int rc = rows::findWhere<List>(*connection, {&criteria.type}, true, lists);
    if (rc == result::Ok)
        rc = bindLists(shared_from_this(), lists);
    if (rc != result::Ok)
        warning(*this) << "failure while retrieving all playlists of database. errorCode: " << rc;
    return lists;
}

int Database::createListInPath(List& list, long long parentId, int parentType, int ordering, bool isFolder,
                               std::shared_ptr<List>* created)
{
    const auto connection = getMetaDataConnection();
    if (!connection)
        return listresult::NoConnection;
    const int listType = list.type.value();
    if (ordering == -1) {
        long long base = -1;
        const int rc = parentId != -1
                           ? listsql::selectInt64(*connection, kOrderingKey, kChildOrderingStatement,
                                            "SELECT MAX(ordering) FROM List WHERE (id, type) IN (SELECT listIdChild, "
                                            "listTypeChild FROM ListHierarchy WHERE listId = ? AND listType = ?)",
                                            {static_cast<long long>(parentId), parentType}, base)
                           : listsql::selectInt64(*connection, kOrderingKey, kTopOrderingStatement,
                                            "SELECT MAX(ordering) FROM List WHERE type = ?", {listType}, base);
        // No sibling yet (MAX over no row is NULL): the ordering the new row
        // already holds is the base.
        if (rc == result::NoRow || rc == result::NullValue)
            base = list.ordering.isNull() ? 0 : list.ordering.value();
        else if (rc != result::Ok)
            base = -1;
        ordering = static_cast<int>(base + 1);
    }
    list.ordering.set(ordering);
    list.isFolder.set(isFolder);
    if (const int rc = list.writeRow(*connection); rc != result::Ok)
        return rc;
    ListParentList link;
    link.listOriginId.set(list.id.value());
    link.listOriginType.set(listType);
    link.listParentId.set(parentId != -1 ? parentId : list.id.value());
    link.listParentType.set(parentId != -1 ? parentType : listType);
    if (const int rc = link.writeRow(*connection); rc != result::Ok)
        return rc;
    if (parentId != -1) {
        // The lists above the parent see the new list below them too, as the
        // parent does: every walk of the tree reads these rows.
        std::vector<std::shared_ptr<ListHierarchy>> ancestors;
        ListHierarchy criteria;
        criteria.listIdChild.set(parentId);
        criteria.listTypeChild.set(parentType);
        if (const int rc = rows::findWhere<ListHierarchy>(*connection, {&criteria.listIdChild, &criteria.listTypeChild},
                                                          true, ancestors);
            rc != result::Ok)
            return rc;
        std::vector<std::pair<long long, int>> keys = {{parentId, parentType}};
        for (const auto& ancestor : ancestors)
            keys.emplace_back(ancestor->listId.value(), ancestor->listType.value());
        for (const auto& [ancestorId, ancestorType] : keys)
            if (const int rc = ListHierarchy::insertMissingRows(*connection, ancestorId, ancestorType,
                                                                {{list.id.value(), listType}});
                rc != result::Ok)
                return rc;
    }
    auto stored = std::make_shared<List>();
    if (const int rc = List::findListById(list.id.value(), listType, *connection, *stored); rc != result::Ok)
        return rc;
    getUniversalListId(stored->id.value(), listType);
    if (created)
        *created = stored;
    if (const auto librarian = m_librarian.lock())
        listsql::notifyAfterCommit(*librarian, *connection, ListNotification::Added{stored});
    return result::Ok;
}

std::shared_ptr<TrackCollection> Database::findTracksToAnalyze(const bool& stop, std::mutex& stopLock)
{
    constexpr long long kIsAnalyzedType = 15;
    auto collection = std::make_shared<TrackCollection>();
    std::set<int64_t> seen;
    std::vector<int64_t> ids;
    const auto metaData = getMetaDataConnection();
    if (!metaData)
        return collection;
    if (const int rc = collectTrackIds(*this, *metaData,
                                       "SELECT id FROM MetaData WHERE type = ? AND (text = 0 OR text is NULL)",
                                       {kIsAnalyzedType}, seen, ids);
        rc != result::Ok) {
        warning(*this) << "Failure while finding tracks to analyze. Error code: " << rc;
        return collection;
    }
    collection->appendTracks(ids);
    {
        std::lock_guard<std::mutex> lock(stopLock);
        if (stop)
            return collection;
    }
    const auto performance = getPerformanceConnection();
    if (!performance)
        return collection;
    ids.clear();
    const int rc = collectTrackIds(*this, *performance, "SELECT id FROM PerformanceData WHERE isAnalyzed = 0", {},
                                   seen, ids);
    if (rc != result::Ok)
        warning(*this) << "Failure while finding tracks to analyze. Error code: " << rc;
    // What was read before a failure still needs its analysis.
    collection->appendTracks(ids);
    return collection;
}

int Database::insertCopiedTracks(std::vector<CopiedTrackEntry>& tracks, DatabaseInterruptor& interruptor,
                                 bool prepared)
{
    std::vector<TrackRow> rows;
    rows.reserve(tracks.size());
    for (const auto& entry : tracks) {
        if (!entry.row)
            continue;
        rows.push_back(*entry.row);
        // A copy is a new row here whatever its id was in its source.
        rows.back().id.unassign();
        if (!prepared)
            rows.back().updateCalculatedLength();
    }
    const auto metaData = getMetaDataConnection();
    if (!metaData)
        return listresult::NoConnection;
    const auto bound = InterruptableConnection::bindInterruptor(metaData, interruptor);
    if (!bound)
        return result::Interrupted;
    if (const int rc = insertTracks(*bound, rows); rc != result::Ok)
        return rc;
    const auto performance = getPerformanceConnection();
    size_t next = 0;
    for (auto& entry : tracks) {
        if (!entry.row)
            continue;
        const TrackRow& written = rows[next++];
        *entry.row = written;
        entry.copiedTrackId = getUniversalTrackId(written.id.value());
        if (!entry.performance)
            continue;
        if (!performance)
            return listresult::NoConnection;
        PerformanceDataRow copy;
        copy.id.set(written.id.value());
        PerformanceDataRow::assignValues(copy, *entry.performance);
        if (const int rc = copy.writeRow(*performance); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}

namespace
{
// Removes everything in `folder` but `keep`; false when anything stays.
bool emptyFolderExcept(const std::filesystem::path& folder, const std::filesystem::path& keep)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (const auto& entry : it) {
        if (entry.path() == keep)
            continue;
        std::filesystem::remove_all(entry.path(), ec);
        if (ec)
            return false;
    }
    return true;
}

bool isPerformanceFile(const std::filesystem::path& path)
{
    const std::string text = path.string();
    for (const char* name : {"/p.db", "/fsp.db", "/itp.db", "/sp.db", "/trp.db", "/stp.db", "/rbp.db"}) {
        const std::string suffix(name);
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Analysis results of an older program version are not trusted: the copy
// is to be analysed again, and its large waveforms go with them.
void resetAnalysis(const std::filesystem::path& file)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        throw std::runtime_error("Can't open database: " + file.string());
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(handle,
                                "UPDATE PerformanceData SET\nisAnalyzed = 0,\nhighResolutionWaveFormData = NULL;\nVACUUM",
                                nullptr, nullptr, &message);
    const std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    sqlite3_close(handle);
    if (rc != SQLITE_OK)
        throw std::runtime_error(text);
}
} // namespace

int copyLegacyDatabaseFiles(const std::string& target)
{
    namespace fs = std::filesystem;
    const fs::path targetFolder(target);
    const fs::path source = targetFolder.parent_path();
    const fs::path logPath = targetFolder / ".migration";
    std::error_code ec;
    if (!fs::exists(source, ec) || ec)
        return kLegacyCopyFailed;
    fs::create_directories(targetFolder, ec);
    if (ec)
        return kLegacyCopyFailed;
    std::ofstream log(logPath, std::ios::out | std::ios::trunc);
    if (!log)
        return kLegacyCopyFailed;
    if (!emptyFolderExcept(targetFolder, logPath))
        return kLegacyCopyFailed;
    try {
        // The copies are reset, never the old files: the program version
        // that wrote them may still be used with them.
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(source)) {
            if (!entry.is_regular_file())
                continue;
            const std::string extension = entry.path().extension().string();
            const std::string name = entry.path().filename().string();
            const bool journal = name.size() > 11 && name.compare(name.size() - 11, 11, ".db-journal") == 0;
            if (extension != ".db" && !journal)
                continue;
            const fs::path copy = targetFolder / entry.path().filename();
            fs::copy_file(entry.path(), copy, fs::copy_options::none);
            copies.push_back(copy);
        }
        for (const auto& copy : copies)
            if (isPerformanceFile(copy))
                resetAnalysis(copy);
    } catch (const std::exception& e) {
        log << e.what() << '\n';
        emptyFolderExcept(targetFolder, logPath);
        return kLegacyCopyFailed;
    }
    return result::Ok;
}
} // namespace librarian
