#include "Librarian/src/Columns/TrackRow.h"

#include "Librarian/src/Database/DatabaseConnection.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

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

TrackRow::TrackRow(const TrackRow& other) { *this = other; }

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

std::vector<AbstractValue*> TrackRow::columns()
{
    return {&id,       &playOrder,     &length,      &lengthCalculated,
            &bpm,      &year,          &path,        &filename,
            &bitrate,  &bpmAnalyzed,   &trackType,   &isExternalTrack,
            &uuidOfExternalDatabase,   &idTrackInExternalDatabase,
            &idAlbumArt, &fileBytes,   &pdbImportKey, &uri,
            &isBeatGridLocked};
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
    const int rc = inTransaction(connection, [&] {
        if (const int rc = rows::insertRow(connection, columns()); rc != result::Ok)
            return rc;
        for (const auto& value : categories)
            if (!value.isNull())
                if (const int rc = value.store(connection, id.value()); rc != result::Ok)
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

int insertTracks(DatabaseConnectionInterface& connection, std::vector<TrackRow>& tracks)
{
    // The rows get their ids only once the batch is in: a failed batch leaves
    // them as they were.
    std::vector<TrackRow> written = tracks;
    const bool ownTransaction = !connection.isInTransaction();
    if (ownTransaction)
        if (const int rc = connection.beginTransaction(); rc != result::Ok)
            return rc;
    for (auto& track : written) {
        if (const int rc = track.insert(connection); rc != result::Ok) {
            if (ownTransaction)
                connection.rollbackTransaction();
            return rc;
        }
    }
    if (ownTransaction)
        if (const int rc = connection.commitTransaction(); rc != result::Ok)
            return rc;
    tracks = std::move(written);
    return result::Ok;
}
} // namespace librarian
