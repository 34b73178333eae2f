// The watching half of the hot-plug service: the udev watch of sound cards
// and the UDisks side of storage (discovery, mounting, unmounting, the
// registry of accepted drives and the path questions about them).
//
// Owner: kivDeviceHotPlugger, which creates it on the main thread and
// destroys it first in its own destructor; the back pointer to the public
// object is therefore valid for this object's whole life.
// Threads: the udev watch runs on its own thread. The UDisks slots run on the
// main thread; the mount flow and the unsupported-drive scan run on the
// global pool, several at once; unmounting and the path questions run on the
// main thread and on job workers. `m_devicesMutex` guards the registry and is
// never held while observers are called.
#pragma once

#include <utility>

#include "Drives/kivDeviceHotPlugger.h"
#include "Drives/udisks/UDisks.h"

#include <QDBusObjectPath>
#include <QFutureSynchronizer>
#include <QMutex>
#include <QObject>

#include <memory>
#include <mutex>
#include <thread>

namespace kivUdev {
class Monitor;
struct Action;
}

// A UDisks device proxy with what the program last saw of it.
class UDisksDeviceWithMountCache : public UDisksDevice
{
    Q_OBJECT

public:
    explicit UDisksDeviceWithMountCache(const QString& objectPath);

    // Set at registration, after a mount and after every unmount attempt.
    QStringList mountPaths() const;
    void setMountPaths(const QStringList& paths);
    // Formed at registration.
    QString displayName() const;
    void setDisplayName(const QString& name);

private:
    mutable QMutex m_cacheMutex;
    QStringList m_mountPaths;
    QString m_displayName;
};

Q_DECLARE_METATYPE(std::shared_ptr<UDisksDeviceWithMountCache>)

class kivDeviceHotPluggerPrivate : public QObject
{
    Q_OBJECT

public:
    // How long one D-Bus call may keep its thread. Unmounting runs on the
    // main thread on removal, which the freeze watchdog watches.
    static constexpr int kUnmountTimeoutMs = 3000;
    static constexpr int kMountTimeoutMs = 15000;
    static constexpr int kPropertyTimeoutMs = 2000;
    // Partitions above this get "usefree"; up to it the free space is asked
    // once after mounting (vfat computes it on first use).
    static constexpr qulonglong kSmallPartitionBytes = 134217728;

    // Starts the udev watch at once (when a monitor exists).
    kivDeviceHotPluggerPrivate(kivDeviceHotPlugger* owner, std::unique_ptr<kivUdev::Monitor> monitor);
    ~kivDeviceHotPluggerPrivate() override;

    void handle(const kivUdev::Action& action);
    bool addObserver(kivDeviceHotPluggerObserver* observer) { return m_owner->addObserver(observer); }
    void removeObserver(kivDeviceHotPluggerObserver* observer) { m_owner->removeObserver(observer); }

    void startUDisks();
    std::shared_ptr<UDisksDeviceWithMountCache> registerAndMountDevice(const QString& objectPath);
    bool unmountAndUnRegisterDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device);
    std::shared_ptr<UDisksDeviceWithMountCache> deviceForPath(const QString& path) const;
    kivDeviceHotPlugger::FileSystemType fileSystemTypeForPath(const QString& path) const;
    kivDeviceHotPlugger::DeviceType deviceTypeForPath(const QString& path) const;
    QString slotLabelForPath(const QString& path) const;
    QString slotLabelForDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device) const;
    bool isFileSystemSupported(const std::shared_ptr<UDisksDeviceWithMountCache>& device) const;
    QStringList mountedDevicePaths(bool onlySupported) const;
    // The cached mount paths of every registered drive.
    QStringList registeredMountPaths() const;
    void scanForUnsupportedStorageDevices();
    QStringList retrieveUnsupportedDeviceNames();

public slots:
    void deviceAdded(QDBusObjectPath device);
    void deviceRemoved(QDBusObjectPath device);
    void soundDeviceAdded();
    void soundDeviceRemoved();
    void onDeviceMounted(std::shared_ptr<UDisksDeviceWithMountCache> device);
    void onRetrievedUnsupportedDeviceNames(QStringList names);

private:
    enum class Check { Accepted, Refused };
    Check checkDevice(UDisksDeviceWithMountCache& device) const;
    // The drive's label and its slot suffix; the counter that makes the name
    // unique is added by takeUniqueDisplayName under m_devicesMutex.
    std::pair<QString, QString> formDisplayName(const UDisksDeviceWithMountCache& device) const;
    QString takeUniqueDisplayName(const QString& label, const QString& suffix) const;
    QString nameForUnsupported(const UDisksDeviceWithMountCache& device) const;
    void runMonitor();

    kivDeviceHotPlugger* m_owner;
    std::shared_ptr<UDisks> m_udisks;
    mutable std::mutex m_devicesMutex;
    QMap<QString, std::shared_ptr<UDisksDeviceWithMountCache>> m_devices;
    // The pool work started here; waited for before the object goes, as it
    // uses this object.
    QFutureSynchronizer<void> m_poolWork;
    std::mutex m_poolWorkMutex;

    std::unique_ptr<kivUdev::Monitor> m_monitor;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
};
