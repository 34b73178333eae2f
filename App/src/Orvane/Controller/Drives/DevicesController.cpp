#include "Orvane/Controller/Drives/DevicesController.h"

#include "Orvane/Controller/Drives/DriveJobs.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/Controller/Database/Jobs/SequenceWithProgress.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"

#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <ThreadWeaver/QObjectDecorator>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

const char* kRecordingNone = "NO DEVICE";

QString controllerString(Property* property)
{
    const auto translator = property ? property->getTranslator<StringTranslator>() : nullptr;
    return translator ? translator->string() : QString();
}

bool isNet(const QString& path) { return path.startsWith(QLatin1String("net://")); }

// A decorator over a job that others share must not outlive it: the job
// controller still walks a finished sequence's decorators to find their jobs
// after the owner of the job (the eject state, a slot's copy) let it go. The
// copy is held by a connection that dies with the decorator's QObject part,
// after the decorator's own part is gone.
template <typename JobType>
ThreadWeaver::QObjectDecorator* decorateShared(const QSharedPointer<JobType>& job)
{
    auto* decorator = new ThreadWeaver::QObjectDecorator(job.data(), false);
    QObject::connect(decorator, &QObject::destroyed, [job] {});
    return decorator;
}
} // namespace

// ---- DriveListModel ----

DriveListModel::DriveListModel(QObject* parent) : QAbstractListModel(parent) {}

int DriveListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_drives.size(); }

QVariant DriveListModel::data(const QModelIndex& index, int role) const
{
    const Drive* d = drive(index.row());
    if (!index.isValid() || !d)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case ShortName: return d->shortName;
    case Path: return d->path;
    case Type: return d->type;
    case DeviceSlot: return d->slot;
    case ReadOnly: return d->readOnly;
    case IsLocal: return !isNet(d->path);
    case IsEjectable: return !d->isFolderDrive;
    case IsFolderDrive: return d->isFolderDrive;
    case IsMigrated: return d->isMigrated;
    case IsMigrating: return d->isMigrating;
    case IsCorrupted: return d->isCorrupted;
    case IsMountable: return !d->isCorrupted;
    default: return {};
    }
}

QHash<int, QByteArray> DriveListModel::roleNames() const
{
    return {{Path, "Path"},
            {ShortName, "ShortName"},
            {Type, "Type"},
            {DeviceSlot, "DeviceSlot"},
            {ReadOnly, "ReadOnly"},
            {IsLocal, "IsLocal"},
            {IsEjectable, "IsEjectable"},
            {IsFolderDrive, "IsFolderDrive"},
            {IsMigrated, "IsMigrated"},
            {IsMigrating, "IsMigrating"},
            {IsCorrupted, "IsCorrupted"},
            {IsMountable, "IsMountable"}};
}

int DriveListModel::rowForPath(const QString& path) const
{
    for (int row = 0; row < m_drives.size(); ++row) {
        if (m_drives[row].path == path)
            return row;
    }
    return -1;
}

const DriveListModel::Drive* DriveListModel::drive(int row) const
{
    return row >= 0 && row < m_drives.size() ? &m_drives[row] : nullptr;
}

void DriveListModel::append(const Drive& drive)
{
    beginInsertRows(QModelIndex(), m_drives.size(), m_drives.size());
    m_drives.append(drive);
    endInsertRows();
    emit countChanged(m_drives.size());
}

