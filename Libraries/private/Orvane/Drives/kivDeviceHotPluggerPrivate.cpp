#include "Drives/kivDeviceHotPluggerPrivate.h"

#include "Drives/udev/UdevMonitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QStorageInfo>
#include <QtConcurrent>

#include <poll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHotPlugger, "kiv.devicemanager.hotplugger", QtWarningMsg)

namespace {

constexpr const char* kSoundSubsystem = "sound";
// udev announces a card's control device once the card is usable.
constexpr const char* kCardControlPrefix = "controlC";
constexpr const char* kEfiGptType = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";
constexpr const char* kEfiMbrType = "0xEF";
constexpr const char* kBuiltInEmmc = "ff0f0000.dwmmc";
constexpr const char* kSdCardSlot = "ff0c0000.dwmmc";

QStringList splitPath(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Whether `path` is the mount path or lies below it.
bool isOnMount(const QString& path, const QString& mount)
{
    const QStringList mountParts = splitPath(mount);
    const QStringList parts = splitPath(path);
    if (mountParts.size() < 2 || parts.size() < mountParts.size())
        return false;
    for (int i = 0; i < mountParts.size(); ++i) {
        if (parts[i] != mountParts[i])
            return false;
    }
    return true;
}

} // namespace

UDisksDeviceWithMountCache::UDisksDeviceWithMountCache(const QString& objectPath)
    : UDisksDevice(QString::fromLatin1(udisks::kService), objectPath, QDBusConnection::systemBus())
{
    setTimeout(kivDeviceHotPluggerPrivate::kPropertyTimeoutMs);
}

QStringList UDisksDeviceWithMountCache::mountPaths() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_mountPaths;
}

void UDisksDeviceWithMountCache::setMountPaths(const QStringList& paths)
{
    QMutexLocker lock(&m_cacheMutex);
    m_mountPaths = paths;
}

QString UDisksDeviceWithMountCache::displayName() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_displayName;
}

void UDisksDeviceWithMountCache::setDisplayName(const QString& name)
{
    QMutexLocker lock(&m_cacheMutex);
    m_displayName = name;
}

kivDeviceHotPluggerPrivate::kivDeviceHotPluggerPrivate(kivDeviceHotPlugger* owner,
                                                       std::unique_ptr<kivUdev::Monitor> monitor)
    : m_owner(owner)
    , m_monitor(std::move(monitor))
{
    qRegisterMetaType<std::shared_ptr<UDisksDeviceWithMountCache>>("std::shared_ptr<UDisksDeviceWithMountCache>");
    udisks::registerTypes();
    if (!m_monitor || m_monitor->fd() < 0 || ::pipe(m_wakePipe) != 0)
        return;
    m_thread = std::thread([this] { runMonitor(); });
}

kivDeviceHotPluggerPrivate::~kivDeviceHotPluggerPrivate()
{
    if (m_thread.joinable()) {
        const char stop = 'q';
        (void)!::write(m_wakePipe[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
    if (m_udisks)
        m_udisks->disconnect(this);
    // The pool work reads this object; its D-Bus calls have time-outs, so the
    // wait is bounded.
    std::lock_guard lock(m_poolWorkMutex);
    m_poolWork.waitForFinished();
}

// ---- Sound cards ----

void kivDeviceHotPluggerPrivate::soundDeviceAdded()
{
    m_owner->notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_ADDED, QString());
    m_owner->notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
}

void kivDeviceHotPluggerPrivate::soundDeviceRemoved()
{
    m_owner->notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_REMOVED, QString());
    m_owner->notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_REMOVED, QString());
}

void kivDeviceHotPluggerPrivate::handle(const kivUdev::Action& action)
{
    if (action.subsystem != kSoundSubsystem)
        return;
    if (action.action == "add" && action.sysname.rfind(kCardControlPrefix, 0) == 0)
        soundDeviceAdded();
    else if (action.action == "remove")
        soundDeviceRemoved();
}

