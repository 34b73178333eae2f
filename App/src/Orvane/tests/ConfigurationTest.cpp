#include "Orvane/Configuration.h"
#include "Orvane/ApplicationLifetime.h"
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneControllers.h"
#include "Orvane/StateTextFile.h"
#include "Orvane/tests/TestApplication.h"
#include "Rovuve/Audio/Host/KnownDeviceList.h"
#include "Rovuve/Audio/Host/kivIdentifiedDevice.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace
{
kiv::refptr<StateMap> newMap()
{
    return kiv::testing::makeTestStateMap();
}

// Loads "key value" lines (without the /Configuration/ prefix) into a fresh map.
kiv::refptr<StateMap> mapWith(const QByteArray& lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Configuration.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
    file.close();
    kiv::refptr<StateMap> map = newMap();
    EXPECT_TRUE(loadStateFromTextFile(path, map.get(), "/Configuration/"));
    return map;
}
} // namespace

TEST(PropertyTextFile, LinesCommentsAndOverwrites)
{
    auto map = mapWith("# comment\n"
                       "   # not a comment\n"
                       "NumberOfDecks 2\n"
                       "\n"
                       "ProductName   Solvar Zelto Desktop  \n"
                       "Keyonly\n"
                       "Tabbed\tvalue\twith tab\n"
                       "NumberOfDecks 4\n");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Configuration/NumberOfDecks").toString(), "4");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Configuration/ProductName").toString(), "Solvar Zelto Desktop");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Configuration/#").toString(), "not a comment");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Configuration/Keyonly").toString(), "");
    EXPECT_TRUE(StateMap::getPropertyString(map.get(), "/Configuration/Keyonly").isValid());
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Configuration/Tabbed").toString(), "value\twith tab");
    EXPECT_FALSE(loadStateFromTextFile("/nonexistent/Configuration.txt", map.get(), QString()));
}

TEST(Configuration, Conversions)
{
    struct Case
    {
        QByteArray line;
        bool hasMixer;
    } boolCases[] = {{"HasMixer false", false}, {"HasMixer FALSE", false}, {"HasMixer 0", false},
                     {"HasMixer", false},       {"HasMixer no", true},      {"HasMixer true", true},
                     {"Other 1", false}};
    for (const Case& c : boolCases)
        EXPECT_EQ(Configuration::hasMixer(mapWith(c.line + "\n").get()), c.hasMixer) << c.line.constData();

    struct DeckCase
    {
        QByteArray line;
        unsigned decks;
    } deckCases[] = {{"NumberOfDecks 4", 4}, {"NumberOfDecks four", 0}, {"Other 4", 0}};
    for (const DeckCase& c : deckCases)
        EXPECT_EQ(Configuration::numberOfDecks(mapWith(c.line + "\n").get()), c.decks) << c.line.constData();

    EXPECT_FALSE(Configuration::hasDefaultBufferSize(mapWith("Other 1\n").get()));
    EXPECT_EQ(Configuration::defaultBufferSize(mapWith("Other 1\n").get()), 0u);
    EXPECT_TRUE(Configuration::hasDefaultBufferSize(mapWith("DefaultBufferSize lots\n").get()));
    EXPECT_EQ(Configuration::defaultBufferSize(mapWith("DefaultBufferSize lots\n").get()), 0u);

    EXPECT_EQ(Configuration::sweepFxDefault(mapWith("SweepFx false\nSweepFx/Default Wash\n").get()), "");
    EXPECT_EQ(Configuration::sweepFxDefault(mapWith("SweepFx true\nSweepFx/Default Wash\n").get()), "Wash");
    EXPECT_TRUE(Configuration::isPlayerOrConsole(mapWith("Console true\n").get()));

    EXPECT_FALSE(Configuration::hasMixer(nullptr));
    EXPECT_EQ(Configuration::name(nullptr), "");
}

TEST(Configuration, NoAccessorCreatesAProperty)
{
    auto map = newMap();
    const size_t before = map->propertyCount();
    Configuration::hasMixer(map.get());
    Configuration::skin(map.get());
    Configuration::isWM58(map.get());
    EXPECT_EQ(map->propertyCount(), before);
}

TEST(Configuration, ProductNames)
{
    auto tb31 = mapWith("Name TB31\n");
    EXPECT_TRUE(Configuration::isTB31(tb31.get())) << "first call: computed from this map, then kept";
    EXPECT_FALSE(Configuration::isTB36(tb31.get()));
    EXPECT_FALSE(Configuration::isTB36(mapWith("Name tb36\n").get())) << "case-sensitive";
    EXPECT_TRUE(Configuration::isTB36(mapWith("Name TB36\n").get())) << "read at every call";
    EXPECT_TRUE(Configuration::isTB31(mapWith("Name WM58\n").get())) << "kept for the process life";
}

