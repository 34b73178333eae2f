#include "Librarian/src/Search/TrackSearch.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace librarian
{
namespace
{
constexpr int kNoCollection = 86;
constexpr int kNoColumnForTexts = 90;
constexpr int kDatabaseGone = 21;
constexpr int kConditionQueryStatement = 2;
constexpr size_t kFirstBatch = 50;
constexpr size_t kLaterBatch = 500;

// Stored key numbers run along the circle of fifths, each major key followed
// by its relative minor, as the analyser and the decks number them.
const char* const kKeyNames[24] = {"C",  "Am",  "G",  "Em", "D",  "Bm",  "A",  "F#m", "E",  "C#m", "B",  "G#m",
                                   "F#", "Ebm", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm",  "Bb", "Gm",  "F",  "Dm"};

// The selector table: a category column id, or a Track column name.
struct Selector
{
    int categoryId;
    const char* plain;
};
const Selector kSelectors[35] = {
    {73, nullptr}, {74, nullptr},  {75, nullptr},  {0, "length"},         {81, nullptr},  {82, nullptr},
    {77, nullptr}, {0, "bpm"},     {0, "bpmAnalyzed"}, {88, nullptr},     {91, nullptr},  {0, "playOrder"},
    {76, nullptr}, {0, "year"},    {78, nullptr},  {79, nullptr},         {80, nullptr},  {0, "filename"},
    {84, nullptr}, {104, nullptr}, {85, nullptr},  {86, nullptr},         {89, nullptr},  {90, nullptr},
    {98, nullptr}, {99, nullptr},  {0, "id"},      {100, nullptr},        {92, nullptr},  {93, nullptr},
    {0, "drive"},  {102, nullptr}, {0, "fileBytes"}, {0, "id"},           {0, "isBeatGridLocked"},
};

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The comparison of a searched expression: equality for exact columns (the
// escaped text bound), else LIKE with the pattern bound.
std::string comparisonForSearch(bool exact, const PreparedSearchText& text, std::vector<DatabaseValue>& values)
{
    if (exact) {
        values.emplace_back(text.escaped);
        return " = ?";
    }
    values.emplace_back(text.pattern);
    std::string sql = " LIKE ? ";
    if (text.escape)
        sql += std::string("ESCAPE '") + text.escape + "' ";
    return sql;
}

std::string renderDate(DatabaseConnectionInterface& connection, const TrackColumnRef& column,
                       const std::string& expression)
{
    if (column.isDate())
        return connection.displayDateExpression(expression);
    if (column.isDateTime())
        return connection.displayDateTimeExpression(expression);
    return expression;
}

std::string categoryTypeText(const CategoryColumn& column) { return std::to_string(column.typeNumber); }

std::string driveName(const std::shared_ptr<Database>& database) { return searchDriveName(database); }

bool isPlayOrder(const TrackColumnRef& column)
{
    return column.category && column.category->storage == CategoryStorage::ListTrackList;
}

// One search text over the searched columns of one database: its
// alternatives joined by OR, with their values.
bool textCondition(DatabaseConnectionInterface& dialect, const std::string& prefix, const TrackSearchRequest& request,
                   const PreparedSearchText& text, std::string& sql, std::vector<DatabaseValue>& values)
{
    std::vector<std::string> alternatives;
    std::map<std::string, std::vector<const CategoryColumn*>> groups;
    for (const auto& column : request.columns) {
        if (column.isCategory()) {
            groups[column.category->table()].push_back(column.category);
            continue;
        }
        std::string expression = "t." + column.name;
        if (column.name == "bpmAnalyzed")
            expression = "round(" + expression + ", " + std::to_string(request.bpmDecimals) + ")";
        else if (column.name == "length")
            expression = "strftime('%M:%S', CAST(MAX(1," + expression + ")/86400.0 AS DATATIME))";
        alternatives.push_back(expression + comparisonForSearch(false, text, values));
    }
    for (const auto& [table, columns] : groups) {
        const CategoryColumn& first = *columns.front();
        const std::string value = std::string("m.") + first.valueColumn();
        // The unary plus keeps the type out of the index choice: a track's few
        // attribute rows are then read in one range of the id index, rather
        // than one primary-key lookup per searched type.
        const std::string type = std::string("+m.") + first.typeColumn();
        std::vector<std::string> inner;
        std::string shared;
        std::vector<DatabaseValue> sharedValues;
        std::vector<std::string> special;
        std::vector<DatabaseValue> specialValues;
        for (const CategoryColumn* column : columns) {
            if (column->isDate() || column->isDateTime()) {
                TrackColumnRef ref;
                ref.category = column;
                special.push_back("(" + type + " = " + categoryTypeText(*column) + " AND " +
                                  renderDate(dialect, ref, value) + comparisonForSearch(false, text, specialValues) +
                                  ")");
            } else if (column->exactMatch) {
                const auto keys = matchingKeys(text.escaped);
                // A text that names no key can match no key: no term, so
                // that a table holding nothing else searched is not read.
                if (keys.empty())
                    continue;
                std::string keyTerm = "(";
                for (size_t i = 0; i < keys.size(); ++i) {
                    keyTerm += (i ? " OR " : "") + value + " = ?";
                    specialValues.emplace_back(keys[i]);
                }
                keyTerm += ")";
                special.push_back("(" + type + " = " + categoryTypeText(*column) + " AND " + keyTerm + ")");
            } else {
                shared += (shared.empty() ? "" : ", ") + categoryTypeText(*column);
            }
        }
        if (!shared.empty()) {
            inner.push_back("(" + type + " IN (" + shared + ") AND " + value +
                            comparisonForSearch(false, text, sharedValues) + ")");
            values.insert(values.end(), sharedValues.begin(), sharedValues.end());
        }
        inner.insert(inner.end(), special.begin(), special.end());
        values.insert(values.end(), specialValues.begin(), specialValues.end());
        if (inner.empty())
            continue;
        std::string joined;
        for (const auto& term : inner)
            joined += (joined.empty() ? "" : " OR ") + term;
        alternatives.push_back(" EXISTS (SELECT m." + std::string(first.idColumn()) + " FROM " + prefix + table +
                               " m WHERE t.id = m." + first.idColumn() + " AND (" + joined + "))");
    }
    if (request.columns.empty())
        return false;
    if (alternatives.empty())
        alternatives.push_back("1 = 0 ");
    sql = "(";
    for (size_t i = 0; i < alternatives.size(); ++i)
        sql += (i ? " OR " : "") + alternatives[i];
    sql += ")";
    return true;
}

// The interruptor a connection was bound to, so that work done on behalf of
// its search stops with it; a fresh one for an unbound connection.
DatabaseInterruptor interruptorOf(MultipleDatabaseConnectionInterface& connection)
{
    auto* bound = dynamic_cast<InterruptableMultipleConnection*>(
        connection.findByType(typeid(InterruptableMultipleConnection)));
    return bound ? DatabaseInterruptor(bound->interruptor()) : DatabaseInterruptor();
}

void andTerm(std::string& where, const std::string& term)
{
    if (!where.empty())
        where += " AND ";
    where += term;
}
} // namespace

std::string searchDriveName(const std::shared_ptr<Database>& database)
{
    if (!database)
        return std::string();
    auto librarian = database->librarian();
    if (!librarian)
        return std::string();
    auto device = librarian->getDeviceOfDatabase(*database);
    if (!device)
        return std::string();
    return device->flag() ? "Main drive" : device->getRootPath();
}

TrackColumnRef trackColumnNamed(const std::string& name)
{
    TrackColumnRef ref;
    if (const CategoryColumn* category = categoryColumnByName(name)) {
        ref.name = category->attribute;
        ref.category = category;
        ref.type = category->valueType();
        ref.nullable = true;
        return ref;
    }
    if (name == "drive") {
        ref.name = name;
        ref.type = DatabaseValueType::String;
        return ref;
    }
    TrackRow prototype;
    for (AbstractValue* value : prototype.columns()) {
        if (value->columnName() == name) {
            ref.name = name;
            ref.type = value->valueType();
            ref.nullable = value->isNullable();
            return ref;
        }
    }
    ref.name = "id";
    return ref;
}

TrackColumnRef trackColumnForSelector(int selector)
{
    if (selector < 0 || selector >= 35)
        return trackColumnNamed("id");
    const Selector& s = kSelectors[selector];
    if (s.plain)
        return trackColumnNamed(s.plain);
    return trackColumnNamed(categoryColumnById(s.categoryId)->attribute);
}

std::vector<TrackColumnRef> defaultSearchColumns()
{
    std::vector<TrackColumnRef> columns;
    for (const char* name :
         {"filename", "title", "artist", "album", "genre", "comment", "label", "composer", "remixer", "key"})
        columns.push_back(trackColumnNamed(name));
    return columns;
}

PreparedSearchText prepareSearchText(const std::string& text)
{
    PreparedSearchText prepared;
    if (text.find_first_of("%_") == std::string::npos) {
        prepared.escaped = text;
    } else {
        // A character the text does not hold; only ASCII ones, since SQLite
        // wants the escape to be one whole character.
        static const std::string candidates = "\\!$&/()=*+?abcdefghijklmnopqrstuvwxyz";
        for (char c : candidates) {
            if (text.find(c) == std::string::npos) {
                prepared.escape = c;
                break;
            }
        }
        if (prepared.escape) {
            for (char c : text) {
                if (c == '%' || c == '_')
                    prepared.escaped += prepared.escape;
                prepared.escaped += c;
            }
        } else {
            // Every candidate occurs: the wildcards stay wildcards.
            prepared.escaped = text;
        }
    }
    if (!text.empty())
        prepared.pattern = "%" + prepared.escaped + "%";
    return prepared;
}

std::vector<std::string> splitSearchWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::vector<int> matchingKeys(const std::string& text)
{
    const std::string wanted = lower(trimmed(text));
    std::vector<int> keys;
    if (wanted.empty())
        return keys;
    for (int key = 0; key < 24; ++key)
        if (lower(kKeyNames[key]) == wanted)
            keys.push_back(key);
    return keys;
}

std::vector<KeySearchTerm> keySearchTerms(const std::string& text, const Database&)
{
    const std::string wanted = lower(trimmed(text));
    std::vector<KeySearchTerm> terms;
    if (wanted.empty())
        return terms;
    for (int key = 0; key < 24; ++key)
        if (lower(kKeyNames[key]).find(wanted) != std::string::npos)
            terms.push_back({0, std::to_string(key)});
    return terms;
}

const char* keyName(int key) { return key >= 0 && key < 24 ? kKeyNames[key] : ""; }

namespace track
{
std::string quoteIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool takesPart(const std::shared_ptr<Database>& database,
               const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections)
{
    return database && std::any_of(connections.begin(), connections.end(),
                                   [&](const auto& c) { return c && c->database() == database; });
}

std::string schemaPrefix(const std::string& alias)
{
    return alias.empty() ? std::string() : quoteIdentifier(alias) + ".";
}

int prepareWithValues(MultipleDatabaseConnectionInterface& connection, const std::string& sql,
                      const std::vector<DatabaseValue>& values, std::shared_ptr<StatementInterface>& out)
{
    if (const int rc = connection.prepare(sql, out); rc != result::Ok)
        return rc;
    if (!out)
        return result::NoStatement;
    return out->bindValues(values);
}

std::string filterCondition(const std::string& prefix, const TrackColumnRef& column,
                            const std::vector<DatabaseValue>& set, int bpmDecimals, std::vector<DatabaseValue>& values,
                            const std::string& trackAlias, const std::string& trackId)
{
    bool hasNone = false;
    std::vector<DatabaseValue> present;
    for (const auto& value : set) {
        if (librarian::isNull(value))
            hasNone = true;
        else
            present.push_back(value);
    }
    std::string marks;
    for (size_t i = 0; i < present.size(); ++i)
        marks += i ? ", ?" : "?";
    if (column.isCategory()) {
        // A track without the attribute has no row, or a row holding NULL.
        const CategoryColumn& c = *column.category;
        const std::string rows = std::string("SELECT 1 FROM ") + prefix + c.table() + " f WHERE f." + c.idColumn() +
            " = " + trackId + " AND f." + c.typeColumn() + " = " + categoryTypeText(c) + " AND f." + c.valueColumn();
        std::string sql = "(";
        if (hasNone)
            sql += "NOT EXISTS (" + rows + " IS NOT NULL)";
        if (!present.empty()) {
            sql += std::string(hasNone ? " OR " : "") + "EXISTS (" + rows + " IN (" + marks + "))";
            values.insert(values.end(), present.begin(), present.end());
        }
        return sql + ")";
    }
    const std::string plain = trackAlias + "." + column.name;
    std::string expression = plain;
    if (column.name == "bpmAnalyzed")
        expression = "round( " + plain + " , " + std::to_string(bpmDecimals) + " )";
    std::string sql = "(";
    if (hasNone)
        sql += plain + " IS NULL";
    if (!present.empty()) {
        sql += std::string(hasNone ? " OR " : "") + expression + " IN (" + marks + ")";
        values.insert(values.end(), present.begin(), present.end());
    }
    return sql + ")";
}

int buildSearchStatement(MultipleDatabaseConnectionInterface& connection, const TrackSearchRequest& request,
                         const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                         TrackSearchStatement& out)
{
    out = TrackSearchStatement();
    auto dialect = connection.mainConnection();
    if (!dialect)
        return result::NotOpen;

    std::vector<PreparedSearchText> texts;
    for (const auto& text : request.texts)
        texts.push_back(prepareSearchText(text));

    const bool listOrdered = request.listOrdered();
    std::vector<std::pair<TrackColumnRef, int>> orderEntries;
    bool playOrderDropped = false;
    for (const auto& [selector, order] : request.order) {
        if ((selector == 24 || selector == 25) && !listOrdered && !request.listBound() && !playOrderDropped) {
            std::fprintf(stderr, "tried to order by playorder without playlist/preparelist\n");
            playOrderDropped = true;
            continue;
        }
        orderEntries.emplace_back(trackColumnForSelector(selector), order);
    }

    // The crate list's entries are numbered once, ahead of every selection
    // that joins them; its id and the databases' UUIDs are bound.
    if (listOrdered) {
        std::string listPrefix;
        bool onListDrive = false;
        std::vector<DatabaseValue> uuids;
        for (size_t i = 0; i < connection.attachedCount(); ++i) {
            const AttachedDatabaseEntry entry = connection.attachedEntry(i);
            auto database = entry.database.lock();
            if (!database || !takesPart(database, connections))
                continue;
            uuids.emplace_back(database->uuid());
            auto librarian = database->librarian();
            if (!onListDrive && librarian && librarian->getDeviceOfDatabase(*database) == request.craylistDrive) {
                onListDrive = true;
                listPrefix = entry.alias.empty() ? std::string() : quoteIdentifier(entry.alias) + ".";
            }
        }
        if (!onListDrive)
            return result::NoStatement;
        std::string marks;
        for (size_t i = 0; i < uuids.size(); ++i)
            marks += i ? ", ?" : "?";
        out.sql = "WITH OrderedList as (SELECT id, nextEntityId, 1 position, trackId, databaseUuid FROM " + listPrefix +
            "CraylistEntities  WHERE nextEntityId = 0 and listId = ? UNION SELECT c.id, c.nextEntityId, "
            "l.position + 1, c.trackId, c.databaseUuid FROM " +
            listPrefix +
            "CraylistEntities c JOIN OrderedList l on c.nextEntityId = l.id), TrackNumbers as (SELECT trackId, "
            "databaseUuid, ROW_NUMBER() OVER (ORDER BY Position DESC) trackNumber FROM OrderedList WHERE "
            "databaseUuid IN (" +
            marks + ")) ";
        out.values.emplace_back(static_cast<long long>(request.craylistId));
        out.values.insert(out.values.end(), uuids.begin(), uuids.end());
    }

    bool contributed = false;
    for (size_t i = 0; i < connection.attachedCount(); ++i) {
        const AttachedDatabaseEntry entry = connection.attachedEntry(i);
        auto database = entry.database.lock();
        if (!database)
            continue;
        if (!takesPart(database, connections))
            continue;
        const std::string prefix = schemaPrefix(entry.alias);

        // Rows of different databases differ in SourceDatabase and a track
        // comes once per database: nothing for UNION to remove, so its
        // de-duplication pass is left out.
        std::string select = std::string(contributed ? " UNION ALL " : "") + "SELECT t.id AS j0, " +
            std::to_string(i) + " AS SourceDatabase";
        std::vector<DatabaseValue> selectValues;
        std::string join;
        std::string where;
        std::vector<DatabaseValue> filterValues;
        std::vector<DatabaseValue> textValues;

        if (listOrdered) {
            join += " INNER JOIN TrackNumbers AS jTrackNumber ON jTrackNumber.trackId = t.id AND "
                    "jTrackNumber.databaseUuid = (SELECT uuid from " +
                prefix + "Information)";
            select += ", jTrackNumber.trackNumber AS trackNumber";
        }

        // The list's own ids are numbers, written as such.
        const std::string listMatch = request.listBound()
            ? ".listId = " + std::to_string(request.listId) + " AND %.listType = " + std::to_string(request.listType)
            : std::string(".listId = -1");
        const auto listCondition = [&](const std::string& j) {
            std::string text = j + listMatch;
            if (const auto mark = text.find('%'); mark != std::string::npos)
                text.replace(mark, 1, j);
            return text;
        };

        int n = 0;
        bool listJoined = false;
        for (const auto& [column, order] : orderEntries) {
            (void)order;
            if (listOrdered && isPlayOrder(column))
                continue;
            if (column.isCategory()) {
                ++n;
                const CategoryColumn& c = *column.category;
                const std::string j = "j" + std::to_string(n);
                // Tracks without the attribute stay in the list and sort as
                // NULL; an entry of the bound list is what makes a track take part.
                const bool membership = request.listBound() && c.storage == CategoryStorage::ListTrackList;
                listJoined = listJoined || membership;
                join += std::string(membership ? " INNER JOIN " : " LEFT JOIN ") + prefix + c.table() + " AS " + j +
                    " ON " + j + "." + c.idColumn() + " = t.id";
                if (c.storage == CategoryStorage::MetaData || c.storage == CategoryStorage::MetaDataInteger)
                    join += " AND " + j + "." + c.typeColumn() + " = " + categoryTypeText(c);
                // Play orders belong to a list; without one bound there is none.
                else if (c.storage == CategoryStorage::ListTrackList)
                    join += " AND " + listCondition(j);
                std::string valueExpression = j + "." + c.valueColumn();
                if (c.storage == CategoryStorage::CopiedTrack)
                    valueExpression = "( " + valueExpression + " IS NOT NULL)";
                else if (column.isText())
                    valueExpression = "UPPER(" + valueExpression + ")";
                else if (column.isDate())
                    valueExpression = dialect->sortableDateExpressionStart() + valueExpression +
                        dialect->unixTimeExpressionEnd();
                else if (column.isDateTime())
                    valueExpression = dialect->sortableDateTimeExpressionStart() + valueExpression +
                        dialect->unixTimeExpressionEnd2();
                select += ", " + valueExpression + " AS v" + std::to_string(n);
            } else if (column.name == "drive") {
                // The drive's name is data: bound, never written into the text.
                select += ", ? AS drive";
                selectValues.emplace_back(driveName(database));
            } else if (column.name == "bpmAnalyzed") {
                select += ", COALESCE(t.bpmAnalyzed,t.bpm) bpmAnalyzed";
            } else if (column.isText()) {
                select += ", UPPER(t." + column.name + ")";
            } else {
                select += ", t." + column.name;
            }
        }

        if (request.listBound() && !listJoined) {
            const std::string j = "j" + std::to_string(++n);
            join += " INNER JOIN " + prefix + "ListTrackList AS " + j + " ON " + j + ".trackId = t.id AND " +
                listCondition(j);
        }

        for (const auto& [key, set] : request.filters) {
            if (set.empty())
                continue;
            andTerm(where, filterCondition(prefix, trackColumnForSelector(key), set, request.bpmDecimals,
                                           filterValues, "t", "t.id"));
        }

        select += " FROM " + prefix + "Track as t ";

        if (request.restrict) {
            std::string ids;
            for (int64_t universal : request.restrictTo) {
                const long long local = universal == -1 ? -1 : database->mappedId(universal);
                if (local == -1)
                    continue;
                ids += (ids.empty() ? "" : ", ") + std::to_string(local);
            }
            if (ids.empty())
                continue;
            andTerm(where, " t.id IN ( " + ids + ")");
        }

        if (!texts.empty()) {
            std::string all;
            for (const auto& text : texts) {
                std::string one;
                if (!textCondition(*dialect, prefix, request, text, one, textValues))
                    continue;
                all += (all.empty() ? "" : " AND ") + one;
            }
            if (all.empty())
                return kNoColumnForTexts;
            andTerm(where, "(" + all + ")");
        }

        if (!request.includeExternalTracks)
            andTerm(where, "t.isExternalTrack = 0 ");
        andTerm(where, " t.path NOT NULL");

        out.sql += select + join + " WHERE " + where;
        out.values.insert(out.values.end(), selectValues.begin(), selectValues.end());
        out.values.insert(out.values.end(), filterValues.begin(), filterValues.end());
        out.values.insert(out.values.end(), textValues.begin(), textValues.end());
        contributed = true;
    }

    std::string orderBy;
    int n = 0;
    for (const auto& [column, order] : orderEntries) {
        std::string item;
        if (listOrdered && isPlayOrder(column))
            item = "trackNumber";
        else if (column.isCategory())
            item = "v" + std::to_string(++n);
        else if (column.name == "drive")
            item = "drive ";
        else if (column.name == "bpmAnalyzed")
            item = "bpmAnalyzed";
        else if (column.isText())
            item = "UPPER(t." + column.name + ")";
        else
            item = "t." + column.name;
        orderBy += (orderBy.empty() ? "" : ", ") + item + (order == 0 ? " ASC" : " DESC");
    }
    if (!orderBy.empty())
        out.sql += " ORDER BY " + orderBy + ", t.id ASC";
    return contributed ? result::Ok : result::NoStatement;
}

int findAllContainingText(MultipleDatabaseConnectionInterface& connection, const TrackSearchRequest& request,
                          const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                          const std::shared_ptr<TrackCollection>& result)
{
    if (!result)
        return kNoCollection;
    result->setOrder(request.order);
    result->setFilters(request.filters);

    TrackSearchStatement statementText;
    if (const int rc = buildSearchStatement(connection, request, connections, statementText); rc != result::Ok)
        return rc;
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepareWithValues(connection, statementText.sql, statementText.values, statement);
        rc != result::Ok)
        return rc;

    const auto databases = connection.attachedDatabases();
    const bool numbered = request.listOrdered();
    std::vector<int64_t> batch;
    std::vector<TrackCollection::NumberedTrack> numberedBatch;
    const auto handOver = [&] {
        const int rc = numbered ? result->appendNumberedTracks(numberedBatch) : result->appendTracks(batch);
        batch.clear();
        numberedBatch.clear();
        return rc;
    };
    size_t gathered = 0;
    size_t threshold = kFirstBatch;
    for (;;) {
        if (gathered >= threshold) {
            if (const int rc = handOver(); rc != result::Ok)
                return rc;
            gathered = 0;
            threshold = kLaterBatch;
        }
        const int step = statement->executeForNextResult();
        if (step == result::NoRow)
            break;
        if (step != result::Ok)
            return step;
        long long local = 0;
        int index = 0;
        if (const int rc = statement->getInt64(0, local); rc != result::Ok)
            return rc;
        if (const int rc = statement->getInt(1, index); rc != result::Ok)
            return rc;
        if (index < 0 || static_cast<size_t>(index) >= databases.size() || !databases[index])
            return kDatabaseGone;
        const int64_t universal = databases[index]->getUniversalTrackId(local);
        if (numbered) {
            int trackNumber = 0;
            if (const int rc = statement->getInt(2, trackNumber); rc != result::Ok)
                return rc;
            numberedBatch.push_back({universal, trackNumber, 0});
        } else {
            batch.push_back(universal);
        }
        ++gathered;
    }
    if (gathered > 0)
        if (const int rc = handOver(); rc != result::Ok)
            return rc;
    // The result remembers the query it came from, so that its filter
    // values and totals cover exactly the rows found.
    std::vector<std::string> columnNames;
    for (const auto& column : request.columns)
        columnNames.push_back(column.name);
    result->setSearchTexts(request.texts, std::move(columnNames));
    result->setCrateId(request.craylistId);
    return result->updateFilterValues(true, interruptorOf(connection));
}

int findAllContainingText(MultipleDatabaseConnectionInterface& connection, const TrackSearchRequest& request,
                          int databaseTypeMask, const std::shared_ptr<TrackCollection>& result)
{
    return findAllContainingText(connection, request, connection.attachedConnections(databaseTypeMask), result);
}

int buildPlainOrderStatement(MultipleDatabaseConnectionInterface& connection, const OrderRequest& order,
                             const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                             TrackSearchStatement& out)
{
    out = TrackSearchStatement();
    auto dialect = connection.mainConnection();
    if (!dialect)
        return result::NotOpen;
    std::vector<std::pair<TrackColumnRef, int>> orderEntries;
    for (const auto& [selector, direction] : order) {
        TrackColumnRef column = trackColumnForSelector(selector);
        // Without a list there is no play order to sort by.
        if (!isPlayOrder(column))
            orderEntries.emplace_back(std::move(column), direction);
    }
    // A file-system database among the asked ones lets every attached
    // database take part; otherwise those stay out.
    const bool withFileSystem = std::any_of(connections.begin(), connections.end(), [](const auto& c) {
        const auto database = c ? c->database() : nullptr;
        return database && (database->databaseType() & DATABASE_TYPE_FILESYSTEM);
    });
    for (size_t i = 0; i < connection.attachedCount(); ++i) {
        const AttachedDatabaseEntry entry = connection.attachedEntry(i);
        const auto database = entry.database.lock();
        if (!database || (!withFileSystem && (database->databaseType() & DATABASE_TYPE_FILESYSTEM)))
            continue;
        const std::string prefix = schemaPrefix(entry.alias);
        std::string select = std::string(out.sql.empty() ? "" : " UNION ALL ") + "SELECT " + prefix + "Track.id, " +
            std::to_string(i) + " AS SourceDatabase";
        std::string joins;
        int w = 0;
        for (const auto& [column, direction] : orderEntries) {
            (void)direction;
            const std::string name = " AS O" + std::to_string(++w);
            std::string value;
            if (column.isCategory()) {
                const CategoryColumn& c = *column.category;
                const std::string t = "t" + std::to_string(w);
                // Tracks without the attribute are listed too, sorting as NULL.
                joins += " LEFT JOIN " + prefix + c.table() + " AS " + t + " ON " + t + "." + c.idColumn() + " = " +
                    prefix + "Track.id";
                if (c.storage == CategoryStorage::MetaData || c.storage == CategoryStorage::MetaDataInteger)
                    joins += " AND " + t + "." + c.typeColumn() + " = " + categoryTypeText(c);
                value = t + "." + c.valueColumn();
                if (c.storage == CategoryStorage::CopiedTrack)
                    value = "(" + value + " IS NOT NULL)";
            } else if (column.name == "drive") {
                select += ", ?" + name;
                out.values.emplace_back(driveName(database));
                continue;
            } else {
                value = prefix + "Track." + column.name;
            }
            if (column.isDate())
                select += ", " + dialect->sortableDateExpressionStart() + value + dialect->unixTimeExpressionEnd();
            else if (column.isDateTime())
                select += ", " + dialect->sortableDateTimeExpressionStart() + value + dialect->unixTimeExpressionEnd2();
            else if (column.isText())
                select += ", UPPER(" + value + ")";
            else
                select += ", " + value;
            select += name;
        }
        out.sql += select + " FROM " + prefix + "Track" + joins;
    }
    if (out.sql.empty())
        return result::NoStatement;
    std::string orderBy;
    int w = 0;
    for (const auto& [column, direction] : orderEntries) {
        ++w;
        if (column.name == "id" && !column.isCategory())
            continue;
        orderBy += (orderBy.empty() ? "" : ", ") + std::string("O") + std::to_string(w) + (direction == 0 ? " ASC" : " DESC");
    }
    if (!orderBy.empty())
        out.sql += " ORDER BY " + orderBy;
    return result::Ok;
}

int findAllWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection, const OrderRequest& order,
                                    const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                                    const std::shared_ptr<TrackCollection>& result)
{
    const auto first = connection.attachedCount() > 0 ? connection.attachedEntry(0).database.lock() : nullptr;
    if (!first || !first->librarian()) {
        // Databases no Librarian holds any more: one statement over the
        // Track tables alone, ids of databases gone meanwhile given as -1.
        if (!result)
            return kNoCollection;
        result->setOrder(order);
        TrackSearchStatement text;
        if (const int rc = buildPlainOrderStatement(connection, order, connections, text); rc != result::Ok)
            return rc;
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = prepareWithValues(connection, text.sql, text.values, statement); rc != result::Ok)
            return rc;
        const auto databases = connection.attachedDatabases();
        std::vector<int64_t> ids;
        int step;
        while ((step = statement->executeForNextResult()) == result::Ok) {
            long long local = 0;
            int index = 0;
            if (const int rc = statement->getInt64(0, local); rc != result::Ok)
                return rc;
            if (const int rc = statement->getInt(1, index); rc != result::Ok)
                return rc;
            const bool known = index >= 0 && static_cast<size_t>(index) < databases.size() && databases[index];
            ids.push_back(known ? databases[index]->getUniversalTrackId(local) : -1);
        }
        if (!ids.empty())
            if (const int rc = result->appendTracks(ids); rc != result::Ok)
                return rc;
        return step == result::NoRow ? result::Ok : step;
    }
    TrackSearchRequest request;
    request.order = order;
    request.columns = defaultSearchColumns();
    return findAllContainingText(connection, request, connections, result);
}

int findAllWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection, const OrderRequest& order,
                                    int databaseTypeMask, const std::shared_ptr<TrackCollection>& result)
{
    return findAllWithOrderGetUniversalIds(connection, order, connection.attachedConnections(databaseTypeMask),
                                           result);
}

