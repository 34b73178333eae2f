#include "Drives/kivDeviceHotPlugger.h"

#include "Drives/kivDeviceHotPluggerPrivate.h"
#include "Drives/udev/UdevMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaType>

#include <algorithm>

namespace {

bool isUnder(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

kivDeviceHotPlugger::kivDeviceHotPlugger() : kivDeviceHotPlugger(kivUdev::makeUdevMonitor()) {}

kivDeviceHotPlugger::kivDeviceHotPlugger(std::unique_ptr<kivUdev::Monitor> monitor)
{
    qRegisterMetaType<kivDeviceHotPluggerObserver::NotificationType>("kivDeviceHotPluggerObserver::NotificationType");
    qRegisterMetaType<kivDeviceHotPlugger::DeviceType>("kivDeviceHotPlugger::DeviceType");
    m_d = std::make_unique<kivDeviceHotPluggerPrivate>(this, std::move(monitor));
}

kivDeviceHotPlugger::~kivDeviceHotPlugger()
{
    m_d.reset();
}

bool kivDeviceHotPlugger::addObserver(kivDeviceHotPluggerObserver* observer)
{
    QMutexLocker lock(&m_observersMutex);
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return false;
    m_observers.push_back(observer);
    ++m_observersGeneration;
    return true;
}

void kivDeviceHotPlugger::removeObserver(kivDeviceHotPluggerObserver* observer)
{
    QMutexLocker lock(&m_observersMutex);
    const auto end = std::remove(m_observers.begin(), m_observers.end(), observer);
    if (end == m_observers.end())
        return;
    m_observers.erase(end, m_observers.end());
    ++m_observersGeneration;
}

void kivDeviceHotPlugger::notifyObservers(kivDeviceHotPluggerObserver::NotificationType type, const QString& path)
{
    QMutexLocker lock(&m_observersMutex);
    for (kivDeviceHotPluggerObserver* o : m_observers)
        o->notifyDeviceChanged(type, path);
}

void kivDeviceHotPlugger::notifyObserversUSBDeviceRemoved()
{
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_REMOVED, QString());
}

void kivDeviceHotPlugger::notifyObserversUSBDeviceAdded()
{
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_USB_DEVICE_ADDED, QString());
}

void kivDeviceHotPlugger::notifyObserversAudioDeviceAdded()
{
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
}

void kivDeviceHotPlugger::notifyObserversAudioDeviceRemoved()
{
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_REMOVED, QString());
}

void kivDeviceHotPlugger::notifyObserversUnsupportedStorageDeviceDetected(QString name)
{
    QMutexLocker lock(&m_observersMutex);
    for (kivDeviceHotPluggerObserver* o : m_observers)
        o->notifyUnsupportedStorageDeviceDetected(name);
}

void kivDeviceHotPlugger::notifyObserversStorageDeviceAdded(QString path)
{
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_ADDED, path);
}

void kivDeviceHotPlugger::notifyObserversStorageDeviceRemoved(QString path)
{
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, path);
}

bool kivDeviceHotPlugger::notifyObserversDeviceEjectionRequested(QString path)
{
    // Asked on a copy: an observer may take itself or others out while it
    // answers (the devices controller waits for a whole ejection here), and
    // the generation check then ends the pass.
    std::vector<kivDeviceHotPluggerObserver*> copy;
    int generation = 0;
    {
        QMutexLocker lock(&m_observersMutex);
        copy = m_observers;
        generation = m_observersGeneration;
    }
    bool result = true;
    for (kivDeviceHotPluggerObserver* o : copy) {
        {
            QMutexLocker lock(&m_observersMutex);
            if (generation != m_observersGeneration)
                break;
        }
        if (!o->notifyDeviceEjectionRequested(path))
            result = false;
    }
    return result;
}

void kivDeviceHotPlugger::notifyObserversDeviceEjectionFailed(QString pathOfDevice)
{
    QMutexLocker lock(&m_observersMutex);
    for (kivDeviceHotPluggerObserver* o : m_observers)
        o->notifyDeviceEjectionFailed(pathOfDevice);
}

