// The window tests draw with OpenGL in a real window: the command starts them
// under Xvfb (xvfb-run), where Mesa's llvmpipe renders, and Qt Quick's
// threaded render loop draws on a thread of its own, as on the unit.
#include "Orvane/Waveforms/tests/XvfbRun.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char** argv)
{
    if (const int failed = waveform_testing::runUnderXvfb(argc, argv); failed >= 0)
        return failed;
    // The test environment asks for the offscreen platform and the software
    // renderer; these tests need the real ones.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("QSG_RENDER_LOOP", "threaded");
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
