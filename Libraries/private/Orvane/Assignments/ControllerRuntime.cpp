#include "Assignments/ControllerRuntime.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcControllerRuntime, "kiv.assignments.controllerruntime", QtWarningMsg)

namespace kivAssignments
{
ControllerRuntime::ControllerRuntime(kiv::refptr<kivDeviceManager> manager, MidiDeviceIdentifier* identifier,
                                     StateNode* assignments, Midi::AssignmentFolders folders,
                                     QStringList importPaths)
    : m_manager(std::move(manager))
    , m_identifier(identifier)
    , m_assignments(assignments)
    , m_folders(std::move(folders))
    , m_importPaths(std::move(importPaths))
{
    if (m_manager)
        m_manager->addObserver(this);
    rebuild();
}

ControllerRuntime::~ControllerRuntime()
{
    if (m_manager)
        m_manager->removeObserver(this);
    for (const auto& adapter : m_running)
        shutDown(adapter);
}

QString ControllerRuntime::nodePath(const QString& deviceName)
{
    return QStringLiteral("/Client/Assignments/") + Midi::cleanDeviceFileName(deviceName);
}

void ControllerRuntime::deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*)
{
    if (type == MidiDevicesChanging) {
        m_updating = true;
    } else if (type == MidiDevicesChanged) {
        rebuild();
        m_updating = false;
    }
}

QStringList ControllerRuntime::deviceNames() const
{
    QStringList names;
    for (const auto& d : m_devices)
        names << QString::fromStdString(d->name());
    return names;
}

Midi::DeviceAdapter* ControllerRuntime::adapter(const QString& deviceName) const
{
    for (const auto& adapter : m_running)
        if (adapter->deviceName() == deviceName)
            return adapter.get();
    return nullptr;
}

Midi::Thread* ControllerRuntime::thread(const QString& deviceName) const
{
    Midi::DeviceAdapter* a = adapter(deviceName);
    return a ? a->scriptThread() : nullptr;
}

bool ControllerRuntime::load(const QString& deviceName, const QString& value)
{
    Midi::DeviceAdapter* a = adapter(deviceName);
    return a && a->load(value);
}

bool ControllerRuntime::reset(const QString& deviceName)
{
    Midi::DeviceAdapter* a = adapter(deviceName);
    return a && a->reset();
}

void ControllerRuntime::shutDown(const kiv::refptr<Midi::DeviceAdapter>& adapter)
{
    // Stops the ports and the script thread and leaves the parent's child list.
    adapter->detach(false);
}

void ControllerRuntime::rebuild()
{
    if (!m_identifier)
        return;
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> kept;
    for (const auto& d : m_identifier->identify())
        if ((!d->inputs.empty() || !d->outputs.empty()) && !d->name().empty())
            kept.push_back(d);
    if (kept == m_devices)
        return;
    m_devices = kept;

    // A controller listed again under its name keeps its adapter and scripts.
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> candidates = kept;
    for (auto it = m_running.begin(); it != m_running.end();) {
        const std::string name = (*it)->deviceName().toStdString();
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const auto& d) { return d->name() == name; });
        if (same != candidates.end()) {
            candidates.erase(same);
            ++it;
        } else {
            shutDown(*it);
            it = m_running.erase(it);
        }
    }

    if (!m_assignments)
        return;
    for (const auto& device : candidates) {
        const QString name = QString::fromStdString(device->name());
        auto adapter = kiv::makeRef<Midi::DeviceAdapter>(device, m_folders, m_assignments.get(), name,
                                                         m_assignments->stateMap());
        adapter->startScriptThread(m_importPaths);
        for (const auto& p : device->inputs)
            if (auto in = p->device()) {
                in->stop();
                in->start(adapter.get());
            }
        qCInfo(lcControllerRuntime) << "Controller attached:" << name;
        m_running.push_back(std::move(adapter));
    }
}
} // namespace kivAssignments
