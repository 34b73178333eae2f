#include "Rovuve/Core/RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcRecordingFiles, "kiv.orvane.recorder")

QString failure(const QString& destination, const QString& source)
{
    return QStringLiteral("\"%1\" exists and could not be removed; original file at: \"%2\"").arg(destination, source);
}

// Gives `from` the name `to` unless `to` exists; 0 or an errno. Where the
// file system has no atomic form, the check and the rename are two steps.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST || errno == EXDEV)
        return errno;
    if (::access(to.constData(), F_OK) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Copies across file systems into a temporary file beside the destination.
int copyThenRename(const QString& destination, const QString& source)
{
    const QFileInfo target(destination);
    QString temporary;
    for (int n = 0;; ++n) {
        temporary = target.dir().filePath(QStringLiteral(".%1.%2.moving").arg(target.fileName()).arg(n));
        if (!QFileInfo::exists(temporary))
            break;
    }
    QFile in(source), out(temporary);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return EIO;
    QByteArray chunk;
    bool ok = true;
    while (ok && !(chunk = in.read(1 << 20)).isEmpty())
        ok = out.write(chunk) == chunk.size();
    ok = ok && in.error() == QFileDevice::NoError && out.flush() && ::fdatasync(out.handle()) == 0;
    out.close();
    const int rc = ok ? renameNoReplace(QFile::encodeName(temporary), QFile::encodeName(destination)) : EIO;
    if (rc != 0) {
        QFile::remove(temporary);
        return rc;
    }
    QFile::remove(source);
    return 0;
}

} // namespace

namespace RecordingFiles {

QFileInfo makeUniqueFileName(const QFileInfo& file, int width, const QString& separator)
{
    if (width == 0 && !file.exists())
        return file;
    const QDir dir = file.dir();
    const QString pattern = file.completeBaseName() + separator + QStringLiteral("%1.") + file.suffix();
    for (int n = 1;; ++n) {
        const QFileInfo candidate(dir.filePath(pattern.arg(n, width, 10, QLatin1Char('0'))));
        if (!candidate.exists())
            return candidate;
    }
}

QString replaceFile(const QString& destination, const QString& source)
{
    if (destination == source)
        return QString();
    int rc = renameNoReplace(QFile::encodeName(source), QFile::encodeName(destination));
    if (rc == EXDEV)
        rc = copyThenRename(destination, source);
    if (rc == 0)
        return QString();
    qCWarning(lcRecordingFiles).nospace() << "Moving " << source << " to " << destination
                                          << " failed: " << strerror(rc);
    return failure(destination, source);
}

} // namespace RecordingFiles
