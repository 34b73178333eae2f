#include "Orvane/Controller/Database/Jobs/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray uncompressBlob(const std::vector<unsigned char>& blob)
{
    const QByteArray view =
        QByteArray::fromRawData(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
    return qUncompress(view);
}

bool writeTextToUrl(const QString& url, const QString& text)
{
    const QString path = QUrl(url, QUrl::TolerantMode).toLocalFile();
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    // Whatever stands there (a file, or a link planted to redirect the
    // write) goes; the new file is then made by this call alone.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray bytes = text.toUtf8();
    ssize_t written = 0;
    do {
        written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    return written >= 0;
}

namespace cloudlibrary
{
namespace
{
QString libraryFilePath(const QString& localDropboxFolder, const QString& name)
{
    return QDir(QDir(localDropboxFolder).filePath(QStringLiteral("Solvar Library"))).filePath(name);
}
} // namespace

bool removeDownloadedDatabases(const QString& localDropboxFolder)
{
    for (const QString& name : {QStringLiteral("m.db"), QStringLiteral("p.db")}) {
        if (!QFile::remove(libraryFilePath(localDropboxFolder, name)))
            return false;
        if (!QFile::remove(libraryFilePath(localDropboxFolder, QLatin1Char('.') + name + QStringLiteral(".json"))))
            return false;
    }
    return true;
}

bool clearDownloadFolder(const QString& localDropboxFolder)
{
    const QDir folder(libraryFilePath(localDropboxFolder, QStringLiteral(".dl")));
    for (const QString& entry : folder.entryList({QStringLiteral("*.*")}, QDir::Files, QDir::Unsorted))
        if (!QFile::remove(folder.filePath(entry)))
            return false;
    return true;
}
} // namespace cloudlibrary
