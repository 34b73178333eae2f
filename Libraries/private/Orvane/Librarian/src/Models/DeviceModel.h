#pragma once
// The drives the library can use, one row each: the unit's own drives
// (storage, the internal drive, folder drives) first, then the drives that
// linked units share, each group in the order of their upper-cased names.
// The roles describe the drive and the state of its library database.
//
// Threads: the rows and every item-model operation belong to the main
// thread. The flag setters may be called from any thread (migration jobs,
// the library's corruption reports, the notifier); they re-post themselves.
// Ownership: the devices controller makes one and keeps it; QML only reads.
#include "Drives/kivDeviceHotPlugger.h"
#include "Librarian/src/Notifier.h"
#include "Orvane/Controller/Lists/ModelItem.h"

#include <QAbstractItemModel>
#include <QObject>

#include <memory>
#include <mutex>

namespace librarian
{
class Librarian;
namespace DeviceMigrationNotification
{
struct Progress;
}
} // namespace librarian

// The role numbers QML sees by name.
class DeviceModelRoles
{
    Q_GADGET

public:
    enum Role
    {
        ShortName = Qt::UserRole + 1,
        Path,
        Type,
        Identifier,
        ReadOnly,
        HasModifiedTracks,
        IsMountable,
        FileSystemType,
        IsMigrating,
        IsCheckingUnanalyzedTracks,
        IsMigrated,
        MigrationProgress,
        FileSizeLimit,
        IsEjectable,
        IsLocal,
        DeviceSlot,
        IsSupported,
        IsQRLCompatible,
        IsCorrupted,
        IsStructureCreated,
        IsFolderDrive,
        IsIncompatible,
        // Not a role: data and setData refuse it and everything above.
        Last
    };
    Q_ENUM(Role)
};

// What the model asks of the library root and the hot-plug service about a
// drive path. The library controller answers in the program; tests give a
// table. Main thread.
class DeviceModelSource
{
public:
    virtual ~DeviceModelSource() = default;
    // The drives to list: present folder drives, then mounted drives.
    virtual QStringList drivePathList() const = 0;
    // The display name of the drive (falls back to the path).
    virtual QString deviceName(const QString& path) const = 0;
    virtual bool isReadOnly(const QString& path) const = 0;
    virtual bool isDeviceQRL5400Compatible(const QString& path) const = 0;
    // The player name, "unknown" when the preference is missing.
    virtual QString playerName() const = 0;

    // The hot-plug service's answers; reachable false means it is gone.
    virtual bool isHotPluggerReachable() const = 0;
    virtual bool isFolderDrive(const QString& path) const = 0;
    virtual int folderDriveFileSystem(const QString& path) const = 0;
    virtual int deviceTypeForPath(const QString& path) const = 0;
    virtual int fileSystemTypeForPath(const QString& path) const = 0;
    virtual QString slotLabelForPath(const QString& path) const = 0;
    virtual int supportedFileSystems() const = 0;
};

class DeviceModel : public QAbstractItemModel, public kiv::Notifier::Observer
{
    Q_OBJECT
    Q_PROPERTY(int numberOfDevices READ numberOfDevices NOTIFY numberOfDevicesChanged)

public:
    static constexpr qint64 kFat32FileSizeLimitBytes = 4294967295LL;
    static constexpr qint64 kUnlimitedFileSizeBytes = 9223372036854775807LL;

    DeviceModel(std::weak_ptr<librarian::Librarian> librarian, DeviceModelSource* source);
    ~DeviceModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex&) const override { return false; }

    int numberOfDevices() const { return m_rootItem->childCount(); }

    int rowForValue(const QString& path) const;
    bool containsPath(const QString& path) const;
    QString shortNameForPath(const QString& path) const;
    bool isMigrated(const QString& path) const;
    bool isEjectable(const QString& path) const;
    bool isFolderDrive(const QString& path) const;
    void setIsCheckingUnanalyzedTracks(const QString& path, bool checking);
    QString playerName() const;

    // Brings the local rows in line with the source's drive list; true when
    // a row came or went.
    bool updateDevices();
    // Adds a drive a linked unit shares; the network-drive scan calls it.
    void addNetworkDrive(const QString& path, const QString& name, const QString& unitName);
    void removeNetworkDrive(const QString& path);

    // The row a drive with this name and type goes to under `parent`.
    virtual int insertionRow(ModelItem* parent, const QString& name, int type) const;

signals:
    void numberOfDevicesChanged();
    void networkDrivesChanged();
    void delayStartNetworkDriveUpdate();

public slots:
    void setIsMigrated(QString devicePath, bool isMigrated);
    void setCorrupted(QString devicePath, bool isCorrupted);
    void setIsStructureCreated(QString devicePath, bool isStructureCreated);
    void setIncompatible(QString devicePath, bool incompatible);
    void setMigrationProgress(QString devicePath, float progress);

private:
    // The library's notifier calls it on the migrating thread.
    void onMigrationProgress(const librarian::DeviceMigrationNotification::Progress& progress);
    bool addDevices(const QStringList& paths);
    void setRole(const QString& path, int role, const QVariant& value);
    bool isDatabaseMigrated(const QString& path) const;
    bool onOwnThread() const;
    ModelItem* itemOf(const QModelIndex& index) const;

    std::weak_ptr<librarian::Librarian> m_librarian;
    DeviceModelSource* m_source;
    ModelItem* m_rootItem;
    std::mutex m_devicesMutex;
};
