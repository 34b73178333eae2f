#include "Drives/browser/FolderModel.h"

#include <QElapsedTimer>
#include <QtConcurrent>

namespace {

const QStringList kExcludedNames = {QStringLiteral("System Volume Information"), QStringLiteral("$RECYCLE.BIN"),
                                    QStringLiteral("FOUND.000")};

} // namespace

QString normalizeSfmFileName(const QString& name)
{
    static const struct {
        ushort sfm;
        char shown;
    } kMap[] = {{0xF020, '"'}, {0xF021, '*'}, {0xF022, '/'}, {0xF023, '<'}, {0xF024, '>'},
                {0xF025, '?'}, {0xF026, '\\'}, {0xF027, '|'}, {0xF028, ' '}, {0xF029, '.'}};
    QString out = name;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if (u < 0xF020 || u > 0xF029)
            continue;
        for (const auto& m : kMap) {
            if (m.sfm == u) {
                c = QLatin1Char(m.shown);
                break;
            }
        }
    }
    return out;
}

bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

bool FolderModel::isExcludedName(const QString& name) { return kExcludedNames.contains(name); }

FolderModel::GatherResult FolderModel::gather(std::shared_ptr<QDirIterator> iterator, const QString& rootPath,
                                              const QSet<QString>& known,
                                              const std::shared_ptr<std::atomic<bool>>& cancel)
{
    GatherResult result;
    if (!iterator)
        iterator = std::make_shared<QDirIterator>(rootPath, QStringList(), QDir::Dirs | QDir::NoDotAndDotDot);
    result.iterator = iterator;
    QElapsedTimer timer;
    timer.start();
    while (iterator->hasNext() && timer.elapsed() < kSliceMs) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        iterator->next();
        QFileInfo info = iterator->fileInfo();
        // Filled here, on the pool thread, so the main thread never waits
        // for the drive when it shows the row.
        (void)info.size();
        (void)info.permissions();
        if (isExcludedName(info.fileName()) || known.contains(info.absoluteFilePath()))
            continue;
        result.files.append(info);
    }
    if (!iterator->hasNext())
        result.iterator.reset();
    return result;
}

FolderModel::FolderModel(QObject* parent) : QAbstractItemModel(parent)
{
    connect(&m_gatherWatcher, &QFutureWatcherBase::finished, this, &FolderModel::onGatherFinished);
}

FolderModel::~FolderModel()
{
    // The gather owns copies of what it reads; its result is dropped.
    cancelGather(false);
    m_gatherWatcher.disconnect(this);
}

void FolderModel::cancelGather(bool wait)
{
    if (m_gatherCancel)
        m_gatherCancel->store(true);
    if (wait && m_gatherFuture.isRunning())
        m_gatherFuture.waitForFinished();
}

int FolderModel::rowCount(const QModelIndex&) const { return m_files.size(); }

int FolderModel::columnCount(const QModelIndex&) const { return 1; }

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex FolderModel::parent(const QModelIndex&) const { return QModelIndex(); }

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_files.size())
        return {};
    const QFileInfo& info = m_files.at(index.row());
    if (role == Qt::DisplayRole)
        return normalizeSfmFileName(info.fileName());
    if (role == int(Roles::FullPath))
        return info.absoluteFilePath();
    return {};
}

QHash<int, QByteArray> FolderModel::roleNames() const
{
    return {{Qt::DisplayRole, QByteArrayLiteral("display")}, {int(Roles::FullPath), QByteArrayLiteral("fullPath")}};
}

bool FolderModel::canFetchMore(const QModelIndex&) const
{
    if (m_rootPath.isEmpty())
        return false;
    return gatherRunning() || m_iterator || !m_complete || m_refreshing;
}

void FolderModel::fetchMore(const QModelIndex&)
{
    if (!canFetchMore(QModelIndex()))
        return;
    setIsFetching(true);
    if (gatherRunning())
        return;
    m_gatherCancel = std::make_shared<std::atomic<bool>>(false);
    m_gatherFuture = QtConcurrent::run(&FolderModel::gather, m_iterator, m_rootPath,
                                       m_refreshing ? m_refreshPaths : m_filePaths, m_gatherCancel);
    m_gatherWatcher.setFuture(m_gatherFuture);
}

void FolderModel::onGatherFinished()
{
    if (m_gatherCancel && m_gatherCancel->load())
        return;
    const GatherResult result = m_gatherFuture.result();
    if (!result.files.isEmpty()) {
        if (m_refreshing) {
            for (const QFileInfo& info : result.files) {
                m_refreshFiles.append(info);
                m_refreshPaths.insert(info.absoluteFilePath());
            }
        } else {
            const int first = m_files.size();
            beginInsertRows(QModelIndex(), first, first + result.files.size() - 1);
            for (const QFileInfo& info : result.files) {
                m_files.append(info);
                m_filePaths.insert(info.absoluteFilePath());
            }
            endInsertRows();
        }
    }
    m_iterator = result.iterator;
    if (m_iterator) {
        fetchMore(QModelIndex());
    } else {
        if (m_refreshing) {
            const int n = m_files.size();
            const int m = m_refreshFiles.size();
            if (m > n) {
                QList<QFileInfo> added;
                for (const QFileInfo& info : std::as_const(m_refreshFiles)) {
                    if (added.size() == m - n)
                        break;
                    if (!m_filePaths.contains(info.absoluteFilePath()))
                        added.append(info);
                }
                if (!added.isEmpty()) {
                    beginInsertRows(QModelIndex(), n, n + added.size() - 1);
                    for (const QFileInfo& info : std::as_const(added)) {
                        m_files.append(info);
                        m_filePaths.insert(info.absoluteFilePath());
                    }
                    endInsertRows();
                }
            } else if (m < n) {
                int removed = 0;
                for (int row = n - 1; row >= 0 && removed < n - m; --row) {
                    const QString path = m_files.at(row).absoluteFilePath();
                    if (m_refreshPaths.contains(path))
                        continue;
                    beginRemoveRows(QModelIndex(), row, row);
                    m_files.removeAt(row);
                    m_filePaths.remove(path);
                    endRemoveRows();
                    ++removed;
                }
                if (!m_files.isEmpty())
                    emit dataChanged(index(0, 0), index(std::min(n - 1, m_files.size() - 1), 0));
            }
            m_refreshFiles.clear();
            m_refreshPaths.clear();
            m_refreshing = false;
        }
        setIsFetching(false);
        m_complete = true;
    }
    setIsEmpty(m_files.isEmpty());
}

void FolderModel::setRootPath(QString rootPath)
{
    if (rootPath == m_rootPath)
        return;
    beginResetModel();
    cancelGather(true);
    m_rootPath = rootPath;
    m_files.clear();
    m_filePaths.clear();
    m_refreshFiles.clear();
    m_refreshPaths.clear();
    m_refreshing = false;
    m_iterator.reset();
    m_complete = false;
    setIsEmpty(true);
    endResetModel();
    emit rootPathChanged(m_rootPath);
    fetchMore(QModelIndex());
}

void FolderModel::setIsFetching(bool isFetching)
{
    if (m_isFetching == isFetching)
        return;
    m_isFetching = isFetching;
    emit isFetchingChanged(isFetching);
}

void FolderModel::setIsEmpty(bool isEmpty)
{
    if (m_isEmpty == isEmpty)
        return;
    m_isEmpty = isEmpty;
    emit isEmptyChanged(isEmpty);
}

void FolderModel::refresh()
{
    m_refreshing = true;
    m_refreshFiles.clear();
    m_refreshPaths.clear();
    fetchMore(QModelIndex());
}
