// The file-system models of the file browser: the platform's model, with the
// root folder of a drive shown under the drive's name, and an icon provider
// that loads no icons and never probes files on linked units.
//
// Main thread only. The owner (the file browser controller) keeps them for
// its lifetime.
#pragma once

#include <QFileIconProvider>
#include <QFileSystemModel>

#include <functional>

class FileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    // Gives the library's name of the drive mounted at a path, or an empty
    // string when the library (or its controller) is gone.
    using DriveNameResolver = std::function<QString(const QString& drivePath)>;

    explicit FileSystemModel(DriveNameResolver driveName = {}, QObject* parent = nullptr);
    ~FileSystemModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Stops watching the folder of the index.
    void release(const QModelIndex& index);

signals:
    // The model looks at a folder it cannot watch itself (a linked unit's
    // folder): whoever can, watches it and calls externalDirectoryChanged.
    void addWatchPath(QString path);
    void removeWatchPath(QString path);

public slots:
    // A watched folder changed: read it again.
    void externalDirectoryChanged(QString path);

private:
    DriveNameResolver m_driveName;
};

class OrvaneFakeIconProvider : public QFileIconProvider
{
public:
    OrvaneFakeIconProvider();
    ~OrvaneFakeIconProvider() override;

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};
