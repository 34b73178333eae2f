// The subfolders of one folder, for the file view of the library browser.
//
// QML creates it and sets rootPath. The folder is read on the global thread
// pool in slices of at most kSliceMs, so that a folder of many thousand
// entries fills the list progressively while the user interface stays live;
// refresh() reads the folder again and merges the difference into the rows.
//
// Threads: everything but the gathers runs on the main thread. A gather works
// only on its own copies (iterator reference, root path, known paths) and at
// most one runs per model; the directory iterator is only advanced by the
// gather that holds it.
#pragma once

#include <QAbstractItemModel>
#include <QDirIterator>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>

class FolderModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QString rootPath READ rootPath WRITE setRootPath NOTIFY rootPathChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    enum class Roles { FullPath = 257 };
    Q_ENUM(Roles)

    // A gather returns after this long even when the folder has more.
    static constexpr int kSliceMs = 100;

    struct GatherResult
    {
        // Empty once the folder has been read to the end.
        std::shared_ptr<QDirIterator> iterator;
        QList<QFileInfo> files;
    };
    // One slice of reading; runs on any thread. `cancel` ends it at the next
    // entry.
    static GatherResult gather(std::shared_ptr<QDirIterator> iterator, const QString& rootPath,
                               const QSet<QString>& known, const std::shared_ptr<std::atomic<bool>>& cancel);
    // Folder names a listing never shows (case-sensitive).
    static bool isExcludedName(const QString& name);

    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;

    bool isFetching() const { return m_isFetching; }
    bool isEmpty() const { return m_isEmpty; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    Q_INVOKABLE void refresh();

signals:
    void rootPathChanged(QString rootPath);
    void isFetchingChanged(bool isFetching);
    void isEmptyChanged(bool isEmpty);

public slots:
    QString rootPath() const { return m_rootPath; }
    void setRootPath(QString rootPath);
    void setIsFetching(bool isFetching);
    void setIsEmpty(bool isEmpty);

private slots:
    void onGatherFinished();

private:
    bool gatherRunning() const { return m_gatherFuture.isRunning(); }
    void cancelGather(bool wait);

    QString m_rootPath;
    QFutureWatcher<GatherResult> m_gatherWatcher;
    QFuture<GatherResult> m_gatherFuture;
    std::shared_ptr<std::atomic<bool>> m_gatherCancel;
    bool m_complete = true;
    std::shared_ptr<QDirIterator> m_iterator;
    QList<QFileInfo> m_files;
    QSet<QString> m_filePaths;
    QList<QFileInfo> m_refreshFiles;
    QSet<QString> m_refreshPaths;
    bool m_refreshing = false;
    bool m_isFetching = false;
    bool m_isEmpty = true;
};

// The form of a file name for display: the private-use characters that
// Services for Macintosh stores in place of characters a FAT or SMB name
// cannot hold are shown as those characters again.
QString normalizeSfmFileName(const QString& name);
// Paths of drives on linked units: "net://…" or "/net:/…".
bool isNetworkPath(const QString& path);
