#include "Rovuve/Core/RecorderFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class LocalRecorderFile final : public RecorderFile
{
public:
    explicit LocalRecorderFile(int fd) : m_fd(fd) {}
    ~LocalRecorderFile() override { close(); }

    bool append(const void* data, std::size_t bytes) override
    {
        auto* p = static_cast<const char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::write(m_fd, p, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : ENOSPC);
            p += n;
            bytes -= std::size_t(n);
        }
        return true;
    }
    bool writeAt(uint64_t offset, const void* data, std::size_t bytes) override
    {
        auto* p = static_cast<const char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::pwrite(m_fd, p, bytes, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : EIO);
            p += n;
            bytes -= std::size_t(n);
            offset += uint64_t(n);
        }
        return true;
    }
    bool truncate(uint64_t size) override
    {
        if (::ftruncate(m_fd, off_t(size)) != 0)
            return fail(errno);
        // Later appends continue at the cut, not past it.
        return ::lseek(m_fd, off_t(size), SEEK_SET) >= 0 || fail(errno);
    }
    bool close() override
    {
        if (m_fd < 0)
            return true;
        // A recording is often on a removable drive: its data is on the
        // medium before the file counts as closed.
        ::fdatasync(m_fd);
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0 || fail(errno);
    }
    int lastError() const override { return m_error; }

private:
    bool fail(int error)
    {
        m_error = error;
        return false;
    }
    int m_fd;
    int m_error = 0;
};

} // namespace

std::unique_ptr<RecorderFile> openLocalRecorderFile(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<LocalRecorderFile>(fd);
}
