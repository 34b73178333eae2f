#include "Assignments.h"

#include <QtGlobal>

#include <atomic>

namespace
{
std::atomic<int> gExitCode{0};
} // namespace

namespace kivAssignments::Midi
{
void ScriptRoot::setExitCode(int code)
{
    gExitCode.store(code);
}

int ScriptRoot::exitCode()
{
    return gExitCode.load();
}
} // namespace kivAssignments::Midi

// Q_INIT_RESOURCE must be used outside any namespace.
void registerAssignmentResources()
{
    Q_INIT_RESOURCE(kivAssignments);
}

void registerControlSurfaceResources()
{
    Q_INIT_RESOURCE(ControlSurfaceModules);
}
