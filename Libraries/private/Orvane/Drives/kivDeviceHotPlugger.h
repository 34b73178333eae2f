// The hot-plug service: watches udev for sound cards and drives and tells its
// observers.
//
// Owner: the device host creates one (kiv::refptr) during start-up. Observers
// are added from any thread under a mutex and called on the service's monitor
// thread; an observer must not add or remove observers from its notification.
// The monitor thread is stopped and joined before the service goes.
#pragma once

#include "kivUtils/Refcounted.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kivUdev {
class Monitor;
struct Action;
}

class kivDeviceHotPluggerObserver
{
public:
    enum NotificationType : int {
        NOTIFY_DEVICE_CHANGED = 0,
        NOTIFY_DEVICE_ADDED = 1,
        NOTIFY_DEVICE_REMOVED = 2,
        NOTIFY_DEVICE_MOUNTED = 3,
        NOTIFY_AUDIO_DEVICE_ADDED = 4,
    };

    virtual ~kivDeviceHotPluggerObserver() = default;
    virtual void notifyDeviceChanged(NotificationType type, const QString& path) = 0;
    virtual bool wantsDriveNotifications() const { return false; }
    virtual void hotPlugStarted() {}
    virtual void hotPlugStopped() {}
};

Q_DECLARE_METATYPE(kivDeviceHotPluggerObserver::NotificationType)

class kivDeviceHotPluggerPrivate
{
public:
    // Starts the monitor thread at once (when a monitor exists).
    explicit kivDeviceHotPluggerPrivate(std::unique_ptr<kivUdev::Monitor> monitor);
    ~kivDeviceHotPluggerPrivate();

    // Appends the observer unless it is there already; does not call it.
    bool addObserver(kivDeviceHotPluggerObserver* observer);
    bool removeObserver(kivDeviceHotPluggerObserver* observer);

    // Sends type 0 and then NOTIFY_AUDIO_DEVICE_ADDED, both with an empty path.
    void soundDeviceAdded();
    void handle(const kivUdev::Action& action);

private:
    void notify(kivDeviceHotPluggerObserver::NotificationType type, const QString& path);
    void run();

    std::unique_ptr<kivUdev::Monitor> m_monitor;
    QMutex m_mutex;
    std::vector<kivDeviceHotPluggerObserver*> m_observers;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
};

class kivDeviceHotPlugger : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    // Without a monitor argument the service listens to udev.
    kivDeviceHotPlugger();
    explicit kivDeviceHotPlugger(std::unique_ptr<kivUdev::Monitor> monitor);
    ~kivDeviceHotPlugger() override;

    kivDeviceHotPluggerPrivate* d() const { return m_d.get(); }
    bool addObserver(kivDeviceHotPluggerObserver* observer) { return m_d->addObserver(observer); }

    // The table of mounted devices, keyed by mount path. Any thread.
    void addMountedDevice(const QString& mountPath);
    void removeMountedDevice(const QString& mountPath);
    bool isMountedDevice(const QString& mountPath) const;

private:
    std::unique_ptr<kivDeviceHotPluggerPrivate> m_d;
    mutable QMutex m_mountedMutex;
    QStringList m_mounted;
};

// The drive root of a path: for "/net:/" and "net:" paths the path up to the
// next "/" after the host; for paths under "/media" the mount folder directly
// below "/media"; "/" for any other path.
QString driveRootOfPath(const QString& path);