void kivDeviceHotPlugger::registerFolderDrive(const QString& path, FolderDriveType type, const QString& name,
                                              const QString& tag, bool forceReadOnly, bool fallbackOnly)
{
    {
        QMutexLocker lock(&m_folderDrivesMutex);
        auto it = m_folderDrives.find(path);
        if (it != m_folderDrives.end()) {
            it->present = true;
        } else {
            const QFileInfo info(path);
            if (path.isEmpty() || QDir::isRelativePath(path) || !info.exists() || !info.isDir() || !info.isReadable())
                return;
            // The name becomes a folder and state-node name further on.
            QString shown = name.isEmpty() ? info.fileName() : name;
            if (!isSafeDriveName(shown)) {
                shown = sanitizedDriveName(shown);
                if (shown.isEmpty())
                    return;
            }
            FolderDrive drive;
            drive.readOnly = forceReadOnly || !info.isWritable();
            drive.present = true;
            drive.fallbackOnly = fallbackOnly;
            drive.name = shown;
            drive.tag = tag;
            drive.type = int(type);
            drive.fileSystem = FOLDER_FS;
            m_folderDrives.insert(path, drive);
        }
    }
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_ADDED, path);
}

void kivDeviceHotPlugger::unregisterFolderDrive(const QString& path)
{
    {
        QMutexLocker lock(&m_folderDrivesMutex);
        auto it = m_folderDrives.find(path);
        if (it == m_folderDrives.end())
            return;
        it->present = false;
    }
    notifyObservers(kivDeviceHotPluggerObserver::NOTIFY_STORAGE_DEVICE_REMOVED, path);
}

bool kivDeviceHotPlugger::isFolderDrive(const QString& path) const
{
    QMutexLocker lock(&m_folderDrivesMutex);
    return m_folderDrives.contains(path);
}

kivDeviceHotPlugger::FolderDrive kivDeviceHotPlugger::folderDrive(const QString& path) const
{
    QMutexLocker lock(&m_folderDrivesMutex);
    return m_folderDrives.value(path);
}

QStringList kivDeviceHotPlugger::folderDrivePaths() const
{
    QMutexLocker lock(&m_folderDrivesMutex);
    return m_folderDrives.keys();
}

bool kivDeviceHotPlugger::isFileSystemSupported(FileSystemType type) const
{
    const int mask = supportedFileSystems();
    return mask == 0 || (mask & int(type)) != 0;
}

kivDeviceHotPlugger::FileSystemType kivDeviceHotPlugger::fileSystemTypeFromName(const QString& name)
{
    if (name == QLatin1String("fat"))
        return FAT;
    if (name == QLatin1String("vfat"))
        return FAT32;
    if (name == QLatin1String("exfat"))
        return ExFat;
    if (name == QLatin1String("ntfs"))
        return NTFS;
    return Unknown;
}

void kivDeviceHotPlugger::setSlotLabelResolver(SlotLabelResolver resolver)
{
    QMutexLocker lock(&m_resolversMutex);
    m_slotLabelResolver = std::move(resolver);
}

void kivDeviceHotPlugger::setSlotTypeResolver(SlotTypeResolver resolver)
{
    QMutexLocker lock(&m_resolversMutex);
    m_slotTypeResolver = std::move(resolver);
}

QString kivDeviceHotPlugger::slotLabelFor(const QString& nativePath) const
{
    SlotLabelResolver resolver;
    {
        QMutexLocker lock(&m_resolversMutex);
        resolver = m_slotLabelResolver;
    }
    return resolver ? resolver(nativePath) : QString();
}

kivDeviceHotPlugger::DeviceType kivDeviceHotPlugger::slotTypeFor(const QString& nativePath) const
{
    SlotTypeResolver resolver;
    {
        QMutexLocker lock(&m_resolversMutex);
        resolver = m_slotTypeResolver;
    }
    return resolver ? resolver(nativePath) : DeviceType::Unknown;
}

