// The devices controller over the real job controller, the library and the
// hot-plug service, with the fake UDisks daemon on a private bus standing in
// for the sticks.
#include "Orvane/Controller/Drives/DevicesController.h"
#include "Orvane/Controller/Drives/DriveJobs.h"

#include "Orvane/Controller/Database/Jobs/Job.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Drives/tests/FakeUDisksBus.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"

#include "Rovuve/Audio/Host/kivDeviceManager.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <ThreadWeaver/Queue>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

FakeUDisksBus* gBus = nullptr;
constexpr int kWaitMs = 20000;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A library job that works on a drive until it is told to stop.
class BusyOnDriveJob : public Job
{
public:
    explicit BusyOnDriveJob(QString file, std::atomic<bool>* aborted) : m_file(std::move(file)), m_aborted(aborted) {}

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*) override
    {
        drivesInUse()->registerDriveUse(self, m_file);
        while (!isAbortRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        drivesInUse()->releaseDriveUse(self, m_file);
        *m_aborted = true;
    }

private:
    QString m_file;
    std::atomic<bool>* m_aborted;
};

struct Drives : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Device> internal;
    kiv::refptr<StateMap> map;
    kiv::refptr<kivDeviceHotPlugger> plugger;
    kiv::refptr<kivDeviceManager> deviceManager;
    kiv::refptr<JobController> jobs;
    kiv::refptr<StateNode> client;
    kiv::refptr<StateNode> librarianNode;
    kiv::refptr<DevicesController> controller;
    std::set<QString> jobNames;

    void SetUp() override
    {
        ASSERT_TRUE(gBus && gBus->ok()) << "dbus-daemon and the fake UDisks must start";
        gBus->reset();
        EjectDriveJob::setTiming({10, 50, 3, 3, 50, 5000});
        library = std::make_shared<librarian::Librarian>();
        const QString internalRoot = dir.filePath(QStringLiteral("internal"));
        QDir().mkpath(internalRoot);
        internal = library->openDrive(internalRoot.toStdString(), true);
        ASSERT_TRUE(internal);
        library->setCurrentDevice(internal);

        map = kiv::testing::makeTestStateMap();
        plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
        plugger->setSlotLabelResolver([](const QString& native) {
            return native.contains(QLatin1String("usb1")) ? QStringLiteral("USB 1")
                   : native.contains(QLatin1String("usb2")) ? QStringLiteral("USB 2")
                                                            : QString();
        });
        plugger->setSupportedFileSystems(kivDeviceHotPlugger::FAT32 | kivDeviceHotPlugger::ExFat
                                         | kivDeviceHotPlugger::FOLDER_FS);
        deviceManager = kiv::makeRef<kivDeviceManager>(nullptr);
        deviceManager->setHotPlugger(plugger);
        jobs = kiv::makeRef<JobController>(map, deviceManager);
        jobs->start();
        jobs->queue()->setMaximumNumberOfThreads(4);
        client = kiv::makeRef<StateNode>(nullptr, "Client", map);
        librarianNode = kiv::makeRef<StateNode>(client.get(), "Librarian", map);
        controller = kiv::makeRef<DevicesController>(librarianNode.get(), map, library, plugger, jobs.get());
        controller->setAutoSelectSingleSource(true);
        controller->setAutoSelectDelayMs(0);
        controller->autoSelectDevice();
        plugger->startUDisks();
        controller->start();
        // Every job's display name, read while its record is there.
        QObject::connect(jobs.get(), &JobController::jobStarted, jobs.get(), [this] { noteJobs(); });
    }
    void TearDown() override
    {
        if (jobs)
            jobs->stop();
        controller = nullptr;
        librarianNode = nullptr;
        client = nullptr;
        jobs = nullptr;
        deviceManager = nullptr;
        plugger = nullptr;
    }

    kiv::refptr<Property> prop(const char* name) const
    {
        return map->getProperty(std::string("/Client/Librarian/DevicesController/") + name);
    }
    QString text(const char* name) const
    {
        const auto t = prop(name)->getTranslator<StringTranslator>();
        return t ? t->string() : QString();
    }
    QStringList entries(const char* name) const
    {
        const auto t = prop(name)->getTranslator<StringListTranslator>();
        return t ? t->entries() : QStringList();
    }
    // The display names of every job the controller has had.
    void noteJobs()
    {
        for (const QString& id : jobs->allJobs()) {
            const auto name = map->getProperty(("/Jobs/" + id + "/Name").toStdString())->getTranslator<StringTranslator>();
            if (name)
                jobNames.insert(name->string());
        }
    }
    bool waitCurrent(const QString& path)
    {
        return waitUntil([&] {
            noteJobs();
            return controller->currentSource() == path && text("CurrentDevice") == path
                   && !PropertyValues::twoState(prop("IsSelectingDevice").get());
        });
    }
    bool waitIdle()
    {
        return waitUntil([&] { return jobs->allJobs().isEmpty() && !controller->isEjecting(); });
    }
};

} // namespace

