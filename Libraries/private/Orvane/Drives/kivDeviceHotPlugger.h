// The hot-plug service: the one way drive, USB and sound-card events reach
// the program, and the keeper of the folder drives (plain directories that
// the rest of the program treats like drives).
//
// Owner: the device host creates one (kiv::refptr) on the main thread during
// start-up; the client then configures it and starts the storage side. The
// public object owns its private half (kivDeviceHotPluggerPrivate.h), which
// watches udev on its own thread and talks to UDisks from the main thread and
// the global pool.
//
// Threads: observers are added and removed from any thread. They are called
// on the thread that notifies (udev monitor thread, main thread, a job's
// worker thread) with the observer lock held, except for the ejection
// question, which is asked on a copy of the list. An observer must not add or
// remove observers from a notification other than the ejection question.
#pragma once

#include "Drives/udev/UdevMonitor.h"
#include "kivUtils/Refcounted.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class kivDeviceHotPluggerPrivate;
class UDisksDeviceWithMountCache;

class kivDeviceHotPluggerObserver
{
public:
    // Observers rely on the numbering: 2, 3 and 7 are the loss of a drive,
    // 0 to 3 a change of USB devices.
    enum NotificationType : int {
        NOTIFY_USB_DEVICE_ADDED = 0,
        NOTIFY_USB_DEVICE_ADDED_DELAYED = 1,
        NOTIFY_USB_DEVICE_REMOVED = 2,
        NOTIFY_USB_DEVICE_REMOVED_DELAYED = 3,
        NOTIFY_AUDIO_DEVICE_ADDED = 4,
        NOTIFY_AUDIO_DEVICE_REMOVED = 5,
        NOTIFY_STORAGE_DEVICE_ADDED = 6,
        NOTIFY_STORAGE_DEVICE_REMOVED = 7,

        // Older names that the device enumerators still use.
        NOTIFY_DEVICE_CHANGED = NOTIFY_USB_DEVICE_ADDED,
        NOTIFY_DEVICE_ADDED = NOTIFY_USB_DEVICE_ADDED_DELAYED,
        NOTIFY_DEVICE_REMOVED = NOTIFY_USB_DEVICE_REMOVED,
        NOTIFY_DEVICE_MOUNTED = NOTIFY_USB_DEVICE_REMOVED_DELAYED,
    };

    virtual ~kivDeviceHotPluggerObserver() = default;
    // `path` is the mount or folder path for the storage kinds, empty else.
    virtual void notifyDeviceChanged(NotificationType type, const QString& path) = 0;
    // The drive at `path` is about to go; the answer is whether the observer
    // agrees. Observers that do not care agree.
    virtual bool notifyDeviceEjectionRequested(const QString& path)
    {
        Q_UNUSED(path);
        return true;
    }
    // A partition was found whose file system the unit does not use.
    virtual void notifyUnsupportedStorageDeviceDetected(const QString& name) { Q_UNUSED(name); }
    // `path` is still mounted after an unmount attempt.
    virtual void notifyDeviceEjectionFailed(const QString& path) { Q_UNUSED(path); }

    virtual bool wantsDriveNotifications() const { return false; }
    virtual void hotPlugStarted() {}
    virtual void hotPlugStopped() {}
};

Q_DECLARE_METATYPE(kivDeviceHotPluggerObserver::NotificationType)

