// QML items need a GUI application; the tests run it offscreen with the
// software Quick back-end. The state map's idle thread is this main thread.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