const char* comparisonOperatorText(int op)
{
    static const char* const texts[] = {"<", "<=", "=", "!=", ">", ">=", "LIKE"};
    return op >= 0 && op <= 6 ? texts[op] : "=";
}

int prepareQuery(DatabaseConnectionInterface& connection, const std::vector<Condition>& conditions, int combination,
                 const std::vector<Ordering>& orderings, std::shared_ptr<StatementInterface>& out,
                 const std::string& schemaName)
{
    std::string key = "Track";
    for (const auto& condition : conditions) {
        const auto* c = condition.column.category;
        key += schemaName + "Track" + (c ? "id" : condition.column.name) + (c ? c->table() : "") +
            (c ? c->idColumn() : "") + std::to_string(condition.op);
    }
    key += std::to_string(combination);
    for (const auto& ordering : orderings)
        key += ordering.column.name + std::to_string(ordering.order);
    out = connection.cachedStatement(key, kConditionQueryStatement);
    if (out)
        return result::Ok;

    const std::string prefix = schemaName.empty() ? std::string() : quoteIdentifier(schemaName) + ".";
    std::string sql = "SELECT ";
    bool first = true;
    for (const auto& column : trackTable().columns) {
        if (column.reference)
            continue;
        sql += std::string(first ? "" : ", ") + "t." + column.definition.columnName;
        first = false;
    }
    sql += " FROM " + prefix + "Track as t ";
    if (!conditions.empty()) {
        sql += " WHERE ";
        for (size_t i = 0; i < conditions.size(); ++i) {
            const auto& condition = conditions[i];
            if (i)
                sql += combination == 1 ? " OR " : " AND ";
            // A side-table condition is a test for a row, not a join: a
            // join would repeat a track once per matching row and could not
            // hold two rows of one table under AND.
            if (const auto* c = condition.column.category) {
                sql += std::string("EXISTS (SELECT 1 FROM ") + prefix + c->table() + " j WHERE j." + c->idColumn() +
                    " = t.id AND j." + c->typeColumn() + " = ? AND j." + c->valueColumn() + " " +
                    comparisonOperatorText(condition.op) + " ?)";
            } else {
                sql += "t." + condition.column.name + " " + comparisonOperatorText(condition.op) + " ?";
            }
        }
    }
    if (!orderings.empty()) {
        sql += " ORDER BY ";
        for (size_t i = 0; i < orderings.size(); ++i)
            sql += std::string(i ? ", " : "") + "t." + (orderings[i].column.isCategory() ? "id" : orderings[i].column.name) +
                (orderings[i].order == 0 ? " ASC" : " DESC");
    }
    if (const int rc = connection.prepare(sql, out); rc != result::Ok)
        return rc;
    if (!out)
        return result::NoStatement;
    connection.cacheStatement(key, kConditionQueryStatement, out);
    return result::Ok;
}

