#include "Orvane/SafeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile
{
namespace
{
void setError(QString* errorText, int error)
{
    if (errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& contents)
{
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}
} // namespace

bool replaceContents(const QString& path, const QByteArray& contents, QString* errorText)
{
    const QByteArray target = QFile::encodeName(path);
    // mkstemp opens with O_EXCL, so the temporary name cannot be a planted link either.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(errorText, errno);
        return false;
    }
    const bool written = writeAll(fd, contents) && ::fchmod(fd, 0644) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        setError(errorText, written ? errno : writeError);
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        setError(errorText, errno);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool readContents(const QString& path, QByteArray* contents, QString* errorText)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setError(errorText, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        setError(errorText, S_ISREG(info.st_mode) ? errno : EINVAL);
        ::close(fd);
        return false;
    }
    QByteArray result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(errorText, errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        result.append(buffer, int(n));
    }
    ::close(fd);
    *contents = result;
    return true;
}

bool remove(const QString& path, QString* errorText)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    setError(errorText, errno);
    return false;
}
} // namespace SafeFile
