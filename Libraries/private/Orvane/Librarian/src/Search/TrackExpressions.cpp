#include "Librarian/src/Search/TrackExpressions.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackCategories.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Rovuve/TrackData/KeyNotation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace librarian
{
namespace
{
constexpr int kKeyTypeNumber = 4;
constexpr int kPackedCategory = 27;
constexpr int kDataSizeStatement = 46;
constexpr int kKeyCount = 24;
constexpr int kNotationCount = 5;

// The names queries give the categories, by selector; null where none.
const char* const kAliasNames[] = {
    "title",           "artist",          "album",          "length",         "key",
    "rating",          "comment",         "bpm",            "bpmAnalyzed",    "isAnalyzed",
    "isAvailable",     "playOrder",       "genre",          "year",           "publisher",
    "composer",        "mixartist",       "filename",       "lastPlayed",     "directory",
    "trackPlayed",     "filetype",        "dateCreated",    "dateImported",   "trackPos",
    "orderInPrepareList", nullptr,        "isPacked",       "metadataChanged", "perfdataChanged",
    "dbUuid",          "qrl5400Compatible", "fileBytes",
};

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isKeyColumn(const TrackColumnRef& column)
{
    return column.isCategory() ? column.category->storage == CategoryStorage::MetaDataInteger &&
                                     column.category->typeNumber == kKeyTypeNumber
                               : column.name == "key";
}
} // namespace

std::string categoryAliasName(int category)
{
    const TrackColumnRef column = trackColumnForSelector(category);
    if (!column.isCategory())
        return column.name == "drive" ? "dbUuid" : column.name;
    const bool named = category >= 0 && category < static_cast<int>(std::size(kAliasNames)) && kAliasNames[category];
    return named ? kAliasNames[category] : "col" + std::to_string(category);
}

std::string categorySelectExpression(int category)
{
    const TrackColumnRef column = trackColumnForSelector(category);
    const CategoryColumn* c = column.category;
    if ((c && c->storage == CategoryStorage::ListTrackList) || (!c && column.name == "drive"))
        return std::string();
    const std::string alias = categoryAliasName(category);
    if (category == kPackedCategory)
        return "(t.uuidOfExternalDatabase IS NOT NULL AND t.uuidOfExternalDatabase!=uuid) " + alias;
    if (c && (c->storage == CategoryStorage::MetaData || c->storage == CategoryStorage::MetaDataInteger)) {
        const bool text = c->storage == CategoryStorage::MetaData;
        return "IFNULL(MAX(CASE " + std::string(text ? "m." : "mi.") + c->typeColumn() + " WHEN " +
            std::to_string(c->typeNumber) + " THEN " + c->valueColumn() + " END)," + (text ? "''" : "0") + ") " +
            alias;
    }
    const std::string name = c ? c->valueColumn() : column.name;
    return formatSqlText(name == "bpmAnalyzed" ? "ROUND(IFNULL(%s,0)) %s" : "IFNULL(%s,'') %s", name, alias);
}

std::string coalesceAcrossDatabases(const std::vector<std::string>& schemas, const std::string& expression)
{
    if (schemas.size() < 2)
        return expression;
    std::string joined;
    for (const auto& schema : schemas)
        joined += (joined.empty() ? "" : ", ") + (schema.empty() ? std::string("main") : schema) + "." + expression;
    return "COALESCE(" + joined + ") ";
}

std::string formatSqlText(const char* pattern, const std::string& first, const std::string& second)
{
    const int length = std::snprintf(nullptr, 0, pattern, first.c_str(), second.c_str());
    if (length < 0)
        throw std::invalid_argument(pattern);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, first.c_str(), second.c_str());
    out.pop_back();
    return out;
}

std::vector<std::string> keyNumbersMatching(const std::string& text, int notation)
{
    std::vector<std::string> numbers;
    if (notation < 0 || notation >= kNotationCount)
        return numbers;
    const std::string wanted = lowered(text);
    for (int key = 0; key < kKeyCount; ++key)
        if (lowered(keyNameVariant(static_cast<unsigned>(key), notation).toString().toStdString()).find(wanted) !=
            std::string::npos)
            numbers.push_back(std::to_string(key));
    return numbers;
}