void kivDeviceHotPluggerPrivate::runMonitor()
{
    pollfd fds[2] = {{m_monitor->fd(), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return;
        if (fds[0].revents & POLLIN) {
            kivUdev::Action action;
            do {
                if (m_monitor->next(action))
                    handle(action);
            } while (m_monitor->hasPending());
        }
    }
}

// ---- UDisks ----

void kivDeviceHotPluggerPrivate::startUDisks()
{
    if (!m_udisks) {
        qCDebug(lcHotPlugger) << "Starting UDisks service ...";
        QDBusInterface bus(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus"), QDBusConnection::systemBus());
        if (!bus.isValid() && bus.lastError().isValid()) {
            qCWarning(lcHotPlugger) << "Couldn't connect to dbus service, last error:" << bus.lastError().name() << ","
                                    << bus.lastError().message();
            return;
        }
        bus.setTimeout(kMountTimeoutMs);
        const QDBusReply<uint> started =
            bus.call(QStringLiteral("StartServiceByName"), QString::fromLatin1(udisks::kService), 0u);
        if (!started.isValid()) {
            qCWarning(lcHotPlugger) << "Starting UDisks service failed:" << started.error().name() << ","
                                    << started.error().message();
            return;
        }
        if (started.value() == 1)
            qCInfo(lcHotPlugger) << "UDisks started.";
        else if (started.value() == 2)
            qCInfo(lcHotPlugger) << "UDisks was already started.";
        else
            qCWarning(lcHotPlugger) << "Unknown return value from trying to start UDisks. Mounting might not work.";

        m_udisks = std::make_shared<UDisks>(QString::fromLatin1(udisks::kService),
                                            QString::fromLatin1(udisks::kDaemonPath), QDBusConnection::systemBus());
        m_udisks->setTimeout(kMountTimeoutMs);
        if (!m_udisks->isValid()) {
            qCWarning(lcHotPlugger) << "Failed connecting to UDisks service. Mounting drives won't work.";
            qCInfo(lcHotPlugger) << "Last error:" << m_udisks->lastError().name() << ","
                                 << m_udisks->lastError().message();
            return;
        }
        connect(m_udisks.get(), &UDisks::DeviceAdded, this, &kivDeviceHotPluggerPrivate::deviceAdded);
        connect(m_udisks.get(), &UDisks::DeviceRemoved, this, &kivDeviceHotPluggerPrivate::deviceRemoved);
    } else if (!m_udisks->isValid()) {
        return;
    }
    QDBusPendingReply<QDBusObjectPathList> reply = m_udisks->EnumerateDevices();
    reply.waitForFinished();
    if (reply.isError()) {
        qCWarning(lcHotPlugger) << "Enumerating the UDisks devices failed:" << reply.error().message();
        return;
    }
    for (const QDBusObjectPath& path : reply.value())
        deviceAdded(path);
}

void kivDeviceHotPluggerPrivate::deviceAdded(QDBusObjectPath device)
{
    qCInfo(lcHotPlugger) << "New Device connected:" << device.path();
    const QString objectPath = device.path();
    QFuture<std::shared_ptr<UDisksDeviceWithMountCache>> future =
        QtConcurrent::run([this, objectPath] { return registerAndMountDevice(objectPath); });
    auto* watcher = new QFutureWatcher<std::shared_ptr<UDisksDeviceWithMountCache>>();
    QPointer<kivDeviceHotPluggerPrivate> self(this);
    connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self] {
        if (self)
            self->onDeviceMounted(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
    std::lock_guard lock(m_poolWorkMutex);
    m_poolWork.addFuture(QFuture<void>(future));
}

kivDeviceHotPluggerPrivate::Check kivDeviceHotPluggerPrivate::checkDevice(UDisksDeviceWithMountCache& device) const
{
    const QString path = device.path();
    const QString nativePath = device.NativePath();
    qCDebug(lcHotPlugger) << "Checking device: path=" << path << " nativePath=" << nativePath;
    if (nativePath.endsWith(QLatin1String("/loop0")))
        return Check::Accepted;
    const QString partitionType = device.PartitionType();
    if (partitionType == QLatin1String(kEfiGptType) || partitionType == QLatin1String(kEfiMbrType)) {
        qCInfo(lcHotPlugger) << path << "is EFI partition";
        return Check::Refused;
    }
    if (!device.DeviceIsPartition()) {
        qCDebug(lcHotPlugger) << path << " is not a partition";
        return Check::Refused;
    }
    if (nativePath.contains(QLatin1String(kBuiltInEmmc))) {
        qCDebug(lcHotPlugger) << path << " is the buildin eMMC";
        return Check::Refused;
    }
    const QDBusObjectPath slave = device.PartitionSlave();
    UDisksDevice drive(QString::fromLatin1(udisks::kService), slave.path(), QDBusConnection::systemBus());
    drive.setTimeout(kPropertyTimeoutMs);
    if (drive.DeviceIsSystemInternal()) {
        qCDebug(lcHotPlugger) << path << " is system internal";
        return Check::Refused;
    }
    return Check::Accepted;
}

std::pair<QString, QString> kivDeviceHotPluggerPrivate::formDisplayName(const UDisksDeviceWithMountCache& device) const
{
    // The label comes from the stick and becomes a folder and state-node name.
    QString label = sanitizedDriveName(device.IdLabel());
    if (label.isEmpty())
        label = QStringLiteral("NO NAME");
    const QString slotLabel = sanitizedDriveName(m_owner->slotLabelFor(device.NativePath()));
    const QString suffix = slotLabel.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(slotLabel);
    return {label, suffix};
}

QString kivDeviceHotPluggerPrivate::takeUniqueDisplayName(const QString& label, const QString& suffix) const
{
    // Caller holds m_devicesMutex until the device is registered under the
    // name, so drives mounted at once never pick the same one.
    QStringList taken;
    for (const auto& record : m_devices)
        taken << record->displayName();
    QString candidate = label + suffix;
    for (int counter = 2; taken.contains(candidate); ++counter)
        candidate = QStringLiteral("%1 %2%3").arg(label).arg(counter).arg(suffix);
    return candidate;
}

QString kivDeviceHotPluggerPrivate::nameForUnsupported(const UDisksDeviceWithMountCache& device) const
{
    // Unsupported drives are never registered, so they get no display name of
    // their own; the user still needs to know which drive was meant.
    QString label = sanitizedDriveName(device.IdLabel());
    if (label.isEmpty())
        label = QStringLiteral("NO NAME");
    const QString slot = sanitizedDriveName(m_owner->slotLabelFor(device.NativePath()));
    return slot.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, slot);
}

std::shared_ptr<UDisksDeviceWithMountCache> kivDeviceHotPluggerPrivate::registerAndMountDevice(const QString& objectPath)
{
    qCInfo(lcHotPlugger) << "About to mount:" << objectPath;
    {
        std::lock_guard lock(m_devicesMutex);
        auto it = m_devices.constFind(objectPath);
        if (it != m_devices.constEnd()) {
            qCDebug(lcHotPlugger) << "Device already registered" << objectPath;
            return *it;
        }
    }
    auto device = std::make_shared<UDisksDeviceWithMountCache>(objectPath);
    if (checkDevice(*device) == Check::Refused)
        return {};
    if (!isFileSystemSupported(device)) {
        device->setDisplayName(nameForUnsupported(*device));
        return device;
    }
    device->setMountPaths(device->DeviceMountPaths());
    const auto [label, suffix] = formDisplayName(*device);
    {
        std::lock_guard lock(m_devicesMutex);
        // A second announcement of the same path may have raced this one.
        auto it = m_devices.constFind(objectPath);
        if (it != m_devices.constEnd())
            return *it;
        device->setDisplayName(takeUniqueDisplayName(label, suffix));
        m_devices.insert(objectPath, device);
    }
    qCInfo(lcHotPlugger) << "Added device" << objectPath << "," << device->displayName() << "to partition list";
    if (device->DeviceIsMounted())
        return device;

    const QString type = device->IdType();
    const QString nativePath = device->NativePath();
    qCInfo(lcHotPlugger) << " Mounting (isMounted: " << false << ", paths:" << device->DeviceMountPaths()
                         << ", nativePath:" << nativePath << "type:" << type << ") ...";
    QStringList options{QStringLiteral("noatime")};
    if (type == QLatin1String("vfat")) {
        options << QStringLiteral("flush");
        if (device->PartitionSize() > kSmallPartitionBytes)
            options << QStringLiteral("usefree");
    }
    const QString mountType = type == QLatin1String("ntfs") ? QStringLiteral("ntfs-3g") : type;
    device->setTimeout(kMountTimeoutMs);
    QDBusPendingReply<QString> reply = device->FilesystemMount(mountType, options);
    reply.waitForFinished();
    device->setTimeout(kPropertyTimeoutMs);
    if (reply.isError()) {
        qCWarning(lcHotPlugger) << " Mounting failed:" << objectPath << reply.error().name() << ","
                                << reply.error().message();
        std::lock_guard lock(m_devicesMutex);
        m_devices.remove(objectPath);
        return device;
    }
    const QStringList paths = device->DeviceMountPaths();
    qCInfo(lcHotPlugger) << " Mounted at:" << reply.value() << "paths:" << paths
                         << "isMounted:" << device->DeviceIsMounted();
    device->setMountPaths(paths);
    return device;
}

void kivDeviceHotPluggerPrivate::onDeviceMounted(std::shared_ptr<UDisksDeviceWithMountCache> device)
{
    if (!device)
        return;
    if (isFileSystemSupported(device)) {
        const QStringList paths = device->DeviceMountPaths();
        if (paths.isEmpty())
            return;
        // Only a drive still in the registry is announced: a failed mount
        // took it out again.
        {
            std::lock_guard lock(m_devicesMutex);
            if (m_devices.value(device->path()) != device)
                return;
        }
        m_owner->notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_ADDED, paths.first());
        qulonglong size = 0;
        if (!device->readPartitionSize(size) || size <= kSmallPartitionBytes) {
            const QString first = paths.first();
            auto future = QtConcurrent::run([first] { (void)QStorageInfo(first).bytesFree(); });
            std::lock_guard lock(m_poolWorkMutex);
            m_poolWork.addFuture(future);
        }
    } else {
        m_owner->notifyObserversUnsupportedStorageDeviceDetected(device->displayName());
    }
}

void kivDeviceHotPluggerPrivate::deviceRemoved(QDBusObjectPath device)
{
    qCInfo(lcHotPlugger) << "Device removed" << device.path();
    std::shared_ptr<UDisksDeviceWithMountCache> record;
    {
        std::lock_guard lock(m_devicesMutex);
        record = m_devices.value(device.path());
    }
    if (!record) {
        qCWarning(lcHotPlugger) << device.path() << " is an unknown UDisksDevice";
        return;
    }
    unmountAndUnRegisterDevice(record);
}

bool kivDeviceHotPluggerPrivate::unmountAndUnRegisterDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device)
{
    qCInfo(lcHotPlugger) << "UnmountAndUnRegisterDevice";
    if (!device) {
        qCWarning(lcHotPlugger) << " Attempt to unmountAndUnRegisterDevice a non existing device";
        return false;
    }
    const QStringList oldPaths = device->mountPaths();
    const bool mounted = device->DeviceIsMounted();
    qCInfo(lcHotPlugger) << "Unmounting and unregistering" << device->path() << ","
                         << "Is Mounted" << mounted << "," << device->displayName() << "(" << oldPaths << ", "
                         << device->DeviceMountPaths() << ")";
    bool result = true;
    if (mounted) {
        // Runs on the main thread when a stick is pulled: never the bus's
        // 25 s default, which the freeze watchdog would take for a hang.
        device->setTimeout(kUnmountTimeoutMs);
        QDBusPendingReply<> reply = device->FilesystemUnmount({});
        reply.waitForFinished();
        device->setTimeout(kPropertyTimeoutMs);
        if (reply.isError()) {
            qCWarning(lcHotPlugger) << " Unmounting failed:" << device->path() << reply.error().name() << ","
                                    << reply.error().message();
            result = false;
        } else {
            qCInfo(lcHotPlugger) << " Unmounting done.";
        }
        qCDebug(lcHotPlugger) << " * Is Mounted:" << device->DeviceIsMounted();
        qCDebug(lcHotPlugger) << " * Mount paths:" << device->DeviceMountPaths();
    }
    const QStringList current = device->DeviceMountPaths();
    for (const QString& old : oldPaths) {
        if (current.contains(old))
            continue;
        qCDebug(lcHotPlugger) << " Notifiying observers about removed path:" << old;
        m_owner->notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, old);
    }
    for (const QString& still : current) {
        qCDebug(lcHotPlugger) << " Notifiying observers about failed removal attempt for path:" << still;
        m_owner->notifyObserversDeviceEjectionFailed(still);
    }
    device->setMountPaths(current);
    if (!(device->DeviceIsMounted() && !current.isEmpty())) {
        std::lock_guard lock(m_devicesMutex);
        auto it = m_devices.find(device->path());
        if (it != m_devices.end() && *it == device)
            m_devices.erase(it);
    }
    qCInfo(lcHotPlugger) << " Done. Result:" << result;
    return result;
}

