#include "Drives/kivDeviceHotPlugger.h"

#include "Drives/udev/UdevMonitor.h"

#include <QMetaType>

#include <algorithm>
#include <poll.h>
#include <unistd.h>

namespace {

// udev announces a card's control device once the card is usable.
constexpr const char* kSoundSubsystem = "sound";
constexpr const char* kCardControlPrefix = "controlC";

} // namespace

kivDeviceHotPluggerPrivate::kivDeviceHotPluggerPrivate(std::unique_ptr<kivUdev::Monitor> monitor)
    : m_monitor(std::move(monitor))
{
    if (!m_monitor || m_monitor->fd() < 0 || ::pipe(m_wakePipe) != 0)
        return;
    m_thread = std::thread([this] { run(); });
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
}

bool kivDeviceHotPluggerPrivate::addObserver(kivDeviceHotPluggerObserver* observer)
{
    QMutexLocker lock(&m_mutex);
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return false;
    m_observers.push_back(observer);
    return true;
}

bool kivDeviceHotPluggerPrivate::removeObserver(kivDeviceHotPluggerObserver* observer)
{
    QMutexLocker lock(&m_mutex);
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return false;
    m_observers.erase(it);
    return true;
}

void kivDeviceHotPluggerPrivate::notify(kivDeviceHotPluggerObserver::NotificationType type, const QString& path)
{
    QMutexLocker lock(&m_mutex);
    for (kivDeviceHotPluggerObserver* o : m_observers)
        o->notifyDeviceChanged(type, path);
}

void kivDeviceHotPluggerPrivate::soundDeviceAdded()
{
    notify(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_CHANGED, QString());
    notify(kivDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, QString());
}

void kivDeviceHotPluggerPrivate::handle(const kivUdev::Action& action)
{
    if (action.action == "add" && action.subsystem == kSoundSubsystem && action.sysname.rfind(kCardControlPrefix, 0) == 0)
        soundDeviceAdded();
}

void kivDeviceHotPluggerPrivate::run()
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

kivDeviceHotPlugger::kivDeviceHotPlugger() : kivDeviceHotPlugger(kivUdev::makeUdevMonitor()) {}

kivDeviceHotPlugger::kivDeviceHotPlugger(std::unique_ptr<kivUdev::Monitor> monitor)
{
    qRegisterMetaType<kivDeviceHotPluggerObserver::NotificationType>("kivDeviceHotPluggerObserver::NotificationType");
    m_d = std::make_unique<kivDeviceHotPluggerPrivate>(std::move(monitor));
}

kivDeviceHotPlugger::~kivDeviceHotPlugger() = default;

void kivDeviceHotPlugger::addMountedDevice(const QString& mountPath)
{
    QMutexLocker lock(&m_mountedMutex);
    if (!m_mounted.contains(mountPath))
        m_mounted.append(mountPath);
}

void kivDeviceHotPlugger::removeMountedDevice(const QString& mountPath)
{
    QMutexLocker lock(&m_mountedMutex);
    m_mounted.removeAll(mountPath);
}

bool kivDeviceHotPlugger::isMountedDevice(const QString& mountPath) const
{
    QMutexLocker lock(&m_mountedMutex);
    return m_mounted.contains(mountPath);
}

QString driveRootOfPath(const QString& path)
{
    // "net:host/..." and "/net:/host/...": the host names the drive.
    for (const QString& scheme : {QStringLiteral("/net:/"), QStringLiteral("net:")}) {
        if (!path.startsWith(scheme))
            continue;
        const int slash = path.indexOf(QLatin1Char('/'), scheme.size());
        return slash < 0 ? path : path.left(slash);
    }
    const QString media = QStringLiteral("/media/");
    if (path.startsWith(media) && path.size() > media.size()) {
        const int slash = path.indexOf(QLatin1Char('/'), media.size());
        return slash < 0 ? path : path.left(slash);
    }
    return QStringLiteral("/");
}
