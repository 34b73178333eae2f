#include "Assignments/ControllerRuntime.h"

#include "Devices/fake/FakeMidiDevices.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kivAssignments;

namespace
{
const std::vector<uint8_t> kReply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0x11, 0x22, 0xF7};

TEST(ControllerRuntime, PluggedControllerGetsAThreadWithItsPresetScriptAndLosesItWhenUnplugged)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("preset");
    QFile script(dir.filePath("preset/Halden_MX4_Device.qml"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("import QtQml 2.15\nQtObject {\n"
                 "  property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
                 "  function note(t, ch, n, v) { out.translator.string = \"note \" + n; return true }\n}\n");
    script.close();

    auto map = kiv::testing::makeTestStateMap();
    map->createProperty("/Client/Assignments/Halden_MX4/Last", State::makeString(), true);
    auto enumerator = kiv::makeRef<FakeMidiEnumerator>();
    auto manager = kiv::makeRef<kivDeviceManager>(nullptr);
    manager->addEnumerator(enumerator);
    kivDeviceDescription description;
    description.name = "Halden MX4";
    description.settingsByKind[MidiDeviceIdentifier::kMidiClass] = {{"DeviceInquiryResponse", "7E ?? 06 02 47"}};
    MidiDeviceIdentifier identifier(manager, {description}, {"7E 7F 06 01"}, MidiDeviceIdentifier::Timing{0ms, 200ms});

    Midi::AssignmentFolders folders;
    folders.user = dir.filePath("user");
    folders.presets = QStringList{dir.filePath("preset")};
    auto client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    auto assignments = kiv::makeRef<StateNode>(client.get(), "Assignments", map);
    ControllerRuntime runtime(manager, &identifier, assignments.get(), folders);
    auto midiDevices = [&] {
        return map->getProperty("/Client/Assignments/MidiDevices")->getTranslator<StringListTranslator>()->entries();
    };
    EXPECT_TRUE(runtime.deviceNames().isEmpty());

    auto fake = FakeMidiController::plug(*enumerator, "MX4 MIDI 1", kReply);
    enumerator->scanDevices();
    ASSERT_EQ(runtime.deviceNames(), QStringList{"Halden MX4"});
    EXPECT_EQ(midiDevices(), QStringList{"Halden MX4"});
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Client/Assignments/MidiListIsUpdating").toString(), "NO");
    EXPECT_EQ(StateMap::getPropertyString(map.get(), "/Client/Assignments/Halden_MX4/DeviceName").toString(),
              "Halden MX4");
    Midi::Thread* thread = runtime.thread("Halden MX4");
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(thread->objectName(), "Midi Thread (Halden MX4)");
    EXPECT_TRUE(fake.in->isOpen());

    auto last = [&] {
        return StateMap::getPropertyString(map.get(), "/Client/Assignments/Halden_MX4/Last").toString();
    };
    // The script loads asynchronously; messages before it is there reach no handler.
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        fake.in->injectWire({0x90, 0x24, 0x7F});
        return last() == "note 36";
    }));

    // "Load" takes a script inside the folders, and nothing outside them.
    QDir(dir.path()).mkpath("user");
    QFile mine(dir.filePath("user/Mine_Device.qml"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("import QtQml 2.15\nQtObject {\n"
               "  property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
               "  function note(t, ch, n, v) { out.translator.string = \"mine \" + n; return true }\n}\n");
    mine.close();
    QDir(dir.path()).mkpath("elsewhere");
    QFile::copy(mine.fileName(), dir.filePath("elsewhere/Evil_Device.qml"));
    EXPECT_FALSE(runtime.load("Halden MX4", dir.filePath("elsewhere/Evil_Device.qml")));
    EXPECT_FALSE(runtime.load("Halden MX4", dir.filePath("user/../elsewhere/Evil_Device.qml")));
    EXPECT_FALSE(runtime.load("Nobody", mine.fileName()));
    ASSERT_TRUE(runtime.load("Halden MX4", mine.fileName()));
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        fake.in->injectWire({0x90, 0x25, 0x7F});
        return last() == "mine 37";
    }));
    ASSERT_TRUE(runtime.reset("Halden MX4"));
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        fake.in->injectWire({0x90, 0x26, 0x7F});
        return last() == "note 38";
    }));

    // A rescan with the controller still there changes nothing.
    enumerator->scanDevices();
    EXPECT_EQ(runtime.thread("Halden MX4"), thread);

    enumerator->unplug(fake.in->getName());
    enumerator->unplug(fake.out->getName());
    enumerator->scanDevices();
    EXPECT_TRUE(runtime.deviceNames().isEmpty());
    EXPECT_TRUE(midiDevices().isEmpty());
    EXPECT_EQ(runtime.thread("Halden MX4"), nullptr);
    EXPECT_EQ(runtime.adapter("Halden MX4"), nullptr);
    EXPECT_FALSE(fake.in->readerRunning());
}
} // namespace
