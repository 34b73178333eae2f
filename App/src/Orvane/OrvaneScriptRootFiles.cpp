// The file and URL helpers of the script root. Writes and removals reach only
// the skin and user data folders (isAllowedFilePath).
#include "Orvane/OrvaneScriptRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace
{
QString directoryPathOfUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().isEmpty())
        return url.path(QUrl::FullyDecoded);
    return QString();
}
} // namespace

QString localPathFromUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return url.path(QUrl::FullyDecoded);
    if (scheme == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path(QUrl::FullyDecoded);
    if (scheme == QLatin1String("vfs"))
        return QStringLiteral("vfs:") + url.path(QUrl::FullyDecoded);
    if (url.isLocalFile())
        return url.toLocalFile();
    return QString();
}

QString writeTextToUrl(const QUrl& url, const QString& text, bool append)
{
    if (url.scheme() != QLatin1String("file"))
        return QStringLiteral("Unable to write to file: %1 does not match file scheme").arg(url.toDisplayString());
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return QStringLiteral("Unable to write text to file: %1").arg(file.errorString());
    file.write(text.toUtf8());
    return QString();
}

QString OrvaneScriptRoot::localMusicFolder() const
{
    for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation}) {
        const QStringList found = QStandardPaths::standardLocations(location);
        if (!found.isEmpty())
            return found.first();
    }
    return QDir::homePath();
}

bool OrvaneScriptRoot::urlExists(const QUrl& url) const
{
    const QString path = localPathFromUrl(url);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QStringList OrvaneScriptRoot::entryList(const QUrl& url, const QStringList& nameFilters, bool recursive) const
{
    const QString path = localPathFromUrl(url);
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return {};
    QStringList result;
    if (recursive) {
        const QStringList subFolders =
            dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& sub : subFolders)
            result += entryList(QUrl::fromLocalFile(dir.absoluteFilePath(sub)), nameFilters, true);
    }
    const QStringList own = dir.entryList(nameFilters, QDir::NoFilter, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : own)
        result << dir.absoluteFilePath(name);
    return result;
}

QString OrvaneScriptRoot::localFileFromUrl(const QUrl& url) const
{
    return localPathFromUrl(url);
}

QUrl OrvaneScriptRoot::urlFromLocalFile(const QString& localFile) const
{
    return QUrl::fromLocalFile(localFile);
}

QStringList OrvaneScriptRoot::removeFileTypesFromList(const QStringList& fileTypes, const QStringList& list) const
{
    QStringList result;
    for (const QString& entry : list) {
        const bool excluded = std::any_of(fileTypes.begin(), fileTypes.end(), [&](const QString& type) {
            return entry.endsWith(type, Qt::CaseInsensitive);
        });
        if (!excluded)
            result << entry;
    }
    return result;
}

bool OrvaneScriptRoot::isDirectory(const QUrl& url) const
{
    const QString path = directoryPathOfUrl(url);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void OrvaneScriptRoot::writeToFile(const QString& filename, const QString& content)
{
    if (!isAllowedFilePath(filename)) {
        qCritical() << "void OrvaneScriptRoot::writeToFile(const QString&, const QString&)"
                    << "Refusing to write outside the skin and user data folders:" << filename;
        return;
    }
    QFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical() << "void OrvaneScriptRoot::writeToFile(const QString&, const QString&)"
                    << "Could not open file for writing:" << filename;
        return;
    }
    if (file.write(content.toUtf8()) < 0)
        qCritical() << "void OrvaneScriptRoot::writeToFile(const QString&, const QString&)" << file.errorString()
                    << "; Filename:" << filename;
}

QString OrvaneScriptRoot::getTextFromFile(const QUrl& url) const
{
    const QString path = localPathFromUrl(url);
    if (path.isEmpty())
        return QStringLiteral("Couldn't find ") + url.toDisplayString();
    QFile file(path);
    if (!isAllowedFilePath(path) || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("Couldn't find ") + path;
    return QString::fromUtf8(file.readAll());
}

QString OrvaneScriptRoot::writeTextToFile(const QUrl& url, const QString& text, bool append)
{
    if (url.scheme() == QLatin1String("file") && !isAllowedFilePath(url.toLocalFile()))
        return QStringLiteral("Unable to write text to file: %1 is outside the skin and user data folders")
            .arg(url.toLocalFile());
    return writeTextToUrl(url, text, append);
}

QString OrvaneScriptRoot::writeTextToFile(const QUrl& url, const QString& text)
{
    return writeTextToFile(url, text, false);
}

QString OrvaneScriptRoot::removeFile(const QUrl& url)
{
    if (url.scheme() != QLatin1String("file"))
        return QStringLiteral("Unable to remove file: %1 does not match file scheme").arg(url.toDisplayString());
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path))
        return QStringLiteral("Unable to remove file: %1 does not exist").arg(path);
    if (!isAllowedFilePath(path))
        return QStringLiteral("Unable to remove file: %1 is outside the skin and user data folders").arg(path);
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("Unable to remove file: %1").arg(file.errorString());
    return QString();
}

void OrvaneScriptRoot::revealPathInFileManager(const QString& path) const
{
    // There is no file manager on the unit.
    (void)QFileInfo::exists(path);
}

QString OrvaneScriptRoot::resolvePath(const QString& path) const
{
    return QFileInfo(path).canonicalFilePath().normalized(QString::NormalizationForm_C);
}
