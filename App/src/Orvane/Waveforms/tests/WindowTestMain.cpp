// The window tests draw with OpenGL in a real window: the command starts them
// under Xvfb (xvfb-run), where Mesa's llvmpipe renders, and Qt Quick's
// threaded render loop draws on a thread of its own, as on the unit.
#include "Orvane/Waveforms/tests/XvfbRun.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv)
{
    if (const int failed = waveform_testing::runUnderXvfb(argc, argv); failed >= 0)
        return failed;
    waveform_testing::useOpenGLWindows();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
