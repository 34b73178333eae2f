#include "Librarian/src/Models/DeviceModel.h"
#include "Librarian/src/Models/tests/ModelTesterGuard.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <thread>

namespace
{
using Role = DeviceModelRoles::Role;
using DeviceType = kivDeviceHotPlugger::DeviceType;

// The answers of the library root and the hot-plug service, as a table.
struct FakeDrive
{
    QString name;
    int type = int(DeviceType::USB);
    int fileSystem = kivDeviceHotPlugger::FAT32;
    bool folder = false;
    QString slot;
};

class FakeSource : public DeviceModelSource
{
public:
    QMap<QString, FakeDrive> drives;
    QStringList order;
    bool reachable = true;
    int supported = 0;

    void add(const QString& path, const FakeDrive& drive)
    {
        drives.insert(path, drive);
        order.append(path);
    }
    QStringList drivePathList() const override { return order; }
    QString deviceName(const QString& path) const override
    {
        return drives.contains(path) ? drives[path].name : path;
    }
    bool isReadOnly(const QString&) const override { return false; }
    bool isDeviceQRL5400Compatible(const QString&) const override { return false; }
    QString playerName() const override { return QStringLiteral("Unit A"); }
    bool isHotPluggerReachable() const override { return reachable; }
    bool isFolderDrive(const QString& path) const override { return drives.value(path).folder; }
    int folderDriveFileSystem(const QString&) const override { return kivDeviceHotPlugger::FOLDER_FS; }
    int deviceTypeForPath(const QString& path) const override { return drives.value(path).type; }
    int fileSystemTypeForPath(const QString& path) const override { return drives.value(path).fileSystem; }
    QString slotLabelForPath(const QString& path) const override { return drives.value(path).slot; }
    int supportedFileSystems() const override { return supported; }
};

struct DeviceModelTest : ::testing::Test
{
    std::shared_ptr<librarian::Librarian> library = std::make_shared<librarian::Librarian>();
    FakeSource source;
    DeviceModel model{library, &source};

    QStringList names() const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.data(model.index(row, 0), Role::ShortName).toString();
        return list;
    }
};

TEST_F(DeviceModelTest, LocalDrivesComeFirstInNameOrderWhateverTheOrderOfArrival)
{
    ModelTesterGuard guard(&model, {ModelTesterGuard::kRootHasNoChildren});
    model.addNetworkDrive("net://unit-b/Aaa", "Aaa", "Unit B");
    const QStringList arrivals[] = {{"/media/usb2", "/media/alpha", "/media/beta"},
                                    {"/media/beta", "/media/usb2", "/media/alpha"}};
    for (const QStringList& order : arrivals) {
        source.order.clear();
        model.updateDevices();
        EXPECT_EQ(names(), QStringList{"Aaa"});
        source.add("/media/usb2", {"usb2"});
        source.add("/media/alpha", {"Alpha"});
        source.add("/media/beta", {"beta"});
        source.order = order;
        // One drive at a time, as the hot-plug service reports them.
        for (int i = 1; i <= order.size(); ++i) {
            source.order = order.mid(0, i);
            EXPECT_TRUE(model.updateDevices());
        }
        EXPECT_EQ(names(), (QStringList{"Alpha", "beta", "usb2", "Aaa"}));
    }
    EXPECT_EQ(model.numberOfDevices(), 4);
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}

TEST_F(DeviceModelTest, ASecondDriveOfTheSameNameGoesAfterTheFirst)
{
    source.add("/media/a", {"Stick"});
    source.add("/media/b", {"STICK"});
    model.updateDevices();
    EXPECT_EQ(model.rowForValue("/media/a"), 0);
    EXPECT_EQ(model.rowForValue("/media/b"), 1);
}

TEST_F(DeviceModelTest, AnEmptyDriveListRemovesOnlyLocalRows)
{
    ModelTesterGuard guard(&model, {ModelTesterGuard::kRootHasNoChildren});
    source.add("/media/a", {"A"});
    source.add("/media/b", {"B"});
    model.updateDevices();
    model.addNetworkDrive("net://unit-b/Music", "Music", "Unit B");
    QSignalSpy count(&model, &DeviceModel::numberOfDevicesChanged);
    source.order.clear();
    EXPECT_TRUE(model.updateDevices());
    EXPECT_EQ(names(), QStringList{"Music"});
    EXPECT_EQ(count.count(), 1);
    EXPECT_FALSE(model.updateDevices());
    EXPECT_TRUE(guard.failures().isEmpty()) << guard.failures().join('\n').toStdString();
}

