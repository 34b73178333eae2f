#pragma once

// Off the unit, a machine with no display at all (a server, a container, a login
// without X forwarding) makes Qt's default platform plugin abort before the first
// line of Orvane runs. There Orvane takes Qt's offscreen platform instead, with the
// software Quick back-end it needs, unless the user named a platform
// (QT_QPA_PLATFORM or -platform). On the unit the platform is never touched.
//
// Program entry calls it once, on the main thread, before the application object
// exists. Returns true when it chose the offscreen platform.
bool chooseOffscreenPlatformWithoutDisplay(int argc, char** argv);
