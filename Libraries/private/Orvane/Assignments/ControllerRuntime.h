// The runtime of the attached controllers: on every change of the MIDI device
// list it identifies the controllers and keeps one device adapter (a node
// under "/Client/Assignments") with one script thread per controller, fed by
// the controller's input ports and loaded with its scripts.
//
// Threads: notifications arrive on the thread that scans the device list (the
// main thread), with the enumerator's and the manager's observer locks held;
// identification and the rebuild run there. Owner: the application; it must
// outlive its registration with the device manager (it removes itself).
#pragma once

#include "Assignments/AssignmentPaths.h"
#include "Assignments/DeviceAdapter.h"
#include "Assignments/ScriptThread.h"

#include "Devices/MidiDeviceIdentifier.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace kivAssignments
{
class ControllerRuntime : public kivDeviceListObserver
{
public:
    // `assignments` is the node "/Client/Assignments" the adapters go under.
    ControllerRuntime(kiv::refptr<kivDeviceManager> manager, MidiDeviceIdentifier* identifier,
                      StateNode* assignments, Midi::AssignmentFolders folders, QStringList importPaths = {});
    ~ControllerRuntime() override;

    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender) override;

    // The names of the attached controllers, in the identifier's order.
    QStringList deviceNames() const;
    Midi::Thread* thread(const QString& deviceName) const;
    Midi::DeviceAdapter* adapter(const QString& deviceName) const;
    bool listIsUpdating() const { return m_updating; }

    // The "Load" of a controller: the path of a script file inside the
    // assignment folders, with its partner of the same base. "Reset": the
    // controller's scripts from the presets or the built-ins again. Both are
    // queued to the script thread and never waited for, so a script that calls
    // back into this thread while it loads cannot meet a waiting caller. False
    // when there is no such controller or the path is refused.
    bool load(const QString& deviceName, const QString& value);
    bool reset(const QString& deviceName);

    static QString nodePath(const QString& deviceName);

private:
    void rebuild();
    void shutDown(const kiv::refptr<Midi::DeviceAdapter>& adapter);

    kiv::refptr<kivDeviceManager> m_manager;
    MidiDeviceIdentifier* m_identifier;
    kiv::refptr<StateNode> m_assignments;
    Midi::AssignmentFolders m_folders;
    QStringList m_importPaths;
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> m_devices;
    std::vector<kiv::refptr<Midi::DeviceAdapter>> m_running;
    // "MidiDevices" (the attached controllers, in list order), "MidiListIsUpdating"
    // and the states the user interface shows.
    kiv::refptr<Property> m_midiDevices, m_enabledMidiDevices, m_listIsUpdating, m_queueStatus, m_sendState,
        m_receiveState;
    bool m_updating = false;
};
} // namespace kivAssignments