std::shared_ptr<UDisksDeviceWithMountCache> kivDeviceHotPluggerPrivate::deviceForPath(const QString& path) const
{
    // The deepest mount path that holds the path decides; for drives mounted
    // as folders directly below a media directory this is the same as
    // comparing the first two components.
    std::lock_guard lock(m_devicesMutex);
    std::shared_ptr<UDisksDeviceWithMountCache> best;
    int bestDepth = 0;
    for (const auto& record : m_devices) {
        for (const QString& mount : record->DeviceMountPaths()) {
            const int depth = splitPath(mount).size();
            if (depth > bestDepth && isOnMount(path, mount)) {
                best = record;
                bestDepth = depth;
            }
        }
    }
    return best;
}

kivDeviceHotPlugger::FileSystemType kivDeviceHotPluggerPrivate::fileSystemTypeForPath(const QString& path) const
{
    const auto device = deviceForPath(path);
    return device ? kivDeviceHotPlugger::fileSystemTypeFromName(device->IdType()) : kivDeviceHotPlugger::Unknown;
}

kivDeviceHotPlugger::DeviceType kivDeviceHotPluggerPrivate::deviceTypeForPath(const QString& path) const
{
    const auto device = deviceForPath(path);
    const QString nativePath = device ? device->NativePath() : QString();
    if (m_owner->hasSlotTypeResolver()) {
        const auto type = m_owner->slotTypeFor(nativePath);
        if (type != kivDeviceHotPlugger::DeviceType::Unknown)
            return type;
    }
    if (!device)
        return kivDeviceHotPlugger::DeviceType::Unknown;
    if (nativePath.contains(QLatin1String("usb")))
        return kivDeviceHotPlugger::DeviceType::USB;
    if (nativePath.contains(QLatin1String(kSdCardSlot)))
        return kivDeviceHotPlugger::DeviceType::SD;
    return kivDeviceHotPlugger::DeviceType::Unknown;
}