TEST_F(DeviceModelTest, EveryRowHoldsAllRolesFromTheStart)
{
    source.add("/media/fat", {"Fat", int(DeviceType::USB), kivDeviceHotPlugger::FAT32, false, "USB 1"});
    source.add("/media/exfat", {"Ex", int(DeviceType::SD), kivDeviceHotPlugger::ExFat, false, "SD"});
    source.add("/home/music", {"Music", 0, 0, true, "ignored"});
    source.add("/media/sata", {"Internal", int(DeviceType::SATA), kivDeviceHotPlugger::NTFS});
    source.supported = kivDeviceHotPlugger::FAT32 | kivDeviceHotPlugger::ExFat;
    model.updateDevices();

    const struct
    {
        QString path;
        int type;
        int fileSystem;
        qint64 sizeLimit;
        bool ejectable;
        QString slot;
        bool supported;
        bool folder;
    } cases[] = {
        {"/media/fat", int(DeviceType::USB), kivDeviceHotPlugger::FAT32, 4294967295LL, true, "USB 1", true, false},
        {"/media/exfat", int(DeviceType::SD), kivDeviceHotPlugger::ExFat, 9223372036854775807LL, true, "SD", true,
         false},
        {"/home/music", int(DeviceType::FOLDER), kivDeviceHotPlugger::FOLDER_FS, 9223372036854775807LL, false, "",
         false, true},
        {"/media/sata", int(DeviceType::SATA), kivDeviceHotPlugger::NTFS, 9223372036854775807LL, false, "", false,
         false},
    };
    for (const auto& c : cases) {
        const int row = model.rowForValue(c.path);
        ASSERT_GE(row, 0) << c.path.toStdString();
        const QModelIndex index = model.index(row, 0);
        for (int role = Role::ShortName; role < Role::Last; ++role)
            EXPECT_TRUE(model.data(index, role).isValid()) << c.path.toStdString() << " role " << role;
        EXPECT_EQ(model.data(index, Role::Type).toInt(), c.type) << c.path.toStdString();
        EXPECT_EQ(model.data(index, Role::FileSystemType).toInt(), c.fileSystem) << c.path.toStdString();
        EXPECT_EQ(model.data(index, Role::FileSizeLimit).toLongLong(), c.sizeLimit) << c.path.toStdString();
        EXPECT_EQ(model.data(index, Role::IsEjectable).toBool(), c.ejectable) << c.path.toStdString();
        if (c.path != "/media/sata")
            EXPECT_EQ(model.data(index, Role::DeviceSlot).toString(), c.slot) << c.path.toStdString();
        EXPECT_EQ(model.data(index, Role::IsSupported).toBool(), c.supported) << c.path.toStdString();
        EXPECT_EQ(model.data(index, Role::IsFolderDrive).toBool(), c.folder) << c.path.toStdString();
        EXPECT_EQ(model.data(index, Role::IsLocal).toBool(), true);
        EXPECT_EQ(model.data(index, Role::MigrationProgress).toInt(), -1);
        EXPECT_EQ(model.data(index, Role::Identifier).toString(), "Unit A");
        // No library device for these paths.
        EXPECT_FALSE(model.data(index, Role::IsMigrated).toBool());
    }
    // A folder drive can always be ejected (unregistered) through the model.
    EXPECT_TRUE(model.isEjectable("/home/music"));
    EXPECT_FALSE(model.isEjectable("/media/sata"));
    EXPECT_FALSE(model.isEjectable("/nowhere"));
}

TEST_F(DeviceModelTest, RolesOutsideTheTableAndPathsOfOtherCase)
{
    source.add("/media/Stick", {"Stick"});
    model.updateDevices();
    const QModelIndex row = model.index(0, 0);
    EXPECT_EQ(model.data(row, Role::Last), QVariant(QString()));
    EXPECT_EQ(model.data(row, 400), QVariant(QString()));
    EXPECT_FALSE(model.data(row, Qt::UserRole).isValid());
    EXPECT_EQ(model.data(QModelIndex(), Role::Path), QVariant(QString()));
    EXPECT_FALSE(model.setData(row, true, Role::Last));
    EXPECT_EQ(model.rowForValue("/media/stick"), -1);
    EXPECT_EQ(model.shortNameForPath("/media/stick"), QString());
    EXPECT_FALSE(model.hasChildren());
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.roleNames().value(Role::FileSizeLimit), "FileSizeLimit");
    EXPECT_EQ(model.roleNames().size(), 22);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(row, false, Role::IsCorrupted));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(model.setData(row, true, Role::IsCorrupted));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DeviceModelTest, SettersFromOtherThreadsLandOnTheModelsThread)
{
    source.add("/media/a", {"A"});
    model.updateDevices();
    const struct
    {
        float progress;
        int stored;
    } progress[] = {{0.999f, 100}, {0.004f, 0}, {0.5f, 50}, {0.125f, 13}};
    for (const auto& p : progress) {
        std::thread worker([&] { model.setMigrationProgress("/media/a", p.progress); });
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(model.data(model.index(0, 0), Role::MigrationProgress).toInt(), p.stored) << p.progress;
    }
    // The library tells a migration's progress on the migrating thread.
    std::thread migration([&] {
        library->notifier()->notify(librarian::DeviceMigrationNotification::Progress{"/media/a", 0.42f});
    });
    migration.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.data(model.index(0, 0), Role::MigrationProgress).toInt(), 42);

    std::thread worker([&] {
        model.setIsMigrated("/media/a", true);
        model.setCorrupted("/media/a", true);
        model.setIsStructureCreated("/media/a", true);
        model.setIncompatible("/media/a", true);
    });
    worker.join();
    QCoreApplication::processEvents();
    const QModelIndex row = model.index(0, 0);
    for (int role : {Role::IsMigrated, Role::IsCorrupted, Role::IsStructureCreated, Role::IsIncompatible})
        EXPECT_TRUE(model.data(row, role).toBool()) << role;
    EXPECT_TRUE(model.isMigrated("/media/a"));
}

TEST_F(DeviceModelTest, WithoutTheHotPlugServiceTheTypeIsUnknown)
{
    source.reachable = false;
    source.add("/media/a", {"A", int(DeviceType::USB), kivDeviceHotPlugger::FAT32, true, "USB"});
    model.updateDevices();
    const QModelIndex row = model.index(0, 0);
    EXPECT_EQ(model.data(row, Role::Type).toInt(), int(DeviceType::Unknown));
    EXPECT_FALSE(model.data(row, Role::IsEjectable).toBool());
    EXPECT_FALSE(model.data(row, Role::IsFolderDrive).toBool());
}

TEST_F(DeviceModelTest, AGoneLibraryLeavesTheRows)
{
    source.add("/media/a", {"A"});
    model.updateDevices();
    library.reset();
    source.order.clear();
    EXPECT_FALSE(model.updateDevices());
    EXPECT_EQ(model.rowCount(), 1);
}
} // namespace
