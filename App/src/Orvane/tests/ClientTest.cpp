// The client's idle work (the metrics of every 101st call), its audio
// outputs and its USB slot readers.
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneClient.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/LogCapture.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
int integer(StateMap* map, const char* path)
{
    const auto value = map->getProperty(path)->getTranslator<IntegerTranslator>();
    return value ? value->getUnnormalizedInt() : -1;
}

QString statusText(const char* vmSize)
{
    return QStringLiteral("Name:\tOrvane\nVmPeak:\t 9999999 kB\nVmSize:\t%1\nVmRSS:\t 1234 kB\n").arg(vmSize);
}
} // namespace

TEST(Client, MemoryFigureOfTheStatusText)
{
    struct Case
    {
        const char* vmSize;
        int megabytes;
    } cases[] = {
        {"  1587200 kB", 1550},
        {"1536 kB", 2},     // 1.5 MB rounds away from zero
        {"1535 kB", 1},
        {"123 MB", 0},      // only kB is understood
        {"", 0},
    };
    for (const Case& c : cases) {
        QByteArray bytes = statusText(c.vmSize).toLatin1();
        QBuffer status(&bytes);
        status.open(QIODevice::ReadOnly);
        EXPECT_EQ(OrvaneClient::memoryFigureFromStatus(status), c.megabytes) << c.vmSize;
    }
    QByteArray none("Name:\tx\n");
    QBuffer status(&none);
    status.open(QIODevice::ReadOnly);
    EXPECT_EQ(OrvaneClient::memoryFigureFromStatus(status), 0);
}

// The first 100 calls do no metrics work, the 101st does; a new peak above
// the threshold warns once and raises the threshold by 100 MB.
TEST(Client, IdleMetricsEvery101stCall)
{
    TestApplication::ScopedRoot root;
    QTemporaryDir folder;
    const QString status = folder.filePath("status");
    auto writeStatus = [&](const char* vmSize) {
        QFile file(status);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(statusText(vmSize).toLatin1());
    };
    OrvaneApp::Options options;
    options.configuration = QStringLiteral("Desktop");
    options.noSplashScreen = true;
    auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
    ASSERT_TRUE(app->initialize());
    OrvaneClient* client = app->client();
    ASSERT_TRUE(client);
    client->setStatusFile(status);
    StateMap* map = app->stateMap().get();

    writeStatus("1587200 kB"); // 1550 MB
    kiv::testing::LogCapture log;
    for (int call = 1; call <= 100; ++call)
        client->idle();
    EXPECT_EQ(integer(map, "/Client/MemoryUsed"), 0) << "nothing before the 101st call";
    client->idle();
    EXPECT_EQ(integer(map, "/Client/MemoryUsed"), 1550);
    EXPECT_EQ(integer(map, "/Client/MemoryPeak"), 1550);
    EXPECT_EQ(log.count("MEMORY WARNING: Memory exceeded a Threshold; Current: 1550 MB"), 1);
    EXPECT_EQ(client->memoryWarningThresholdMb(), 1600);

    writeStatus("1617920 kB"); // 1580 MB: a new peak, below the raised threshold
    for (int call = 0; call < OrvaneClient::kMetricsEveryIdleCalls; ++call)
        client->idle();
    EXPECT_EQ(integer(map, "/Client/MemoryPeak"), 1580);
    EXPECT_EQ(log.count("MEMORY WARNING"), 1);

    writeStatus("1024 kB");
    for (int call = 0; call < OrvaneClient::kMetricsEveryIdleCalls; ++call)
        client->idle();
    EXPECT_EQ(integer(map, "/Client/MemoryUsed"), 1);
    EXPECT_EQ(integer(map, "/Client/MemoryPeak"), 1580) << "a lower figure never lowers the peak";
}

TEST(Client, OutputNamesAndUsbSlots)
{
    EXPECT_EQ(OrvaneClient::outputChannelNamesFor(-1), QStringList());
    EXPECT_EQ(OrvaneClient::outputChannelNamesFor(0), QStringList{"No Output channels available"});
    EXPECT_EQ(OrvaneClient::outputChannelNamesFor(1), QStringList{"Audio Output 1"});
    EXPECT_EQ(OrvaneClient::outputChannelNamesFor(7),
              QStringList({"Audio Output 1/2", "Audio Output 3/4", "Audio Output 5/6"}));

    auto map = kiv::testing::makeTestStateMap();
    auto set = [&](const std::string& path, const char* value) {
        map->getProperty("/Configuration/USBSlot/" + path)->set(State::makeStringLiteral(value), true);
    };
    struct Case
    {
        const char* devicePath;
        QString label;
        QString type;
    } cases[] = {
        {"/devices/usb1/1-1", "Left", "1"},
        {"/devices/mmc0/card", "SD", ""},
        {"/devices/pci/ata", "", ""},
    };
    EXPECT_EQ(OrvaneClient::usbSlotValue("Label", cases[0].devicePath, map.get()), "") << "no slot table";
    set("1/Id", "usb1");
    set("1/Label", "Left");
    set("1/Type", "1");
    set("2/Id", "mmc0");
    set("2/Label", "SD");
    set("2/Type", "two");
    for (const Case& c : cases) {
        EXPECT_EQ(OrvaneClient::usbSlotValue("Label", c.devicePath, map.get()), c.label) << c.devicePath;
    }
    EXPECT_EQ(OrvaneClient::usbSlotValue("Type", "/devices/usb1/x", map.get()), "1");
    EXPECT_EQ(OrvaneClient::usbSlotValue("Type", "/devices/mmc0/x", map.get()), "two");
    set("3/Id", "");
    set("3/Label", "Any");
    EXPECT_EQ(OrvaneClient::usbSlotValue("Label", "/devices/pci/ata", map.get()), "Any")
        << "an empty Id matches every path";
    EXPECT_EQ(OrvaneClient::usbSlotValue("Label", "/devices/usb1/1-1", map.get()), "Left") << "the first slot wins";
}
