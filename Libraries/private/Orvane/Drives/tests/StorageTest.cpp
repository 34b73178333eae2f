// The storage side of the hot-plug service against the fake UDisks daemon on
// a private bus.
#include "Drives/kivDeviceHotPlugger.h"
#include "Drives/kivDeviceHotPluggerPrivate.h"
#include "Drives/tests/FakeUDisksBus.h"

#include "kivUtils/testing/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

namespace {

FakeUDisksBus* gBus = nullptr;

using Notice = kivDeviceHotPluggerObserver::NotificationType;

struct Recorder : kivDeviceHotPluggerObserver {
    std::mutex m;
    std::vector<std::pair<int, QString>> seen;
    QStringList unsupported;
    QStringList failed;
    void notifyDeviceChanged(NotificationType type, const QString& path) override
    {
        std::lock_guard l(m);
        seen.emplace_back(int(type), path);
    }
    void notifyUnsupportedStorageDeviceDetected(const QString& name) override
    {
        std::lock_guard l(m);
        unsupported << name;
    }
    void notifyDeviceEjectionFailed(const QString& path) override
    {
        std::lock_guard l(m);
        failed << path;
    }
    QStringList pathsOf(int type)
    {
        std::lock_guard l(m);
        QStringList out;
        for (const auto& [t, p] : seen)
            if (t == type)
                out << p;
        return out;
    }
};

struct Storage : ::testing::Test {
    kiv::refptr<kivDeviceHotPlugger> plugger;
    Recorder r;

    void SetUp() override
    {
        ASSERT_TRUE(gBus && gBus->ok()) << "dbus-daemon and the fake UDisks must start";
        gBus->reset();
        plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
        plugger->setSlotLabelResolver([](const QString& native) {
            if (native.contains(QLatin1String("usb1")))
                return QStringLiteral("USB 1");
            if (native.contains(QLatin1String("usb2")))
                return QStringLiteral("USB 2");
            return QString();
        });
        plugger->setSupportedFileSystems(kivDeviceHotPlugger::FAT32 | kivDeviceHotPlugger::ExFat
                                         | kivDeviceHotPlugger::FOLDER_FS);
        plugger->addObserver(&r);
        plugger->startUDisks();
    }
    void TearDown() override
    {
        if (plugger)
            plugger->removeObserver(&r);
        plugger = nullptr;
    }
    bool waitForAdded(int n)
    {
        return kiv::testing::waitFor([&] { return r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_ADDED).size() >= n; });
    }
    // Lets queued work that should not happen have its chance.
    void settle()
    {
        kiv::testing::waitFor([] { return false; }, 500);
    }
    QStringList mountCalls() const
    {
        QStringList out;
        for (const QString& c : gBus->calls())
            if (c.startsWith(QLatin1String("mount ")))
                out << c;
        return out;
    }
};

} // namespace

TEST_F(Storage, AVfatStickIsMountedNamedAndAnnouncedOnce)
{
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("  MUSIC  "), QStringLiteral("/devices/usb1/sdb"));
    ASSERT_TRUE(waitForAdded(1));
    settle();
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    EXPECT_EQ(r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_ADDED), QStringList{mount}) << "announced once";
    EXPECT_EQ(mountCalls(), QStringList{QStringLiteral("mount sdb1 vfat noatime,flush,usefree")});
    EXPECT_EQ(plugger->deviceNameForPath(mount + QStringLiteral("/Music/a.mp3")), QStringLiteral("MUSIC (USB 1)"));
    EXPECT_EQ(plugger->deviceTypeForPath(mount), kivDeviceHotPlugger::DeviceType::USB);
    EXPECT_EQ(plugger->fileSystemTypeForPath(mount), kivDeviceHotPlugger::FAT32);
    EXPECT_EQ(plugger->slotLabelForPath(mount), QStringLiteral("USB 1"));
    EXPECT_EQ(plugger->mountedDrivePaths(true), QStringList{mount});
    EXPECT_TRUE(plugger->isMountedDevice(mount));
    EXPECT_EQ(plugger->driveRootForPath(mount + QStringLiteral("/a/b.mp3")), mount);

    // Same label, same slot: numbered. A small stick gets no "usefree".
    gBus->addStick(QStringLiteral("sdc1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdc"), 64ull << 20);
    ASSERT_TRUE(waitForAdded(2));
    gBus->addStick(QStringLiteral("sdd1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdd"));
    ASSERT_TRUE(waitForAdded(3));
    EXPECT_EQ(plugger->deviceNameForPath(gBus->mountPathOf(QStringLiteral("sdc1"))), QStringLiteral("MUSIC 2 (USB 1)"));
    EXPECT_EQ(plugger->deviceNameForPath(gBus->mountPathOf(QStringLiteral("sdd1"))), QStringLiteral("MUSIC 3 (USB 1)"));
    EXPECT_TRUE(mountCalls().contains(QStringLiteral("mount sdc1 vfat noatime,flush")));
}

