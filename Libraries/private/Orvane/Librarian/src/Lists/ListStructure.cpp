// The Librarian's tree of the lists of one type over the databases of every
// drive: the browser shows lists of the same path on two drives as one node
// whose children come from both.
#include "Librarian/Librarian.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListStructureNode.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>

namespace librarian
{
namespace
{
constexpr int kStructureNoLease = 20;
constexpr int kStructureNoMetadataConnection = 14;
constexpr int kStructureRootsStatement = 59;
// The SourceDatabase column follows the eight List columns.
constexpr int kStructureSourceColumn = 8;

using StructureFilter = std::vector<std::shared_ptr<DatabaseConnectionInterface>>;

std::string structureColumns(const std::string& qualifier)
{
    std::string text;
    for (const char* name : {"id", "type", "title", "path", "isFolder", "trackCount", "ordering",
                             "isExplicitlyExported"})
        text += (text.empty() ? "" : ", ") + qualifier + name;
    return text;
}

std::string schemaPrefix(const std::string& alias) { return alias.empty() ? std::string() : alias + "."; }

bool inFilter(const std::shared_ptr<Database>& database, const StructureFilter& filter)
{
    return database && std::any_of(filter.begin(), filter.end(), [&](const auto& connection) {
               return connection && connection->database() == database;
           });
}

std::shared_ptr<MultipleDatabaseConnectionInterface> leaseStructureConnection(
    const std::shared_ptr<MultipleDatabaseConnectionPool>& pool)
{
    if (!pool)
        return nullptr;
    try {
        return std::make_shared<UniqueMultipleConnection>(pool);
    } catch (const exception&) {
        return nullptr;
    }
}

// The lists a structure statement gives, each bound to the attached database
// its SourceDatabase names; a row whose database is gone is left out, as is
// an unreadable one when `dropUnreadable` (else its code ends the reading).
int readStructureLists(StatementInterface& statement, MultipleDatabaseConnectionInterface& connection,
                       bool dropUnreadable, std::vector<std::shared_ptr<List>>& out)
{
    const std::vector<AttachedDatabaseEntry> attached = connection.attachedEntries();
    int rc = result::Ok;
    while ((rc = statement.executeForNextResult()) == result::Ok) {
        auto list = std::make_shared<List>();
        if (const int read = list->assignFromRow(statement); read != result::Ok) {
            if (dropUnreadable)
                continue;
            return read;
        }
        int source = -1;
        if (statement.getInt(kStructureSourceColumn, source) != result::Ok || source < 0 ||
            static_cast<size_t>(source) >= attached.size())
            continue;
        const auto database = attached[static_cast<size_t>(source)].database.lock();
        if (!database)
            continue;
        list->setDatabase(database);
        out.push_back(std::move(list));
    }
    return rc == result::NoRow ? result::Ok : rc;
}

// A top-level list's path is its title: a stored path that says otherwise
// (empty, or left over from an older move) is mended in memory only.
void normaliseRootPath(List& list)
{
    std::vector<std::string> names;
    try {
        names = List::splitListPath(list.title.value() + ";");
        List::joinListPath(names);
    } catch (const exception&) {
        return;
    }
    list.setPath(names);
}

// Whether `path` is the path of `node` or of a node above it.
bool pathAbove(const ListStructureNode* node, const std::string& path)
{
    for (; node; node = node->parent())
        if (node->list() && node->list()->path.value() == path)
            return true;
    return false;
}

// Hangs a node for each list whose title the parent has not got yet, and
// lets `descend` fill it from the list's path names.
template <typename Descend>
int hangStructureNodes(ListStructureNode& parent, const std::vector<std::shared_ptr<List>>& lists,
                       const LoggingObject& logger, Descend&& descend)
{
    for (const auto& list : lists) {
        if (parent.hasChildWithTitle(list->title.value()))
            continue;
        if (pathAbove(&parent, list->path.value())) {
            LoggingObject::warning(logger) << "list " << list->path.value() << " lies below itself; left out";
            continue;
        }
        auto* node = new ListStructureNode(list, &parent);
        parent.addChild(node);
        std::vector<std::string> names;
        try {
            names = List::splitListPath(list->path.value());
        } catch (const exception& e) {
            return e.code;
        }
        if (const int rc = descend(*list, names, *node); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}
} // namespace

int Librarian::getListStructure(int listType, int flagMask, ListStructureOrder order, ListStructureNode* root)
{
    if (!root)
        return result::LogicError;
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool = m_searchPool;
    }
    // One lease serves the filter, the top level and every level below.
    const auto connection = leaseStructureConnection(pool);
    if (!connection)
        return kStructureNoLease;
    const StructureFilter filter = connection->attachedConnections(flagMask);
    const std::vector<AttachedDatabaseEntry> attached = connection->attachedEntries();
    const int kind = static_cast<int>(order);

    std::string sql;
    std::vector<DatabaseValue> values;
    for (size_t n = 0; n < attached.size(); ++n) {
        const auto database = attached[n].database.lock();
        if (!inFilter(database, filter))
            continue;
        const std::string number = std::to_string(n);
        const std::string schema = schemaPrefix(attached[n].alias);
        sql += (sql.empty() ? "SELECT " : " UNION SELECT ") + structureColumns("") + ", " + number +
               " AS SourceDatabase";
        if (kind == 1) {
            sql += ", UPPER(title) AS v";
        } else if (kind == 4 || kind == 5) {
            const auto device = getDeviceOfDatabase(*database);
            sql += ", " + std::string(device && device->flag() ? "-1" : number) + " AS DatabaseOrder";
        }
        sql += " FROM " + schema + "List INNER JOIN " + schema +
               "ListParentList AS j1 ON id = listOriginId AND type = listOriginType WHERE j1.listParentId = id AND "
               "type = ?";
        values.push_back(listType);
    }
    // No database of the mask: an empty tree.
    if (sql.empty())
        return result::Ok;
    switch (kind) {
    case 1: sql += " ORDER BY v ASC"; break;
    case 2: sql += " ORDER BY id ASC"; break;
    case 3: sql += " ORDER BY id DESC"; break;
    case 4: sql += " ORDER BY DatabaseOrder ASC, id ASC"; break;
    case 5: sql += " ORDER BY DatabaseOrder DESC, id ASC"; break;
    case 6: sql += " ORDER BY ordering ASC"; break;
    default: break;
    }

    std::vector<std::shared_ptr<List>> roots;
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = connection->prepare(sql, statement); rc != result::Ok)
            return rc;
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues(values); rc != result::Ok)
            return rc;
        if (const int rc = readStructureLists(*statement, *connection, false, roots); rc != result::Ok)
            return rc;
    }
    for (const auto& list : roots)
        normaliseRootPath(*list);
    return hangStructureNodes(*root, roots, *this,
                              [&](const List&, const std::vector<std::string>& names, ListStructureNode& node) {
                                  return addChildListStructure(connection, listType, names, filter, order, &node);
                              });
}

