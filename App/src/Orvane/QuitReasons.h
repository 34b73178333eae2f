#pragma once

#include <QObject>
#include <QString>

// Why Orvane ends; the unit's start-up scripts read the name from the quit-reason
// file after the program ended. QML reads QuitReasons.Reboot and so on.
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
} // namespace QuitReasons

// How code outside QML (updaters, the splash-screen controller) ends the application.
class ShutdownInterface
{
public:
    virtual ~ShutdownInterface() = default;
    virtual QuitReasons::Reason quitReason() = 0;
    virtual void quit(QuitReasons::Reason reason, bool force) = 0;
};
