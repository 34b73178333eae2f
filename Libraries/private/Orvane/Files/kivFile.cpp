#include "Files/kivFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool kivFileLockMaster::tryLock(bool exclusive)
{
    std::lock_guard lock(m_mutex);
    if (m_exclusive || (exclusive && m_shared > 0))
        return false;
    if (exclusive)
        m_exclusive = true;
    else
        ++m_shared;
    return true;
}

void kivFileLockMaster::unlock(bool exclusive)
{
    std::lock_guard lock(m_mutex);
    if (exclusive)
        m_exclusive = false;
    else if (m_shared > 0)
        --m_shared;
}

kivStandardFile::kivStandardFile(std::string path, std::shared_ptr<kivFileLockMaster> master)
    : kivFile(std::move(master))
    , m_path(std::move(path))
{
}

kivStandardFile::~kivStandardFile()
{
    close();
}

bool kivStandardFile::open(int mode)
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    int flags = O_CLOEXEC;
    const bool reading = (mode & kRead) != 0;
    const bool writing = (mode & kWrite) != 0;
    if (reading && writing)
        flags |= O_RDWR | O_CREAT;
    else if (writing)
        flags |= O_WRONLY | O_CREAT;
    else
        flags |= O_RDONLY;
    if (writing && !(mode & kNoTruncate))
        flags |= O_TRUNC;
    do {
        m_fd = ::open(m_path.c_str(), flags, 0644);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_mode = mode;
    m_pos = 0;
    if (mode & kAtEnd)
        m_pos = static_cast<int64_t>(st.st_size);
    return true;
}

void kivStandardFile::close()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_mode = 0;
    m_pos = 0;
}

kiv::refptr<kivFile> kivStandardFile::duplicate() const
{
    return kiv::makeRef<kivStandardFile>(m_path, lockMaster());
}

// Moves up to `bytes` at `position` with pread or pwrite, resuming after
// short transfers and interrupted calls; returns what was moved.
template <typename Buffer, typename Transfer>
static int64_t transferAll(int fd, Buffer* buffer, int64_t bytes, int64_t position, Transfer transfer)
{
    int64_t done = 0;
    while (done < bytes) {
        const ssize_t n = transfer(fd, buffer + done, static_cast<size_t>(bytes - done), position + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t kivStandardFile::read(void* dest, int64_t maxBytes)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || !(m_mode & kRead) || maxBytes <= 0)
        return 0;
    const int64_t done = transferAll(m_fd, static_cast<char*>(dest), maxBytes, m_pos, ::pread);
    m_pos += done;
    return done;
}

int64_t kivStandardFile::write(const void* src, int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || !(m_mode & kWrite) || bytes <= 0)
        return 0;
    const int64_t done = transferAll(m_fd, static_cast<const char*>(src), bytes, m_pos, ::pwrite);
    m_pos += done;
    return done;
}

bool kivStandardFile::seek(int64_t position)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || position < 0)
        return false;
    m_pos = position;
    return true;
}

int64_t kivStandardFile::pos() const
{
    std::lock_guard lock(m_mutex);
    return m_pos;
}

int64_t kivStandardFile::size() const
{
    std::lock_guard lock(m_mutex);
    struct stat st {};
    if (m_fd >= 0 ? ::fstat(m_fd, &st) != 0 : ::stat(m_path.c_str(), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

bool kivStandardFile::isReadable() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && (m_mode & kRead);
}

bool kivStandardFile::isWritable() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && (m_mode & kWrite);
}

bool kivStandardFile::resize(int64_t length)
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && (m_mode & kWrite) && ::ftruncate(m_fd, length) == 0;
}

bool kivStandardFile::atEnd() const
{
    return pos() >= size();
}

kiv::refptr<kivFile> kivFileFactory::createFile(const char* path, int flags)
{
    if (!path || !*path)
        return {};
    if (flags & kAllowWrapper) {
        Wrapper wrapper;
        {
            std::lock_guard lock(m_mutex);
            wrapper = m_wrapper;
        }
        if (wrapper) {
            if (kiv::refptr<kivFile> wrapped = wrapper(path))
                return wrapped;
        }
    }
    return kiv::makeRef<kivStandardFile>(path, lockMasterFor(path));
}

void kivFileFactory::setWrapper(Wrapper wrapper)
{
    std::lock_guard lock(m_mutex);
    m_wrapper = std::move(wrapper);
}

std::shared_ptr<kivFileLockMaster> kivFileFactory::lockMasterFor(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    std::weak_ptr<kivFileLockMaster>& slot = m_masters[path];
    std::shared_ptr<kivFileLockMaster> master = slot.lock();
    if (!master) {
        master = std::make_shared<kivFileLockMaster>();
        slot = master;
    }
    // Forget paths whose objects are all gone, so the table does not grow
    // with every file ever opened.
    if (m_masters.size() > 256) {
        for (auto it = m_masters.begin(); it != m_masters.end();)
            it = it->second.expired() ? m_masters.erase(it) : std::next(it);
    }
    return master;
}

kivFileLocker::kivFileLocker(const std::shared_ptr<kivFile>& file, bool exclusive)
    : m_file(file)
    , m_exclusive(exclusive)
{
    if (!file)
        throw std::runtime_error("No file in kivFileLocker constructor");
    {
        std::lock_guard lock(file->m_holderMutex);
        if (file->m_held && file->m_holder == std::this_thread::get_id())
            throw RecursiveLockException();
    }
    m_master = file->lockMaster();
    if (!m_master || !m_master->tryLock(exclusive))
        throw LockFailException();
    std::lock_guard lock(file->m_holderMutex);
    file->m_held = true;
    file->m_holder = std::this_thread::get_id();
    m_locked = true;
}

kivFileLocker::~kivFileLocker()
{
    unlock();
}

void kivFileLocker::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    m_master->unlock(m_exclusive);
    if (std::shared_ptr<kivFile> file = m_file.lock()) {
        std::lock_guard lock(file->m_holderMutex);
        file->m_held = false;
    }
}
