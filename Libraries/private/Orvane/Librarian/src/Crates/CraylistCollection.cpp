#include "Librarian/src/Crates/CraylistCollection.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/SqlNames.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/FilterValues.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackExpressions.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <optional>
#include <set>

namespace librarian
{
namespace
{
const std::set<std::string> kChainColumns = {"entityId", "trackId", "dbUuid", "trackPos"};

bool isNullSelection(const DatabaseValue& value) { return std::holds_alternative<NullValue>(value); }
} // namespace

int loadCraylistCollection(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                           const std::vector<std::string>& schemaNames, long long crateId,
                           const std::shared_ptr<TrackCollection>& collection)
{
    if (!connection || !collection)
        throw exception(result::NotOpen, std::string());
    const FilterValueSet filters = collection->getFilterSelection();
    const OrderRequest order = collection->order();
    const std::vector<std::string> schemas = schemaNames.empty() ? std::vector<std::string>{""} : schemaNames;
    const auto tablePrefix = [](const std::string& s) { return s.empty() ? std::string() : quotedIdentifier(s) + "."; };
    const auto alias = [](const std::string& s) { return s.empty() ? std::string("main") : quotedIdentifier(s); };
    const auto pick = [&](const std::string& name) {
        if (schemas.size() < 2)
            return name;
        std::string joined;
        for (const auto& s : schemas)
            joined += (joined.empty() ? "" : ", ") + alias(s) + "." + name;
        return "COALESCE(" + joined + ") ";
    };

    std::string sql = "SELECT entityId, trackId, dbUuid, trackPos FROM(\n";
    sql += "\n\t\t\tWITH OrderedList AS (\n\t\t\t\tSELECT id entityId, trackId, databaseUuid, 1 AS Position, "
           "membershipReference FROM CraylistEntities\n\t\t\t\tWHERE nextEntityId = 0 AND listId = ?\n\t\t\t\tUNION "
           "ALL\n\t\t\t\tSELECT c.id entityId, c.trackId, c.databaseUuid, l.Position + 1, c.membershipReference FROM "
           "CraylistEntities c\n\t\t\t\tINNER JOIN OrderedList l ON c.nextEntityId = l.entityId)\n\t\t";
    // Numbered before any entry is left out: trackPos is the place in the
    // crate, whichever drives are here.
    sql += ", Numbered AS (SELECT entityId, trackId, databaseUuid, membershipReference, ROW_NUMBER() OVER (ORDER BY "
           "Position DESC) trackPos FROM OrderedList)\n";
    sql += "SELECT entityId, trackPos, membershipReference,\n";
    sql += pick("id") + " trackId,\n" + pick("uuid") + " dbUuid\n";
    std::vector<DatabaseValue> values{DatabaseValue(crateId)};
    for (const auto& [category, selected] : filters)
        if (!selected.empty())
            sql += ",\n" + pick(categoryAliasName(category)) + " " + categoryAliasName(category);
    std::vector<int> sortColumns;
    for (const auto& [category, descending] : order)
        if (!kChainColumns.count(categoryAliasName(category)) && !categorySelectExpression(category).empty())
            sortColumns.push_back(category);
    for (size_t i = 0; i < sortColumns.size(); ++i)
        sql += (i == 0 ? ",\n" : ",\n") + pick(categoryAliasName(sortColumns[i])) + " " +
            categoryAliasName(sortColumns[i]);
    sql += "\n FROM Numbered\n";
    for (const auto& s : schemas) {
        const std::string p = tablePrefix(s);
        const std::string a = alias(s);
        sql += "\n\nLEFT JOIN (\nSELECT uuid, t.id, t.uuidOfExternalDatabase, t.idTrackInExternalDatabase\n";
        for (const auto& [category, selected] : filters)
            if (!selected.empty() && !categorySelectExpression(category).empty())
                sql += ",\n" + categorySelectExpression(category);
        for (const int category : sortColumns)
            sql += ",\n" + categorySelectExpression(category);
        // A track without any category row is still a track of the crate.
        sql += "\nFROM " + p + "Track t, " + p + "Information\nLEFT JOIN " + p + "MetaData m ON t.id=m.id\nLEFT JOIN " +
            p + "MetaDataInteger mi ON t.id=mi.id";
        sql += "\nGROUP BY t.id\n) " + a + "\nON\nCASE\nWHEN databaseUuid=" + a + ".uuid AND trackId=" + a +
            ".id THEN 1\nWHEN databaseUuid!=" + a + ".uuid AND (databaseUuid,trackId)=(" + a +
            ".uuidOfExternalDatabase," + a + ".idTrackInExternalDatabase) THEN 1\nELSE 0\nEND=1";
    }
    sql += "\nWHERE dbUuid IN (";
    for (size_t i = 0; i < schemas.size(); ++i)
        sql += (i == 0 ? "" : " UNION ") + std::string("SELECT uuid FROM ") + tablePrefix(schemas[i]) + "Information";
    sql += ") ";
    sql += "\n)\n\nWHERE trackId IS NOT NULL";
    for (const auto& [category, selected] : filters) {
        if (selected.empty())
            continue;
        const std::string name = categoryAliasName(category);
        std::string marks;
        bool withNull = false;
        for (const auto& value : selected) {
            if (isNullSelection(value)) {
                withNull = true;
                continue;
            }
            marks += (marks.empty() ? "" : ",") + std::string("?");
            values.push_back(value);
        }
        if (withNull)
            marks += (marks.empty() ? "" : ",") + std::string("''");
        sql += " AND\n" + (name == "bpmAnalyzed" ? "ROUND(" + name + ")" : name) + " IN(" + marks + ")";
    }
    if (!order.empty()) {
        sql += "\n ORDER BY ";
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string name = categoryAliasName(order[i].first);
            const bool text = trackColumnForSelector(order[i].first).isText();
            sql += (i == 0 ? "" : ", ") + (text ? "UPPER(" + name + ")" : name) + (order[i].second ? " DESC " : " ASC ");
        }
    }

