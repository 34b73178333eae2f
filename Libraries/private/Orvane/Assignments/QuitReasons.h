// Why and how the program ends: the reason the unit's start-up scripts read
// from the quit-reason file afterwards, and the exit code a script asked for.
//
// Both are process-wide and shared by the application's script root and every
// controller's script root. Threads: any; the script threads write them while
// the main thread may read them, and the last write wins. The quit-started
// hook is the application's (it writes the quit-reason file); the controller
// layer cannot see the application, so the application installs it here for
// as long as its script root exists.
#pragma once

#include <QObject>
#include <QString>

namespace QuitReasons
{
Q_NAMESPACE

enum Reason {
    Poweroff = 0,
    Reboot = 1,
    UpdateFromLoader = 2,
    UpdateFromFile = 3,
    UpdateFromUrl = 4,
    UpdateFirmware = 5,
    TestApp = 6,
    ControllerMode = 7,
};
Q_ENUM_NS(Reason)

// The name written to the quit-reason file; empty for a value outside the enumeration.
QString reasonName(int reason);

// Poweroff until someone quits for another reason.
Reason current();
void setCurrent(Reason reason);

// What the program returns when its own run ends with 0; 0 until set.
int exitCode();
void setExitCode(int code);

using QuitStartedHook = void (*)(void* context);
// Null removes the hook. Removing waits for a call that is under way, so the
// application may destroy the hook's context right afterwards.
void setQuitStartedHook(QuitStartedHook hook, void* context);
// Runs the hook on the calling thread; nothing while none is installed.
void runQuitStartedHook();
} // namespace QuitReasons
