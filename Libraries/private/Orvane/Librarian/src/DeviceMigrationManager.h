#pragma once

#include "Librarian/src/Notifier.h"

#include <cstdint>
#include <memory>
#include <string>

namespace librarian
{
class DatabaseInterruptor;
class Device;
class Librarian;
namespace DatabaseMigrationNotification
{
struct Progress;
}

// What runs a drive's migration as a job hands in: it hears the drive's
// progress as it moves and is asked at each report whether to stop. Called on
// the migrating thread, which need not be the main thread; both calls must be
// quick and must not call back into the library.
class MigrationObserver
{
public:
    virtual ~MigrationObserver() = default;
    // 0 to 1 over the drive's databases.
    virtual void migrationProgress(float fraction) = 0;
    // True stops the run: the step under way rolls back, the drive's opening
    // fails with 29, and the next opening resumes at that step.
    virtual bool abortRequested() = 0;
};

class DeviceMigrationManagerInterface : public kiv::Notifier::Observer
{
public:
    virtual ~DeviceMigrationManagerInterface() = default;
};

// Turns the progress of each database of a drive being set up into one
// progress of the drive: a drive has three databases, each counted done when
// it reports 1. With a deferral key (the Device's address) the drive's
// progress waits in the notifier until the creator flushes it after each
// database; key 0 sends at once.
class DeviceMigrationManager final : public DeviceMigrationManagerInterface
{
public:
    DeviceMigrationManager(Librarian* librarian, std::string devicePath, uint64_t deferralKey,
                           MigrationObserver* observer = nullptr, DatabaseInterruptor* interruptor = nullptr);
    ~DeviceMigrationManager() override;

    void onDatabaseMigrationProgress(const DatabaseMigrationNotification::Progress& progress);

    unsigned alreadyCompleteMigrations() const { return m_alreadyCompleteMigrations; }

private:
    unsigned m_numberOfDatabases = 3;
    unsigned m_alreadyCompleteMigrations = 0;
    Librarian* m_librarian;
    std::string m_devicePath;
    uint64_t m_deferralKey;
    MigrationObserver* m_observer;
    DatabaseInterruptor* m_interruptor;
};

// Run once after a drive's last database: tells DeviceNotification::Migrated
// at once and drops the drive's progress still held back.
void sendDeviceMigrated(Librarian& librarian, const std::shared_ptr<Device>& device, bool success,
                        uint64_t deferralKey);
} // namespace librarian