    struct Row
    {
        long long entityId = 0, trackId = 0;
        std::string uuid;
        int position = 0;
    };
    std::vector<Row> rows;
    {
        const auto statement = throwOnConnectionError(*connection, sql);
        StatementLock lock(*statement);
        for (size_t i = 0; i < values.size(); ++i)
            if (const int rc = statement->bindValue(values[i], static_cast<int>(i) + 1); rc != result::Ok)
                throw exception(rc, std::string());
        int rc = result::Ok;
        while ((rc = statement->executeForNextResult()) == result::Ok) {
            Row row;
            bool complete = true;
            for (const int read : {statement->getInt64(0, row.entityId), statement->getInt64(1, row.trackId),
                                   statement->getString(2, row.uuid), statement->getInt(3, row.position)}) {
                if (read == result::NullValue)
                    complete = false;
                else if (read != result::Ok)
                    throw exception(read, std::string());
            }
            if (complete)
                rows.push_back(std::move(row));
        }
        if (rc != result::NoRow)
            throw exception(rc, std::string());
    }
    const auto librarian = connection->librarian();
    std::vector<TrackCollectionEntry> entries;
    std::shared_ptr<Database> database;
    std::string databaseUuid;
    for (const auto& row : rows) {
        if (!librarian)
            break;
        if (!database || row.uuid != databaseUuid) {
            database = librarian->getDatabaseByUuid(row.uuid);
            databaseUuid = row.uuid;
        }
        if (!database)
            continue;
        TrackCollectionEntry entry;
        entry.trackId = database->getUniversalTrackId(row.trackId);
        entry.position = row.position;
        entry.entryId = row.entityId;
        entries.push_back(entry);
    }
    return collection->appendEntries(entries);
}
} // namespace librarian
