#include "Orvane/Controller/Drives/DriveJobs.h"

#include "Orvane/Controller/Drives/DevicesController.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/DeviceMigrationManager.h"
#include "Librarian/src/LibraryVocabulary.h"
#include "Librarian/src/Lists/ListRows.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <thread>

Q_LOGGING_CATEGORY(lcDriveJobs, "kiv.orvane", QtWarningMsg)

namespace {

std::mutex gTimingMutex;
EjectDriveJob::Timing gTiming;

const char* kPrefix = "/Client/Librarian/DevicesController/";

kiv::refptr<Property> controllerProperty(StateMap& map, const char* name)
{
    return map.getProperty(std::string(kPrefix) + name);
}

QString jobString(Property* property)
{
    const auto translator = property ? property->getTranslator<StringTranslator>() : nullptr;
    return translator ? translator->string() : QString();
}

// Runs the call on the controller's thread and blocks the worker until it
// returned; false when the controller has gone.
bool onControllerThread(const QPointer<DevicesController>& controller, const std::function<void(DevicesController&)>& call)
{
    DevicesController* c = controller.data();
    if (!c)
        return false;
    if (QThread::currentThread() == c->thread()) {
        call(*c);
        return true;
    }
    return QMetaObject::invokeMethod(
        c, [&] { call(*c); }, Qt::BlockingQueuedConnection);
}

} // namespace

// ---- MigrateDatabaseJob ----

struct MigrateDatabaseJob::Interrupt : librarian::MigrationObserver
{
    librarian::DatabaseInterruptor interruptor;
    MigrateDatabaseJob* job = nullptr;
    ThreadWeaver::JobPointer self;
    void migrationProgress(float fraction) override { job->reportProgress(self, fraction); }
    bool abortRequested() override { return job->isAbortRequested(); }
};

MigrateDatabaseJob::MigrateDatabaseJob(std::shared_ptr<librarian::Librarian> librarian, QString rootPath)
    : m_librarian(std::move(librarian))
    , m_rootPath(std::move(rootPath))
    , m_interrupt(std::make_unique<Interrupt>())
{
    m_interrupt->job = this;
}

MigrateDatabaseJob::~MigrateDatabaseJob() = default;

std::shared_ptr<librarian::Device> MigrateDatabaseJob::device() const
{
    std::lock_guard lock(m_resultMutex);
    return m_device;
}

void MigrateDatabaseJob::requestAbort()
{
    Job::requestAbort();
    m_interrupt->interruptor.interrupt();
}

void MigrateDatabaseJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!m_librarian || isAbortRequested())
        return;
    m_interrupt->self = self;
    const std::string root = QFile::encodeName(m_rootPath).toStdString();
    auto device = m_librarian->getDeviceForPath(root);
    if (!device || device->getRootPath() != root)
        device = m_librarian->openDrive(root, false, m_interrupt->interruptor, m_interrupt.get());
    if (!device) {
        setJobError(QStringLiteral("Upgrading database"),
                    QStringLiteral("The library of %1 could not be opened.").arg(m_rootPath));
        setStatus(ThreadWeaver::JobInterface::Status_Failed);
        return;
    }
    std::lock_guard lock(m_resultMutex);
    m_device = std::move(device);
}

// ---- CreateHistorylistJob ----

CreateHistorylistJob::CreateHistorylistJob(std::shared_ptr<librarian::Librarian> librarian, QString rootPath)
    : m_librarian(std::move(librarian))
    , m_rootPath(std::move(rootPath))
{
}

void CreateHistorylistJob::runJob(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)
{
    if (!m_librarian || isAbortRequested())
        return;
    // A drive's set-up and its selection may each ask for the list at once;
    // the second must find the first one's list.
    static std::mutex creating;
    std::lock_guard lock(creating);
    const auto device = m_librarian->getDeviceForPath(QFile::encodeName(m_rootPath).toStdString());
    const auto database = device ? device->databaseWithFlags(librarian::DATABASE_TYPE_NORMAL) : nullptr;
    if (!database)
        return;
    if (database->currentHistoryList()) {
        m_succeeded = true;
        return;
    }
    const QString title = librarian::vocabulary::newHistoryListTitle(QDateTime::currentSecsSinceEpoch());
    auto list = std::make_shared<librarian::List>();
    if (m_librarian->createList(librarian::LIST_TYPE_HISTORY, database, {title.toStdString()}, false, *list, true)
        != 0)
        return;
    database->setCurrentHistoryList(std::move(list));
    m_succeeded = true;
}

// ---- ChangeCurrentDeviceJob ----

ChangeCurrentDeviceJob::ChangeCurrentDeviceJob(QString fromPath, QString toPath, QPointer<DevicesController> controller)
    : m_fromPath(std::move(fromPath))
    , m_toPath(std::move(toPath))
    , m_controller(std::move(controller))
{
}

void ChangeCurrentDeviceJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    DevicesController* controller = m_controller.data();
    if (!controller)
        return;
    reportProgress(self, -1.0f);
    qCInfo(lcDriveJobs) << "Waiting for threadpools to finish ...";
    QThreadPool::globalInstance()->waitForDone();
    // The old drive's library work ends before the library leaves it.
    while (!m_fromPath.isEmpty()) {
        if (isAbortRequested())
            return;
        if (!(controller->checkDeviceUsage(m_fromPath) & DevicesController::BLOCKED_BY_RUNNING_JOBS))
            break;
        if (JobController* jobs = controller->jobController())
            jobs->abortJobsUsingDrive(m_fromPath);
        reportProgressMessage(self, QStringLiteral("Waiting ..."));
        std::this_thread::sleep_for(std::chrono::milliseconds(EjectDriveJob::timing().retryMs));
    }
    reportProgressMessage(self, QStringLiteral("Switching"));
    controller->applyCurrentDeviceToLibrary(m_toPath);
}

// ---- DeviceRemovalDetector ----

void DeviceRemovalDetector::notifyDeviceChanged(NotificationType type, const QString& path)
{
    if (path == m_devicePath
        && (type == NOTIFY_USB_DEVICE_REMOVED || type == NOTIFY_USB_DEVICE_REMOVED_DELAYED
            || type == NOTIFY_STORAGE_DEVICE_REMOVED))
        m_removed = true;
}

namespace {

// Waits for the outcome of one unmount request; lives on the job's stack.
class HotPlugObserver : public kivDeviceHotPluggerObserver
{
public:
    explicit HotPlugObserver(QString path) : m_path(std::move(path)) {}
    void notifyDeviceChanged(NotificationType, const QString& path) override
    {
        if (path != m_path)
            return;
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_cv.notify_one();
    }
    void notifyDeviceEjectionFailed(const QString& path) override
    {
        if (path != m_path)
            return;
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_finished = true;
        m_cv.notify_one();
    }
    // False when it failed or no outcome came in time.
    bool wait(int ms)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_finished; });
        return m_finished && !m_failed;
    }

private:
    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace

// ---- EjectDriveJob ----

void EjectDriveJob::setTiming(const Timing& timing)
{
    std::lock_guard lock(gTimingMutex);
    gTiming = timing;
}

EjectDriveJob::Timing EjectDriveJob::timing()
{
    std::lock_guard lock(gTimingMutex);
    return gTiming;
}

EjectDriveJob::EjectDriveJob(QPointer<DevicesController> controller, kiv::refptr<StateMap> map,
                             kiv::refptr<kivDeviceHotPlugger> hotPlugger, QString devicePath,
                             bool externallyRequested, bool wasCurrentDevice)
    : m_controller(std::move(controller))
    , m_map(std::move(map))
    , m_hotPlugger(std::move(hotPlugger))
    , m_devicePath(std::move(devicePath))
    , m_externallyRequested(externallyRequested)
    , m_wasCurrentDevice(wasCurrentDevice)
{
    m_driveRoot = m_hotPlugger ? m_hotPlugger->driveRootForPath(m_devicePath) : driveRootOfPath(m_devicePath);
    m_removalDetector = std::make_unique<DeviceRemovalDetector>(m_driveRoot);
}

EjectDriveJob::~EjectDriveJob()
{
    if (m_hotPlugger)
        m_hotPlugger->removeObserver(m_removalDetector.get());
}

void EjectDriveJob::sleepUnlessAborted(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!isAbortRequested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
}

void EjectDriveJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!m_map)
        return;
    const Timing t = timing();
    const QString name = m_hotPlugger ? m_hotPlugger->deviceNameForPath(m_driveRoot) : QStringLiteral("(Unknown)");
    StateMap& map = *m_map;
    const auto currentDevice = controllerProperty(map, "CurrentDevice");
    const auto nameOfDevice = controllerProperty(map, "NameOfDeviceBeingEjected");
    const auto inProgress = controllerProperty(map, "EjectionInProgress");
    const auto blocker = controllerProperty(map, "EjectionBlocker");
    const auto force = controllerProperty(map, "ForceEjection");
    const auto failed = controllerProperty(map, "EjectionFailed");

    reportProgressMessage(self, QStringLiteral("Preparing ejection of %1").arg(name));
    struct Resets
    {
        std::function<void()> run;
        ~Resets() { run(); }
    } resets{[&] {
        PropertyValues::setTwoState(failed.get(), false);
        PropertyValues::setTwoState(force.get(), false);
        PropertyValues::setInteger(blocker.get(), 0);
        PropertyValues::setText(nameOfDevice.get(), QString());
        PropertyValues::setTwoState(inProgress.get(), false);
    }};
    PropertyValues::setText(nameOfDevice.get(), name);
    PropertyValues::setTwoState(inProgress.get(), true);

    const QString current = jobString(currentDevice.get());
    if (!current.isEmpty()) {
        const bool onDrive = (m_hotPlugger && m_hotPlugger->isFolderDrive(current) && current == m_driveRoot)
                             || (m_hotPlugger ? m_hotPlugger->driveRootForPath(current) : driveRootOfPath(current))
                                    == m_driveRoot;
        if (onDrive)
            PropertyValues::setText(currentDevice.get(), QString());
    }

    for (;;) {
        if (m_removalDetector->removed()) {
            stopUsage();
            return;
        }
        bool goRelease = true;
        if (DevicesController* controller = m_controller.data()) {
            for (;;) {
                const int mask = controller->checkDeviceUsage(m_driveRoot);
                PropertyValues::setInteger(blocker.get(), mask);
                if (isAbortRequested()) {
                    m_cancelled = true;
                    return;
                }
                if (mask == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(t.pollMs));
                if (PropertyValues::twoState(force.get()))
                    stopUsage();
                if (m_removalDetector->removed()) {
                    goRelease = false;
                    break;
                }
            }
        }
        if (!goRelease)
            continue;

        if (m_hotPlugger) {
            reportProgressMessage(self, QStringLiteral("Ejecting %1").arg(name));
            bool released = false;
            for (int attempt = 0; attempt < t.releaseAttempts && !isAbortRequested(); ++attempt) {
                bool ok = true;
                onControllerThread(m_controller, [&](DevicesController& c) { ok = c.releaseDevice(m_driveRoot); });
                if (ok) {
                    released = true;
                    break;
                }
                sleepUnlessAborted(t.retryMs);
            }
            if (released && !isAbortRequested()) {
                if (m_externallyRequested)
                    return;
                bool removedMeanwhile = false;
                for (int attempt = 1; attempt <= t.unmountAttempts; ++attempt) {
                    if (isAbortRequested())
                        break;
                    if (m_removalDetector->removed()) {
                        removedMeanwhile = true;
                        break;
                    }
                    if (unmountDevice(*m_hotPlugger))
                        return;
                    if (attempt < t.unmountAttempts) {
                        sleepUnlessAborted(t.retryMs);
                        continue;
                    }
                    PropertyValues::setTwoState(failed.get(), true);
                    onControllerThread(m_controller, [&](DevicesController& c) { c.addDevice(m_driveRoot); });
                    if (isAbortRequested())
                        m_cancelled = true;
                }
                if (removedMeanwhile && !isAbortRequested())
                    m_finished = true;
            }
        }
        if (m_finished)
            return;
        if (isAbortRequested()) {
            m_cancelled = true;
            return;
        }
        if (PropertyValues::twoState(failed.get())) {
            while (!isAbortRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(t.pollMs));
            m_cancelled = true;
            return;
        }
    }
}

bool EjectDriveJob::unmountDevice(kivDeviceHotPlugger& hotPlugger)
{
    HotPlugObserver observer(m_driveRoot);
    if (!hotPlugger.addObserver(&observer))
        return false;
    struct Remove
    {
        kivDeviceHotPlugger& plugger;
        HotPlugObserver* observer;
        ~Remove() { plugger.removeObserver(observer); }
    } remove{hotPlugger, &observer};

    if (hotPlugger.isFolderDrive(m_driveRoot)) {
        hotPlugger.unregisterFolderDrive(m_driveRoot);
        return true;
    }
    for (const QString& folder : hotPlugger.folderDrivePaths()) {
        if (folder.contains(m_driveRoot) && hotPlugger.folderDrive(folder).present)
            hotPlugger.unregisterFolderDrive(folder);
    }
    qCInfo(lcDriveJobs) << "Trying to unmount path:" << m_driveRoot;
    const auto device = hotPlugger.deviceForPath(m_driveRoot);
    if (device && !m_driveRoot.isEmpty())
        (void)hotPlugger.notifyObserversDeviceEjectionRequested(m_driveRoot);
    if (!hotPlugger.unmountAndUnRegisterDevice(device))
        return false;
    return observer.wait(timing().unmountOutcomeMs);
}

bool EjectDriveJob::stopUsage()
{
    DevicesController* controller = m_controller.data();
    if (!controller || !m_map)
        return false;
    const int mask = controller->checkDeviceUsage(m_driveRoot);
    StateMap& map = *m_map;
    if (mask & DevicesController::BLOCKED_BY_ANALYZATION)
        PropertyValues::setTwoState(map.getProperty("/Client/Librarian/Analyzer/StopAnalysis").get(), true);
    if (mask & DevicesController::BLOCKED_BY_LOADED) {
        for (int deck = 1; deck <= 8; ++deck) {
            const QString track =
                jobString(map.getProperty(QStringLiteral("/Rovuve/Deck%1/Track/TrackName").arg(deck).toStdString()).get());
            if (!m_driveRoot.isEmpty() && !track.isEmpty() && track.startsWith(m_driveRoot))
                PropertyValues::setTwoState(
                    map.getProperty(QStringLiteral("/Rovuve/Deck%1/Unload").arg(deck).toStdString()).get(), true);
        }
    }
    if (mask & DevicesController::BLOCKED_BY_RUNNING_JOBS) {
        if (JobController* jobs = controller->jobController())
            jobs->abortJobsUsingDrive(m_driveRoot);
    }
    if (mask & DevicesController::BLOCKED_BY_RECORDING)
        PropertyValues::setTwoState(map.getProperty("/Rovuve/Mixer/Recorder/Abort").get(), true);
    sleepUnlessAborted(timing().stopUsageMs);
    return true;
}