QString kivDeviceHotPluggerPrivate::slotLabelForDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device) const
{
    if (!device)
        return QString();
    return m_owner->slotLabelFor(device->NativePath());
}

QString kivDeviceHotPluggerPrivate::slotLabelForPath(const QString& path) const
{
    return slotLabelForDevice(deviceForPath(path));
}

bool kivDeviceHotPluggerPrivate::isFileSystemSupported(const std::shared_ptr<UDisksDeviceWithMountCache>& device) const
{
    if (!device)
        return false;
    return m_owner->isFileSystemSupported(kivDeviceHotPlugger::fileSystemTypeFromName(device->IdType()));
}

QStringList kivDeviceHotPluggerPrivate::mountedDevicePaths(bool onlySupported) const
{
    QList<std::shared_ptr<UDisksDeviceWithMountCache>> records;
    {
        std::lock_guard lock(m_devicesMutex);
        records = m_devices.values();
    }
    QStringList paths;
    for (const auto& record : records) {
        const bool mounted = record->DeviceIsMounted();
        const QStringList current = record->DeviceMountPaths();
        qCDebug(lcHotPlugger) << "* " << record->displayName() << "::" << record->IdLabel() << "::" << mounted
                              << "::" << current;
        if (mounted && !current.isEmpty() && (!onlySupported || isFileSystemSupported(record)))
            paths << current;
    }
    paths.sort();
    return paths;
}

