#pragma once

#include "Librarian/src/Notifier.h"

#include <cstdint>
#include <memory>
#include <string>

namespace librarian
{
class Device;
class Librarian;
namespace DatabaseMigrationNotification
{
struct Progress;
}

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
    DeviceMigrationManager(Librarian* librarian, std::string devicePath, uint64_t deferralKey);
    ~DeviceMigrationManager() override;

    void onDatabaseMigrationProgress(const DatabaseMigrationNotification::Progress& progress);

    unsigned alreadyCompleteMigrations() const { return m_alreadyCompleteMigrations; }

private:
    unsigned m_numberOfDatabases = 3;
    unsigned m_alreadyCompleteMigrations = 0;
    Librarian* m_librarian;
    std::string m_devicePath;
    uint64_t m_deferralKey;
};

// Run once after a drive's last database: tells DeviceNotification::Migrated
// at once and drops the drive's progress still held back.
void sendDeviceMigrated(Librarian& librarian, const std::shared_ptr<Device>& device, bool success,
                        uint64_t deferralKey);
} // namespace librarian
