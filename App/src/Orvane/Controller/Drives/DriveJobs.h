// The background jobs of the drives: opening (and migrating) a new drive's
// library, the session's history list on a drive, the switch of the current
// drive and the ejection of a drive.
//
// Each is created on the main thread by the devices controller, handed to the
// job controller and runs on a job-queue worker thread; the controller reads
// the results back on the main thread once the job's done signal arrived.
// Jobs reach the controller through a QPointer-guarded pointer: a controller
// that has gone makes them end without doing anything.
#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Drives/kivDeviceHotPlugger.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class DevicesController;
class StateMap;

namespace librarian {
class Device;
class Librarian;
}

// Opens the drive's library: its databases in "Solvar Library", created when
// missing and migrated when older. `device()` is the result (null on failure).
class MigrateDatabaseJob : public Job
{
public:
    MigrateDatabaseJob(std::shared_ptr<librarian::Librarian> librarian, QString rootPath);
    ~MigrateDatabaseJob() override;

    QString rootPath() const { return m_rootPath; }
    std::shared_ptr<librarian::Device> device() const;
    void requestAbort() override;

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    QString m_rootPath;
    struct Interrupt;
    std::unique_ptr<Interrupt> m_interrupt;
    mutable std::mutex m_resultMutex;
    std::shared_ptr<librarian::Device> m_device;
};

// Makes this session's history list on the drive's library database (once
// per database).
class CreateHistorylistJob : public Job
{
public:
    CreateHistorylistJob(std::shared_ptr<librarian::Librarian> librarian, QString rootPath);
    bool succeeded() const { return m_succeeded.load(); }
    QString rootPath() const { return m_rootPath; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    QString m_rootPath;
    std::atomic<bool> m_succeeded{false};
};

// Makes another drive (or none) the library's current drive, once the work
// on the old one has ended.
class ChangeCurrentDeviceJob : public Job
{
public:
    ChangeCurrentDeviceJob(QString fromPath, QString toPath, QPointer<DevicesController> controller);
    QString fromPath() const { return m_fromPath; }
    QString toPath() const { return m_toPath; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    QString m_fromPath;
    QString m_toPath;
    QPointer<DevicesController> m_controller;
};

// Tells the ejection that its drive vanished. Called on the notifying thread.
class DeviceRemovalDetector : public kivDeviceHotPluggerObserver
{
public:
    explicit DeviceRemovalDetector(QString devicePath) : m_devicePath(std::move(devicePath)) {}
    void notifyDeviceChanged(NotificationType type, const QString& path) override;
    bool removed() const { return m_removed.load(); }

private:
    QString m_devicePath;
    std::atomic<bool> m_removed{false};
};

// Takes one drive out of use and unmounts it, driving the eject dialog
// through the state map.
class EjectDriveJob : public Job
{
public:
    // How the job paces itself; tests shorten the waits.
    struct Timing
    {
        int pollMs = 100;
        int retryMs = 1000;
        int releaseAttempts = 10;
        int unmountAttempts = 30;
        int stopUsageMs = 1000;
        int unmountOutcomeMs = 10000;
    };
    static void setTiming(const Timing& timing);
    static Timing timing();

    EjectDriveJob(QPointer<DevicesController> controller, kiv::refptr<StateMap> map,
                  kiv::refptr<kivDeviceHotPlugger> hotPlugger, QString devicePath, bool externallyRequested,
                  bool wasCurrentDevice);
    ~EjectDriveJob() override;

    QString devicePath() const { return m_devicePath; }
    QString driveRoot() const { return m_driveRoot; }
    bool wasCurrentDevice() const { return m_wasCurrentDevice; }
    bool cancelled() const { return m_cancelled.load(); }
    bool finished() const { return m_finished.load(); }
    DeviceRemovalDetector* removalDetector() const { return m_removalDetector.get(); }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    bool unmountDevice(kivDeviceHotPlugger& hotPlugger);
    bool stopUsage();
    void sleepUnlessAborted(int ms);

    QPointer<DevicesController> m_controller;
    kiv::refptr<StateMap> m_map;
    kiv::refptr<kivDeviceHotPlugger> m_hotPlugger;
    QString m_devicePath;
    QString m_driveRoot;
    bool m_externallyRequested;
    bool m_wasCurrentDevice;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::unique_ptr<DeviceRemovalDetector> m_removalDetector;
};
