// What people type into the search field is outside input: the first byte
// picks a sort key and its direction, the rest is the search text. A search
// over two drives must succeed for any text and never find more tracks than
// the library holds.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"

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
constexpr size_t kTracks = 4;

void quiet(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

void addTrack(librarian::Database& database, const std::string& root, const char* file, const char* title,
              const char* artist, int key)
{
    std::vector<librarian::TrackRow> rows(1);
    rows[0].path.set(root + "/Music/" + file);
    rows[0].filename.set(file);
    rows[0].setText("title", title);
    rows[0].setText("artist", artist);
    rows[0].category("key").set(key);
    if (library->addTracks(database, rows) != 0)
        std::abort();
}

// Made on first use (not in LLVMFuzzerInitialize, which the replay build
// treats as optional).
void makeLibrary()
{
    char pattern[] = "/dev/shm/librarian-search-fuzz-XXXXXX";
    char fallback[] = "/tmp/librarian-search-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        made = mkdtemp(fallback);
    if (!made)
        std::abort();
    folder = made;
    library = std::make_shared<librarian::Librarian>(&quiet);
    const std::string first = folder + "/first";
    const std::string second = folder + "/it's \"second\"";
    auto a = library->openDrive(first, true);
    auto b = library->openDrive(second, false);
    if (!a || !b)
        std::abort();
    addTrack(*a->getDatabases().front(), first, "a1.mp3", "D\xc3\xa9j\xc3\xa0 Vu", "Beyonc\xc3\xa9", 21);
    addTrack(*a->getDatabases().front(), first, "a3.wav", "100% Pure", "DJ_Tiesto", 3);
    addTrack(*b->getDatabases().front(), second, "b1.mp3", "Crazy In Love", "Beyonc\xc3\xa9", 0);
    addTrack(*b->getDatabases().front(), second, "b2.mp3", "Strobe", "deadmau5", 9);
    // Registered last, so that it runs before the library's own statics made
    // above are destroyed.
    std::atexit([] {
        library.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!library)
        makeLibrary();
    if (size == 0)
        return 0;
    const int selector = data[0] % 36;
    const int order = (data[0] / 36) % 2;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto result = std::make_shared<librarian::TrackCollection>();
    if (library->searchTracks(text, {{selector, order}}, result) != 0 || result->size() > kTracks)
        std::abort();
    return 0;
}