void DriveListModel::remove(int row)
{
    if (row < 0 || row >= m_drives.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_drives.removeAt(row);
    endRemoveRows();
    emit countChanged(m_drives.size());
}

void DriveListModel::update(int row, const Drive& drive)
{
    if (row < 0 || row >= m_drives.size())
        return;
    m_drives[row] = drive;
    emit dataChanged(index(row), index(row));
}

// ---- DevicesController ----

DevicesController::DevicesController(StateNode* parent, kiv::refptr<StateMap> map,
                                     std::shared_ptr<librarian::Librarian> librarian,
                                     kiv::refptr<kivDeviceHotPlugger> hotPlugger, JobController* jobController)
    : StateNode(parent, "DevicesController", map)
    , m_map(std::move(map))
    , m_librarian(std::move(librarian))
    , m_hotPlugger(std::move(hotPlugger))
    , m_jobController(jobController)
{
    qRegisterMetaType<ThreadWeaver::JobPointer>("ThreadWeaver::JobPointer");
    if (m_librarian)
        m_fallbackDevice = m_librarian->currentDevice();
    m_typeGuard = kiv::makeRef<SimpleFilter>(false);
    m_connectedGuard = kiv::makeRef<SimpleFilter>(false);
    m_selectingGuard = kiv::makeRef<SimpleFilter>(false);

    m_ejectionInProgress = createProperty("EjectionInProgress", State::makeTwoState("No", "Yes", 0), 0);
    m_ejectionBlocker = createProperty("EjectionBlocker", State::makeIntegerRange(0, 65535), 0);
    m_nameOfDeviceBeingEjected = createProperty("NameOfDeviceBeingEjected", State::makeString(), 0);
    m_cancelEjection = createProperty("CancelEjection", State::makeAction("-", "+"), Observe);
    m_forceEjection = createProperty("ForceEjection", State::makeTwoState("Off", "On", 0), 0);
    m_ejectionFailed = createProperty("EjectionFailed", State::makeTwoState("No", "Yes", 0), Observe);
    m_ejectionRollbackInProgress = createProperty("EjectionRollbackInProgress", State::makeTwoState("No", "Yes", 0), 0);
    m_initiallySelectCollectionDrives =
        createProperty("InitiallySelectCollectionDrives", State::makeTwoStatePreference("No", "Yes"), Listed);
    m_deviceSlots = createProperty("DeviceSlots", State::fromQStringList({}, 0), 0);
    m_devices = createProperty("Devices", State::fromQStringList({}, 0), 0);
    m_recordingDevices = createProperty("RecordingDevices", State::fromQStringList({}, 0), 0);
    m_currentDevice = createProperty("CurrentDevice", State::makeStringLiteralFlagged(""), Observe);
    m_currentDeviceNetworkPath = createProperty("CurrentDeviceNetworkPath", State::makeStringLiteralFlagged(""), Observe);
    m_currentDeviceName = createProperty("CurrentDeviceName", State::makeStringLiteral(""), 0);
    m_currentDeviceArtwork = createProperty("CurrentDeviceArtwork", State::allocate(StateType::ByteArray, 0), 0);
    m_currentDeviceType = createProperty("CurrentDeviceType", State::makeString(), 0);
    m_hasUsbDeviceConnected = createProperty("HasUsbDeviceConnected", State::makeTwoState("", "", 0), 0);
    m_hasSDCardConnected = createProperty("HasSDCardConnected", State::makeTwoState("", "", 0), 0);
    m_selectDevice = createProperty("SelectDevice", State::makeAction("", ""), Observe);
    m_isSelectingDevice = createProperty("IsSelectingDevice", State::makeTwoState("", "", 0), 0);
    m_deviceEjectSelectionIndex = createProperty("DeviceEjectSelectionIndex", State::makeIntegerRange(0, 0), 0);
    m_ejectDevice = createProperty("EjectDevice", State::makeAction("", ""), Observe);
    m_deviceSourceSelectionIndex = createProperty("DeviceSourceSelectionIndex", State::makeIntegerRange(0, 0), 0);
    createProperty("RemoteDeckPickerContext", State::makeIntegerRange(0, 2), 0);
    createProperty("RemoteDeckPickerSelectionIndex", State::makeIntegerRange(0, 0), 0);
    createProperty("RemoteDeckPickerSelected", State::makeAction("", ""), 0);
    createProperty("RemoteDeckPickerInformation", State::makeStringLiteralFlagged(""), 0);
    m_currentDeviceType->addFilter(m_typeGuard.get());
    m_hasUsbDeviceConnected->addFilter(m_connectedGuard.get());
    m_hasSDCardConnected->addFilter(m_connectedGuard.get());
    m_isSelectingDevice->addFilter(m_selectingGuard.get());
    if (m_map) {
        m_selectDatabaseSource = m_map->getProperty("/GUI/SelectDatabaseSource");
        m_askToLoadProfile = m_map->getProperty("/GUI/AskToLoadProfile");
        m_networkId = m_map->getProperty("/Network/NetworkId");
    }
    // The selection ranges follow the number of drives.
    connect(&m_model, &DriveListModel::countChanged, this, [this](int count) {
        for (const auto& property : {m_deviceEjectSelectionIndex, m_deviceSourceSelectionIndex}) {
            if (const auto translator = property->getTranslator<IntegerTranslator>())
                translator->setMaximum(std::max(count - 1, 0));
        }
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            emit deviceAdded(m_model.drive(row)->path);
    });
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            if (!m_model.drive(row)->path.isEmpty())
                emit deviceRemoved(m_model.drive(row)->path);
        }
    });
    if (m_hotPlugger)
        m_hotPlugger->addObserver(this);
}