class kivDeviceHotPlugger : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    enum class DeviceType { Unknown = 0, USB = 1, SD = 2, NETWORK = 3, THUNDERBOLT = 4, FIREWIRE = 5, SATA = 6, PCI = 7, FOLDER = 8 };
    Q_ENUM(DeviceType)
    enum FileSystemType {
        Unknown = 0,
        FAT = 1,
        FAT32 = 2,
        ExFat = 4,
        NTFS = 8,
        HFS = 16,
        AFPFS = 32,
        SMBFS = 64,
        APFS = 128,
        FOLDER_FS = 256,
    };
    Q_ENUM(FileSystemType)
    enum class FolderDriveType { Unknown = 0, DEMO = 1, DROPBOX = 2 };
    Q_ENUM(FolderDriveType)

    struct FolderDrive
    {
        bool readOnly = false;
        bool present = false;
        bool fallbackOnly = false;
        QString name;
        QString tag;
        int type = int(FolderDriveType::Unknown);
        int fileSystem = FOLDER_FS;
    };

    // Without a monitor argument the service listens to udev.
    kivDeviceHotPlugger();
    explicit kivDeviceHotPlugger(std::unique_ptr<kivUdev::Monitor> monitor);
    ~kivDeviceHotPlugger() override;

    kivDeviceHotPluggerPrivate* d() const { return m_d.get(); }

    // ---- Observers ----
    bool addObserver(kivDeviceHotPluggerObserver* observer);
    void removeObserver(kivDeviceHotPluggerObserver* observer);
    void notifyObservers(kivDeviceHotPluggerObserver::NotificationType type, const QString& path);

    // ---- Folder drives ----
    // Registers an existing, readable, absolute directory (a second call
    // only makes it present again) and announces it as added.
    void registerFolderDrive(const QString& path, FolderDriveType type, const QString& name, const QString& tag,
                             bool forceReadOnly, bool fallbackOnly);
    // Withdraws it; the record stays.
    void unregisterFolderDrive(const QString& path);
    bool isFolderDrive(const QString& path) const;
    // A copy of the record; a default record for a path that is none.
    FolderDrive folderDrive(const QString& path) const;
    // The paths of every folder drive, present or not, in key order.
    QStringList folderDrivePaths() const;

    // ---- Configuration (main thread, before startUDisks) ----
    void setSupportedFileSystems(int mask) { m_supportedFileSystems.store(mask); }
    int supportedFileSystems() const { return m_supportedFileSystems.load(); }
    bool isFileSystemSupported(FileSystemType type) const;
    static FileSystemType fileSystemTypeFromName(const QString& name);
    using SlotLabelResolver = std::function<QString(const QString& nativePath)>;
    using SlotTypeResolver = std::function<DeviceType(const QString& nativePath)>;
    void setSlotLabelResolver(SlotLabelResolver resolver);
    void setSlotTypeResolver(SlotTypeResolver resolver);
    QString slotLabelFor(const QString& nativePath) const;
    DeviceType slotTypeFor(const QString& nativePath) const;
    bool hasSlotTypeResolver() const;

    // ---- Path queries ----
    // The drive's display name; "(Unknown)" for a path on no known drive.
    QString deviceNameForPath(const QString& path) const;
    DeviceType deviceTypeForPath(const QString& path) const;
    FileSystemType fileSystemTypeForPath(const QString& path) const;
    QString slotLabelForPath(const QString& path) const;
    // Present folder drives in key order, then the sorted mount paths.
    QStringList mountedDrivePaths(bool onlySupported) const;
    // Whether the path is the root of a mounted drive or a present folder drive.
    bool isMountedDevice(const QString& path) const;
    // The root of the drive that holds the path: a mount path or folder drive
    // that contains it, else driveRootOfPath's answer.
    QString driveRootForPath(const QString& path) const;

    // ---- Storage, carried out by the private half ----
    void startUDisks();
    std::shared_ptr<UDisksDeviceWithMountCache> deviceForPath(const QString& path) const;
    bool unmountAndUnRegisterDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device);
    void scanForUnsupportedStorageDevices();

public slots:
    void notifyObserversUSBDeviceRemoved();
    void notifyObserversUSBDeviceAdded();
    void notifyObserversAudioDeviceAdded();
    void notifyObserversAudioDeviceRemoved();
    void notifyObserversUnsupportedStorageDeviceDetected(QString name = QString());
    void notifyObserversStorageDeviceAdded(QString path = QString());
    void notifyObserversStorageDeviceRemoved(QString path = QString());
    bool notifyObserversDeviceEjectionRequested(QString path);
    void notifyObserversDeviceEjectionFailed(QString pathOfDevice);

private:
    mutable QMutex m_observersMutex;
    std::vector<kivDeviceHotPluggerObserver*> m_observers;
    int m_observersGeneration = 0;

    std::atomic<int> m_supportedFileSystems{0};
    mutable QMutex m_resolversMutex;
    SlotLabelResolver m_slotLabelResolver;
    SlotTypeResolver m_slotTypeResolver;

    // Written on the main thread, a cloud provider's thread and an eject
    // job's worker, read from all of them.
    mutable QMutex m_folderDrivesMutex;
    QMap<QString, FolderDrive> m_folderDrives;

    // Last: goes first, so that its threads stop before the rest is torn down.
    std::unique_ptr<kivDeviceHotPluggerPrivate> m_d;
};

Q_DECLARE_METATYPE(kivDeviceHotPlugger::DeviceType)

// Whether a volume label or drive name can become a folder or state-node
// name: not empty, not "." or "..", no "/" and no control characters.
bool isSafeDriveName(const QString& name);
// The label made safe: control characters and "/" dropped, "." and ".." and
// what is left blank give an empty string.
QString sanitizedDriveName(const QString& name);

// The drive root of a path: for "/net:/" and "net:" paths the host and drive
// folder; for paths under "/media" the mount folder directly below it; "/"
// for any other path.
QString driveRootOfPath(const QString& path);

// The private half, for callers that reach it through d().
#include "Drives/kivDeviceHotPluggerPrivate.h"
