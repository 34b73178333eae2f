#include "Assignments/Assignments.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace
{
std::atomic<int> gExitCode{0};

std::mutex gQuitHandlerLock;
kivAssignments::Midi::ScriptRoot::QuitHandler gQuitHandler = nullptr;
void* gQuitContext = nullptr;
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

void ScriptRoot::setQuitHandler(QuitHandler handler, void* context)
{
    std::lock_guard<std::mutex> guard(gQuitHandlerLock);
    gQuitHandler = handler;
    gQuitContext = context;
}

void ScriptRoot::quit(int reason, bool force)
{
    // Held across the call so that the application cannot remove its root
    // while a script thread is inside it.
    std::lock_guard<std::mutex> guard(gQuitHandlerLock);
    if (gQuitHandler)
        gQuitHandler(gQuitContext, reason, force);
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
