// Translators are QObjects and the state map's idle thread is this main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // Some tests check the device layer's progress lines, which the program
    // shows only when the logging rules ask for them.
    QLoggingCategory::setFilterRules(QStringLiteral("kiv.devicemanager.alsa.info=true"));
    return RUN_ALL_TESTS();
}
