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

    OrvaneControllers(kivHost& host, kiv::refptr<StateMap> map);
    ~OrvaneControllers();

    // The preset folders and the user folder as the client's locations and
    // the product configuration name them; no user folder on the KS41, the
    // Unideck, players and consoles.
    static kivAssignments::Midi::AssignmentFolders assignmentFolders(StateMap* map);

    kivAssignments::ControllerRuntime& runtime() { return *m_runtime; }

private:
    kiv::refptr<StateNode> m_client;
    kiv::refptr<StateNode> m_assignments;
    std::unique_ptr<MidiDeviceIdentifier> m_identifier;
    std::unique_ptr<kivAssignments::ControllerRuntime> m_runtime;
};
