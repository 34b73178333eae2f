#include "Librarian/src/Database/FileLayer.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace librarian
{
const char* lockLevelName(FileLockLevel level)
{
    switch (level) {
    case FileLockLevel::SHARED:
        return "kivFileLock::Level::SHARED";
    case FileLockLevel::RESERVED:
        return "kivFileLock::Level::RESERVED";
    case FileLockLevel::EXCLUSIVE:
        return "kivFileLock::Level::EXCLUSIVE";
    default:
        return "kivFileLock::Level::NONE";
    }
}

namespace
{
class LocalFile : public VfsFile
{
public:
    LocalFile(std::shared_ptr<LocalFileFactory> factory, std::string path)
        : m_factory(std::move(factory))
        , m_path(std::move(path))
    {
    }
    ~LocalFile() override { close(); }

    bool open(int mode) override
    {
        if (m_fd >= 0)
            return true;
        int flags = O_CLOEXEC;
        if ((mode & Read) && (mode & Write))
            flags |= O_RDWR | O_CREAT;
        else if (mode & Write)
            flags |= O_WRONLY | O_CREAT;
        else if (mode & Read)
            flags |= O_RDONLY;
        else
            return false;
        if (mode & Truncate)
            flags |= O_TRUNC;
        m_fd = ::open(m_path.c_str(), flags, 0644);
        m_readable = (mode & Read) != 0;
        m_writable = (mode & Write) != 0;
        return m_fd >= 0;
    }
    const char* path() const override { return m_path.c_str(); }
    bool isReadable() const override { return m_fd >= 0 && m_readable; }
    bool isWritable() const override { return m_fd >= 0 && m_writable; }

    FileLockResult lock(FileLockLevel level) override
    {
        std::lock_guard<std::mutex> guard(m_factory->lockMutex());
        auto& state = m_factory->lockState(m_path);
        if (level == m_level)
            return FileLockResult::SUCCESS;
        if (level < m_level) {
            if (m_level == FileLockLevel::EXCLUSIVE)
                state.exclusive = nullptr;
            if (m_level >= FileLockLevel::RESERVED && level < FileLockLevel::RESERVED)
                state.reserved = nullptr;
            if (level == FileLockLevel::NONE)
                --state.shared;
            m_level = level;
            return FileLockResult::SUCCESS;
        }
        if (state.exclusive && state.exclusive != this)
            return FileLockResult::BUSY;
        switch (level) {
        case FileLockLevel::SHARED:
            ++state.shared;
            break;
        case FileLockLevel::RESERVED:
            if (m_level == FileLockLevel::NONE)
                return FileLockResult::FAILED;
            if (state.reserved && state.reserved != this)
                return FileLockResult::BUSY;
            state.reserved = this;
            break;
        case FileLockLevel::EXCLUSIVE:
            if (m_level == FileLockLevel::NONE)
                return FileLockResult::FAILED;
            if (state.shared > 1 || (state.reserved && state.reserved != this))
                return FileLockResult::BUSY;
            state.reserved = this;
            state.exclusive = this;
            break;
        default:
            return FileLockResult::FAILED;
        }
        m_level = level;
        return FileLockResult::SUCCESS;
    }
    FileLockLevel lockLevel() const override { return m_level; }

    long read(void* buffer, long length) override
    {
        long done = 0;
        while (done < length) {
            const ssize_t n = ::pread(m_fd, static_cast<char*>(buffer) + done, static_cast<size_t>(length - done),
                                      m_position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += n;
            m_position += n;
        }
        return done;
    }
    long write(const void* buffer, long length) override
    {
        for (;;) {
            const ssize_t n = ::pwrite(m_fd, buffer, static_cast<size_t>(length), m_position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            m_position += n;
            return static_cast<long>(n);
        }
    }
    bool seek(long long position) override
    {
        if (m_fd < 0 || position < 0)
            return false;
        m_position = position;
        return true;
    }
    long long position() const override { return m_position; }
    long long size() const override
    {
        struct stat info;
        return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    }
    int flush() override { return m_fd >= 0 && ::fdatasync(m_fd) == 0 ? 0 : -1; }
    bool resize(long long size) override { return m_fd >= 0 && ::ftruncate(m_fd, size) == 0; }
    int remove() override { return ::unlink(m_path.c_str()) == 0 ? 0 : -1; }
    void close() override
    {
        if (m_fd < 0)
            return;
        lock(FileLockLevel::NONE);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    std::shared_ptr<LocalFileFactory> m_factory;
    std::string m_path;
    int m_fd = -1;
    bool m_readable = false;
    bool m_writable = false;
    long long m_position = 0;
    FileLockLevel m_level = FileLockLevel::NONE;
};

// SQLite's file record, extended with ours.
struct VfsFileRecord
{
    sqlite3_file base;
    LoggingObject* log;
    VfsFile* file;
    std::shared_ptr<VfsFile>* holder;
    bool deleteOnClose;
    int lockFailures;
};

DatabaseConnectionSqliteVFS& layerOf(sqlite3_vfs* vfs)
{
    return *static_cast<DatabaseConnectionSqliteVFS*>(vfs->pAppData);
}

VfsFileRecord& recordOf(sqlite3_file* file)
{
    return *reinterpret_cast<VfsFileRecord*>(file);
}

int fileClose(sqlite3_file* handle)
{
    auto& record = recordOf(handle);
    if (record.file) {
        record.file->close();
        if (record.deleteOnClose && record.file->remove() != 0)
            LoggingObject::warning(*record.log) << "Failed to remove temporary file: " << record.file->path();
    }
    delete record.holder;
    delete record.log;
    record.holder = nullptr;
    record.file = nullptr;
    record.log = nullptr;
    return SQLITE_OK;
}

int fileRead(sqlite3_file* handle, void* buffer, int length, sqlite3_int64 offset)
{
    auto& record = recordOf(handle);
    if (!record.file || !record.file->seek(offset)) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return SQLITE_IOERR_SHORT_READ;
    }
    const long count = record.file->read(buffer, length);
    if (count < 0)
        return SQLITE_IOERR_READ;
    if (count == length)
        return SQLITE_OK;
    std::memset(static_cast<char*>(buffer) + count, 0, static_cast<size_t>(length - count));
    return SQLITE_IOERR_SHORT_READ;
}

int fileWrite(sqlite3_file* handle, const void* buffer, int length, sqlite3_int64 offset)
{
    auto& record = recordOf(handle);
    if (!record.file)
        return SQLITE_IOERR_CLOSE;
    if (!record.file->seek(offset))
        return SQLITE_IOERR_SEEK;
    long done = 0;
    while (done < length) {
        const long count = record.file->write(static_cast<const char*>(buffer) + done, length - done);
        if (count < 0)
            return SQLITE_IOERR_WRITE;
        if (count == 0)
            return SQLITE_FULL;
        done += count;
    }
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* handle, sqlite3_int64 size)
{
    auto& record = recordOf(handle);
    if (!record.file)
        return SQLITE_IOERR_CLOSE;
    return record.file->resize(size) ? SQLITE_OK : SQLITE_IOERR;
}

int fileSync(sqlite3_file* handle, int)
{
    auto& record = recordOf(handle);
    if (!record.file)
        return SQLITE_IOERR_CLOSE;
    return record.file->flush() == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int fileSize(sqlite3_file* handle, sqlite3_int64* size)
{
    auto& record = recordOf(handle);
    if (!record.file)
        return SQLITE_IOERR_CLOSE;
    *size = record.file->size();
    return SQLITE_OK;
}

int fileSetLock(sqlite3_file* handle, int sqliteLevel)
{
    auto& record = recordOf(handle);
    FileLockLevel level;
    switch (sqliteLevel) {
    case SQLITE_LOCK_NONE:
        level = FileLockLevel::NONE;
        break;
    case SQLITE_LOCK_SHARED:
        level = FileLockLevel::SHARED;
        break;
    case SQLITE_LOCK_RESERVED:
        level = FileLockLevel::RESERVED;
        break;
    case SQLITE_LOCK_EXCLUSIVE:
        level = FileLockLevel::EXCLUSIVE;
        break;
    case SQLITE_LOCK_PENDING:
        return SQLITE_NOTFOUND;
    default:
        return SQLITE_BUSY;
    }
    const FileLockResult answer = record.file->lock(level);
    if (answer == FileLockResult::SUCCESS || answer == FileLockResult::BUSY) {
        record.lockFailures = 0;
        return answer == FileLockResult::SUCCESS ? SQLITE_OK : SQLITE_BUSY;
    }
    ++record.lockFailures;
    if (record.lockFailures <= 4) {
        LoggingObject::critical(*record.log)
            << "Lock failed, but we have only had " << record.lockFailures
            << " so far, so we'll say BUSY instead of FAILED (level:" << lockLevelName(level) << ")";
        return SQLITE_BUSY;
    }
    LoggingObject::critical(*record.log) << "File locking failed ( Error: "
                                         << (answer == FileLockResult::FAILED ? "kivFileLock::LockResult::FAILED" : "")
                                         << ", file: " << record.file->path()
                                         << ", requested level:" << lockLevelName(level) << ")";
    return SQLITE_IOERR;
}

int fileCheckReservedLock(sqlite3_file* handle, int* out)
{
    auto& record = recordOf(handle);
    *out = record.file && record.file->lockLevel() > FileLockLevel::SHARED ? 1 : 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file* handle, int op, void* argument)
{
    auto& record = recordOf(handle);
    switch (op) {
    case SQLITE_FCNTL_LOCKSTATE: {
        static const int levels[] = {SQLITE_LOCK_NONE, SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE};
        *static_cast<int*>(argument) = levels[static_cast<int>(record.file->lockLevel())];
        return SQLITE_OK;
    }
    case SQLITE_FCNTL_HAS_MOVED:
        *static_cast<int*>(argument) = record.file->isReadable() ? 0 : 1;
        return SQLITE_OK;
    case SQLITE_FCNTL_BUSYHANDLER:
    case SQLITE_FCNTL_MMAP_SIZE:
    case SQLITE_FCNTL_PDB:
        return SQLITE_OK;
    default:
        return SQLITE_NOTFOUND;
    }
}

int fileSectorSize(sqlite3_file* handle)
{
    auto& record = recordOf(handle);
    return record.file ? record.file->sectorSize() : 512;
}

// No claim of ordered writes: with it SQLite would skip syncing the journal
// before it writes the database, and a power cut could then leave a torn file
// on a real drive behind this layer.
int fileDeviceCharacteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_UNDELETABLE_WHEN_OPEN;
}

const sqlite3_io_methods fileMethods = {
    1,
    &fileClose,
    &fileRead,
    &fileWrite,
    &fileTruncate,
    &fileSync,
    &fileSize,
    &fileSetLock,
    &fileSetLock,
    &fileCheckReservedLock,
    &fileControl,
    &fileSectorSize,
    &fileDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool startsWithNet(const char* name)
{
    return name && std::strncmp(name, "net://", 6) == 0;
}

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* handle, int flags, int* outFlags)
{
    auto& layer = layerOf(vfs);
    int allowed = SQLITE_OPEN_READONLY | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE
        | SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL
        | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_SUPER_JOURNAL;
    if (!startsWithNet(name))
        allowed |= SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_TEMP_DB;
    // SQLite adds bits of its own that say nothing about the file itself.
    const int considered = flags & ~(SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_FULLMUTEX
                                     | SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_WAL
                                     | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE);
    const bool deleteOnClose = (flags & (SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_TRANSIENT_DB)) != 0;
    if ((flags & SQLITE_OPEN_TRANSIENT_DB) && !(flags & SQLITE_OPEN_DELETEONCLOSE))
        LoggingObject::critical(layer) << "Transient without SQLITE_OPEN_DELETEONCLOSE!";
    if (considered & ~allowed) {
        LoggingObject::critical(layer) << "Unsupported flag encountered!: " << (considered & ~allowed);
        return SQLITE_IOERR;
    }
    std::memset(handle, 0, sizeof(VfsFileRecord));
    std::string path = name ? name : "";
    if (!name) {
        if (!deleteOnClose)
            return SQLITE_ERROR;
        path = layer.createTemporaryFile();
        if (path.empty())
            return SQLITE_CANTOPEN;
    }
    const auto& factory = *layer.factory();
    if (name && (flags & SQLITE_OPEN_EXCLUSIVE) && layer.factory()->exists(path, 0))
        return SQLITE_IOERR;
    if (!(flags & SQLITE_OPEN_EXCLUSIVE) && !(flags & SQLITE_OPEN_CREATE) && !layer.factory()->exists(path, 0))
        return SQLITE_CANTOPEN;
    (void)factory;
    std::shared_ptr<VfsFile> file = layer.factory()->file(path);
    bool opened = false;
    if (file) {
        int mode = VfsFile::Binary;
        if (flags & SQLITE_OPEN_READWRITE)
            mode |= VfsFile::Read | VfsFile::Write;
        else if (flags & SQLITE_OPEN_READONLY)
            mode |= VfsFile::Read;
        opened = file->open(mode);
        if (!opened && (flags & SQLITE_OPEN_CREATE))
            LoggingObject::critical(layer) << "Should have created the file!";
        if (!opened && (flags & SQLITE_OPEN_READWRITE))
            opened = file->open(VfsFile::Binary | VfsFile::Read);
        if (outFlags) {
            const int journal = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL
                | SQLITE_OPEN_SUPER_JOURNAL;
            if (flags & journal) {
                if (flags & SQLITE_OPEN_READONLY)
                    *outFlags = SQLITE_OPEN_READONLY;
                else if (flags & SQLITE_OPEN_READWRITE)
                    *outFlags = SQLITE_OPEN_READWRITE;
            } else if (file->isReadable()) {
                *outFlags = file->isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
            }
        }
    }
    if (!opened) {
        LoggingObject::warning(layer) << "DatabaseConnectionSqliteVFSCallbacks::open > failed " << path;
        if (!name)
            ::unlink(path.c_str());
        return SQLITE_CANTOPEN;
    }
    auto& record = recordOf(handle);
    record.base.pMethods = &fileMethods;
    record.log = new LoggingObject(layer.loggerFunction(), "vfs.file");
    record.holder = new std::shared_ptr<VfsFile>(std::move(file));
    record.file = record.holder->get();
    record.deleteOnClose = deleteOnClose;
    record.lockFailures = 0;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* path, int)
{
    auto& layer = layerOf(vfs);
    if (!layer.factory()->exists(path, 0))
        return SQLITE_IOERR_DELETE_NOENT;
    const auto file = layer.factory()->file(path);
    if (!file)
        return SQLITE_IOERR;
    return layer.factory()->remove(*file) == 0 ? SQLITE_OK : SQLITE_IOERR_DELETE;
}

int vfsAccess(sqlite3_vfs* vfs, const char* path, int kind, int* out)
{
    auto& factory = *layerOf(vfs).factory();
    switch (kind) {
    case SQLITE_ACCESS_EXISTS:
        *out = factory.exists(path, 0) ? 1 : 0;
        break;
    case SQLITE_ACCESS_READWRITE:
        *out = factory.exists(path, 2) ? 1 : 0;
        break;
    case SQLITE_ACCESS_READ:
        *out = factory.exists(path, 1) ? 1 : 0;
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

int vfsFullPathname(sqlite3_vfs*, const char* path, int size, char* out)
{
    std::strncpy(out, path, static_cast<size_t>(size));
    if (size > 0)
        out[size - 1] = '\0';
    return SQLITE_OK;
}

int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    static std::mutex mutex;
    static std::mt19937 generator;
    std::lock_guard<std::mutex> lock(mutex);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>(digit(generator));
    return 0;
}

int vfsSleep(sqlite3_vfs*, int microseconds)
{
    timespec request{microseconds / 1000000, (microseconds % 1000000) * 1000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
    return 0;
}

int vfsCurrentTime(sqlite3_vfs*, double* out)
{
    const auto seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    *out = seconds / 86400.0 + 2440587.5;
    return SQLITE_OK;
}
} // namespace

bool LocalFileFactory::exists(const std::string& path, int kind)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    switch (kind) {
    case 0:
        return true;
    case 1:
        return (info.st_mode & S_IRUSR) != 0;
    case 2:
        return (info.st_mode & S_IRUSR) && (info.st_mode & S_IWUSR);
    default:
        return false;
    }
}

std::shared_ptr<VfsFile> LocalFileFactory::file(const std::string& path)
{
    return std::make_shared<LocalFile>(shared_from_this(), path);
}

DatabaseConnectionSqliteVFS::DatabaseConnectionSqliteVFS(LoggerFunction logger, std::shared_ptr<VfsFileFactory> factory)
    : LoggingObject(std::move(logger), std::string())
    , m_factory(std::move(factory))
    , m_vfs(std::make_unique<sqlite3_vfs>())
{
    std::memset(m_vfs.get(), 0, sizeof(sqlite3_vfs));
    m_vfs->iVersion = 1;
    m_vfs->szOsFile = sizeof(VfsFileRecord);
    m_vfs->mxPathname = 4096;
    m_vfs->zName = name;
    m_vfs->pAppData = this;
    m_vfs->xOpen = &vfsOpen;
    m_vfs->xDelete = &vfsDelete;
    m_vfs->xAccess = &vfsAccess;
    m_vfs->xFullPathname = &vfsFullPathname;
    m_vfs->xRandomness = &vfsRandomness;
    m_vfs->xSleep = &vfsSleep;
    m_vfs->xCurrentTime = &vfsCurrentTime;
    sqlite3_vfs_register(m_vfs.get(), 0);
}

DatabaseConnectionSqliteVFS::~DatabaseConnectionSqliteVFS()
{
    sqlite3_vfs_unregister(m_vfs.get());
}

std::string DatabaseConnectionSqliteVFS::createTemporaryFile()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/librarian-XXXXXX";
    // mkstemp picks an unguessable name and creates it with O_EXCL.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        critical(*this) << "Unable to create a temporary file: " << std::strerror(errno);
        return std::string();
    }
    ::close(fd);
    return pattern;
}
} // namespace librarian
