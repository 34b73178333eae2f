#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Database/FileLayer.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <atomic>
#include <filesystem>

namespace librarian::testing
{
namespace
{
// A file whose permissions and lock answers a test sets.
class FakeFile : public VfsFile
{
public:
    bool open(int mode) override
    {
        if ((mode & Write) && !writable)
            return false;
        opened = true;
        return true;
    }
    const char* path() const override { return "net://unit/Solvar Library/m.db"; }
    bool isReadable() const override { return opened; }
    bool isWritable() const override { return opened && writable; }
    FileLockResult lock(FileLockLevel level) override
    {
        ++lockCalls;
        return answer;
    }
    FileLockLevel lockLevel() const override { return FileLockLevel::NONE; }
    long read(void*, long) override { return 0; }
    long write(const void*, long length) override { return length; }
    bool seek(long long) override { return true; }
    long long position() const override { return 0; }
    long long size() const override { return 0; }
    int flush() override { return 0; }
    bool resize(long long) override { return true; }
    int remove() override { return 0; }
    void close() override {}

    bool writable = true;
    bool opened = false;
    int lockCalls = 0;
    FileLockResult answer = FileLockResult::SUCCESS;
};

class FakeFactory : public VfsFileFactory
{
public:
    bool exists(const std::string&, int) override { return true; }
    std::shared_ptr<VfsFile> file(const std::string&) override { return file_; }
    std::shared_ptr<FakeFile> file_ = std::make_shared<FakeFile>();
};

// Local files that note, as each one closes, whether the library's file
// layer is still there to have closed it.
class WitnessFactory : public VfsFileFactory
{
public:
    class File : public VfsFile
    {
    public:
        File(WitnessFactory& factory, std::shared_ptr<VfsFile> inner)
            : m_factory(factory)
            , m_inner(std::move(inner))
        {
        }
        bool open(int mode) override
        {
            const bool opened = m_inner->open(mode);
            if (opened)
                ++m_factory.opens;
            return opened;
        }
        const char* path() const override { return m_inner->path(); }
        bool isReadable() const override { return m_inner->isReadable(); }
        bool isWritable() const override { return m_inner->isWritable(); }
        FileLockResult lock(FileLockLevel level) override { return m_inner->lock(level); }
        FileLockLevel lockLevel() const override { return m_inner->lockLevel(); }
        long read(void* buffer, long length) override { return m_inner->read(buffer, length); }
        long write(const void* buffer, long length) override { return m_inner->write(buffer, length); }
        bool seek(long long position) override { return m_inner->seek(position); }
        long long position() const override { return m_inner->position(); }
        long long size() const override { return m_inner->size(); }
        int flush() override { return m_inner->flush(); }
        bool resize(long long size) override { return m_inner->resize(size); }
        int remove() override { return m_inner->remove(); }
        void close() override
        {
            ++m_factory.closes;
            if (!sqlite3_vfs_find(DatabaseConnectionSqliteVFS::name))
                ++m_factory.closedWithoutLayer;
            m_inner->close();
        }
        int sectorSize() const override { return m_inner->sectorSize(); }

    private:
        WitnessFactory& m_factory;
        std::shared_ptr<VfsFile> m_inner;
    };

    bool exists(const std::string& path, int kind) override { return m_local->exists(path, kind); }
    std::shared_ptr<VfsFile> file(const std::string& path) override
    {
        return std::make_shared<File>(*this, m_local->file(path));
    }

    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> closedWithoutLayer{0};

private:
    std::shared_ptr<LocalFileFactory> m_local = std::make_shared<LocalFileFactory>();
};

class FileLayerTest : public DatabaseFixture
{
protected:
    struct OpenFile
    {
        std::vector<char> storage;
        sqlite3_file* handle() { return reinterpret_cast<sqlite3_file*>(storage.data()); }
    };

