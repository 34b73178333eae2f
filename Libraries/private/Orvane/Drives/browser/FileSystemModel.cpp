#include "Drives/browser/FileSystemModel.h"

#include "Drives/browser/FolderModel.h"

FileSystemModel::FileSystemModel(DriveNameResolver driveName, QObject* parent)
    : QFileSystemModel(parent)
    , m_driveName(std::move(driveName))
{
    setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
}

FileSystemModel::~FileSystemModel() = default;

QVariant FileSystemModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return QFileSystemModel::data(index, role);
    QString text = QFileSystemModel::data(index, role).toString();
    const QString path = filePath(index);
    // A folder directly below the media directory is a drive's root.
    if (path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 2 && m_driveName) {
        const QString name = m_driveName(path);
        if (!name.isEmpty())
            text = name;
    }
    return normalizeSfmFileName(text);
}

void FileSystemModel::fetchMore(const QModelIndex& parent)
{
    const QString path = filePath(parent);
    if (isNetworkPath(path))
        emit addWatchPath(path);
    QFileSystemModel::fetchMore(parent);
}

void FileSystemModel::release(const QModelIndex& index)
{
    const QString path = filePath(index);
    if (isNetworkPath(path))
        emit removeWatchPath(path);
}

void FileSystemModel::externalDirectoryChanged(QString path)
{
    const QModelIndex folder = this->index(path);
    if (!folder.isValid())
        return;
    // The stock model re-reads a folder it shows when it is asked for it anew.
    if (canFetchMore(folder))
        QFileSystemModel::fetchMore(folder);
    emit dataChanged(folder, folder);
}

OrvaneFakeIconProvider::OrvaneFakeIconProvider() = default;
OrvaneFakeIconProvider::~OrvaneFakeIconProvider() = default;

QIcon OrvaneFakeIconProvider::icon(IconType) const { return QIcon(); }

QIcon OrvaneFakeIconProvider::icon(const QFileInfo&) const { return QIcon(); }

QString OrvaneFakeIconProvider::type(const QFileInfo& info) const
{
    // Asking a linked unit about its file costs a round trip per row.
    if (isNetworkPath(info.absoluteFilePath()))
        return QStringLiteral("Unknown");
    return QFileIconProvider::type(info);
}