TEST_F(Drives, ANewDriveBecomesTheCurrentLibraryDevice)
{
    QSignalSpy changed(controller.get(), &DevicesController::currentDeviceChanged);
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdb"));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    ASSERT_TRUE(waitCurrent(mount));
    ASSERT_TRUE(waitIdle());
    noteJobs();

    const auto device = library->getDeviceForPath(mount.toStdString());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->getRootPath(), mount.toStdString());
    EXPECT_TRUE(QFile::exists(mount + QStringLiteral("/Solvar Library/m.db"))) << "databases made on the drive";
    EXPECT_TRUE(device->hasCurrentHistoryList());
    EXPECT_EQ(library->currentDevice(), device);
    EXPECT_TRUE(jobNames.count(QStringLiteral("Device Switch"))) << "selected through the switch job";
    EXPECT_TRUE(jobNames.count(QStringLiteral("Upgrading database of MUSIC (USB 1)")));
    EXPECT_EQ(changed.count(), 1);

    EXPECT_EQ(text("CurrentDeviceName"), QStringLiteral("MUSIC (USB 1)"));
    EXPECT_EQ(text("CurrentDeviceType"), QStringLiteral("USB"));
    EXPECT_TRUE(text("CurrentDeviceNetworkPath").startsWith(QLatin1String("net://")));
    EXPECT_TRUE(text("CurrentDeviceNetworkPath").endsWith(QLatin1String("/MUSIC (USB 1)")));
    EXPECT_TRUE(PropertyValues::twoState(prop("HasUsbDeviceConnected").get()));
    EXPECT_FALSE(PropertyValues::twoState(prop("HasSDCardConnected").get()));
    EXPECT_EQ(entries("Devices"), QStringList{mount});
    EXPECT_EQ(entries("DeviceSlots"), QStringList{QStringLiteral("USB 1")});
    EXPECT_EQ(entries("RecordingDevices"), (QStringList{QStringLiteral("NO DEVICE"), mount}));
    EXPECT_FALSE(controller->isMigrating());

    // Outside writes to guarded properties are refused.
    PropertyValues::setText(prop("CurrentDeviceType").get(), QStringLiteral("SD"));
    PropertyValues::setTwoState(prop("HasUsbDeviceConnected").get(), false);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(text("CurrentDeviceType"), QStringLiteral("USB"));
    EXPECT_TRUE(PropertyValues::twoState(prop("HasUsbDeviceConnected").get()));

    // Selecting the current drive again asks to load the profile, no job.
    const QStringList before = jobs->allJobs();
    controller->selectSource(mount);
    EXPECT_EQ(jobs->allJobs(), before);
}

TEST_F(Drives, TwoDrivesAreNotSelectedByThemselves)
{
    QSignalSpy ready(controller.get(), &DevicesController::driveReady);
    controller->setAutoSelectSingleSource(false);
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("ONE"), QStringLiteral("/devices/usb1/sdb"));
    gBus->addStick(QStringLiteral("sdc1"), QStringLiteral("TWO"), QStringLiteral("/devices/usb2/sdc"));
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 2; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(controller->currentSource().isEmpty());
    EXPECT_EQ(library->currentDevice(), internal) << "without a drive the library writes to the internal one";
    EXPECT_EQ(controller->model().rowCount(), 2);

    // The user picks the second through the state map (the two mounts race,
    // so its row is looked up).
    const int row = controller->model().rowForPath(gBus->mountPathOf(QStringLiteral("sdc1")));
    ASSERT_GE(row, 0);
    PropertyValues::setInteger(prop("DeviceSourceSelectionIndex").get(), row);
    PropertyValues::setTwoState(prop("SelectDevice").get(), true);
    ASSERT_TRUE(waitCurrent(gBus->mountPathOf(QStringLiteral("sdc1"))));
    EXPECT_EQ(text("CurrentDeviceName"), QStringLiteral("TWO (USB 2)"));
}