int Librarian::getListStructureOfDatabase(int listType, const std::shared_ptr<Database>& database,
                                          ListStructureOrder order, ListStructureNode* root)
{
    if (!root)
        return result::LogicError;
    const auto metaData = database ? database->getMetaDataConnection() : nullptr;
    if (!metaData)
        return kStructureNoMetadataConnection;
    const int kind = static_cast<int>(order);
    std::string sql = "SELECT " + structureColumns("") +
                      " FROM List INNER JOIN ListParentList AS j1 ON id = listOriginId AND type = listOriginType "
                      "WHERE j1.listParentId = id AND type = ?";
    switch (kind) {
    case 1: sql += " ORDER BY UPPER(title) ASC"; break;
    case 2: sql += " ORDER BY id ASC"; break;
    case 3: sql += " ORDER BY id DESC"; break;
    case 6: sql += " ORDER BY ordering ASC"; break;
    default: break;
    }

    std::vector<std::shared_ptr<List>> roots;
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = cachedOrPrepared(*metaData, "List" + std::to_string(kind), kStructureRootsStatement, sql,
                                            statement);
            rc != result::Ok)
            return rc;
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({listType}); rc != result::Ok)
            return rc;
        int rc = result::Ok;
        while ((rc = statement->executeForNextResult()) == result::Ok) {
            auto list = std::make_shared<List>();
            if (list->assignFromRow(*statement) != result::Ok)
                continue;
            list->setDatabase(database);
            roots.push_back(std::move(list));
        }
        if (rc != result::NoRow)
            return rc;
    }
    std::shared_ptr<MultipleDatabaseConnectionPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool = m_searchPool;
    }
    const StructureFilter filter{metaData};
    return hangStructureNodes(*root, roots, *this,
                              [&](const List&, const std::vector<std::string>& names, ListStructureNode& node) {
                                  const auto connection = leaseStructureConnection(pool);
                                  if (!connection)
                                      return result::NoDatabaseToPrepareOn;
                                  return addChildListStructure(connection, listType, names, filter, order, &node);
                              });
}