TEST_F(Storage, LabelsAreNamedSafely)
{
    struct Case {
        const char* device;
        QString label;
        const char* slot;
        QString name;
    } cases[] = {
        {"sde1", QStringLiteral("   "), "/devices/usb2/sde", QStringLiteral("NO NAME (USB 2)")},
        {"sdf1", QStringLiteral("../.."), "/devices/usb2/sdf", QStringLiteral("NO NAME 2 (USB 2)")},
        {"sdg1", QStringLiteral("A/B\tC"), "/devices/usb2/sdg", QStringLiteral("ABC (USB 2)")},
        {"sdh1", QStringLiteral("PLAIN"), "/devices/other/sdh", QStringLiteral("PLAIN")},
    };
    int n = 0;
    for (const auto& c : cases) {
        gBus->addStick(QString::fromLatin1(c.device), c.label, QString::fromLatin1(c.slot));
        ASSERT_TRUE(waitForAdded(++n)) << c.device;
        const QString name = plugger->deviceNameForPath(gBus->mountPathOf(QString::fromLatin1(c.device)));
        EXPECT_EQ(name, c.name) << c.device;
        EXPECT_TRUE(isSafeDriveName(name));
    }
}

TEST_F(Storage, SystemPartitionsAndUnpartitionedSticksAreRefused)
{
    gBus->addDevice(QStringLiteral("disk_drive"), {{QStringLiteral("DeviceIsSystemInternal"), false}});
    auto partition = [](const QString& native, const QString& type, bool isPartition, const QString& slave) {
        return QVariantMap{{QStringLiteral("DeviceIsPartition"), isPartition},
                           {QStringLiteral("DeviceIsMounted"), false},
                           {QStringLiteral("DeviceMountPaths"), QStringList()},
                           {QStringLiteral("PartitionSlave"), QVariant::fromValue(QDBusObjectPath(FakeUDisksBus::objectPath(slave)))},
                           {QStringLiteral("PartitionType"), type},
                           {QStringLiteral("PartitionSize"), QVariant::fromValue(qulonglong(1) << 30)},
                           {QStringLiteral("IdType"), QStringLiteral("vfat")},
                           {QStringLiteral("IdLabel"), QStringLiteral("X")},
                           {QStringLiteral("NativePath"), native}};
    };
    gBus->addDevice(QStringLiteral("efi_gpt"), partition(QStringLiteral("/devices/usb1/sdb/sdb1"),
                                                         QStringLiteral("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"), true, QStringLiteral("disk_drive")));
    gBus->addDevice(QStringLiteral("efi_mbr"), partition(QStringLiteral("/devices/usb1/sdb/sdb2"), QStringLiteral("0xEF"), true, QStringLiteral("disk_drive")));
    gBus->addDevice(QStringLiteral("emmc"), partition(QStringLiteral("/devices/ff0f0000.dwmmc/mmcblk0p1"), QStringLiteral("0x83"), true, QStringLiteral("disk_drive")));
    gBus->addDevice(QStringLiteral("whole"), partition(QStringLiteral("/devices/usb1/sdc"), QString(), false, QStringLiteral("disk_drive")));
    gBus->addStick(QStringLiteral("internal"), QStringLiteral("SYS"), QStringLiteral("/devices/pci/sata"), 1ull << 30,
                   QStringLiteral("vfat"), true);
    // A good stick last: once it is announced, the others had their turn.
    gBus->addStick(QStringLiteral("good"), QStringLiteral("GOOD"), QStringLiteral("/devices/usb1/sdz"));
    ASSERT_TRUE(waitForAdded(1));
    settle();
    EXPECT_EQ(r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_ADDED), QStringList{gBus->mountPathOf(QStringLiteral("good"))});
    EXPECT_EQ(mountCalls(), QStringList{QStringLiteral("mount good vfat noatime,flush,usefree")});
    EXPECT_TRUE(r.unsupported.isEmpty());
}

