// Runs the calling program again under a virtual X server of its own
// (xvfb-run -a), so that its OpenGL windows render with Mesa's llvmpipe and
// never touch the machine's display. A program calls it first thing in main:
// outside Xvfb it does not return (or returns the failure to start);
// inside it returns -1 and removes its marker argument.
#pragma once

#include <QQuickWindow>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace waveform_testing {

inline constexpr const char* kInXvfbArgument = "--in-xvfb";

inline int runUnderXvfb(int& argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kInXvfbArgument) == 0) {
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        argv[--argc] = nullptr;
        return -1;
    }
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("readlink /proc/self/exe");
        return 1;
    }
    std::vector<std::string> words{"xvfb-run", "-a", "-s", "-screen 0 1600x1200x24 -nolisten tcp", self,
                                   kInXvfbArgument};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    std::vector<char*> args;
    for (std::string& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run (package xvfb, installed by scripts/install-deps.sh)");
    return 1;
}

// Before the application object: the test environment asks for the
// offscreen platform and the software renderer; under Xvfb the windows use
// the X server and OpenGL (llvmpipe), with Qt Quick's threaded render loop,
// as on the unit.
inline void useOpenGLWindows()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("QSG_RENDER_LOOP", "threaded");
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::OpenGL);
}

} // namespace waveform_testing
