#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/PersistentJournalLayer.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace librarian::testing
{
namespace
{
// SQLite's own layer opens a folder only to sync it; counting the opens
// counts the folder syncs.
std::atomic<int> folderSyncCount{0};
sqlite3_syscall_ptr systemOpenDirectory = nullptr;

int countingOpenDirectory(const char* path, int* fd)
{
    ++folderSyncCount;
    return reinterpret_cast<int (*)(const char*, int*)>(systemOpenDirectory)(path, fd);
}

struct JournalCase
{
    const char* name;
    // Runs between two commits; may replace the connection.
    void (*between)(std::shared_ptr<DatabaseConnectionSqlite>& connection, const std::string& journal,
                    const std::function<std::shared_ptr<DatabaseConnectionSqlite>()>& reopen);
    int folderSyncs; // made by the second commit
};

void PrintTo(const JournalCase& c, std::ostream* out)
{
    *out << c.name;
}

class PersistentJournalLayerTest : public DatabaseFixture, public ::testing::WithParamInterface<JournalCase>
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        struct statx info;
        if (::statx(AT_FDCWD, m_dir.path().toUtf8().constData(), 0, STATX_BTIME, &info) != 0 ||
            !(info.stx_mask & STATX_BTIME))
            GTEST_SKIP() << "the temporary folder's file system keeps no birth times";
        ASSERT_NE(persistentJournalLayerName(), nullptr);
        // Through the layer, which hands system calls on to SQLite's own.
        m_layer = sqlite3_vfs_find(persistentJournalLayerName());
        ASSERT_NE(m_layer, nullptr);
        systemOpenDirectory = m_layer->xGetSystemCall(m_layer, "openDirectory");
        if (!systemOpenDirectory)
            GTEST_SKIP() << "SQLite's file layer does not let its folder syncs be counted";
        ASSERT_EQ(m_layer->xSetSystemCall(m_layer, "openDirectory",
                                          reinterpret_cast<sqlite3_syscall_ptr>(&countingOpenDirectory)),
                  SQLITE_OK);
    }
    void TearDown() override
    {
        if (m_layer && systemOpenDirectory)
            m_layer->xSetSystemCall(m_layer, "openDirectory", systemOpenDirectory);
        systemOpenDirectory = nullptr;
    }

    // One committed row; the count of folder syncs it made.
    int commitRow(DatabaseConnectionSqlite& connection)
    {
        folderSyncCount = 0;
        EXPECT_EQ(connection.beginTransaction(), result::Ok);
        EXPECT_EQ(connection.executeSql("INSERT INTO Rows ( value ) VALUES ( ? )", {++m_rows}), result::Ok);
        EXPECT_EQ(connection.commitTransaction(), result::Ok);
        return folderSyncCount;
    }

    sqlite3_vfs* m_layer = nullptr;
    long long m_rows = 0;
};

// A commit syncs the journal's folder only where the journal is not the file
// whose folder entry was synced before.
TEST_P(PersistentJournalLayerTest, TheFolderIsSyncedOnlyForANewJournal)
{
    const auto reopen = [this] { return openMetadata(); };
    auto connection = reopen();
    ASSERT_EQ(connection->executeSql("CREATE TABLE Rows ( value INTEGER )", {}), result::Ok);
    commitRow(*connection);
    const std::string journal = metadataPath() + "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal)) << "the journal is kept between transactions";

    GetParam().between(connection, journal, reopen);
    EXPECT_EQ(commitRow(*connection), GetParam().folderSyncs);
    // And every commit after that one keeps to the kept journal.
    EXPECT_EQ(commitRow(*connection), 0);
    EXPECT_EQ(countRows(*connection, "Rows"), m_rows);
    EXPECT_EQ(connection->checkIntegrity(), result::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, PersistentJournalLayerTest,
    ::testing::Values(JournalCase{"KeptJournal", [](auto&, const std::string&, const auto&) {}, 0},
                      // Another program's commit in DELETE mode removes the journal.
                      JournalCase{"DeletedByAnotherProgram",
                                  [](auto&, const std::string& journal, const auto&) {
                                      std::filesystem::remove(journal);
                                  },
                                  1},
                      // ... and a later one of its transactions leaves a new, empty one.
                      JournalCase{"MadeAgainByAnotherProgram",
                                  [](auto&, const std::string& journal, const auto&) {
                                      std::filesystem::remove(journal);
                                      std::ofstream{journal};
                                  },
                                  1},
                      // Closing sets the DELETE mode, which removes the journal through SQLite.
                      JournalCase{"ConnectionClosedAndOpenedAgain",
                                  [](auto& connection, const std::string& journal, const auto& reopen) {
                                      connection.reset();
                                      EXPECT_FALSE(std::filesystem::exists(journal));
                                      connection = reopen();
                                  },
                                  1}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace librarian::testing
