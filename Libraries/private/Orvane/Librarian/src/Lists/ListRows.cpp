#include "Librarian/src/Lists/ListRows.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Notifications.h"

namespace librarian
{
// ---- List ----

List::List()
{
    // Registers the table's columns with its layout.
    listTable();
    id.unassign();
    type.unassign();
    isExplicitlyExported.set(true);
    isExplicitlyExported.clearChanged();
}

List::~List()
{
    // The handlers read this object's columns: none may run past here.
    disconnectAll();
}

const std::string& List::tableName()
{
    static const std::string name = "List";
    return name;
}

const ColumnPositions<List>& List::columnPositions()
{
    return columnPositionsOf<List,
        &List::id,
        &List::type,
        &List::title,
        &List::path,
        &List::isFolder,
        &List::trackCount,
        &List::ordering,
        &List::isExplicitlyExported>();
}

int List::assignFromRow(StatementInterface& statement)
{
    const auto all = columns();
    for (size_t i = 0; i < all.size(); ++i) {
        DatabaseValue value;
        int read = statement.getValue(all[i]->valueType(), static_cast<int>(i), value);
        if (read == result::Ok)
            read = all[i]->fromDatabaseValue(value);
        if (read == result::NullValue && !all[i]->isPrimaryKey())
            read = result::Ok;
        if (read != result::Ok)
            return read;
        all[i]->clearChanged();
    }
    return result::Ok;
}

std::shared_ptr<List> List::create(int listType, const std::shared_ptr<Database>& database)
{
    auto list = std::make_shared<List>();
    list->type.set(listType);
    list->setDatabase(database);
    if (database)
        list->setLibrarian(database->librarian());
    return list;
}

void List::setDatabase(const std::shared_ptr<Database>& database)
{
    m_database = database;
    if (!database)
        return;
    m_databaseTypeBits = database->databaseType();
    if (!m_librarian.lock())
        setLibrarian(database->librarian());
}

void List::setLibrarian(const std::shared_ptr<Librarian>& librarian)
{
    if (librarian && !m_listening) {
        librarian->notifier()->registerHandler(this, &List::onTrackCountChanged);
        m_listening = true;
    }
    m_librarian = librarian;
}

int64_t List::getUniversalId() const
{
    const auto database = m_database.lock();
    if (!database || id.isNull())
        return -1;
    return database->getUniversalListId(id.value(), type.value());
}

bool List::linkDevice(const std::shared_ptr<Device>& device)
{
    if (!device)
        return false;
    std::erase_if(m_devices, [](const std::weak_ptr<Device>& linked) { return linked.expired(); });
    const std::string root = device->getRootPath();
    for (const auto& linked : m_devices)
        if (const auto live = linked.lock(); live && live->getRootPath() == root)
            return false;
    m_devices.push_back(device);
    return true;
}

std::vector<std::shared_ptr<Device>> List::linkedDevices() const
{
    std::vector<std::shared_ptr<Device>> live;
    for (const auto& linked : m_devices)
        if (auto device = linked.lock())
            live.push_back(std::move(device));
    return live;
}

void List::onTrackCountChanged(const ListNotification::TrackCountChanged& changed)
{
    bool named = false;
    if (const auto* universal = std::get_if<long long>(&changed.list)) {
        named = *universal == getUniversalId();
    } else if (const auto* listPath = std::get_if<ListNotification::ListPath>(&changed.list)) {
        const auto database = m_database.lock();
        named = listPath->type == type.value() && listPath->path == pathNames() &&
                (listPath->databaseUuid.empty() || (database && listPath->databaseUuid == database->uuid()));
    }
    if (!named)
        return;
    int count = 0;
    if (countTracks(count) == result::Ok)
        trackCount.set(count);
}

int List::writeRow(DatabaseConnectionInterface& connection)
{
    if (path.value().empty())
        path.set(title.value() + ";");
    const auto database = connection.database();
    if (!database)
        return listresult::DatabaseGone;
    setDatabase(database);

    // A new list's id is one more than the largest of the table, drawn again
    // by the row inserter while another writer takes it first.
    return insert(connection);
}

int List::save()
{
    if (path.value().empty())
        path.set(title.value() + ";");
    const auto database = m_database.lock();
    if (!database)
        return listresult::DatabaseGone;
    const auto connection = database->getMetaDataConnection();
    if (!connection)
        return listresult::NoMetadataConnection;
    const int rc = listsql::execute(*connection, "ListListidListtype", 10,
                                    "UPDATE List SET title = ? , path = ? , isFolder = ? , ordering = ? , "
                                    "isExplicitlyExported = ?  WHERE id = ? AND type = ?",
                                    {title.toDatabaseValue(), path.toDatabaseValue(), isFolder.toDatabaseValue(),
                                     ordering.toDatabaseValue(), isExplicitlyExported.toDatabaseValue(),
                                     id.toDatabaseValue(), type.toDatabaseValue()});
    if (rc != result::Ok)
        return rc;
    for (AbstractValue* column : columns())
        column->clearChanged();
    postTitleChanged(*connection, *this);
    return result::Ok;
}

void List::assignColumns(const List& other)
{
    const auto from = const_cast<List&>(other).columns();
    const auto to = columns();
    for (size_t i = 0; i < to.size(); ++i)
        to[i]->fromDatabaseValue(from[i]->toDatabaseValue());
}

void List::postTitleChanged(DatabaseConnectionInterface& connection, const List& list)
{
    auto librarian = list.m_librarian.lock();
    if (!librarian)
        librarian = connection.librarian();
    if (!librarian)
        return;
    std::shared_ptr<List> shared = std::const_pointer_cast<List>(list.weak_from_this().lock());
    if (!shared) {
        shared = std::make_shared<List>();
        shared->assignColumns(list);
        shared->setDatabase(list.m_database.lock());
        shared->setLibrarian(librarian);
    }
    listsql::notifyAfterCommit(*librarian, connection, ListNotification::TitleChanged{shared, false});
}

std::vector<std::string> List::splitListPath(const std::string& text)
{
    std::vector<std::string> names;
    if (text.empty())
        return names;
    if (text.back() != ';')
        throw exception(listresult::InvalidPath, "List path is invalid");
    size_t start = 0;
    for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string List::joinListPath(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        if (name.empty() || name.find(';') != std::string::npos)
            throw exception(listresult::InvalidPath, "List path is invalid");
    std::string text;
    for (const auto& name : names)
        text += name + ";";
    return text;
}

int List::setPath(const std::vector<std::string>& names)
{
    std::string text;
    try {
        text = joinListPath(names);
    } catch (const exception& e) {
        return e.code;
    }
    path.set(text);
    title.set(names.empty() ? std::string() : names.back());
    return result::Ok;
}

std::vector<std::string> List::pathNames() const
{
    try {
        return splitListPath(path.value());
    } catch (const exception&) {
        return {};
    }
}

// ---- ListTrackList ----

ListTrackList::ListTrackList()
{
    listTrackListTable();
    id.unassign();
}

const std::string& ListTrackList::tableName()
{
    static const std::string name = "ListTrackList";
    return name;
}

const ColumnPositions<ListTrackList>& ListTrackList::columnPositions()
{
    return columnPositionsOf<ListTrackList,
        &ListTrackList::id,
        &ListTrackList::listId,
        &ListTrackList::listType,
        &ListTrackList::trackId,
        &ListTrackList::trackIdInOriginDatabase,
        &ListTrackList::databaseUuid,
        &ListTrackList::trackNumber>();
}

int ListTrackList::writeRow(DatabaseConnectionInterface& connection)
{
    return rows::insertRow(connection, columns());
}

// ---- ListParentList ----

ListParentList::ListParentList() { listParentListTable(); }

const std::string& ListParentList::tableName()
{
    static const std::string name = "ListParentList";
    return name;
}

const ColumnPositions<ListParentList>& ListParentList::columnPositions()
{
    return columnPositionsOf<ListParentList,
        &ListParentList::listOriginId,
        &ListParentList::listOriginType,
        &ListParentList::listParentId,
        &ListParentList::listParentType>();
}

int ListParentList::writeRow(DatabaseConnectionInterface& connection) { return rows::insertRowIfMissing(connection, columns()); }

// ---- ListHierarchy ----

ListHierarchy::ListHierarchy() { listHierarchyTable(); }

const std::string& ListHierarchy::tableName()
{
    static const std::string name = "ListHierarchy";
    return name;
}

const ColumnPositions<ListHierarchy>& ListHierarchy::columnPositions()
{
    return columnPositionsOf<ListHierarchy,
        &ListHierarchy::listId,
        &ListHierarchy::listType,
        &ListHierarchy::listIdChild,
        &ListHierarchy::listTypeChild>();
}

int ListHierarchy::writeRow(DatabaseConnectionInterface& connection) { return rows::insertRowIfMissing(connection, columns()); }

int ListHierarchy::insertMissingRows(DatabaseConnectionInterface& connection, long long listId, int listType,
                                     const std::vector<std::pair<long long, int>>& lists)
{
    for (const auto& [childId, childType] : lists) {
        if (childId == listId)
            continue;
        ListHierarchy row;
        row.listId.set(listId);
        row.listType.set(listType);
        row.listIdChild.set(childId);
        row.listTypeChild.set(childType);
        if (const int rc = row.writeRow(connection); rc != result::Ok)
            return rc;
    }
    return result::Ok;
}
} // namespace librarian
