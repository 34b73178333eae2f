// The controller side of the client: the node "/Client/Assignments" with one
// device adapter and script thread per attached controller, fed by the host's
// device manager. Made at client start-up once the host has scanned its
// devices; gone before the host.
//
// Threads: main thread only.
#pragma once

#include "Assignments/ControllerRuntime.h"
#include "Devices/MidiDeviceIdentifier.h"
#include "Rovuve/StateMap/StateNode.h"

#include <memory>

class kivHost;

class OrvaneControllers
{
public:
    // The identity request every controller is asked to answer.
    static inline const std::string kIdentityRequest = "7E 7F 06 01";

    // client: the node "/Client"; identifier: the client's, kept by it for
    // longer than this object. Without presets (a controller still waits for
    // its firmware) only the user's assignments run.
    OrvaneControllers(kivHost& host, kiv::refptr<StateMap> map, StateNode* client, MidiDeviceIdentifier* identifier,
                      bool withPresets);
    ~OrvaneControllers();

    // The identifier of the host's MIDI devices, with the known-device
    // descriptions the host read; without them controllers pair by their
    // port names and are still asked the universal identity question.
    static std::unique_ptr<MidiDeviceIdentifier> makeIdentifier(kivHost& host);
    // The known-device descriptions the host read; empty without a list.
    static std::vector<kivDeviceDescription> knownDevices(kivHost& host);

    // The preset folders and the user folder as the client's locations and
    // the product configuration name them; no user folder on the KS41, the
    // Unideck, players and consoles.
    static kivAssignments::Midi::AssignmentFolders assignmentFolders(StateMap* map, bool withPresets = true);

    kivAssignments::ControllerRuntime& runtime() { return *m_runtime; }

private:
    kiv::refptr<StateNode> m_assignments;
    std::unique_ptr<kivAssignments::ControllerRuntime> m_runtime;
};