TEST_F(Drives, EjectingADriveInUseWaitsUntilForcedAndPublishesWhatBlocks)
{
    QSignalSpy ready(controller.get(), &DevicesController::driveReady);
    controller->setAutoSelectSingleSource(false);
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdb"));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    ASSERT_TRUE(waitIdle());

    std::atomic<bool> aborted{false};
    jobs->enqueueJob(new BusyOnDriveJob(mount + QStringLiteral("/Music/a.mp3"), &aborted), QStringLiteral("Busy"));
    ASSERT_TRUE(waitUntil([&] { return jobs->isDriveInUse(mount); }));
    EXPECT_EQ(controller->checkDeviceUsage(mount), DevicesController::BLOCKED_BY_RUNNING_JOBS);

    controller->ejectDevice(mount);
    int blocker = 0;
    ASSERT_TRUE(waitUntil([&] {
        blocker |= PropertyValues::integer(prop("EjectionBlocker").get());
        return blocker != 0;
    }));
    EXPECT_EQ(blocker, int(DevicesController::BLOCKED_BY_RUNNING_JOBS));
    EXPECT_TRUE(PropertyValues::twoState(prop("EjectionInProgress").get()));
    EXPECT_EQ(text("NameOfDeviceBeingEjected"), QStringLiteral("MUSIC (USB 1)"));
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(aborted) << "not forced: the ejection waits";
    EXPECT_TRUE(gBus->calls().filter(QStringLiteral("unmount")).isEmpty());

    controller->ejectDevice(mount);  // ignored while one runs
    PropertyValues::setTwoState(prop("ForceEjection").get(), true);
    ASSERT_TRUE(waitUntil([&] { return controller->model().rowCount() == 0; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(aborted);
    EXPECT_EQ(gBus->calls().filter(QStringLiteral("unmount")), QStringList{QStringLiteral("unmount sdb1")});
    EXPECT_FALSE(library->getDeviceForPath(mount.toStdString()));
    EXPECT_FALSE(PropertyValues::twoState(prop("EjectionInProgress").get()));
    EXPECT_EQ(PropertyValues::integer(prop("EjectionBlocker").get()), 0);
    EXPECT_TRUE(text("NameOfDeviceBeingEjected").isEmpty());
    EXPECT_FALSE(PropertyValues::twoState(prop("ForceEjection").get()));
    EXPECT_FALSE(PropertyValues::twoState(prop("HasUsbDeviceConnected").get()));
}

TEST_F(Drives, EjectingTheCurrentDriveSwitchesAwayFirst)
{
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdb"));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    ASSERT_TRUE(waitCurrent(mount));
    ASSERT_TRUE(waitIdle());
    // The switch away from the drive stops the library's work on it.
    std::atomic<bool> aborted{false};
    jobs->enqueueJob(new BusyOnDriveJob(mount + QStringLiteral("/Music/a.mp3"), &aborted), QStringLiteral("Busy"));
    ASSERT_TRUE(waitUntil([&] { return jobs->isDriveInUse(mount); }));

    QSignalSpy changed(controller.get(), &DevicesController::currentDeviceChanged);
    controller->ejectDevice(mount);
    ASSERT_TRUE(waitUntil([&] { return controller->model().rowCount() == 0; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(aborted);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(library->currentDevice(), internal);
    EXPECT_TRUE(text("CurrentDevice").isEmpty());
    EXPECT_TRUE(text("CurrentDeviceName").isEmpty());
    EXPECT_TRUE(text("CurrentDeviceType").isEmpty());
    EXPECT_EQ(gBus->calls().filter(QStringLiteral("unmount")), QStringList{QStringLiteral("unmount sdb1")});
}

TEST_F(Drives, EjectAllTakesEveryMountedDrive)
{
    QSignalSpy ready(controller.get(), &DevicesController::driveReady);
    QSignalSpy allEjected(controller.get(), &DevicesController::allEjected);
    controller->setAutoSelectSingleSource(false);
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("ONE"), QStringLiteral("/devices/usb1/sdb"));
    gBus->addStick(QStringLiteral("sdc1"), QStringLiteral("TWO"), QStringLiteral("/devices/usb2/sdc"));
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 2; }));
    controller->selectSource(gBus->mountPathOf(QStringLiteral("sdb1")));
    ASSERT_TRUE(waitCurrent(gBus->mountPathOf(QStringLiteral("sdb1"))));
    ASSERT_TRUE(waitIdle());

    controller->ejectAllDevices();
    ASSERT_TRUE(waitUntil([&] { return allEjected.count() == 1; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(gBus->calls().filter(QStringLiteral("unmount")),
              (QStringList{QStringLiteral("unmount sdc1"), QStringLiteral("unmount sdb1")}))
        << "the current drive goes last";
    EXPECT_EQ(controller->model().rowCount(), 0);
    EXPECT_TRUE(controller->currentSource().isEmpty());
    EXPECT_FALSE(PropertyValues::twoState(prop("ForceEjection").get()));
}

TEST_F(Drives, AFailedUnmountWaitsForCancelAndGivesTheDriveBack)
{
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("BUSY"), QStringLiteral("/devices/usb1/sdb"));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    ASSERT_TRUE(waitCurrent(mount));
    ASSERT_TRUE(waitIdle());
    gBus->setProperty(QStringLiteral("sdb1"), QStringLiteral("FakeUnmountFails"), true);

    controller->ejectDevice(mount);
    ASSERT_TRUE(waitUntil([&] { return PropertyValues::twoState(prop("EjectionFailed").get()); }));
    EXPECT_EQ(gBus->calls().filter(QStringLiteral("unmount")).size(), 3);
    PropertyValues::setTwoState(prop("CancelEjection").get(), true);
    // The drive that was current is selected again.
    ASSERT_TRUE(waitCurrent(mount));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(PropertyValues::twoState(prop("EjectionFailed").get()));
    EXPECT_FALSE(PropertyValues::twoState(prop("EjectionRollbackInProgress").get()));
    EXPECT_EQ(controller->model().rowCount(), 1);
    EXPECT_TRUE(controller->isDeviceRegistered(mount)) << "back in the library";
}

TEST_F(Drives, AnEjectionAskedByTheServiceReleasesWithoutUnmounting)
{
    gBus->addStick(QStringLiteral("sdb1"), QStringLiteral("MUSIC"), QStringLiteral("/devices/usb1/sdb"));
    const QString mount = gBus->mountPathOf(QStringLiteral("sdb1"));
    ASSERT_TRUE(waitCurrent(mount));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(controller->notifyDeviceEjectionRequested(mount)) << "never waits on its own thread";

    std::atomic<int> answer{-1};
    std::thread asker([&] { answer = plugger->notifyObserversDeviceEjectionRequested(mount) ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return answer.load() >= 0; }));
    asker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_FALSE(controller->isDeviceRegistered(mount));
    EXPECT_TRUE(gBus->calls().filter(QStringLiteral("unmount")).isEmpty()) << "the service unmounts itself";
}

TEST_F(Drives, FolderDrivesAndTheirArtwork)
{
    const QString small = dir.filePath(QStringLiteral("Small"));
    const QString big = dir.filePath(QStringLiteral("Big"));
    for (const auto& [root, size] : {std::pair{small, 64}, std::pair{big, (2 << 20)}}) {
        QDir().mkpath(root + QStringLiteral("/Solvar Library"));
        QFile logo(root + QStringLiteral("/Solvar Library/logo.png"));
        ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
        logo.write(QByteArray(size, 'x'));
    }
    plugger->registerFolderDrive(small, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QStringLiteral("SolvarZelto"), false, false);
    ASSERT_TRUE(waitCurrent(small)) << "the only drive is selected by itself";
    const auto artwork = [&] { return prop("CurrentDeviceArtwork")->getTranslator<ByteArrayTranslator>()->bytearray(); };
    EXPECT_EQ(artwork(), QByteArray(64, 'x'));
    EXPECT_EQ(text("CurrentDeviceType"), QStringLiteral("FOLDER"));

    plugger->registerFolderDrive(big, kivDeviceHotPlugger::FolderDriveType::DEMO, QString(), QStringLiteral("SolvarZelto"), false, false);
    ASSERT_TRUE(waitUntil([&] { return controller->model().rowCount() == 2 && !controller->isMigrating(); }));
    controller->selectSource(big);
    ASSERT_TRUE(waitCurrent(big));
    EXPECT_TRUE(artwork().isEmpty()) << "a logo above the cap is not read";

    // Withdrawing the current folder drive leaves no drive selected.
    plugger->unregisterFolderDrive(big);
    ASSERT_TRUE(waitCurrent(QString()));
    EXPECT_EQ(controller->model().rowCount(), 1);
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
