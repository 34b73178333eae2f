#pragma once
// The texts a browser search looks into, per track, held in memory, so that
// typing into the search field filters the shown collection without a
// statement per keystroke. What is found is what the library's search
// statement finds over the same tracks and columns: the texts are the very
// expressions that statement compares, read from the drive's databases, and
// the comparison is its LIKE (ASCII letters in any case, "%" and "_" as
// themselves) or, for the key, its equality with the named keys.
//
// Kept current by the library's notices: a changed track is read again at
// its next search, a removed one goes, a drive that goes takes its tracks
// along. Columns the index cannot answer (dates, the drive name) make
// filter() decline, and the caller runs the statement.
//
// Threads: any; one mutex guards the records. One index per library, made on
// first use and kept as long as the library.
#include "Librarian/src/Database/Interruptor.h"

#include "Librarian/src/Notifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace librarian
{
class Librarian;
namespace TrackNotification
{
struct Changed;
struct Removed;
struct UniversalIdChanged;
} // namespace TrackNotification
namespace DeviceNotification
{
struct Removed;
}
} // namespace librarian

class SearchIndex : public kiv::Notifier::Observer
{
public:
    explicit SearchIndex(librarian::Librarian& library);
    ~SearchIndex();

    // The library's index, made on first use.
    static std::shared_ptr<SearchIndex> of(librarian::Librarian& library);

    // Reads the tracks not held yet for these search columns.
    void prepare(const std::vector<int64_t>& ids, const std::vector<int>& selectors);
    // The ids (in their order) whose texts hold every word in one of the
    // columns (track column selectors; the default search columns when
    // none). False, with `found` untouched, when a column cannot be answered
    // from memory or the interruptor was thrown.
    // With `totals`, the sums of the found tracks' lengths and file sizes.
    struct Totals
    {
        int64_t length = 0;
        int64_t fileBytes = 0;
    };
    bool filter(const std::vector<int64_t>& ids, const std::vector<std::string>& words,
                const std::vector<int>& selectors, std::vector<int64_t>& found,
                const librarian::DatabaseInterruptor& interruptor, Totals* totals = nullptr);

    size_t size() const;

    void onTrackChanged(const librarian::TrackNotification::Changed& changed);
    void onTrackRemoved(const librarian::TrackNotification::Removed& removed);
    void onTrackUniversalIdChanged(const librarian::TrackNotification::UniversalIdChanged& changed);
    void onDeviceRemoved(const librarian::DeviceNotification::Removed& removed);

private:
    struct Column
    {
        // The selector's column as the statement reads it.
        std::string table;
        std::string expression;
        long long type = 0;
        bool key = false;
    };
    struct Record
    {
        // Per indexed column, the lowered texts of its values.
        std::vector<std::vector<std::string>> texts;
        // The texts of every column but the key, separated by a byte no
        // search word holds, so that one search covers the row.
        std::string haystack;
        std::vector<int> keys;
        int64_t length = 0;
        int64_t fileBytes = 0;
        int databaseType = 0;
        // The statement leaves out external tracks and tracks without a path.
        bool searchable = false;
    };

    bool columnFor(int selector, Column& column) const;
    int slotOf(int selector);
    // Reads the records of the ids not held; false when a statement failed.
    bool loadMissing(const std::vector<int64_t>& ids);

    librarian::Librarian& m_library;
    mutable std::mutex m_mutex;
    // The selectors held, in slot order.
    std::vector<int> m_selectors;
    std::vector<Column> m_columns;
    int m_bpmDecimals = -1;
    std::unordered_map<int64_t, Record> m_records;
};