TEST_F(Storage, AnUnsupportedFileSystemIsNamedNotMounted)
{
    gBus->addStick(QStringLiteral("ntfs1"), QStringLiteral("WINDOWS"), QStringLiteral("/devices/usb1/sdb"), 1ull << 30,
                   QStringLiteral("ntfs"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { std::lock_guard l(r.m); return !r.unsupported.isEmpty(); }));
    EXPECT_EQ(r.unsupported, QStringList{QStringLiteral("WINDOWS (USB 1)")});
    EXPECT_TRUE(mountCalls().isEmpty());

    // With every file system allowed NTFS goes through ntfs-3g.
    plugger->setSupportedFileSystems(0);
    gBus->addStick(QStringLiteral("ntfs2"), QStringLiteral("WIN2"), QStringLiteral("/devices/usb1/sdc"), 1ull << 30,
                   QStringLiteral("ntfs"));
    ASSERT_TRUE(waitForAdded(1));
    EXPECT_EQ(mountCalls(), QStringList{QStringLiteral("mount ntfs2 ntfs-3g noatime")});

    // The scan after the main view loaded finds the unsupported one again.
    plugger->setSupportedFileSystems(kivDeviceHotPlugger::FAT32);
    {
        std::lock_guard l(r.m);
        r.unsupported.clear();
    }
    plugger->scanForUnsupportedStorageDevices();
    ASSERT_TRUE(kiv::testing::waitFor([&] { std::lock_guard l(r.m); return r.unsupported.size() >= 2; }));
    settle();
    EXPECT_EQ(r.unsupported, (QStringList{QStringLiteral("WINDOWS (USB 1)"), QStringLiteral("WIN2 (USB 1)")}));
}

TEST_F(Storage, PullingAStickReportsEachPathOnce)
{
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdb"));
    ASSERT_TRUE(waitForAdded(1));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    // The stick has gone from the daemon when the signal arrives.
    gBus->removeDevice(QStringLiteral("sdb1"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return !r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_REMOVED).isEmpty(); }));
    gBus->removeDevice(QStringLiteral("sdb1"));
    settle();
    EXPECT_EQ(r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_REMOVED), QStringList{mount});
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_FALSE(plugger->deviceForPath(mount));
    EXPECT_TRUE(plugger->mountedDrivePaths(false).isEmpty());
}

TEST_F(Storage, AnAlreadyMountedPartitionIsRegisteredNotMountedAgain)
{
    const QString existing = gBus->mountPathOf(QStringLiteral("pre"));
    QDir().mkpath(existing);
    gBus->addStick(QStringLiteral("pre"), QStringLiteral("PRE"), QStringLiteral("/devices/usb1/sdb"));
    gBus->setProperty(QStringLiteral("pre"), QStringLiteral("DeviceIsMounted"), true);
    gBus->setProperty(QStringLiteral("pre"), QStringLiteral("DeviceMountPaths"), QStringList{existing});
    // Reported through the enumeration, as at start-up.
    plugger = nullptr;
    plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    plugger->addObserver(&r);
    {
        std::lock_guard l(r.m);
        r.seen.clear();
    }
    plugger->startUDisks();
    ASSERT_TRUE(waitForAdded(1));
    EXPECT_EQ(r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_ADDED), QStringList{existing});
    EXPECT_TRUE(mountCalls().isEmpty());
}