DevicesController::~DevicesController()
{
    if (m_hotPlugger)
        m_hotPlugger->removeObserver(this);
    for (const auto& property : {m_cancelEjection, m_ejectionFailed, m_currentDevice, m_currentDeviceNetworkPath,
                                 m_selectDevice, m_ejectDevice}) {
        if (property)
            property->removeObserver(this);
    }
}

void DevicesController::start()
{
    if (!m_hotPlugger)
        return;
    for (const QString& path : m_hotPlugger->mountedDrivePaths(true))
        onStorageAdded(path);
}

void DevicesController::setFallbackDevice(std::shared_ptr<librarian::Device> device)
{
    m_fallbackDevice = std::move(device);
}

// ---- Hot-plug ----

void DevicesController::notifyDeviceChanged(NotificationType type, const QString& path)
{
    // Called with the service's observer lock held, possibly on a worker:
    // handled later on the controller's thread.
    if (type == NOTIFY_STORAGE_DEVICE_ADDED)
        QMetaObject::invokeMethod(this, "onStorageAdded", Qt::QueuedConnection, Q_ARG(QString, path));
    else if (type == NOTIFY_STORAGE_DEVICE_REMOVED)
        QMetaObject::invokeMethod(this, "onStorageRemoved", Qt::QueuedConnection, Q_ARG(QString, path));
}

