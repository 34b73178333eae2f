#include "Librarian/src/Columns/TrackRow.h"

#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace librarian
{
namespace
{
// Runs `write` inside the connection's open transaction, or inside one of
// its own, so that a row never lands without its category rows.
template <typename Write>
int inTransaction(DatabaseConnectionInterface& connection, Write&& write)
{
    const bool own = !connection.isInTransaction();
    if (own)
        if (const int rc = connection.beginTransaction(); rc != result::Ok)
            return rc;
    const int rc = write();
    if (!own)
        return rc;
    if (rc != result::Ok) {
        connection.rollbackTransaction();
        return rc;
    }
    return connection.commitTransaction();
}
} // namespace

TrackRow::TrackRow()
    : categories(makeTrackCategoryValues())
{
    trackTable();
}

CategoryValue& TrackRow::category(const std::string& attribute)
{
    for (auto& value : categories)
        if (attribute == value.column().attribute)
            return value;
    throw std::out_of_range("no track attribute " + attribute);
}

const CategoryValue& TrackRow::category(const std::string& attribute) const
{
    return const_cast<TrackRow*>(this)->category(attribute);
}

void TrackRow::setText(const std::string& attribute, const std::string& text) { category(attribute).set(text); }

std::string TrackRow::text(const std::string& attribute) const
{
    const auto& value = category(attribute);
    const auto* text = std::get_if<std::string>(&value.value());
    return value.isNull() || !text ? std::string() : *text;
}

TrackRow::TrackRow(const TrackRow& other)
    : MappingClass<TrackRow>()
{
    *this = other;
}

TrackRow& TrackRow::operator=(const TrackRow& other)
{
    if (this == &other)
        return *this;
    auto mine = columns();
    const auto theirs = const_cast<TrackRow&>(other).columns();
    for (size_t i = 0; i < mine.size(); ++i) {
        if (!(theirs[i]->isPrimaryKey() && theirs[i]->unassignedFlag()))
            mine[i]->fromDatabaseValue(theirs[i]->toDatabaseValue());
        mine[i]->setChanged(theirs[i]->isChanged());
    }
    categories = other.categories;
    return *this;
}

const ColumnPositions<TrackRow>& TrackRow::columnPositions()
{
    return columnPositionsOf<TrackRow,
        &TrackRow::id,
        &TrackRow::playOrder,
        &TrackRow::length,
        &TrackRow::lengthCalculated,
        &TrackRow::bpm,
        &TrackRow::year,
        &TrackRow::path,
        &TrackRow::filename,
        &TrackRow::bitrate,
        &TrackRow::bpmAnalyzed,
        &TrackRow::trackType,
        &TrackRow::isExternalTrack,
        &TrackRow::uuidOfExternalDatabase,
        &TrackRow::idTrackInExternalDatabase,
        &TrackRow::idAlbumArt,
        &TrackRow::fileBytes,
        &TrackRow::pdbImportKey,
        &TrackRow::uri,
        &TrackRow::isBeatGridLocked>();
}

const std::string& TrackRow::tableName()
{
    static const std::string name = "Track";
    return name;
}

int TrackRow::visitColumns() const
{
    if (MappingClass<TrackRow>::visitColumns() != 0)
        return 1;
    for (const auto& value : categories)
        if (value.isModified())
            return 1;
    return 0;
}

void TrackRow::updateCalculatedLength()
{
    if (lengthCalculated.isNull())
        lengthCalculated.set(lengthCalculated.value());
    const int seconds = std::max(1, length.value());
    lengthCalculated.set(seconds);
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    category("lengthText").set(std::string(text));
}

int TrackRow::insert(DatabaseConnectionInterface& connection)
{
    // A row whose id the table draws cannot have category rows yet (ids are
    // never used twice); one with an id of its own replaces what is there.
    const bool newId = id.unassignedFlag();
    const int rc = inTransaction(connection, [&] {
        if (const int rc = rows::insertRow(connection, columns()); rc != result::Ok)
            return rc;
        for (const auto& value : categories)
            if (!value.isNull())
                if (const int rc = newId ? value.storeForNewTrack(connection, id.value())
                                         : value.store(connection, id.value());
                    rc != result::Ok)
                    return rc;
        return result::Ok;
    });
    if (rc == result::Ok)
        for (auto& value : categories)
            value.clearModified();
    return rc;
}

int TrackRow::update(DatabaseConnectionInterface& connection)
{
    const int rc = inTransaction(connection, [&] {
        if (const int rc = rows::updateChangedColumns(connection, columns()); rc != result::Ok)
            return rc;
        for (const auto& value : categories)
            if (value.isModified())
                if (const int rc = value.store(connection, id.value()); rc != result::Ok)
                    return rc;
        return result::Ok;
    });
    if (rc == result::Ok)
        for (auto& value : categories)
            value.clearModified();
    return rc;
}

int TrackRow::read(DatabaseConnectionInterface& connection, long long trackId)
{
    id.set(trackId);
    if (const int rc = rows::readRow(connection, columns()); rc != result::Ok)
        return rc;
    return readCategories(connection);
}

int TrackRow::readCategories(DatabaseConnectionInterface& connection)
{
    for (auto& value : categories) {
        if (value.column().storage != CategoryStorage::MetaData &&
            value.column().storage != CategoryStorage::MetaDataInteger)
            continue;
        if (const int rc = value.load(connection, id.value()); rc != result::Ok)
            return rc;
        value.clearModified();
    }
    return result::Ok;
}

namespace
{
// Rows written by one statement. The Track table's insert trigger makes
// SQLite keep a statement journal, which copies every page the statement
// touches (the table and its nine indexes) once per statement: rows that
// share a statement share that cost.
constexpr size_t kRowsPerStatement = 50;
const std::string kBatchInsertKey = "TrackRowsInsert";

bool fitsSharedStatement(TrackRow& track)
{
    // A row keeps its place in the answer by its path, which the table
    // holds once; a row without one, or with an id of its own, goes alone.
    return track.id.unassignedFlag() && !track.path.isNull();
}

// Inserts tracks[first, last) with one statement and writes their new ids
// into `ids`; the rows themselves are left as they are.
int insertSharedStatement(DatabaseConnectionInterface& connection, std::vector<TrackRow>& tracks, size_t first,
                          size_t last, std::vector<long long>& ids)
{
    const size_t count = last - first;
    std::shared_ptr<StatementInterface> statement =
        connection.cachedStatement(kBatchInsertKey, static_cast<int>(count));
    if (!statement) {
        const auto columns = tracks[first].columns();
        std::string names;
        std::string marks;
        for (AbstractValue* column : columns) {
            names += (names.empty() ? "" : ", ") + column->columnName();
            marks += marks.empty() ? "( ?" : ", ?";
        }
        marks += " )";
        std::string sql = "INSERT INTO " + columns.front()->tableName() + " ( " + names + " ) VALUES " + marks;
        for (size_t i = 1; i < count; ++i)
            sql += ", " + marks;
        sql += " RETURNING id, path";
        if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
            return rc;
        if (!statement)
            return result::NoStatement;
        connection.cacheStatement(kBatchInsertKey, static_cast<int>(count), statement);
    }
    std::vector<DatabaseValue> values;
    std::unordered_map<std::string, size_t> rowOfPath;
    for (size_t i = first; i < last; ++i) {
        for (AbstractValue* column : tracks[i].columns())
            values.push_back(column->isPrimaryKey() ? DatabaseValue(NullValue()) : column->toDatabaseValue());
        rowOfPath.emplace(tracks[i].path.value(), i);
    }
    StatementLock lock(*statement);
    statement->reset();
    statement->clearBindings();
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    size_t answered = 0;
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        long long id = -1;
        std::string path;
        if (const int read = statement->getInt64(0, id); read != result::Ok)
            return read;
        if (const int read = statement->getString(1, path); read != result::Ok)
            return read;
        const auto row = rowOfPath.find(path);
        if (row == rowOfPath.end() || ids[row->second] != -1)
            return result::LogicError;
        ids[row->second] = id;
        ++answered;
    }
    statement->reset();
    if (rc != result::NoRow)
        return rc;
    return answered == count ? result::Ok : result::LogicError;
}
} // namespace

