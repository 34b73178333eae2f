// Libraries of every old schema version, built once per test program by the
// fixture script, and a drive folder of the test's own to open one in.
#pragma once

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/tests/SchemaDump.h"
#include "Librarian/src/DeviceMigrationManager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace librarian::testing
{
// Every version a fixture exists of, oldest first.
inline const std::vector<std::string>& fixtureVersions()
{
    static const std::vector<std::string> versions = {
        "1.0.0",  "1.1.0",  "1.2.0",  "1.3.0",  "1.4.0",  "1.5.0",  "1.6.0",  "1.7.0",  "1.7.1",  "1.8.0",  "1.8.1",
        "1.9.0",  "1.9.1",  "1.9.2",  "1.10.0", "1.10.1", "1.10.2", "1.10.3", "1.11.0", "1.11.1", "1.11.2", "1.12.0",
        "1.13.0", "1.13.1", "1.13.2", "1.14.0", "1.14.1", "1.15.0", "1.16.0", "1.16.1", "1.16.2", "1.17.0"};
    return versions;
}

// The folder holding <version>/m.db and p.db; empty when the script failed.
inline const std::string& fixtureLibraries()
{
    static QTemporaryDir folder;
    static const std::string path = [] {
        const std::string out = folder.path().toStdString();
        const std::string command = std::string("python3 '") + MIGRATION_FIXTURE_SCRIPT + "' '" + out + "'";
        return folder.isValid() && std::system(command.c_str()) == 0 ? out : std::string();
    }();
    return path;
}

inline void quietLog(LoggingObject::Level, const std::string&, const std::string&) {}

// Puts the library of that version into the folder, replacing what is there.
inline void placeFixtureAt(const std::string& version, const std::string& libraryFolder)
{
    namespace fs = std::filesystem;
    fs::remove_all(libraryFolder);
    fs::create_directories(libraryFolder);
    for (const char* file : {"m.db", "p.db"})
        fs::copy_file(fs::path(fixtureLibraries()) / version / file, fs::path(libraryFolder) / file);
}

// A Librarian as the application sets one up: with the two steps that
// convert performance data.
inline std::shared_ptr<Librarian> makeMigratingLibrarian()
{
    auto librarian = std::make_shared<Librarian>(&quietLog);
    for (auto& step : performanceDataMigrationSteps())
        librarian->addMigration(std::move(step));
    return librarian;
}

// Opens the library of the drive in a new Librarian and lets it go again, so
// that its files are closed afterwards; whether it opened.
inline bool openDriveOnce(const std::string& root, MigrationObserver* observer = nullptr,
                          DatabaseInterruptor* interruptor = nullptr)
{
    auto librarian = makeMigratingLibrarian();
    DatabaseInterruptor own;
    return librarian->openDrive(root, true, interruptor ? *interruptor : own, observer) != nullptr;
}

using Contents = std::map<std::string, std::vector<std::string>>;

// Every table's rows, but the played indicator, which every Librarian that
// opens a drive draws anew.
inline Contents contentsOf(const std::string& file)
{
    RawFile raw(file);
    Contents contents;
    for (const auto& table : tableNames(raw.handle()))
        contents[table] = tableRows(raw.handle(), table,
                                    table == "Information" ? std::set<std::string>{"currentPlayedIndiciator"}
                                                           : std::set<std::string>{});
    return contents;
}

inline DatabaseVersion versionOf(const std::string& file)
{
    RawFile raw(file);
    const auto rows = query(raw.handle(), "SELECT schemaVersionMajor, schemaVersionMinor, schemaVersionPatch FROM "
                                          "Information WHERE id = 1");
    if (rows.size() != 1)
        return {};
    return DatabaseVersion(std::stoi(rows[0][0]), std::stoi(rows[0][1]), std::stoi(rows[0][2]));
}

// Runs SQL on a file with SQLite alone.
inline void executeOn(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The one file of the fixtures' collection that is on the drive.
inline constexpr long long kAlphaBytes = 1234;

class MigrationFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_FALSE(fixtureLibraries().empty()) << "the fixture script failed";
    }

    std::string root(const std::string& drive = "drive") const { return m_dir.path().toStdString() + "/" + drive; }
    std::string library(const std::string& drive = "drive") const
    {
        return root(drive) + "/" + Librarian::libraryFolderName;
    }
    std::string metadataFile(const std::string& drive = "drive") const { return library(drive) + "/m.db"; }
    std::string performanceFile(const std::string& drive = "drive") const { return library(drive) + "/p.db"; }

    void placeFixture(const std::string& version, const std::string& drive = "drive") const
    {
        placeFixtureAt(version, library(drive));
    }

    bool openOnce(const std::string& drive = "drive", MigrationObserver* observer = nullptr,
                  DatabaseInterruptor* interruptor = nullptr) const
    {
        return openDriveOnce(root(drive), observer, interruptor);
    }

    // The library of that version on the drive, with the one file of its
    // collection that the drive holds.
    void placeWithFiles(const std::string& version, const std::string& drive = "drive") const
    {
        placeFixture(version, drive);
        std::filesystem::create_directories(root(drive) + "/Music/House");
        std::ofstream(root(drive) + "/Music/House/Alpha.mp3", std::ios::binary) << std::string(kAlphaBytes, 'a');
    }

    // A new library of the current schema on the drive.
    void createFresh(const std::string& drive) const
    {
        std::filesystem::remove_all(root(drive));
        std::filesystem::create_directories(root(drive));
        ASSERT_TRUE(openOnce(drive));
    }

protected:
    QTemporaryDir m_dir;
};
} // namespace librarian::testing
