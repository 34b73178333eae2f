// The controller of the unit's drives for the user interface: the list of
// drives, the current drive (switched only through a "Device Switch" job),
// the automatic selection of a single drive, the set-up of new drives as
// library devices ("Upgrading database") and the ejection of one or all
// drives. Its state lives under "/Client/Librarian/DevicesController/".
//
// Owner: the application, on the main thread, for as long as the library and
// the job controller live. Everything runs on the main thread except
// checkDeviceUsage and the hot-plug observer operations, which any thread may
// call: drive notifications are re-posted to the main thread, and the
// ejection question blocks its caller until the ejection has ended.
#pragma once

#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Drives/kivDeviceHotPlugger.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QAbstractListModel>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <ThreadWeaver/JobPointer>

#include <atomic>
#include <memory>
#include <mutex>

class EjectDriveJob;
class SimpleFilter;

namespace librarian {
class Device;
class Librarian;
}

// The drives as the controller sees them, one row each in order of arrival.
class DriveListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Roles {
        Path = 257,
        ShortName,
        Type,
        DeviceSlot,
        ReadOnly,
        IsLocal,
        IsEjectable,
        IsFolderDrive,
        IsMigrated,
        IsMigrating,
        IsCorrupted,
        IsMountable,
    };
    Q_ENUM(Roles)

    struct Drive
    {
        QString path;
        QString shortName;
        int type = 0;
        QString slot;
        bool readOnly = false;
        bool isFolderDrive = false;
        bool isMigrated = false;
        bool isMigrating = false;
        bool isCorrupted = false;
    };

    explicit DriveListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int rowForPath(const QString& path) const;
    const Drive* drive(int row) const;
    QList<Drive> drives() const { return m_drives; }
    void append(const Drive& drive);
    void remove(int row);
    void update(int row, const Drive& drive);

signals:
    void countChanged(int count);

private:
    QList<Drive> m_drives;
};

class DevicesController : public QObject, public StateNode, public kivDeviceHotPluggerObserver
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* deviceModel READ deviceModelPtr CONSTANT)
    Q_PROPERTY(bool isCurrentDeviceReadOnly READ isCurrentDeviceReadOnly NOTIFY currentDeviceReadOnlyChanged)
    Q_PROPERTY(bool isMigrating READ isMigrating NOTIFY isMigratingChanged)
    Q_PROPERTY(QStringList migratingDrives READ migratingDrives NOTIFY migratingDrivesChanged)
    Q_PROPERTY(QString currentDevice READ currentSource NOTIFY currentDeviceChanged)
    Q_PROPERTY(bool isQmlReadyForDeviceAutoSelection MEMBER m_isQmlReadyForDeviceAutoSelection)

public:
    enum EjectionBlocker {
        NOT_BLOCKED = 0,
        BLOCKED_BY_LOADED = 1,
        BLOCKED_BY_RUNNING_JOBS = 2,
        BLOCKED_BY_ANALYZATION = 4,
        BLOCKED_BY_RECORDING = 8,
        BLOCKED_BY_DROPBOX = 16,
    };
    Q_ENUM(EjectionBlocker)

    // Files read whole from a drive are capped: a drive is outside input.
    static constexpr qint64 kMaxDriveFileBytes = 1 << 20;
    static constexpr int kAutoSelectDelayMs = 3000;

    // `parent` is the library's state node ("/Client/Librarian").
    DevicesController(StateNode* parent, kiv::refptr<StateMap> map, std::shared_ptr<librarian::Librarian> librarian,
                      kiv::refptr<kivDeviceHotPlugger> hotPlugger, JobController* jobController);
    ~DevicesController() override;

    // Registers the drives the hot-plug service already knows.
    void start();

    QAbstractItemModel* deviceModelPtr() { return &m_model; }
    DriveListModel& model() { return m_model; }
    bool isCurrentDeviceReadOnly() const { return m_isCurrentDeviceReadOnly; }
    bool isMigrating() const { return !m_migratingDevices.isEmpty(); }
    QStringList migratingDrives() const { return m_migratingDevices.keys(); }
    std::shared_ptr<librarian::Device> currentDevice() const;
    const std::shared_ptr<librarian::Librarian>& librarian() const { return m_librarian; }
    const kiv::refptr<kivDeviceHotPlugger>& hotPlugger() const { return m_hotPlugger; }
    JobController* jobController() const { return m_jobController; }
    bool isEjecting() const { return m_ejecting.load(); }
    // The library's drive when none is selected (the internal one).
    void setFallbackDevice(std::shared_ptr<librarian::Device> device);
    // Configuration: select a lone drive by itself once the interface is ready.
    void setAutoSelectSingleSource(bool on) { m_autoSelectSingleSource = on; }
    void setAutoSelectDelayMs(int ms) { m_autoSelectDelayMs = ms; }
    void setNumberOfDecks(int decks) { m_numberOfDecks = decks; }

    // The usage mask (EjectionBlocker bits) of the drive at the path. Any thread.
    int checkDeviceUsage(const QString& path) const;
    // Job side of a switch: the library's current device for the path. Any thread.
    void applyCurrentDeviceToLibrary(const QString& path);
    // Whether the library still has a device for the drive.
    bool isDeviceRegistered(const QString& path) const;

    // kivDeviceHotPluggerObserver (any thread).
    void notifyDeviceChanged(NotificationType type, const QString& path) override;
    bool notifyDeviceEjectionRequested(const QString& path) override;

    void stateChanged(Property* property) override;