bool DevicesController::notifyDeviceEjectionRequested(const QString& path)
{
    if (m_ejecting.load())
        return true;
    if (QThread::currentThread() == thread())
        return false;
    const bool invoked = QMetaObject::invokeMethod(
        this, [this, path] { startDeviceEjectJob(path, true); }, Qt::BlockingQueuedConnection);
    if (!invoked)
        return false;
    while (m_ejecting.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !isDeviceRegistered(path);
}

void DevicesController::onStorageAdded(QString path)
{
    if (path.isEmpty() || m_model.rowForPath(path) >= 0)
        return;
    DriveListModel::Drive drive;
    drive.path = path;
    drive.isFolderDrive = m_hotPlugger && m_hotPlugger->isFolderDrive(path);
    if (m_hotPlugger) {
        drive.shortName = m_hotPlugger->deviceNameForPath(path);
        drive.type = drive.isFolderDrive ? int(kivDeviceHotPlugger::DeviceType::FOLDER)
                                         : int(m_hotPlugger->deviceTypeForPath(path));
        drive.slot = m_hotPlugger->slotLabelForPath(path);
        drive.readOnly = drive.isFolderDrive ? m_hotPlugger->folderDrive(path).readOnly : !QFileInfo(path).isWritable();
    } else {
        drive.shortName = QFileInfo(path).fileName();
        drive.readOnly = !QFileInfo(path).isWritable();
    }
    if (!isSafeDriveName(drive.shortName))
        drive.shortName = sanitizedDriveName(drive.shortName);
    m_model.append(drive);
    updateConnectedFlags();
    setUpNewDrive(path);
}

void DevicesController::onStorageRemoved(QString path)
{
    const int row = m_model.rowForPath(path);
    if (row < 0)
        return;
    if (m_librarian) {
        const std::string root = QFile::encodeName(path).toStdString();
        if (const auto device = m_librarian->getDeviceForPath(root); device && device->getRootPath() == root)
            m_librarian->removeDevice(device);
    }
    setMigrating(path, false);
    m_model.remove(row);
    updateConnectedFlags();
    verifyCurrentDevice();
}

void DevicesController::setMigrating(const QString& path, bool on)
{
    const bool was = isMigrating();
    if (on == m_migratingDevices.contains(path))
        return;
    if (on)
        m_migratingDevices.insert(path, shortNameForPath(path));
    else
        m_migratingDevices.remove(path);
    emit migratingDrivesChanged(m_migratingDevices.keys());
    if (was != isMigrating())
        emit isMigratingChanged(isMigrating());
}

void DevicesController::setUpNewDrive(const QString& path)
{
    if (!m_jobController || !m_librarian)
        return;
    const int row = m_model.rowForPath(path);
    DriveListModel::Drive drive = *m_model.drive(row);
    drive.isMigrating = true;
    drive.isMigrated = false;
    m_model.update(row, drive);
    setMigrating(path, true);

    auto* sequence = new SequenceWithProgress();
    auto migrate = QSharedPointer<MigrateDatabaseJob>::create(m_librarian, path);
    auto* migrateDone = decorateShared(migrate);
    connect(migrateDone, &ThreadWeaver::QObjectDecorator::done, this, [this, migrate, path](ThreadWeaver::JobPointer) {
        onDriveMigrated(path, migrate->device() != nullptr);
    });
    sequence->addJob(ThreadWeaver::JobPointer(migrateDone), 99);
    sequence->addJob(ThreadWeaver::JobPointer(new CreateHistorylistJob(m_librarian, path)), 1);
    const QString name = shortNameForPath(path);
    QString title = QStringLiteral("Upgrading database");
    if (!name.isEmpty())
        title += QStringLiteral(" of %1").arg(name);
    m_jobController->enqueueJob(sequence, title, QStringLiteral("Default"), true, false);
}

void DevicesController::onDriveMigrated(const QString& path, bool ok)
{
    setMigrating(path, false);
    const int row = m_model.rowForPath(path);
    if (row < 0)
        return;
    DriveListModel::Drive drive = *m_model.drive(row);
    drive.isMigrating = false;
    drive.isMigrated = ok;
    drive.isCorrupted = !ok;
    m_model.update(row, drive);
    emit driveReady(path);
    triggerDeviceAutoSelection();
}

bool DevicesController::isDeviceRegistered(const QString& path) const
{
    if (!m_librarian)
        return false;
    const std::string root = QFile::encodeName(path).toStdString();
    const auto device = m_librarian->getDeviceForPath(root);
    return device && device->getRootPath() == root;
}

bool DevicesController::releaseDevice(QString path)
{
    if (m_librarian) {
        const std::string root = QFile::encodeName(path).toStdString();
        if (const auto device = m_librarian->getDeviceForPath(root); device && device->getRootPath() == root)
            m_librarian->removeDevice(device);
    }
    return true;
}

void DevicesController::addDevice(QString path)
{
    // An unmount that never succeeded: the drive is back in use.
    if (m_model.rowForPath(path) >= 0)
        setUpNewDrive(path);
}

QString DevicesController::shortNameForPath(const QString& path) const
{
    const int row = m_model.rowForPath(path);
    return row >= 0 ? m_model.drive(row)->shortName : QString();
}

// ---- The current drive ----

std::shared_ptr<librarian::Device> DevicesController::currentDevice() const
{
    if (!m_librarian || m_currentDevicePath.isEmpty() || m_model.rowForPath(m_currentDevicePath) < 0)
        return nullptr;
    return m_librarian->getDeviceForPath(QFile::encodeName(m_currentDevicePath).toStdString());
}

void DevicesController::applyCurrentDeviceToLibrary(const QString& path)
{
    if (!m_librarian)
        return;
    std::shared_ptr<librarian::Device> device;
    bool readOnly = false;
    if (!path.isEmpty()) {
        readOnly = m_hotPlugger && m_hotPlugger->isFolderDrive(path) ? m_hotPlugger->folderDrive(path).readOnly
                                                                     : !QFileInfo(path).isWritable();
        if (!readOnly)
            device = m_librarian->getDeviceForPath(QFile::encodeName(path).toStdString());
    }
    // Without a writable drive the library writes to the internal one.
    m_librarian->setCurrentDevice(device ? device : m_fallbackDevice);
}

void DevicesController::selectSource(QString path)
{
    if (!path.isEmpty()) {
        const int row = m_model.rowForPath(path);
        if (row < 0)
            return;
        const auto* drive = m_model.drive(row);
        if (drive->isCorrupted || !drive->isMigrated)
            return;
    }
    if (path == m_currentDevicePath) {
        if (!m_currentDevicePath.isEmpty())
            PropertyValues::setTwoState(m_askToLoadProfile.get(), true);
        return;
    }
    if (!m_jobController)
        return;
    setIsSelectingDevice(true);
    auto* job = new ChangeCurrentDeviceJob(m_currentDevicePath, path, this);
    auto* decorator = new ThreadWeaver::QObjectDecorator(job, true);
    connect(decorator, &ThreadWeaver::QObjectDecorator::done, this, &DevicesController::onCurrentDeviceJobFinished);
    m_jobController->enqueueJob(decorator, QStringLiteral("Device Switch"), QStringLiteral("Default"), false, true);
}

void DevicesController::onCurrentDeviceJobFinished(ThreadWeaver::JobPointer pointer)
{
    auto* job = dynamic_cast<ChangeCurrentDeviceJob*>(JobController::undecoratedJob(pointer.data()));
    if (job) {
        const bool changed = job->fromPath() != job->toPath();
        m_currentDevicePath = job->toPath();
        const QStringList entries =
            m_devices->getTranslator<StringListTranslator>() ? m_devices->getTranslator<StringListTranslator>()->entries()
                                                             : QStringList();
        m_currentDeviceRow = entries.isEmpty() || m_currentDevicePath.isEmpty() ? -1 : entries.indexOf(m_currentDevicePath);
        const int modelRow = m_model.rowForPath(m_currentDevicePath);
        const auto* drive = m_model.drive(modelRow);
        if (changed) {
            checkCurrentDeviceIsReadOnly();
            PropertyValues::setText(m_currentDevice.get(), m_currentDevicePath);
            QString networkPath = m_currentDevicePath;
            if (!isNet(m_currentDevicePath) && !m_currentDevicePath.isEmpty()) {
                const QString id = controllerString(m_networkId.get());
                networkPath = QStringLiteral("net://%1/%2").arg(id.mid(1, std::max(0, int(id.size()) - 2)),
                                                                drive ? drive->shortName : QString());
            }
            PropertyValues::setText(m_currentDeviceNetworkPath.get(), networkPath);
        }
        if (!m_currentDevicePath.isEmpty() && !QFileInfo::exists(m_currentDevicePath)) {
            selectSource(QString());
            return;
        }
        PropertyValues::setText(m_currentDeviceName.get(), drive && !m_currentDevicePath.isEmpty() ? drive->shortName : QString());
        if (!drive || m_currentDevicePath.isEmpty()) {
            setCurrentDeviceType(QString());
        } else if (changed) {
            const QMetaEnum types = QMetaEnum::fromType<kivDeviceHotPlugger::DeviceType>();
            setCurrentDeviceType(QString::fromLatin1(types.valueToKey(drive->type)));
            if (m_jobController && m_librarian
                && m_librarian->getDeviceForPath(QFile::encodeName(m_currentDevicePath).toStdString())) {
                m_jobController->enqueueJob(new CreateHistorylistJob(m_librarian, m_currentDevicePath),
                                            QStringLiteral("Creating history list for %1").arg(drive->shortName),
                                            QStringLiteral("Default"), false, false);
            }
        }
        if (changed) {
            const QByteArray artwork = m_currentDevicePath.isEmpty() ? QByteArray() : readArtwork(m_currentDevicePath);
            if (const auto bytes = m_currentDeviceArtwork->getTranslator<ByteArrayTranslator>())
                bytes->setBytearray(artwork);
            updateConnectedFlags();
            verifyCurrentDevice();
            emit currentDeviceChanged(m_currentDevicePath);
        }
        setIsSelectingDevice(false);
    }
    PropertyValues::setTwoState(m_ejectionRollbackInProgress.get(), false);
}

QByteArray DevicesController::readArtwork(const QString& root) const
{
    const QString path = QDir::cleanPath(root + QStringLiteral("/Solvar Library/logo.png"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A drive is outside input: a huge "logo" would be copied through the
    // state map to every view and peer.
    if (file.size() > kMaxDriveFileBytes) {
        qWarning() << "Drive artwork larger than" << kMaxDriveFileBytes << "bytes ignored:" << path;
        return {};
    }
    return file.read(kMaxDriveFileBytes);
}

void DevicesController::verifyCurrentDevice()
{
    if (m_currentDevicePath.isEmpty() || m_model.rowForPath(m_currentDevicePath) >= 0)
        return;
    selectSource(QString());
    if (m_selectDatabaseSource && !PropertyValues::twoState(m_selectDatabaseSource.get()))
        PropertyValues::setTwoState(m_selectDatabaseSource.get(), true);
}

void DevicesController::updateDeviceLists()
{
    const QString previous = controllerString(m_recordingDevices.get());
    QStringList recording{QString::fromLatin1(kRecordingNone)};
    int recordingIndex = 0;
    QStringList devices, slotLabels;
    int devicesIndex = -1;
    const auto drives = m_model.drives();
    for (int i = 0; i < drives.size(); ++i) {
        const auto& d = drives[i];
        devices << d.path;
        slotLabels << d.slot;
        if (!m_currentDevicePath.isEmpty() && d.path == m_currentDevicePath)
            devicesIndex = i;
        if (!isNet(d.path) && !d.readOnly) {
            recording << d.path;
            if (d.path == previous)
                recordingIndex = recording.size() - 1;
        }
    }
    if (const auto t = m_recordingDevices->getTranslator<StringListTranslator>())
        t->setQStringListWithIndex(recording, recordingIndex, 0);
    if (const auto t = m_devices->getTranslator<StringListTranslator>())
        t->setQStringListWithIndex(devices, devicesIndex, devicesIndex);
    if (const auto t = m_deviceSlots->getTranslator<StringListTranslator>())
        t->setQStringListWithIndex(slotLabels, devicesIndex, devicesIndex);
}

void DevicesController::updateConnectedFlags()
{
    updateDeviceLists();
    bool usb = false, sd = false;
    for (const auto& d : m_model.drives()) {
        usb = usb || d.type == int(kivDeviceHotPlugger::DeviceType::USB);
        sd = sd || d.type == int(kivDeviceHotPlugger::DeviceType::SD);
    }
    setGuarded(m_hasUsbDeviceConnected, m_connectedGuard.get(), [&] {
        PropertyValues::setTwoState(m_hasUsbDeviceConnected.get(), usb);
        PropertyValues::setTwoState(m_hasSDCardConnected.get(), sd);
    });
}

void DevicesController::setGuarded(const kiv::refptr<Property>&, SimpleFilter* guard, const std::function<void()>& write)
{
    guard->setAccept(true);
    write();
    guard->setAccept(false);
}

void DevicesController::setCurrentDeviceType(const QString& type)
{
    setGuarded(m_currentDeviceType, m_typeGuard.get(), [&] { PropertyValues::setText(m_currentDeviceType.get(), type); });
}

void DevicesController::setIsSelectingDevice(bool on)
{
    setGuarded(m_isSelectingDevice, m_selectingGuard.get(),
               [&] { PropertyValues::setTwoState(m_isSelectingDevice.get(), on); });
}

void DevicesController::checkCurrentDeviceIsReadOnly()
{
    const int row = m_model.rowForPath(m_currentDevicePath);
    const auto* drive = m_model.drive(row);
    const bool readOnly = drive && drive->readOnly;
    if (readOnly != m_isCurrentDeviceReadOnly) {
        m_isCurrentDeviceReadOnly = readOnly;
        emit currentDeviceReadOnlyChanged(readOnly);
    }
    if (readOnly)
        emit currentDeviceIsReadOnly(drive->shortName);
}

void DevicesController::autoSelectDevice()
{
    QTimer::singleShot(m_autoSelectDelayMs, this, [this] {
        m_isQmlReadyForDeviceAutoSelection = true;
        triggerDeviceAutoSelection();
    });
}

void DevicesController::triggerDeviceAutoSelection()
{
    if (!m_autoSelectSingleSource || !m_isQmlReadyForDeviceAutoSelection || m_model.rowCount() != 1)
        return;
    selectSource(m_model.drive(0)->path);
}

// ---- State map ----

void DevicesController::stateChanged(Property* property)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, property] { stateChanged(property); }, Qt::QueuedConnection);
        return;
    }
    if (property == m_selectDevice.get()) {
        if (!PropertyValues::twoState(property))
            return;
        const int index = PropertyValues::integer(m_deviceSourceSelectionIndex.get());
        const auto* drive = m_model.drive(index);
        selectSource(drive ? drive->path : QString());
        PropertyValues::setTwoState(property, false);
    } else if (property == m_ejectDevice.get()) {
        if (!PropertyValues::twoState(property))
            return;
        const int index = PropertyValues::integer(m_deviceEjectSelectionIndex.get());
        QList<DriveListModel::Drive> ejectable;
        for (const auto& d : m_model.drives())
            if (!d.isFolderDrive)
                ejectable << d;
        if (index < 0 || index >= ejectable.size())
            return;
        ejectDevice(ejectable[index].path);
        PropertyValues::setTwoState(property, false);
    } else if (property == m_cancelEjection.get()) {
        if (!PropertyValues::twoState(property))
            return;
        PropertyValues::setTwoState(property, false);
        std::lock_guard lock(m_ejectMutex);
        if (m_currentEjectJob)
            m_currentEjectJob->requestAbort();
    } else if (property == m_ejectionFailed.get()) {
        if (PropertyValues::twoState(property))
            m_ejectAllRequested = false;
    }
}

