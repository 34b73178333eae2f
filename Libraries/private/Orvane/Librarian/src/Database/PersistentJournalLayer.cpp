#include "Librarian/src/Database/PersistentJournalLayer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace librarian
{
namespace persistentjournal
{
constexpr const char* kLayerName = "librarian-persistent-journal";

// What tells one journal file from a later one made under the same name.
struct FileIdentity
{
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    unsigned long long inode = 0;
    long long bornSeconds = 0;
    unsigned bornNanoseconds = 0;

    bool operator==(const FileIdentity& other) const
    {
        return deviceMajor == other.deviceMajor && deviceMinor == other.deviceMinor && inode == other.inode &&
               bornSeconds == other.bornSeconds && bornNanoseconds == other.bornNanoseconds;
    }
};

// False where the file is missing or its file system keeps no birth time:
// without one, a file made again could pass for the old one.
bool identify(const char* path, FileIdentity& out)
{
    struct statx info;
    if (::statx(AT_FDCWD, path, 0, STATX_INO | STATX_BTIME, &info) != 0)
        return false;
    if (!(info.stx_mask & STATX_INO) || !(info.stx_mask & STATX_BTIME))
        return false;
    out.deviceMajor = info.stx_dev_major;
    out.deviceMinor = info.stx_dev_minor;
    out.inode = info.stx_ino;
    out.bornSeconds = info.stx_btime.tv_sec;
    out.bornNanoseconds = info.stx_btime.tv_nsec;
    return true;
}

struct Layer
{
    sqlite3_vfs vfs{};
    sqlite3_vfs* system = nullptr;
    std::mutex mutex;
    // Journals whose folder entry is on the disk, by full path.
    std::map<std::string, FileIdentity> synced;

    bool knownSynced(const char* path)
    {
        FileIdentity now;
        if (!identify(path, now))
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = synced.find(path);
        return it != synced.end() && it->second == now;
    }
    void remember(const char* path, const FileIdentity& identity)
    {
        std::lock_guard<std::mutex> lock(mutex);
        synced[path] = identity;
    }
    void forget(const char* path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        synced.erase(path);
    }
};

Layer& layer()
{
    static Layer instance;
    return instance;
}

sqlite3_vfs* systemLayer()
{
    return layer().system;
}

// A journal opened with the right to create it: the system layer syncs its
// folder at the first sync, after which the file is remembered.
struct JournalFile
{
    sqlite3_file base;
    const char* path; // SQLite keeps the name alive until the file is closed
    bool rememberAfterSync;
    FileIdentity identity;
    // The system layer's own file record follows, aligned for anything.
};

constexpr size_t kSystemFileOffset = (sizeof(JournalFile) + alignof(std::max_align_t) - 1) /
                                     alignof(std::max_align_t) * alignof(std::max_align_t);

JournalFile& journalOf(sqlite3_file* file)
{
    return *reinterpret_cast<JournalFile*>(file);
}

sqlite3_file* systemFileOf(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kSystemFileOffset);
}

int journalClose(sqlite3_file* file)
{
    sqlite3_file* inner = systemFileOf(file);
    const int rc = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    journalOf(file).~JournalFile();
    return rc;
}

int journalRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xRead(inner, buffer, amount, offset);
}

int journalWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xWrite(inner, buffer, amount, offset);
}

int journalTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xTruncate(inner, size);
}

int journalSync(sqlite3_file* file, int flags)
{
    sqlite3_file* inner = systemFileOf(file);
    const int rc = inner->pMethods->xSync(inner, flags);
    auto& journal = journalOf(file);
    if (rc == SQLITE_OK && journal.rememberAfterSync) {
        journal.rememberAfterSync = false;
        layer().remember(journal.path, journal.identity);
    }
    return rc;
}

int journalFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xFileSize(inner, size);
}

int journalLock(sqlite3_file* file, int level)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xLock(inner, level);
}

int journalUnlock(sqlite3_file* file, int level)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xUnlock(inner, level);
}

int journalCheckReservedLock(sqlite3_file* file, int* out)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xCheckReservedLock(inner, out);
}

int journalFileControl(sqlite3_file* file, int op, void* argument)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xFileControl(inner, op, argument);
}

int journalSectorSize(sqlite3_file* file)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xSectorSize(inner);
}

int journalDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* inner = systemFileOf(file);
    return inner->pMethods->xDeviceCharacteristics(inner);
}