bool kivDeviceHotPlugger::hasSlotTypeResolver() const
{
    QMutexLocker lock(&m_resolversMutex);
    return bool(m_slotTypeResolver);
}

QString kivDeviceHotPlugger::deviceNameForPath(const QString& path) const
{
    {
        QMutexLocker lock(&m_folderDrivesMutex);
        auto it = m_folderDrives.constFind(path);
        if (it != m_folderDrives.constEnd())
            return it->name;
    }
    if (const auto device = m_d->deviceForPath(path))
        return device->displayName();
    return QStringLiteral("(Unknown)");
}

kivDeviceHotPlugger::DeviceType kivDeviceHotPlugger::deviceTypeForPath(const QString& path) const
{
    return m_d->deviceTypeForPath(path);
}

kivDeviceHotPlugger::FileSystemType kivDeviceHotPlugger::fileSystemTypeForPath(const QString& path) const
{
    return m_d->fileSystemTypeForPath(path);
}

QString kivDeviceHotPlugger::slotLabelForPath(const QString& path) const { return m_d->slotLabelForPath(path); }

QStringList kivDeviceHotPlugger::mountedDrivePaths(bool onlySupported) const
{
    QStringList paths;
    {
        QMutexLocker lock(&m_folderDrivesMutex);
        for (auto it = m_folderDrives.constBegin(); it != m_folderDrives.constEnd(); ++it) {
            if (it->present)
                paths << it.key();
        }
    }
    return paths + m_d->mountedDevicePaths(onlySupported);
}

bool kivDeviceHotPlugger::isMountedDevice(const QString& path) const
{
    {
        QMutexLocker lock(&m_folderDrivesMutex);
        auto it = m_folderDrives.constFind(path);
        if (it != m_folderDrives.constEnd() && it->present)
            return true;
    }
    return m_d->registeredMountPaths().contains(path);
}

QString kivDeviceHotPlugger::driveRootForPath(const QString& path) const
{
    QString best;
    auto consider = [&](const QString& root) {
        if (isUnder(path, root) && root.size() > best.size())
            best = root;
    };
    {
        QMutexLocker lock(&m_folderDrivesMutex);
        for (auto it = m_folderDrives.constBegin(); it != m_folderDrives.constEnd(); ++it)
            consider(it.key());
    }
    for (const QString& mount : m_d->registeredMountPaths())
        consider(mount);
    return best.isEmpty() ? driveRootOfPath(path) : best;
}

void kivDeviceHotPlugger::startUDisks() { m_d->startUDisks(); }

std::shared_ptr<UDisksDeviceWithMountCache> kivDeviceHotPlugger::deviceForPath(const QString& path) const
{
    return m_d->deviceForPath(path);
}

bool kivDeviceHotPlugger::unmountAndUnRegisterDevice(const std::shared_ptr<UDisksDeviceWithMountCache>& device)
{
    return m_d->unmountAndUnRegisterDevice(device);
}

void kivDeviceHotPlugger::scanForUnsupportedStorageDevices() { m_d->scanForUnsupportedStorageDevices(); }

bool isSafeDriveName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString sanitizedDriveName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            continue;
        out.append(c);
    }
    out = out.trimmed();
    // Dots alone name the folder itself or its parent, or nothing useful.
    if (std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c == QLatin1Char('.'); }))
        return QString();
    return out;
}

QString driveRootOfPath(const QString& path)
{
    auto upToSlashFrom = [&](int from) {
        const int slash = path.indexOf(QLatin1Char('/'), from);
        return slash < 0 ? path : path.left(slash);
    };
    if (path.startsWith(QLatin1String("/net:/"))) {
        const int i = path.indexOf(QLatin1Char('/'), 7);
        return i < 0 ? path : upToSlashFrom(i + 1);
    }
    if (path.startsWith(QLatin1String("net:"))) {
        const int i = path.indexOf(QLatin1Char('/'), 5);
        return i < 0 ? path : upToSlashFrom(i + 1);
    }
    if (path.startsWith(QLatin1String("/media")))
        return upToSlashFrom(7);
    return QStringLiteral("/");
}