// ---- Ejection ----

int DevicesController::checkDeviceUsage(const QString& path) const
{
    int mask = 0;
    if (m_jobController && m_jobController->isDriveInUse(path))
        mask |= BLOCKED_BY_RUNNING_JOBS;
    if (m_map && !path.isEmpty()) {
        const QString normal = QString(path).replace(QLatin1String("/net:/"), QLatin1String("net://"));
        for (int deck = 1; deck <= m_numberOfDecks && !(mask & BLOCKED_BY_LOADED); ++deck) {
            QStringList paths{QStringLiteral("/Rovuve/Deck%1/Track/TrackName").arg(deck)};
            for (int pad = 1; pad <= 16; ++pad)
                paths << QStringLiteral("/Rovuve/Deck%1/Sampler/Pad%2/SamplePath").arg(deck).arg(pad);
            for (const QString& p : paths) {
                QString value = controllerString(m_map->getProperty(p.toStdString()).get());
                value.replace(QLatin1String("/net:/"), QLatin1String("net://"));
                if (!value.isEmpty() && value.startsWith(normal)) {
                    mask |= BLOCKED_BY_LOADED;
                    break;
                }
            }
        }
        if (PropertyValues::twoState(m_map->getProperty("/Rovuve/Mixer/Recorder/Active").get())
            && controllerString(m_recordingDevices.get()) == path)
            mask |= BLOCKED_BY_RECORDING;
    }
    if (m_hotPlugger) {
        for (const QString& folder : m_hotPlugger->folderDrivePaths()) {
            const auto record = m_hotPlugger->folderDrive(folder);
            if (record.present && record.tag == QLatin1String("Dropbox") && driveRootOfPath(folder) == path) {
                mask |= BLOCKED_BY_DROPBOX;
                break;
            }
        }
    }
    return mask;
}

