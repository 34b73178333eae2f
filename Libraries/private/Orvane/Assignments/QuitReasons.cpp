#include "Assignments/QuitReasons.h"

#include <atomic>
#include <mutex>

namespace
{
std::atomic<int> gQuitReason{QuitReasons::Poweroff};
std::atomic<int> gProcessExitCode{0};

std::mutex gQuitStartedHookLock;
QuitReasons::QuitStartedHook gQuitStartedHook = nullptr;
void* gQuitStartedContext = nullptr;
} // namespace

namespace QuitReasons
{
QString reasonName(int reason)
{
    static const char* const names[] = {"Poweroff",      "Reboot",         "UpdateFromLoader", "UpdateFromFile",
                                        "UpdateFromUrl", "UpdateFirmware", "TestApp",          "ControllerMode"};
    if (reason < 0 || reason >= int(sizeof names / sizeof names[0]))
        return QString();
    return QString::fromLatin1(names[reason]);
}

Reason current()
{
    return Reason(gQuitReason.load());
}

void setCurrent(Reason reason)
{
    gQuitReason.store(reason);
}

int exitCode()
{
    return gProcessExitCode.load();
}

void setExitCode(int code)
{
    gProcessExitCode.store(code);
}

void setQuitStartedHook(QuitStartedHook hook, void* context)
{
    std::lock_guard<std::mutex> guard(gQuitStartedHookLock);
    gQuitStartedHook = hook;
    gQuitStartedContext = context;
}

void runQuitStartedHook()
{
    // Held across the call so that the application cannot remove its root
    // while a script thread is inside it.
    std::lock_guard<std::mutex> guard(gQuitStartedHookLock);
    if (gQuitStartedHook)
        gQuitStartedHook(gQuitStartedContext);
}
} // namespace QuitReasons
