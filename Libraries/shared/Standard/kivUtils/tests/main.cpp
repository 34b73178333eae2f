// The collector's QObject rules need an application object, as in the program.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