    int open(DatabaseConnectionSqliteVFS& layer, const char* name, int flags, OpenFile& file, int* outFlags = nullptr)
    {
        file.storage.assign(static_cast<size_t>(layer.vfs()->szOsFile), 0);
        return layer.vfs()->xOpen(layer.vfs(), name, file.handle(), flags, outFlags);
    }
};

TEST_F(FileLayerTest, ADatabaseLivesThroughTheLayer)
{
    m_librarian->setFileFactory(std::make_shared<LocalFileFactory>());
    {
        auto writer = openMetadata();
        ASSERT_FALSE(writer->wasReleased());
        sqlite3_vfs* used = nullptr;
        ASSERT_EQ(sqlite3_file_control(writer->nativeHandle(), "main", SQLITE_FCNTL_VFS_POINTER, &used), SQLITE_OK);
        EXPECT_EQ(used, sqlite3_vfs_find(DatabaseConnectionSqliteVFS::name));
        Database::Transaction transaction{std::shared_ptr<DatabaseConnectionInterface>(writer)};
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(writer->executeSql("INSERT INTO ChangeLog ( itemId ) VALUES ( ? )", {i}), result::Ok);
        transaction.commit();
        auto reader = openMetadata();
        EXPECT_EQ(countRows(*reader, "ChangeLog"), 50);
        EXPECT_EQ(reader->checkIntegrity(), result::Ok);
    }
    // The same file read by SQLite's own layer.
    m_librarian->setFileFactory(nullptr);
    auto plain = openMetadata();
    EXPECT_EQ(countRows(*plain, "ChangeLog"), 50);
}

// A Librarian goes with its drives open: their connections close their
// files through the Librarian's own file layer, which must outlive them
// (under AddressSanitizer a layer freed first is a use after free).
TEST_F(FileLayerTest, ALibrarianWithOpenDrivesClosesTheirFilesBeforeItsFileLayerGoes)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    auto factory = std::make_shared<WitnessFactory>();
    {
        auto librarian = std::make_shared<Librarian>(m_log.function());
        librarian->setFileFactory(factory);
        auto device = librarian->openDrive(drive.path().toStdString(), true);
        ASSERT_TRUE(device);
        ASSERT_EQ(librarian->devices().size(), 1u);
        device.reset();
        ASSERT_GT(factory->opens.load(), 0) << "the drive's databases were not opened through the layer";
        ASSERT_LT(factory->closes.load(), factory->opens.load()) << "nothing was left open for the teardown";
    }
    EXPECT_EQ(factory->closes.load(), factory->opens.load());
    EXPECT_EQ(factory->closedWithoutLayer.load(), 0);
    EXPECT_FALSE(sqlite3_vfs_find(DatabaseConnectionSqliteVFS::name));
}

TEST_F(FileLayerTest, NetworkFilesRefuseExclusiveOpens)
{
    auto factory = std::make_shared<FakeFactory>();
    DatabaseConnectionSqliteVFS layer(m_log.function(), factory);
    OpenFile file;
    EXPECT_EQ(open(layer, "net://unit/m.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_EXCLUSIVE, file),
              SQLITE_IOERR);
    EXPECT_EQ(m_log.count("Unsupported flag encountered!: 16"), 1);
}

TEST_F(FileLayerTest, AReadOnlyFileOpensReadOnly)
{
    auto factory = std::make_shared<FakeFactory>();
    factory->file_->writable = false;
    DatabaseConnectionSqliteVFS layer(m_log.function(), factory);
    OpenFile file;
    int outFlags = 0;
    ASSERT_EQ(open(layer, "net://unit/m.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, file, &outFlags),
              SQLITE_OK);
    EXPECT_EQ(outFlags, SQLITE_OPEN_READONLY);
    file.handle()->pMethods->xClose(file.handle());
}

TEST_F(FileLayerTest, LockFailuresAreBusyFourTimesThenAnError)
{
    auto factory = std::make_shared<FakeFactory>();
    DatabaseConnectionSqliteVFS layer(m_log.function(), factory);
    OpenFile file;
    ASSERT_EQ(open(layer, "net://unit/m.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, file), SQLITE_OK);
    auto* methods = file.handle()->pMethods;

    EXPECT_EQ(methods->xLock(file.handle(), SQLITE_LOCK_PENDING), SQLITE_NOTFOUND);
    EXPECT_EQ(factory->file_->lockCalls, 0);

    factory->file_->answer = FileLockResult::FAILED;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(methods->xLock(file.handle(), SQLITE_LOCK_SHARED), SQLITE_BUSY);
    factory->file_->answer = FileLockResult::SUCCESS;
    EXPECT_EQ(methods->xLock(file.handle(), SQLITE_LOCK_SHARED), SQLITE_OK);
    factory->file_->answer = FileLockResult::FAILED;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(methods->xLock(file.handle(), SQLITE_LOCK_RESERVED), SQLITE_BUSY) << i;
    EXPECT_EQ(methods->xLock(file.handle(), SQLITE_LOCK_RESERVED), SQLITE_IOERR);
    EXPECT_EQ(m_log.count("File locking failed ( Error: kivFileLock::LockResult::FAILED, file: "
                          "net://unit/Solvar Library/m.db, requested level:kivFileLock::Level::RESERVED)"),
              1);
    methods->xClose(file.handle());
}

TEST_F(FileLayerTest, NamelessTemporaryFilesAreUnguessableAndGoAway)
{
    const std::string folder = m_dir.path().toStdString();
    setenv("TMPDIR", folder.c_str(), 1);
    auto factory = std::make_shared<LocalFileFactory>();
    DatabaseConnectionSqliteVFS layer(m_log.function(), factory);
    OpenFile file;
    ASSERT_EQ(open(layer, nullptr, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE
                                       | SQLITE_OPEN_TEMP_JOURNAL,
                   file),
              SQLITE_OK);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front().rfind("librarian-", 0), 0u);
    EXPECT_NE(names.front(), "librarian-XXXXXX");
    file.handle()->pMethods->xClose(file.handle());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // A nameless file that is not temporary has no name to take.
    OpenFile other;
    EXPECT_EQ(open(layer, nullptr, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, other), SQLITE_ERROR);
    unsetenv("TMPDIR");
}
} // namespace
} // namespace librarian::testing
