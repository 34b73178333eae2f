// Queued calls between the models' threads are delivered through Qt events:
// the tests run a core application on this thread and pump it while they wait.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
