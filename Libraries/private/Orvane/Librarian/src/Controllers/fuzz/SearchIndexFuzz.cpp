// Two outside inputs of the browser: the stored search roles (bytes from the
// user's settings) and what people type into the search field. The roles
// reader must take any bytes; the in-memory index must find exactly what the
// library's search statement finds for any text, or decline it.
#include "Librarian/src/Controllers/LibrarianController.h"
#include "Librarian/src/Controllers/SearchIndex.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
std::string folder;
std::shared_ptr<librarian::Librarian> library;
std::vector<int64_t> ids;

void quiet(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

void setUp()
{
    if (library)
        return;
    std::string pattern = "/tmp/browser-search-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    folder = pattern;
    library = std::make_shared<librarian::Librarian>(&quiet);
    const auto device = library->openDrive(folder, true);
    if (!device)
        std::abort();
    const char* const titles[] = {"Déjà Vu", "100% Pure", "Crazy In Love", "Strobe", "dj_tiesto"};
    std::vector<librarian::TrackRow> rows;
    for (int i = 0; i < 5; ++i) {
        librarian::TrackRow row;
        row.path.set(folder + "/Music/t" + std::to_string(i) + ".mp3");
        row.filename.set("t" + std::to_string(i) + ".mp3");
        row.setText("title", titles[i]);
        row.setText("artist", i % 2 ? "Beyoncé" : "deadmau5");
        row.category("key").set(i * 5);
        row.year.set(1990 + i);
        rows.push_back(row);
    }
    if (library->addTracks(*device->getDatabases().front(), rows, &ids) != 0)
        std::abort();
    std::atexit([] {
        library.reset();
        std::filesystem::remove_all(folder);
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<int> roles =
        LibrarianController::searchRolesFromBytes(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (roles.size() != int(size / 4))
        std::abort();

    setUp();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto words = librarian::splitSearchWords(text);
    for (const std::vector<int>& columns : {std::vector<int>{}, std::vector<int>{0, 1, 2, 8, 13}}) {
        std::vector<int64_t> found;
        if (!SearchIndex::of(*library)->filter(ids, words, columns, found, librarian::DatabaseInterruptor()))
            continue;
        librarian::TrackSearchRequest request;
        request.texts = words;
        for (int selector : columns)
            request.columns.push_back(librarian::trackColumnForSelector(selector));
        if (request.columns.empty())
            request.columns = librarian::defaultSearchColumns();
        request.restrict = true;
        request.restrictTo = ids;
        request.bpmDecimals = library->bpmDecimals();
        auto result = librarian::TrackCollection::create(library.get(), 2, true);
        const auto connection = library->leaseGeneralMultipleConnection();
        if (!connection || librarian::track::findAllContainingText(*connection, request, 0, result) != 0)
            std::abort();
        auto expected = result->snapshotTrackIds();
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        if (found != expected)
            std::abort();
    }
    return 0;
}
