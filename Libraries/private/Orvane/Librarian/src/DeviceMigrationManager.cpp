#include "Librarian/src/DeviceMigrationManager.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Migration/DatabaseMigration.h"
#include "Librarian/src/Notifications.h"

#include <QDebug>

namespace librarian
{
DeviceMigrationManager::DeviceMigrationManager(Librarian* librarian, std::string devicePath, uint64_t deferralKey,
                                               MigrationObserver* observer, DatabaseInterruptor* interruptor)
    : m_librarian(librarian)
    , m_devicePath(std::move(devicePath))
    , m_deferralKey(deferralKey)
    , m_observer(observer)
    , m_interruptor(interruptor)
{
}

DeviceMigrationManager::~DeviceMigrationManager()
{
    // The handler reads the members below: it must be off before they go.
    disconnectAll();
}

void DeviceMigrationManager::onDatabaseMigrationProgress(const DatabaseMigrationNotification::Progress& progress)
{
    if (m_numberOfDatabases == 0 || !progress.database)
        return;
    const std::string rootPath = progress.database->rootFolder();
    if (rootPath != m_devicePath)
        return;
    const float combined =
        m_alreadyCompleteMigrations < m_numberOfDatabases
            ? (static_cast<float>(m_alreadyCompleteMigrations) + progress.progress) / static_cast<float>(m_numberOfDatabases)
            : 1.0f;
    qDebug() << "onDatabaseMigrationProgress"
             << "device path: " << rootPath.c_str() << " current database:" << progress.database->databaseType()
             << " _alreadyCompleteMigrations= " << m_alreadyCompleteMigrations
             << " _numberOfDatabases= " << m_numberOfDatabases << " combinedProgress= " << combined;

    const DeviceMigrationNotification::Progress record{rootPath, combined};
    const auto& notifier = m_librarian->notifier();
    if (m_deferralKey == 0) {
        notifier->notify(record);
    } else {
        std::weak_ptr<kiv::Notifier> weak = notifier;
        notifier->postDeferred(m_deferralKey, [weak, record] {
            if (const auto live = weak.lock())
                live->notify(record);
        });
    }
    if (progress.progress == 1.0f)
        ++m_alreadyCompleteMigrations;
    // The job hears every report at once, whatever the notifier holds back.
    if (m_observer) {
        m_observer->migrationProgress(combined);
        if (m_interruptor && m_observer->abortRequested())
            m_interruptor->interrupt();
    }
}

void sendDeviceMigrated(Librarian& librarian, const std::shared_ptr<Device>& device, bool success,
                        uint64_t deferralKey)
{
    const std::shared_ptr<Device> held = device;
    librarian.notifier()->notify(DeviceNotification::Migrated{held.get(), held, success});
    librarian.notifier()->discardDeferred(deferralKey);
}
} // namespace librarian
