// A library database on a drive is outside input: any bytes may sit in
// "m.db". Opens them through the connection layer, once over SQLite's own
// files and once over the library's file layer, and runs what the library
// does at open time (settings, schema check and creation, UUID and version
// reads, integrity check).
#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/FileLayer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
std::string folder;

void quiet(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

// Made on first use (not in LLVMFuzzerInitialize, which the replay build
// treats as optional).
void makeFolder()
{
    // Memory-backed when the machine has it: every input is written and synced.
    char pattern[] = "/dev/shm/librarian-open-fuzz-XXXXXX";
    char fallback[] = "/tmp/librarian-open-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        made = mkdtemp(fallback);
    if (!made)
        std::abort();
    folder = made;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}

void openAsLibraryDatabase(const uint8_t* data, size_t size, bool throughFileLayer)
{
    for (const char* name : {"/m.db", "/m.db-journal"})
        std::remove((folder + name).c_str());
    if (FILE* file = std::fopen((folder + "/m.db").c_str(), "wb")) {
        // An empty input may come with a null pointer, which fwrite must not get.
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    auto librarian = std::make_shared<librarian::Librarian>(&quiet);
    if (throughFileLayer)
        librarian->setFileFactory(std::make_shared<librarian::LocalFileFactory>());
    auto database = librarian::Database::create(&quiet, folder, librarian, true, librarian::DATABASE_TYPE_NORMAL);
    if (auto connection = database->getMetaDataConnection()) {
        connection->readDatabaseVersion();
        connection->databaseUuid();
        connection->checkIntegrity();
        connection->isAlive();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (folder.empty())
        makeFolder();
    openAsLibraryDatabase(data, size, false);
    openAsLibraryDatabase(data, size, true);
    return 0;
}