QStringList kivDeviceHotPluggerPrivate::registeredMountPaths() const
{
    std::lock_guard lock(m_devicesMutex);
    QStringList paths;
    for (const auto& record : m_devices)
        paths << record->mountPaths();
    return paths;
}

void kivDeviceHotPluggerPrivate::scanForUnsupportedStorageDevices()
{
    QFuture<QStringList> future = QtConcurrent::run([this] { return retrieveUnsupportedDeviceNames(); });
    auto* watcher = new QFutureWatcher<QStringList>();
    QPointer<kivDeviceHotPluggerPrivate> self(this);
    connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self] {
        if (self)
            self->onRetrievedUnsupportedDeviceNames(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
    std::lock_guard lock(m_poolWorkMutex);
    m_poolWork.addFuture(QFuture<void>(future));
}

QStringList kivDeviceHotPluggerPrivate::retrieveUnsupportedDeviceNames()
{
    QStringList names;
    if (!m_udisks || !m_udisks->isValid())
        return names;
    UDisks daemon(QString::fromLatin1(udisks::kService), QString::fromLatin1(udisks::kDaemonPath),
                  QDBusConnection::systemBus());
    daemon.setTimeout(kMountTimeoutMs);
    QDBusPendingReply<QDBusObjectPathList> reply = daemon.EnumerateDevices();
    reply.waitForFinished();
    if (reply.isError())
        return names;
    for (const QDBusObjectPath& path : reply.value()) {
        UDisksDeviceWithMountCache device(path.path());
        if (!device.DeviceIsPartition())
            continue;
        if (device.NativePath().contains(QLatin1String(kBuiltInEmmc)))
            continue;
        UDisksDevice drive(QString::fromLatin1(udisks::kService), device.PartitionSlave().path(),
                           QDBusConnection::systemBus());
        drive.setTimeout(kPropertyTimeoutMs);
        if (drive.DeviceIsSystemInternal())
            continue;
        if (m_owner->isFileSystemSupported(kivDeviceHotPlugger::fileSystemTypeFromName(device.IdType())))
            continue;
        const QString name = nameForUnsupported(device);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

void kivDeviceHotPluggerPrivate::onRetrievedUnsupportedDeviceNames(QStringList names)
{
    for (const QString& name : names)
        m_owner->notifyObserversUnsupportedStorageDeviceDetected(name);
}
