#include "Librarian/src/Controllers/SearchIndex.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackCategories.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <algorithm>
#include <unordered_set>

namespace
{
// Below this many missing tracks of one database the statement names them;
// above it the whole database is read, which costs less than a long IN list.
constexpr size_t kNamedReadLimit = 500;
// Between the texts of a row's haystack; words holding it are declined.
constexpr char kSeparator = '\x01';
// The track column selectors of the search field's default.
const std::vector<int> kDefaultSelectors = {17, 0, 1, 2, 12, 6, 14, 15, 16, 4};

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Whole UTF-8 characters and no NUL: LIKE then compares what a byte search
// compares. Anything else is left to the statement.
bool plainText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return false;
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string idList(const std::vector<long long>& ids)
{
    std::string text;
    for (long long id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keyed by the library's address; the weak pointer tells whether the address
// still belongs to the library the index was made for.
struct RegistryEntry
{
    std::weak_ptr<librarian::Librarian> library;
    std::shared_ptr<SearchIndex> index;
};
std::map<const librarian::Librarian*, RegistryEntry>& registry()
{
    static std::map<const librarian::Librarian*, RegistryEntry> entries;
    return entries;
}
} // namespace

SearchIndex::SearchIndex(librarian::Librarian& library)
    : m_library(library)
{
    const auto& notifier = library.notifier();
    if (notifier) {
        notifier->registerHandler(this, &SearchIndex::onTrackChanged);
        notifier->registerHandler(this, &SearchIndex::onTrackRemoved);
        notifier->registerHandler(this, &SearchIndex::onTrackUniversalIdChanged);
        notifier->registerHandler(this, &SearchIndex::onDeviceRemoved);
    }
}

SearchIndex::~SearchIndex() { disconnectAll(); }

std::shared_ptr<SearchIndex> SearchIndex::of(librarian::Librarian& library)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& entries = registry();
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.library.expired() ? entries.erase(it) : std::next(it);
    auto& entry = entries[&library];
    const auto owner = library.weak_from_this();
    if (!entry.index || entry.library.owner_before(owner) || owner.owner_before(entry.library)) {
        entry.library = owner;
        entry.index = std::make_shared<SearchIndex>(library);
    }
    return entry.index;
}

size_t SearchIndex::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

bool SearchIndex::columnFor(int selector, Column& column) const
{
    const librarian::TrackColumnRef ref = librarian::trackColumnForSelector(selector);
    if (ref.isCategory()) {
        if (ref.isDate() || ref.isDateTime())
            return false;
        column.table = ref.category->table();
        if (column.table != "MetaData" && column.table != "MetaDataInteger")
            return false;
        column.type = ref.category->typeNumber;
        column.key = ref.category->exactMatch;
        column.expression = std::string("CAST(m.") + ref.category->valueColumn() + " AS TEXT)";
        return true;
    }
    if (ref.name == "drive" || ref.name == "id")
        return false;
    std::string expression = "t." + ref.name;
    // The same expressions as the search statement compares.
    if (ref.name == "bpmAnalyzed")
        expression = "round(" + expression + ", " + std::to_string(m_library.bpmDecimals()) + ")";
    else if (ref.name == "length")
        expression = "strftime('%M:%S', CAST(MAX(1," + expression + ")/86400.0 AS DATATIME))";
    column.expression = "CAST(" + expression + " AS TEXT)";
    return true;
}

int SearchIndex::slotOf(int selector)
{
    const auto it = std::find(m_selectors.begin(), m_selectors.end(), selector);
    return it == m_selectors.end() ? -1 : static_cast<int>(it - m_selectors.begin());
}

void SearchIndex::prepare(const std::vector<int64_t>& ids, const std::vector<int>& selectors)
{
    std::vector<int64_t> found;
    filter(ids, {}, selectors, found, librarian::DatabaseInterruptor());
}

bool SearchIndex::filter(const std::vector<int64_t>& ids, const std::vector<std::string>& words,
                         const std::vector<int>& selectors, std::vector<int64_t>& found,
                         const librarian::DatabaseInterruptor& interruptor, Totals* totals)
{
    for (const auto& word : words)
        if (word.find_first_of("%_") != std::string::npos || word.find(kSeparator) != std::string::npos ||
            !plainText(word))
            return false;
    const std::vector<int>& wanted = selectors.empty() ? kDefaultSelectors : selectors;
    std::vector<Column> columns;
    for (int selector : wanted) {
        Column column;
        if (!columnFor(selector, column))
            return false;
        columns.push_back(column);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Another set of columns or of decimals: the records are read anew.
    if (m_bpmDecimals != m_library.bpmDecimals() || !std::all_of(wanted.begin(), wanted.end(), [&](int s) {
            return std::find(m_selectors.begin(), m_selectors.end(), s) != m_selectors.end();
        })) {
        for (size_t i = 0; i < wanted.size(); ++i)
            if (slotOf(wanted[i]) == -1) {
                m_selectors.push_back(wanted[i]);
                m_columns.push_back(columns[i]);
            }
        m_bpmDecimals = m_library.bpmDecimals();
        m_records.clear();
    }
    if (!loadMissing(ids))
        return false;
    if (interruptor.isInterrupted())
        return false;

    std::vector<int> wantedSlots;
    bool keyWanted = false;
    for (int selector : wanted) {
        wantedSlots.push_back(slotOf(selector));
        keyWanted = keyWanted || m_columns[static_cast<size_t>(wantedSlots.back())].key;
    }
    // The haystack holds every text column held; it answers when those are
    // exactly the wanted ones.
    size_t textColumns = 0;
    for (const auto& column : m_columns)
        textColumns += column.key ? 0 : 1;
    size_t wantedText = 0;
    for (int slot : wantedSlots)
        wantedText += m_columns[static_cast<size_t>(slot)].key ? 0 : 1;
    std::sort(wantedSlots.begin(), wantedSlots.end());
    wantedSlots.erase(std::unique(wantedSlots.begin(), wantedSlots.end()), wantedSlots.end());
    const bool useHaystack = wantedText == textColumns;

    std::vector<std::string> needles;
    std::vector<std::vector<int>> keysOfWord;
    for (const auto& word : words) {
        needles.push_back(lowered(word));
        keysOfWord.push_back(keyWanted ? librarian::matchingKeys(word) : std::vector<int>());
    }

    std::vector<int64_t> result;
    Totals sums;
    size_t checked = 0;
    for (int64_t id : ids) {
        if ((++checked & 0x3fff) == 0 && interruptor.isInterrupted())
            return false;
        const auto it = m_records.find(id);
        if (it == m_records.end() || !it->second.searchable)
            continue;
        const Record& record = it->second;
        bool all = true;
        for (size_t w = 0; all && w < needles.size(); ++w) {
            bool any = false;
            for (int key : keysOfWord[w])
                any = any || std::find(record.keys.begin(), record.keys.end(), key) != record.keys.end();
            if (!any && useHaystack) {
                any = record.haystack.find(needles[w]) != std::string::npos;
            } else if (!any) {
                for (size_t c = 0; !any && c < wantedSlots.size(); ++c) {
                    if (m_columns[static_cast<size_t>(wantedSlots[c])].key)
                        continue;
                    for (const auto& text : record.texts[static_cast<size_t>(wantedSlots[c])])
                        if (text.find(needles[w]) != std::string::npos) {
                            any = true;
                            break;
                        }
                }
            }
            all = any;
        }
        if (all) {
            result.push_back(id);
            sums.length += record.length;
            sums.fileBytes += record.fileBytes;
        }
    }
    if (totals)
        *totals = sums;
    found = std::move(result);
    return true;
}

bool SearchIndex::loadMissing(const std::vector<int64_t>& ids)
{
    std::vector<int64_t> missing;
    for (int64_t id : ids)
        if (id != -1 && !m_records.count(id))
            missing.push_back(id);
    if (missing.empty())
        return true;

    for (const auto& device : m_library.devices()) {
        for (const auto& database : device->getDatabases()) {
            std::vector<long long> local;
            for (int64_t id : missing) {
                const long long mapped = database->mappedId(id);
                if (mapped != -1)
                    local.push_back(mapped);
            }
            if (local.empty())
                continue;
            const auto connection = database->getMetaDataConnection();
            if (!connection)
                return false;
            const std::string only =
                local.size() <= kNamedReadLimit ? " IN (" + idList(local) + ")" : std::string();

            std::unordered_map<long long, Record> read;
            std::string sql =
                "SELECT t.id, (t.isExternalTrack = 0 AND t.path NOT NULL), IFNULL(t.length, 0), IFNULL(t.fileBytes, 0)";
            std::vector<size_t> plainSlots;
            for (size_t s = 0; s < m_columns.size(); ++s)
                if (m_columns[s].table.empty()) {
                    sql += ", " + m_columns[s].expression;
                    plainSlots.push_back(s);
                }
            sql += " FROM Track t";
            if (!only.empty())
                sql += " WHERE t.id" + only;
            std::shared_ptr<librarian::StatementInterface> statement;
            if (connection->prepare(sql, statement) != 0 || !statement)
                return false;
            while (statement->executeForNextResult() == 0) {
                long long id = -1;
                bool searchable = false;
                statement->getInt64(0, id);
                statement->getBool(1, searchable);
                long long length = 0;
                long long bytes = 0;
                statement->getInt64(2, length);
                statement->getInt64(3, bytes);
                Record& record = read[id];
                record.texts.resize(m_columns.size());
                record.searchable = searchable;
                record.databaseType = database->databaseType();
                record.length = length;
                record.fileBytes = bytes;
                for (size_t i = 0; i < plainSlots.size(); ++i) {
                    std::string text;
                    statement->getString(static_cast<int>(i + 4), text);
                    if (!text.empty())
                        record.texts[plainSlots[i]].push_back(lowered(std::move(text)));
                }
            }
            for (const std::string table : {"MetaData", "MetaDataInteger"}) {
                std::string types;
                for (const auto& column : m_columns)
                    if (column.table == table)
                        types += (types.empty() ? "" : ",") + std::to_string(column.type);
                if (types.empty())
                    continue;
                const std::string value = table == "MetaData" ? "m.text" : "m.value";
                std::string categorySql = "SELECT m.id, m.type, CAST(" + value + " AS TEXT) FROM " + table +
                    " m WHERE m.type IN (" + types + ")";
                if (!only.empty())
                    categorySql += " AND m.id" + only;
                if (connection->prepare(categorySql, statement) != 0 || !statement)
                    return false;
                while (statement->executeForNextResult() == 0) {
                    long long id = -1;
                    long long type = 0;
                    std::string text;
                    statement->getInt64(0, id);
                    statement->getInt64(1, type);
                    statement->getString(2, text);
                    const auto record = read.find(id);
                    if (record == read.end())
                        continue;
                    for (size_t s = 0; s < m_columns.size(); ++s) {
                        const Column& column = m_columns[s];
                        if (column.table != table || column.type != type)
                            continue;
                        if (column.key) {
                            try {
                                record->second.keys.push_back(std::stoi(text));
                            } catch (const std::exception&) {
                            }
                        } else if (!text.empty()) {
                            record->second.texts[s].push_back(lowered(text));
                        }
                    }
                }
            }
            for (auto& [id, record] : read) {
                for (const auto& texts : record.texts)
                    for (const auto& text : texts)
                        record.haystack += text + kSeparator;
                const int64_t universal = database->getUniversalTrackId(id);
                // Records still held are current: only missing ones are taken.
                m_records.emplace(universal, std::move(record));
            }
        }
    }
    // Ids no database holds get an empty record, so that they are not
    // looked for again at every keystroke.
    for (int64_t id : missing)
        m_records.emplace(id, Record());
    return true;
}

void SearchIndex::onTrackChanged(const librarian::TrackNotification::Changed& changed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.erase(changed.trackId);
}

void SearchIndex::onTrackRemoved(const librarian::TrackNotification::Removed& removed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int64_t id : removed.trackIds)
        m_records.erase(id);
}

void SearchIndex::onTrackUniversalIdChanged(const librarian::TrackNotification::UniversalIdChanged& changed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.erase(changed.oldTrackId);
    m_records.erase(changed.newTrackId);
}

void SearchIndex::onDeviceRemoved(const librarian::DeviceNotification::Removed&)
{
    // Universal ids are never given again, but the drive's rows may come
    // back under new ids: the old ones are of no use any more.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}