TEST(Configuration, DeviceSerialTemplate)
{
    struct Case
    {
        QByteArray configuration;
        const char* serial;
        bool matches;
    } cases[] = {
        {"Other 1\n", "A1ABCD0123EF012", true},
        {"Other 1\n", "A1abcd0123EF012", false},
        {"Other 1\n", "A1ABCD0123EF01", false},
        {"Other 1\n", "A1ABCD0123EF0123", false},
        {"Other 1\n", "xA1ABCD0123EF012", false},
        {"DeviceSerialTemplateArgument 31B0\n", "A1ABCD31B0F0123", true},
        {"DeviceSerialTemplateArgument 31B0\n", "A1ABCD27F0F0123", false},
        {"DeviceSerialTemplateArgument (\n", "A1ABCD(F0123", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesDeviceSerialTemplate(mapWith(c.configuration).get(), c.serial), c.matches) << c.serial;
}

TEST(ProductConfigurations, EveryProductCodeHasOneWithTheKeysItNeeds)
{
    for (const char* code : {"TB31", "TB36", "TF27", "TF28", "TF31", "TF33", "TF34", "WM58", "Desktop"}) {
        auto map = newMap();
        ASSERT_TRUE(OrvaneApp::loadConfiguration(map.get(), code)) << code;
        EXPECT_EQ(Configuration::name(map.get()), code);
        EXPECT_FALSE(Configuration::productName(map.get()).isEmpty()) << code;
        EXPECT_GE(Configuration::numberOfDecks(map.get()), 2u) << code;
    }
    auto desktop = newMap();
    ASSERT_TRUE(OrvaneApp::loadConfiguration(desktop.get(), "Desktop"));
    EXPECT_EQ(Configuration::numberOfDecks(desktop.get()), 2u);
    EXPECT_FALSE(Configuration::boolFromText(StateMap::getPropertyString(desktop.get(), "/Configuration/Network")));
    EXPECT_FALSE(Configuration::hasMotorizedPlatters(desktop.get()));
    EXPECT_FALSE(OrvaneApp::loadConfiguration(newMap().get(), "XX99"));
    EXPECT_FALSE(OrvaneApp::loadConfiguration(newMap().get(), "../TB31"));
}

// Each product reads the list its configuration names, or the common one;
// whichever it gets must load and ask controllers who they are.
TEST(ProductConfigurations, EveryProductFindsAKnownDeviceListThatLoads)
{
    for (const QString& code : OrvaneApp::knownConfigurations()) {
        auto map = newMap();
        ASSERT_TRUE(OrvaneApp::loadConfiguration(map.get(), code)) << code.toStdString();
        const QString file = KnownDeviceList::locate(Configuration::name(map.get()));
        kivDeviceIdentifier identifier(nullptr);
        EXPECT_TRUE(identifier.loadKnownDevices(file.toStdString())) << code.toStdString();
        EXPECT_FALSE(identifier.identityRequests().empty()) << code.toStdString();
    }
}

TEST(ProductCode, FromTheDeviceTree)
{
    EXPECT_EQ(productCodeFromDeviceTree(QByteArray("TB31\0\n", 6)), "tb31");
    EXPECT_EQ(productCodeFromDeviceTree("  TF27 \n"), "tf27");
    EXPECT_EQ(productCodePropertyFromDeviceTree(QByteArray("TB31\0\n", 6)), "TB31");
}

TEST(OrvaneControllers, AssignmentFoldersOfEachProduct)
{
    const struct
    {
        QByteArray configuration;
        QStringList presets;
        QString user;
    } cases[] = {
        {"Name KIVDJ\nCompatibleControllerNames  TF27 TF31 \n",
         {"/a/PresetAssignmentFiles/KIVDJ", "/a/PresetAssignmentFiles/TF27", "/a/PresetAssignmentFiles/TF31"},
         "/u"},
        {"Name TF33\n", {"/a/PresetAssignmentFiles/TF33"}, "/u"},
        {"Name KS41\n", {"/a/PresetAssignmentFiles/KS41"}, ""},
        {"Name Unideck\n", {"/a/PresetAssignmentFiles/Unideck"}, ""},
        {"Name TB31\nPlayer true\n", {"/a/PresetAssignmentFiles/TB31"}, ""},
        {"Name TB36\nConsole true\n", {"/a/PresetAssignmentFiles/TB36"}, ""},
    };
    for (const auto& k : cases) {
        auto map = mapWith(k.configuration);
        QTemporaryDir dir;
        const QString locations = dir.filePath("Locations.txt");
        QFile file(locations);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("AssignmentPath /a\nUserAssignmentPath /u\n");
        file.close();
        ASSERT_TRUE(loadStateFromTextFile(locations, map.get(), "/Client/Locations/"));
        const auto folders = OrvaneControllers::assignmentFolders(map.get());
        EXPECT_EQ(folders.presets, k.presets) << k.configuration.toStdString();
        EXPECT_EQ(folders.user, k.user) << k.configuration.toStdString();
    }
}
