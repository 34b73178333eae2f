#include "Assignments/ControllerRuntime.h"

#include <QLoggingCategory>

#include <algorithm>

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
    if (m_assignments) {
        m_midiDevices = m_assignments->createProperty("MidiDevices", State::fromQStringList({}, 0), StateNode::Observe);
        m_enabledMidiDevices = m_assignments->createProperty("EnabledMidiDevices", State::fromQStringList({}, 0),
                                                             StateNode::Observe | StateNode::Listed);
        m_listIsUpdating = m_assignments->createProperty("MidiListIsUpdating", State::makeTwoState("NO", "YES", 0), 0);
        m_queueStatus = m_assignments->createProperty(
            "MidiQueueStatus", State::makeContinuousValue("%f%%", 0, nullptr, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f), 0);
        m_sendState = m_assignments->createProperty("MidiSendState", State::makeTwoState("InActive", "Active", 0), 0);
        m_receiveState =
            m_assignments->createProperty("MidiReceiveState", State::makeTwoState("InActive", "Active", 0), 0);
    }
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
    auto showUpdating = [this](bool on) {
        if (m_listIsUpdating)
            m_listIsUpdating->set(State::makeTwoState("NO", "YES", on ? 1 : 0), true);
    };
    if (type == MidiDevicesChanging) {
        m_updating = true;
        showUpdating(true);
    } else if (type == MidiDevicesChanged) {
        rebuild();
        m_updating = false;
        showUpdating(false);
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
    if (m_midiDevices)
        m_midiDevices->set(State::fromQStringList(deviceNames(), 0), true);

    // A controller the identifier kept keeps its adapter and scripts. One
    // listed under a known name but identified anew (plugged in again) is
    // another device with other ports: its old adapter, deaf on ports that
    // are gone, makes way for a new one.
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> candidates = kept;
    for (auto it = m_running.begin(); it != m_running.end();) {
        const kiv::refptr<kivIdentifiedMidiDevice>& device = (*it)->device();
        auto same = std::find(candidates.begin(), candidates.end(), device);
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
