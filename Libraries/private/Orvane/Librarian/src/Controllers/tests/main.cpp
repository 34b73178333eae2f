// The controllers deliver the queue's and the library's notices through Qt
// events: the tests run a core application on this thread and pump it while
// they wait.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The library root keeps its search columns in the user's settings:
    // here they go to a folder of the test's own.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
