#include "Devices/MidiPortEnumerator.h"

#include "kivUtils/HandOff.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMidiEnumerator, "kiv.devicemanager.midi.enumerator", QtWarningMsg)

MidiPortEnumerator::MidiPortEnumerator() : m_timer(new QTimer)
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(int(kRescanDelay.count()));
    // The timer may fire after the enumerator's last reference went: it is
    // reached through a weak link and held for the scan.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [self = kiv::WeakLink(this)] {
        if (auto enumerator = self.lock<MidiPortEnumerator>())
            enumerator->updateDevices();
    });
}

MidiPortEnumerator::~MidiPortEnumerator()
{
    if (m_timer->thread() == QThread::currentThread())
        delete m_timer;
    else
        m_timer->deleteLater();
    std::map<std::string, Entry> devices;
    {
        std::lock_guard lock(m_mutex);
        devices.swap(m_devices);
    }
}

std::vector<kiv::refptr<kivDevice>> MidiPortEnumerator::getDevices() const
{
    std::lock_guard lock(m_mutex);
    std::vector<kiv::refptr<kivDevice>> result;
    result.reserve(m_devices.size());
    for (const auto& [name, entry] : m_devices)
        result.push_back(entry.device);
    return result;
}

kivDevice* MidiPortEnumerator::findDeviceByName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(name);
    return it == m_devices.end() ? nullptr : it->second.device.get();
}

void MidiPortEnumerator::notifyDeviceChanged(NotificationType type, const QString&)
{
    if (type >= NOTIFY_AUDIO_DEVICE_ADDED || m_ignoreHotPlug)
        return;
    // Reports come on the hot-plug service's thread; the timer is the main
    // thread's. A burst of reports restarts it, so one scan follows the last.
    QTimer* timer = m_timer;
    kiv::invokeQueued(timer, [timer] { timer->start(); });
}

bool MidiPortEnumerator::rescanPending() const { return m_timer->isActive(); }

std::chrono::milliseconds MidiPortEnumerator::rescanDelay() const
{
    return std::chrono::milliseconds(m_timer->interval());
}

void MidiPortEnumerator::setRescanDelay(std::chrono::milliseconds delay) { m_timer->setInterval(int(delay.count())); }

void MidiPortEnumerator::addPort(bool output, const MidiSystemPort& port)
{
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, entry] : m_devices)
            if (entry.output == output && entry.client == port.client && entry.port == port.port)
                return;
        name = kivMidiNames::uniqueName(output ? kivMidiNames::kOut : kivMidiNames::kIn, port.name,
                                        [this](const std::string& n) { return m_devices.count(n) != 0; });
    }
    // Made outside the lock: a device opens its own client, which takes a while.
    kiv::refptr<kivDevice> device = output ? makeOutput(name, port) : makeInput(name, port);
    if (!device)
        return;
    std::lock_guard lock(m_mutex);
    m_devices[name] = Entry{output, port.client, port.port, std::move(device)};
}

void MidiPortEnumerator::updateDevices()
{
    notify(MidiDevicesChanging);
    if (sequencerOpen()) {
        std::vector<int> ownClients{ownClient()};
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [name, entry] : m_devices)
                ownClients.push_back(ownClientOf(*entry.device));
        }
        int lastClient = -1;
        for (const MidiSystemPort& port : listPorts()) {
            // The program's own clients, one per device and named after it,
            // are no ports to offer.
            if (port.clientName.rfind(kivMidiNames::kPrefix, 0) == 0 ||
                std::find(ownClients.begin(), ownClients.end(), port.client) != ownClients.end())
                continue;
            if (port.client != lastClient) {
                lastClient = port.client;
                qCInfo(lcMidiEnumerator) << "Found client:" << port.client << "(" << port.clientName.c_str() << ")";
            }
            if (!port.midi)
                continue;
            qCInfo(lcMidiEnumerator) << "\tport:" << port.port << "(" << port.name.c_str() << ")";
            if (port.readable)
                addPort(false, port);
            if (port.writable)
                addPort(true, port);
        }
        // Only whether a port exists counts: one that comes back under the
        // same client and port between two scans keeps its device.
        std::vector<Entry> gone;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_devices.begin(); it != m_devices.end();) {
                if (portExists(it->second.client, it->second.port)) {
                    ++it;
                } else {
                    gone.push_back(std::move(it->second));
                    it = m_devices.erase(it);
                }
            }
        }
        // A vanished port is closed even while somebody still holds it.
        for (const Entry& entry : gone)
            if (auto* midi = dynamic_cast<kivMidiDevice*>(entry.device.get()))
                midi->stop();
    }
    notify(MidiDevicesChanged);
}
