#include "Drives/udev/UdevMonitor.h"

#include <QDebug>

#include <libudev.h>
#include <unistd.h>

#include <sstream>

namespace kivUdev {

namespace {

class RealMonitor final : public Monitor
{
public:
    RealMonitor()
    {
        m_udev = udev_new();
        if (!m_udev)
            return;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor)
            return;
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr);
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", nullptr);
        if (udev_monitor_enable_receiving(m_monitor) < 0) {
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
        }
    }
    ~RealMonitor() override
    {
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }
    bool valid() const { return m_monitor != nullptr; }
    int fd() const override { return m_monitor ? udev_monitor_get_fd(m_monitor) : -1; }
    bool next(Action& action) override
    {
        if (!m_monitor)
            return false;
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (!dev)
            return false;
        auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
        action.action = text(udev_device_get_action(dev));
        action.subsystem = text(udev_device_get_subsystem(dev));
        action.sysname = text(udev_device_get_sysname(dev));
        action.devnode = text(udev_device_get_devnode(dev));
        udev_device_unref(dev);
        return true;
    }

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

class SocketMonitor final : public Monitor
{
public:
    explicit SocketMonitor(int fd) : m_fd(fd) {}
    ~SocketMonitor() override { ::close(m_fd); }
    int fd() const override { return m_fd; }
    bool hasPending() const override { return m_pending.find('\n') != std::string::npos; }
    bool next(Action& action) override
    {
        // One line per action; a read may bring several or a part of one.
        for (;;) {
            const auto nl = m_pending.find('\n');
            if (nl != std::string::npos) {
                std::istringstream line(m_pending.substr(0, nl));
                m_pending.erase(0, nl + 1);
                action = Action{};
                line >> action.action >> action.subsystem >> action.sysname >> action.devnode;
                return !action.action.empty();
            }
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            m_pending.append(buf, std::size_t(n));
        }
    }

private:
    int m_fd;
    std::string m_pending;
};

} // namespace

std::unique_ptr<Monitor> makeUdevMonitor()
{
    auto monitor = std::make_unique<RealMonitor>();
    if (!monitor->valid()) {
        qWarning() << "std::unique_ptr<kivUdev::Monitor> kivUdev::makeUdevMonitor()" << "udev monitor not available";
        return nullptr;
    }
    return monitor;
}

std::unique_ptr<Monitor> makeSocketUdevMonitor(int fd)
{
    return std::make_unique<SocketMonitor>(fd);
}

} // namespace kivUdev
