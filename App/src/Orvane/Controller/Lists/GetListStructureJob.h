#pragma once

#include "Orvane/Controller/Database/Jobs/AbstractDatabaseModelCallbackData.h"
#include "Orvane/Controller/Database/Jobs/Job.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace librarian
{
class Database;
class Librarian;
class ListStructureNode;
} // namespace librarian

class ModelItem;

// The folder listing of a linked unit, filled in the background.
class LinkedUnitDirectory
{
public:
    virtual ~LinkedUnitDirectory() = default;
    // Blocks at most `timeoutMs`; whether the listing arrived.
    virtual bool waitForData(int timeoutMs) = 0;
    virtual QStringList entries() const = 0;
};

// The file layer's view of the units linked over the network.
class LinkedUnitFiles
{
public:
    virtual ~LinkedUnitFiles() = default;
    virtual QList<QUrl> hosts() const = 0;
    virtual std::shared_ptr<LinkedUnitDirectory> getDirectory(const QUrl& host) = 0;
};

// What the structure job reads of the library's UI side: the drive paths in
// the order the panels show them, their display names and the linked units.
// Called on the job's worker thread.
class ListStructureSources
{
public:
    virtual ~ListStructureSources() = default;
    virtual QStringList devicePaths() const = 0;
    virtual QString displayNameForDevicePath(const QString& path) const = 0;
    // Null when there is no network file layer.
    virtual std::shared_ptr<LinkedUnitFiles> linkedUnits() const = 0;
};

// Builds the tree a list panel shows: an invisible root, the merged
// "Collection" item first in the merged views, then one item per drive with
// the lists of its databases below. Reads the library only; the finished
// tree goes back in callbackData's rootItem.
class GetListStructureJob : public Job
{
public:
    // How long a linked unit may take to list its drives.
    static constexpr int kLinkedUnitWaitMs = 5000;
    static constexpr int kRetries = 10;
    static constexpr int kRetryPauseMs = 10;

    GetListStructureJob(std::weak_ptr<librarian::Librarian> librarian, std::shared_ptr<ListStructureSources> sources,
                        AbstractDatabaseModelCallbackData callbackData);
    ~GetListStructureJob() override;

    int listType = 4;
    bool mergedView = false;
    int databaseTypeMask = 0;
    QString rootTitle;

    const AbstractDatabaseModelCallbackData& callbackData() const { return m_callbackData; }
    const QStringList& devicePaths() const { return m_devicePaths; }

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    ModelItem* newListItem(const librarian::ListStructureNode& node, const QString& devicePath) const;
    // False when an abort stopped it.
    bool buildItems(ModelItem* parent, const librarian::ListStructureNode& node, const QString& devicePath) const;
    // False when an abort stopped the retries.
    bool readDatabase(librarian::Librarian& librarian, const std::shared_ptr<librarian::Database>& database,
                      ModelItem* driveItem, const QString& devicePath);

    std::weak_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<ListStructureSources> m_sources;
    AbstractDatabaseModelCallbackData m_callbackData;
    QStringList m_devicePaths;
    QStringList m_registeredDrivePaths;
    ThreadWeaver::JobPointer m_self;
};