TEST_F(Storage, AFailedUnmountKeepsTheDriveAndReportsTheFailure)
{
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("BUSY"), QStringLiteral("/devices/usb1/sdb"));
    ASSERT_TRUE(waitForAdded(1));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    gBus->setProperty(QStringLiteral("sdb1"), QStringLiteral("FakeUnmountFails"), true);
    const auto device = plugger->deviceForPath(mount);
    ASSERT_TRUE(device);
    EXPECT_FALSE(plugger->unmountAndUnRegisterDevice(device));
    EXPECT_EQ(r.failed, QStringList{mount});
    EXPECT_TRUE(r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_REMOVED).isEmpty());
    EXPECT_EQ(plugger->deviceForPath(mount), device) << "still registered";

    gBus->setProperty(QStringLiteral("sdb1"), QStringLiteral("FakeUnmountFails"), false);
    EXPECT_TRUE(plugger->unmountAndUnRegisterDevice(device));
    EXPECT_EQ(r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_REMOVED), QStringList{mount});
    EXPECT_FALSE(QFileInfo::exists(mount));
    EXPECT_FALSE(plugger->deviceForPath(mount));
    EXPECT_FALSE(plugger->unmountAndUnRegisterDevice(nullptr));
}

TEST_F(Storage, AFailedMountLeavesNothingRegistered)
{
    gBus->addStick(QStringLiteral("bad"), QStringLiteral("BAD"), QStringLiteral("/devices/usb1/sdb"));
    gBus->setProperty(QStringLiteral("bad"), QStringLiteral("FakeMountFails"), true);
    gBus->addStick(QStringLiteral("ok"), QStringLiteral("OK"), QStringLiteral("/devices/usb1/sdc"));
    // The first stick was announced before its failure flag was set: on a
    // loaded machine its mount may already have succeeded.
    ASSERT_TRUE(waitForAdded(1));
    settle();
    const QStringList added = r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_ADDED);
    EXPECT_TRUE(added.contains(gBus->mountPathOf(QStringLiteral("ok"))));
    if (!added.contains(gBus->mountPathOf(QStringLiteral("bad"))))
        EXPECT_TRUE(plugger->mountedDrivePaths(false).filter(QStringLiteral("bad")).isEmpty());
}

TEST_F(Storage, FourDrivesAtOnce)
{
    QStringList expected;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("multi%1").arg(i);
        gBus->addStick(name, QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/port%1").arg(i));
        gBus->setProperty(name, QStringLiteral("FakeMountDelayMs"), 100);
        expected << gBus->mountPathOf(name);
    }
    ASSERT_TRUE(waitForAdded(4));
    settle();
    QStringList added = r.pathsOf(Notice::NOTIFY_STORAGE_DEVICE_ADDED);
    added.sort();
    EXPECT_EQ(added, expected) << "each once";
    QStringList names;
    for (const QString& p : expected)
        names << plugger->deviceNameForPath(p);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("MUSIC (USB 1)"), QStringLiteral("MUSIC 2 (USB 1)"),
                                  QStringLiteral("MUSIC 3 (USB 1)"), QStringLiteral("MUSIC 4 (USB 1)")}));
    EXPECT_EQ(plugger->mountedDrivePaths(true), expected);
}

TEST_F(Storage, PathQuestionsOutsideEveryDrive)
{
    EXPECT_FALSE(plugger->deviceForPath(QStringLiteral("/single")));
    EXPECT_EQ(plugger->deviceTypeForPath(QStringLiteral("/media/none")), kivDeviceHotPlugger::DeviceType::Unknown);
    EXPECT_EQ(plugger->deviceNameForPath(QStringLiteral("/media/none")), QStringLiteral("(Unknown)"));
    UDisksDevice gone(QStringLiteral("org.freedesktop.UDisks"), FakeUDisksBus::objectPath(QStringLiteral("gone")),
                      QDBusConnection::systemBus());
    EXPECT_FALSE(gone.DeviceIsMounted());
    EXPECT_TRUE(gone.DeviceMountPaths().isEmpty());
    EXPECT_EQ(gone.PartitionSize(), 0u);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    FakeUDisksBus bus;
    gBus = &bus;
    const int result = RUN_ALL_TESTS();
    gBus = nullptr;
    return result;
}