bool DevicesController::startDeviceEjectJob(QString devicePath, bool fromExternalRequest)
{
    if (!m_jobController)
        return false;
    auto* sequence = new SequenceWithProgress();
    const bool wasCurrent = devicePath == m_currentDevicePath;
    if (wasCurrent) {
        auto* change = new ThreadWeaver::QObjectDecorator(new ChangeCurrentDeviceJob(m_currentDevicePath, QString(), this),
                                                          true);
        connect(change, &ThreadWeaver::QObjectDecorator::done, this, &DevicesController::onCurrentDeviceJobFinished);
        sequence->addJob(ThreadWeaver::JobPointer(change));
    }
    auto eject = QSharedPointer<EjectDriveJob>::create(this, m_map, m_hotPlugger, devicePath, fromExternalRequest,
                                                       wasCurrent);
    if (m_hotPlugger)
        m_hotPlugger->addObserver(eject->removalDetector());
    auto* decorator = decorateShared(eject);
    connect(decorator, &ThreadWeaver::QObjectDecorator::done, this, &DevicesController::onEjectDriveJobDone);
    sequence->addJob(ThreadWeaver::JobPointer(decorator));
    {
        std::lock_guard lock(m_ejectMutex);
        m_currentEjectJob = eject;
        m_ejecting = true;
    }
    m_jobController->enqueueJob(sequence, QStringLiteral("Eject"), QStringLiteral("Default"), true, true);
    return true;
}