int query(DatabaseConnectionInterface& connection, const std::vector<Condition>& conditions, int combination,
          const std::vector<Ordering>& orderings, std::vector<std::shared_ptr<TrackRow>>& out,
          const std::string& schemaName)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = prepareQuery(connection, conditions, combination, orderings, statement, schemaName);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    std::vector<DatabaseValue> values;
    for (const auto& condition : conditions) {
        if (condition.column.category)
            values.emplace_back(static_cast<int>(condition.column.category->typeNumber));
        values.push_back(condition.value);
    }
    if (!values.empty())
        if (const int rc = statement->bindValues(values); rc != result::Ok)
            return rc;
    for (;;) {
        const int step = statement->executeForNextResult();
        if (step == result::NoRow)
            return result::Ok;
        if (step != result::Ok)
            return step;
        auto track = std::make_shared<TrackRow>();
        const auto columns = track->columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            DatabaseValue read;
            int rc = statement->getValue(columns[i]->valueType(), static_cast<int>(i), read);
            if (rc == result::Ok) {
                rc = columns[i]->fromDatabaseValue(read);
                if (rc == result::NullValue && !columns[i]->isNullable())
                    rc = result::Ok;
            }
            if (rc != result::Ok)
                return rc;
            columns[i]->clearChanged();
        }
        out.push_back(std::move(track));
    }
}
} // namespace track
} // namespace librarian
