// Adapters and services deliver through Qt events: the tests run a core
// application on this thread. The same binary serves as the second process
// of the state-file test.
#include "Rovuve/StateSharing/tests/StateFileChild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kRestoreChildOption) == 0)
        return runRestoreChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