int insertTracks(DatabaseConnectionInterface& connection, std::vector<TrackRow>& tracks)
{
    // The rows get their ids only once the batch is in: a failed batch leaves
    // them as they were.
    std::vector<long long> ids(tracks.size(), -1);
    const bool ownTransaction = !connection.isInTransaction();
    if (ownTransaction)
        if (const int rc = connection.beginTransaction(); rc != result::Ok)
            return rc;
    const auto write = [&]() -> int {
        for (size_t first = 0; first < tracks.size();) {
            size_t last = first;
            while (last < tracks.size() && last - first < kRowsPerStatement && fitsSharedStatement(tracks[last]))
                ++last;
            if (last - first < 2) {
                TrackRow alone = tracks[first];
                if (const int rc = alone.insert(connection); rc != result::Ok)
                    return rc;
                ids[first] = alone.id.value();
                ++first;
                continue;
            }
            if (const int rc = insertSharedStatement(connection, tracks, first, last, ids); rc != result::Ok)
                return rc;
            for (; first < last; ++first)
                for (const auto& value : tracks[first].categories)
                    if (!value.isNull())
                        if (const int rc = value.storeForNewTrack(connection, ids[first]); rc != result::Ok)
                            return rc;
        }
        return result::Ok;
    };
    if (const int rc = write(); rc != result::Ok) {
        if (ownTransaction)
            connection.rollbackTransaction();
        return rc;
    }
    if (ownTransaction)
        if (const int rc = connection.commitTransaction(); rc != result::Ok)
            return rc;
    for (size_t i = 0; i < tracks.size(); ++i) {
        tracks[i].id.set(ids[i]);
        for (AbstractValue* column : tracks[i].columns())
            column->clearChanged();
        for (auto& value : tracks[i].categories)
            value.clearModified();
    }
    return result::Ok;
}
} // namespace librarian