int Librarian::addChildListStructure(const std::shared_ptr<MultipleDatabaseConnectionInterface>& connection,
                                     int listType, const std::vector<std::string>& pathNames,
                                     const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& filter,
                                     ListStructureOrder order, ListStructureNode* node)
{
    if (!connection)
        return result::NoDatabaseToPrepareOn;
    if (!node)
        return result::LogicError;
    std::vector<int64_t> parents;
    try {
        if (const int rc = List::findListIdsByPathInDatabases(*connection, filter, listType, pathNames, parents);
            rc != result::Ok)
            return rc;
    } catch (const exception& e) {
        return e.code;
    }
    if (parents.empty())
        return result::Ok;

    const int kind = static_cast<int>(order);
    const std::vector<AttachedDatabaseEntry> attached = connection->attachedEntries();
    std::string sql;
    std::vector<DatabaseValue> values;
    for (size_t n = 0; n < attached.size(); ++n) {
        const auto database = attached[n].database.lock();
        if (!database)
            continue;
        const auto known = std::find_if(parents.begin(), parents.end(),
                                        [&](int64_t id) { return database->hasBimapEntry(id); });
        if (known == parents.end())
            continue;
        const auto [parentId, parentType] = database->bimapEntry(*known);
        const std::string schema = schemaPrefix(attached[n].alias);
        sql += (sql.empty() ? "SELECT " : " UNION SELECT ") + structureColumns("j.") + ", " + std::to_string(n) +
               " AS SourceDatabase, ";
        if (kind == 2 || kind == 3)
            sql += "j.id AS v ";
        else if (kind == 6)
            sql += "j.ordering AS v ";
        else
            sql += "UPPER(j.title) AS v ";
        sql += "FROM " + schema + "List AS j INNER JOIN " + schema +
               "ListParentList AS cpl ON j.id = cpl.listOriginId AND j.type = cpl.listOriginType WHERE "
               "cpl.listParentId = ? AND cpl.listParentType = ? AND cpl.listParentId != cpl.listOriginId";
        values.push_back(parentId);
        values.push_back(parentType);
    }
    // The databases that held the path went away meanwhile.
    if (sql.empty())
        return result::Ok;
    if (kind == 4)
        sql += " ORDER BY SourceDatabase ASC";
    else if (kind == 5)
        sql += " ORDER BY SourceDatabase DESC";
    else if (kind == 3)
        sql += " ORDER BY v DESC";
    else
        sql += " ORDER BY v ASC";

    std::vector<std::shared_ptr<List>> children;
    {
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = connection->prepare(sql, statement); rc != result::Ok)
            return rc;
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues(values); rc != result::Ok)
            return rc;
        if (const int rc = readStructureLists(*statement, *connection, true, children); rc != result::Ok)
            return rc;
    }
    return hangStructureNodes(*node, children, *this,
                              [&](const List& child, const std::vector<std::string>& names, ListStructureNode& into) {
                                  return addChildListStructure(connection, child.type.value(), names, filter, order,
                                                               &into);
                              });
}
} // namespace librarian