public slots:
    void selectSource(QString path);
    QString currentSource() const { return m_currentDevicePath; }
    void ejectDevice(QString path);
    void ejectAllDevices();
    void autoSelectDevice();
    void triggerDeviceAutoSelection();
    void checkCurrentDeviceIsReadOnly();
    // Main thread (blocking-invoked by the ejection job).
    bool releaseDevice(QString path);
    void addDevice(QString path);
    bool startDeviceEjectJob(QString devicePath, bool fromExternalRequest);

signals:
    void deviceAdded(QString path);
    void deviceRemoved(QString path);
    void currentDeviceChanged(QString path);
    void currentDeviceReadOnlyChanged(bool isReadOnly);
    void currentDeviceIsReadOnly(QString deviceName);
    void isMigratingChanged(bool isMigrating);
    void migratingDrivesChanged(QStringList migratingDrives);
    void allEjected();
    void driveReady(QString path);

private slots:
    void onStorageAdded(QString path);
    void onStorageRemoved(QString path);
    void onCurrentDeviceJobFinished(ThreadWeaver::JobPointer job);
    void onEjectDriveJobDone();
    void forceEjectNext();

private:
    void setUpNewDrive(const QString& path);
    void onDriveMigrated(const QString& path, bool ok);
    void verifyCurrentDevice();
    void updateDeviceLists();
    void updateConnectedFlags();
    void setGuarded(const kiv::refptr<Property>& property, SimpleFilter* guard, const std::function<void()>& write);
    void setCurrentDeviceType(const QString& type);
    void setIsSelectingDevice(bool on);
    QByteArray readArtwork(const QString& root) const;
    QString shortNameForPath(const QString& path) const;
    void setMigrating(const QString& path, bool on);

    kiv::refptr<StateMap> m_map;
    std::shared_ptr<librarian::Librarian> m_librarian;
    kiv::refptr<kivDeviceHotPlugger> m_hotPlugger;
    QPointer<JobController> m_jobController;
    std::shared_ptr<librarian::Device> m_fallbackDevice;
    DriveListModel m_model;

    QString m_currentDevicePath;
    int m_currentDeviceRow = -1;
    bool m_isCurrentDeviceReadOnly = false;
    QMap<QString, QString> m_migratingDevices;
    bool m_isQmlReadyForDeviceAutoSelection = false;
    bool m_autoSelectSingleSource = false;
    int m_autoSelectDelayMs = kAutoSelectDelayMs;
    int m_numberOfDecks = 4;

    mutable std::mutex m_ejectMutex;
    QSharedPointer<EjectDriveJob> m_currentEjectJob;
    std::atomic<bool> m_ejecting{false};
    bool m_ejectAllRequested = false;

    kiv::refptr<SimpleFilter> m_typeGuard;
    kiv::refptr<SimpleFilter> m_connectedGuard;
    kiv::refptr<SimpleFilter> m_selectingGuard;

    kiv::refptr<Property> m_ejectionInProgress;
    kiv::refptr<Property> m_ejectionBlocker;
    kiv::refptr<Property> m_nameOfDeviceBeingEjected;
    kiv::refptr<Property> m_cancelEjection;
    kiv::refptr<Property> m_forceEjection;
    kiv::refptr<Property> m_ejectionFailed;
    kiv::refptr<Property> m_ejectionRollbackInProgress;
    kiv::refptr<Property> m_initiallySelectCollectionDrives;
    kiv::refptr<Property> m_deviceSlots;
    kiv::refptr<Property> m_devices;
    kiv::refptr<Property> m_recordingDevices;
    kiv::refptr<Property> m_currentDevice;
    kiv::refptr<Property> m_currentDeviceNetworkPath;
    kiv::refptr<Property> m_currentDeviceName;
    kiv::refptr<Property> m_currentDeviceArtwork;
    kiv::refptr<Property> m_currentDeviceType;
    kiv::refptr<Property> m_hasUsbDeviceConnected;
    kiv::refptr<Property> m_hasSDCardConnected;
    kiv::refptr<Property> m_selectDevice;
    kiv::refptr<Property> m_isSelectingDevice;
    kiv::refptr<Property> m_selectDatabaseSource;
    kiv::refptr<Property> m_deviceEjectSelectionIndex;
    kiv::refptr<Property> m_ejectDevice;
    kiv::refptr<Property> m_deviceSourceSelectionIndex;
    kiv::refptr<Property> m_askToLoadProfile;
    kiv::refptr<Property> m_networkId;
};
