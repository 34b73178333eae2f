#pragma once

// The reasons themselves live with the controller layer, whose scripts quit
// too; QML reads QuitReasons.Reboot and so on.
#include "Assignments/QuitReasons.h"

// How code outside QML (updaters, the splash-screen controller) ends the application.
class ShutdownInterface
{
public:
    virtual ~ShutdownInterface() = default;
    virtual QuitReasons::Reason quitReason() = 0;
    virtual void quit(QuitReasons::Reason reason, bool force) = 0;
};
