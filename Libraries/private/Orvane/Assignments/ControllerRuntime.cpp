#include "Assignments/ControllerRuntime.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcControllerRuntime, "kiv.assignments.deviceadapter", QtWarningMsg)

namespace kivAssignments
{
ControllerRuntime::ControllerRuntime(kiv::refptr<kivDeviceManager> manager, MidiDeviceIdentifier* identifier,
                                     kiv::refptr<StateMap> map, Midi::AssignmentFolders folders,
                                     QStringList importPaths)
    : m_manager(std::move(manager))
    , m_identifier(identifier)
    , m_map(std::move(map))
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
    for (Running& r : m_running)
        shutDown(r);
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

const ControllerRuntime::Running* ControllerRuntime::running(const QString& deviceName) const
{
    for (const Running& r : m_running)
        if (QString::fromStdString(r.device->name()) == deviceName)
            return &r;
    return nullptr;
}

Midi::Thread* ControllerRuntime::thread(const QString& deviceName) const
{
    const Running* r = running(deviceName);
    return r ? r->thread.get() : nullptr;
}

bool ControllerRuntime::load(const QString& deviceName, const QString& value)
{
    const Running* r = running(deviceName);
    if (!r)
        return false;
    const auto urls = Midi::resolveLoad(m_folders, value, Midi::assignmentBaseName(r->device->attributes, deviceName));
    if (!urls)
        return false;
    r->thread->requestLoad(urls->device);
    return true;
}

bool ControllerRuntime::reset(const QString& deviceName)
{
    const Running* r = running(deviceName);
    if (!r)
        return false;
    const QString base = Midi::assignmentBaseName(r->device->attributes, deviceName);
    r->thread->requestLoad(Midi::findScripts(m_folders, base, false).device);
    return true;
}

void ControllerRuntime::shutDown(Running& r)
{
    for (const auto& p : r.device->inputs)
        if (auto in = p->device())
            in->stop();
    if (r.thread && !r.thread->stop()) {
        // Never destroyed under its running scripts: it deletes itself once it ends.
        Midi::Thread* stuck = r.thread.release();
        QObject::connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
        r.input.release(); // the stuck thread's queue may still name it
    }
    r.thread.reset();
    r.input.reset();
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

    // A controller listed again under its name keeps its thread and scripts.
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> candidates = kept;
    for (auto it = m_running.begin(); it != m_running.end();) {
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const auto& d) { return d->name() == it->device->name(); });
        if (same != candidates.end()) {
            candidates.erase(same);
            ++it;
        } else {
            shutDown(*it);
            it = m_running.erase(it);
        }
    }

    for (const auto& device : candidates) {
        const QString name = QString::fromStdString(device->name());
        Midi::Thread::Setup setup{m_map, name, nodePath(name),
                                  QString::fromStdString(device->inquiryResponse()), m_importPaths, nullptr, {}};
        if (!device->outputs.empty())
            setup.out = device->outputs.front()->device();
        Running r{device, std::make_unique<Midi::Thread>(std::move(setup)), nullptr};
        r.input = std::make_unique<Midi::ScriptInput>(r.thread.get());
        r.thread->startAndWait();
        for (const auto& p : device->inputs)
            if (auto in = p->device()) {
                in->stop();
                in->start(r.input.get());
            }
        const QString base = Midi::assignmentBaseName(device->attributes, name);
        r.thread->requestLoad(Midi::findScripts(m_folders, base, true).device);
        qCInfo(lcControllerRuntime) << "Controller attached:" << name;
        m_running.push_back(std::move(r));
    }
}
} // namespace kivAssignments