void DevicesController::ejectDevice(QString path)
{
    if (!path.isEmpty() && !m_ejecting.load())
        startDeviceEjectJob(path, false);
}

void DevicesController::ejectAllDevices()
{
    m_ejectAllRequested = true;
    forceEjectNext();
}

void DevicesController::forceEjectNext()
{
    QStringList list;
    if (m_hotPlugger) {
        for (const QString& path : m_hotPlugger->mountedDrivePaths(false))
            if (!m_hotPlugger->isFolderDrive(path))
                list << path;
    }
    if (list.isEmpty()) {
        PropertyValues::setTwoState(m_forceEjection.get(), false);
        m_ejectAllRequested = false;
        emit allEjected();
        return;
    }
    QString path = list.first();
    if (path == m_currentDevicePath && list.size() > 1)
        path = list.at(1);
    PropertyValues::setTwoState(m_forceEjection.get(), true);
    startDeviceEjectJob(path, false);
}

void DevicesController::onEjectDriveJobDone()
{
    QSharedPointer<EjectDriveJob> job;
    {
        std::lock_guard lock(m_ejectMutex);
        job = m_currentEjectJob;
    }
    if (job && job->wasCurrentDevice() && job->cancelled()) {
        PropertyValues::setTwoState(m_ejectionRollbackInProgress.get(), true);
        selectSource(job->devicePath());
    }
    const bool all = m_ejectAllRequested;
    {
        std::lock_guard lock(m_ejectMutex);
        m_currentEjectJob.reset();
        m_ejecting = false;
    }
    if (all)
        forceEjectNext();
}