// Version 1: SQLite maps and shares memory of database files only.
const sqlite3_io_methods journalMethods = {
    1,
    &journalClose,
    &journalRead,
    &journalWrite,
    &journalTruncate,
    &journalSync,
    &journalFileSize,
    &journalLock,
    &journalUnlock,
    &journalCheckReservedLock,
    &journalFileControl,
    &journalSectorSize,
    &journalDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int layerOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* system = systemLayer();
    const bool writableJournal = name && (flags & SQLITE_OPEN_MAIN_JOURNAL) && (flags & SQLITE_OPEN_CREATE) &&
                                 (flags & SQLITE_OPEN_READWRITE) &&
                                 !(flags & (SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE));
    if (!writableJournal)
        return system->xOpen(system, name, file, flags, outFlags);

    auto* journal = new (file) JournalFile{};
    journal->base.pMethods = nullptr;
    journal->path = name;
    sqlite3_file* inner = systemFileOf(file);
    int rc = SQLITE_CANTOPEN;
    if (layer().knownSynced(name))
        rc = system->xOpen(system, name, inner, flags & ~SQLITE_OPEN_CREATE, outFlags);
    if (rc != SQLITE_OK) {
        // Made now, or made by someone else: its folder entry is synced once
        // more before the journal is trusted with a transaction.
        rc = system->xOpen(system, name, inner, flags, outFlags);
        journal->rememberAfterSync = rc == SQLITE_OK && identify(name, journal->identity);
    }
    if (rc != SQLITE_OK) {
        journal->~JournalFile();
        file->pMethods = nullptr;
        return rc;
    }
    journal->base.pMethods = &journalMethods;
    return SQLITE_OK;
}

int layerDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    layer().forget(name);
    sqlite3_vfs* system = systemLayer();
    return system->xDelete(system, name, syncFolder);
}

int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return systemLayer()->xAccess(systemLayer(), name, flags, out);
}

int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return systemLayer()->xFullPathname(systemLayer(), name, size, out);
}

void* layerDlOpen(sqlite3_vfs*, const char* name)
{
    return systemLayer()->xDlOpen(systemLayer(), name);
}

void layerDlError(sqlite3_vfs*, int size, char* out)
{
    systemLayer()->xDlError(systemLayer(), size, out);
}

void (*layerDlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return systemLayer()->xDlSym(systemLayer(), library, symbol);
}

void layerDlClose(sqlite3_vfs*, void* library)
{
    systemLayer()->xDlClose(systemLayer(), library);
}

int layerRandomness(sqlite3_vfs*, int size, char* out)
{
    return systemLayer()->xRandomness(systemLayer(), size, out);
}

int layerSleep(sqlite3_vfs*, int microseconds)
{
    return systemLayer()->xSleep(systemLayer(), microseconds);
}

int layerCurrentTime(sqlite3_vfs*, double* out)
{
    return systemLayer()->xCurrentTime(systemLayer(), out);
}

int layerGetLastError(sqlite3_vfs*, int size, char* out)
{
    return systemLayer()->xGetLastError ? systemLayer()->xGetLastError(systemLayer(), size, out) : 0;
}

int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return systemLayer()->xCurrentTimeInt64(systemLayer(), out);
}

int layerSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return systemLayer()->xSetSystemCall(systemLayer(), name, call);
}

sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs*, const char* name)
{
    return systemLayer()->xGetSystemCall(systemLayer(), name);
}

const char* layerNextSystemCall(sqlite3_vfs*, const char* name)
{
    return systemLayer()->xNextSystemCall(systemLayer(), name);
}

const char* registerLayer()
{
    auto& state = layer();
    state.system = sqlite3_vfs_find(nullptr);
    if (!state.system)
        return nullptr;
    sqlite3_vfs& vfs = state.vfs;
    const sqlite3_vfs& system = *state.system;
    vfs.iVersion = system.iVersion < 3 ? system.iVersion : 3;
    vfs.szOsFile = static_cast<int>(kSystemFileOffset) + system.szOsFile;
    vfs.mxPathname = system.mxPathname;
    vfs.zName = kLayerName;
    vfs.xOpen = &layerOpen;
    vfs.xDelete = &layerDelete;
    vfs.xAccess = &layerAccess;
    vfs.xFullPathname = &layerFullPathname;
    vfs.xDlOpen = &layerDlOpen;
    vfs.xDlError = &layerDlError;
    vfs.xDlSym = &layerDlSym;
    vfs.xDlClose = &layerDlClose;
    vfs.xRandomness = &layerRandomness;
    vfs.xSleep = &layerSleep;
    vfs.xCurrentTime = &layerCurrentTime;
    vfs.xGetLastError = &layerGetLastError;
    if (vfs.iVersion >= 2)
        vfs.xCurrentTimeInt64 = &layerCurrentTimeInt64;
    if (vfs.iVersion >= 3) {
        vfs.xSetSystemCall = &layerSetSystemCall;
        vfs.xGetSystemCall = &layerGetSystemCall;
        vfs.xNextSystemCall = &layerNextSystemCall;
    }
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
        return nullptr;
    return kLayerName;
}
} // namespace persistentjournal

const char* persistentJournalLayerName()
{
    static const char* const name = persistentjournal::registerLayer();
    return name;
}
} // namespace librarian