void appendColumnSearchCondition(const std::string& text, const TrackColumnRef& column, const std::string& expression,
                                 const DisplaySettings& settings, std::ostream& sql,
                                 std::vector<DatabaseValue>& parameters)
{
    if (isKeyColumn(column)) {
        std::string list;
        for (const auto& number : keyNumbersMatching(text, settings.keyNotation))
            list += (list.empty() ? "" : ",") + number;
        sql << expression << " IN(" << list << ")";
        return;
    }
    std::string compared = expression;
    if (column.isDate())
        compared = "strftime('" + settings.dateFormat + "',datetime(" + expression + ",'unixepoch','localtime'))";
    else if (column.isDateTime())
        compared = "strftime('" + settings.dateFormat + " %H:%M:%S',datetime(" + expression +
            ",'unixepoch','localtime'))";
    else if (column.name == "length")
        compared = "strftime('%M:%S', CAST(MAX(1," + expression + ")/86400.0 AS DATATIME))";
    else if (column.name == "bpmAnalyzed")
        compared = "round(" + expression + " , " + std::to_string(settings.bpmDecimals) + " )";
    const PreparedSearchText prepared = prepareSearchText(text);
    sql << compared << " LIKE ?";
    if (prepared.escape)
        sql << " ESCAPE '" << prepared.escape << "'";
    parameters.emplace_back("%" + prepared.escaped + "%");
}

std::string dateDisplayExpression(const std::string& expression, const TrackColumnRef& column,
                                  const Librarian& librarian)
{
    if (!column.isDate() && !column.isDateTime())
        return expression;
    const std::string format = column.isDateTime() ? librarian.dateTimeFormat() : librarian.dateFormat();
    return "strftime( '" + format + "' , datetime(" + expression + ", 'unixepoch', 'localtime'))";
}

std::string comparisonClause(bool exact, const std::string& quote, char escape)
{
    if (exact)
        return " = ?";
    std::string clause = " LIKE ? ";
    if (escape)
        clause += " ESCAPE " + quote + escape + quote;
    return clause;
}

bool isSameColumn(const TrackColumnRef& a, const TrackColumnRef& b)
{
    if (a.isCategory() || b.isCategory())
        return false;
    return a.name == b.name;
}

bool isSameCategoryColumn(const TrackColumnRef& a, const TrackColumnRef& b)
{
    if (!a.isCategory() || !b.isCategory())
        return false;
    return std::string(a.category->table()) == b.category->table() &&
        std::string(a.category->idColumn()) == b.category->idColumn() &&
        a.category->typeNumber == b.category->typeNumber;
}

int queryTrackDataSize(int64_t trackId, DatabaseConnectionInterface& connection, int64_t& size)
{
    size = 0;
    std::string select;
    std::string joins;
    int k = 0;
    TrackRow prototype;
    for (AbstractValue* value : prototype.columns())
        select += (select.empty() ? "SELECT " : " + ") + std::string("LENGTH(ifnull(t.") + value->columnName() +
            ", 0))";
    for (const CategoryColumn& c : trackCategoryColumns()) {
        if (c.storage != CategoryStorage::MetaData && c.storage != CategoryStorage::MetaDataInteger)
            continue;
        const std::string j = "j" + std::to_string(k++);
        select += " + LENGTH(ifnull(" + j + "." + c.valueColumn() + ", 0))";
        joins += std::string(" LEFT JOIN ") + c.table() + " AS " + j + " ON " + j + "." + c.idColumn() + " = t.id AND " +
            j + "." + c.typeColumn() + " = " + std::to_string(c.typeNumber);
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, "Track", kDataSizeStatement,
                                        select + " FROM Track AS t" + joins + " WHERE t.id= ?", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({static_cast<long long>(trackId)}); rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    long long total = 0;
    if (const int rc = statement->getInt64(0, total); rc != result::Ok)
        return rc;
    size = total;
    return result::Ok;
}
} // namespace librarian
