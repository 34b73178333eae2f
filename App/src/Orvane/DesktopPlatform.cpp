#include "Orvane/DesktopPlatform.h"

#include "Orvane/OrvanePaths.h"

#include <QtGlobal>

#include <cstring>

namespace
{
bool namesPlatform(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}
} // namespace

bool chooseOffscreenPlatformWithoutDisplay(int argc, char** argv)
{
    if (OrvanePaths::runsOnUnit() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || namesPlatform(argc, argv))
        return false;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform has no OpenGL.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qInfo("No display (DISPLAY and WAYLAND_DISPLAY are unset): using the offscreen platform. "
          "To see the window, run under Xvfb or pass -platform vnc.");
    return true;
}
