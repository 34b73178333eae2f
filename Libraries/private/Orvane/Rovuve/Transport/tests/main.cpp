// Translators are QObjects, and the play/cue control's owning thread is this
// main thread, whose event loop takes the machine events of other threads.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
