#pragma once

#include "Librarian/src/LoggingObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3_vfs;

namespace librarian
{
// The files the library's SQLite layer reads and writes: local files here;
// the unit's virtual and network file system plugs in behind the same seam.
enum class FileLockLevel
{
    NONE = 0,
    SHARED = 1,
    RESERVED = 2,
    EXCLUSIVE = 3
};

enum class FileLockResult
{
    BUSY = 0,
    SUCCESS = 1,
    FAILED = -1
};

const char* lockLevelName(FileLockLevel level);

class VfsFile
{
public:
    enum OpenMode
    {
        Append = 0x01,
        Binary = 0x04,
        Read = 0x08,
        Write = 0x10,
        Truncate = 0x20
    };
    virtual ~VfsFile() = default;
    virtual bool open(int mode) = 0;
    virtual const char* path() const = 0;
    virtual bool isReadable() const = 0;
    virtual bool isWritable() const = 0;
    virtual FileLockResult lock(FileLockLevel level) = 0;
    virtual FileLockLevel lockLevel() const = 0;
    virtual long read(void* buffer, long length) = 0;
    virtual long write(const void* buffer, long length) = 0;
    virtual bool seek(long long position) = 0;
    virtual long long position() const = 0;
    virtual long long size() const = 0;
    virtual int flush() = 0;
    virtual bool resize(long long size) = 0;
    virtual int remove() = 0;
    virtual void close() = 0;
    virtual int sectorSize() const { return 512; }
};

class VfsFileFactory
{
public:
    virtual ~VfsFileFactory() = default;
    // kind 0: exists; 1: readable by its owner; 2: readable and writable by its owner.
    virtual bool exists(const std::string& path, int kind) = 0;
    virtual std::shared_ptr<VfsFile> file(const std::string& path) = 0;
    virtual int remove(VfsFile& file) { return file.remove(); }
};

// Local files. Lock levels are kept per path inside this process (shared
// readers, one reserved writer, one exclusive writer), as SQLite expects of
// its file locks.
class LocalFileFactory : public VfsFileFactory, public std::enable_shared_from_this<LocalFileFactory>
{
public:
    bool exists(const std::string& path, int kind) override;
    std::shared_ptr<VfsFile> file(const std::string& path) override;

    struct LockState
    {
        int shared = 0;
        const void* reserved = nullptr;
        const void* exclusive = nullptr;
    };
    std::mutex& lockMutex() { return m_lockMutex; }
    LockState& lockState(const std::string& path) { return m_locks[path]; }

private:
    std::mutex m_lockMutex;
    std::map<std::string, LockState> m_locks;
};

// The SQLite file layer "NetworkVirtualFilesystem": every read, write and lock
// of a database opened through it goes to a VfsFile of the factory.
class DatabaseConnectionSqliteVFS : public LoggingObject
{
public:
    static constexpr const char* name = "NetworkVirtualFilesystem";

    DatabaseConnectionSqliteVFS(LoggerFunction logger, std::shared_ptr<VfsFileFactory> factory);
    ~DatabaseConnectionSqliteVFS() override;
    DatabaseConnectionSqliteVFS(const DatabaseConnectionSqliteVFS&) = delete;
    DatabaseConnectionSqliteVFS& operator=(const DatabaseConnectionSqliteVFS&) = delete;

    sqlite3_vfs* vfs() const { return m_vfs.get(); }
    const std::shared_ptr<VfsFileFactory>& factory() const { return m_factory; }

    // A fresh name for a nameless temporary file, created exclusively so that
    // nobody else can have or guess it; empty when none could be made.
    std::string createTemporaryFile();

private:
    std::mutex m_mutex;
    std::shared_ptr<VfsFileFactory> m_factory;
    std::unique_ptr<sqlite3_vfs> m_vfs;
};
} // namespace librarian
