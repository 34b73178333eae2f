#include "Assignments/ControllerRuntime.h"

#include "Devices/fake/FakeMidiDevices.h"
#include "Drives/udev/UdevMonitor.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <set>

using namespace kivAssignments;

namespace
{
using namespace std::chrono_literals;

const std::vector<uint8_t> kReply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0x11, 0x22, 0xF7};
const std::vector<uint8_t> kOtherReply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x01, 0x01, 0xF7};

kivDeviceDescription describe(const char* name, const char* inquiryResponse)
{
    kivDeviceDescription d;
    d.name = name;
    d.settingsByKind[MidiDeviceIdentifier::kMidiClass] = {{"DeviceInquiryResponse", inquiryResponse}};
    return d;
}

// A preset device script that writes the last note it saw.
void writePresetScript(const QTemporaryDir& dir, const QString& baseName)
{
    QDir(dir.path()).mkpath("preset");
    QFile script(dir.filePath("preset/" + baseName + "_Device.qml"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("import QtQml 2.15\nQtObject {\n"
                 "  property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
                 "  function note(t, ch, n, v) { out.translator.string = \"note \" + n; return true }\n}\n");
}

// Stands in for the device host, which sees every list change before the
// runtime does and starts every input nobody holds for the engine.
class EngineInputs : public kivDeviceListObserver, public kivDeviceCallback
{
public:
    explicit EngineInputs(kiv::refptr<kivDeviceManager> manager) : m_manager(std::move(manager))
    {
        m_manager->addObserver(this);
    }
    ~EngineInputs() override { m_manager->removeObserver(this); }

    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*) override
    {
        if (type != MidiDevicesChanged)
            return;
        for (const auto& d : m_manager->devices(kivDevice::MidiInput))
            if (auto* port = dynamic_cast<kivMidiDevice*>(d.get()))
                port->start(this);
    }
    void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
    void processMidi(kivDevice* device, int32_t, const kivMidiMessage*) override
    {
        std::lock_guard lock(m_mutex);
        m_heardFrom.insert(device->getName());
    }
    std::set<std::string> heardFrom() const
    {
        std::lock_guard lock(m_mutex);
        return m_heardFrom;
    }

private:
    kiv::refptr<kivDeviceManager> m_manager;
    mutable std::mutex m_mutex;
    std::set<std::string> m_heardFrom;
};

// The runtime on a stand-in sequencer, with the device host's engine inputs
// and the hot-plug service in front of it, as in the program.
struct Rig
{
    explicit Rig(std::vector<kivDeviceDescription> descriptions)
        : identifier(manager, std::move(descriptions), {"7E 7F 06 01"}, MidiDeviceIdentifier::Timing{0ms, 200ms})
    {
        manager->addEnumerator(enumerator);
        folders.user = dir.filePath("user");
        folders.presets = QStringList{dir.filePath("preset")};
        enumerator->setRescanDelay(50ms);
        plugger->addObserver(enumerator.get());
    }
    ~Rig() { plugger->d()->removeObserver(enumerator.get()); }

    QString last(const QString& node) const
    {
        return StateMap::getPropertyString(map.get(), ("/Client/Assignments/" + node + "/Last").toStdString())
            .toString();
    }
    // A note sent by the controller reaches its script.
    bool heard(const FakeMidiController& controller, const QString& node, uint8_t note)
    {
        return kiv::testing::waitFor([&] {
            controller.port->sendWire({0x90, note, 0x7F});
            return last(node) == QStringLiteral("note %1").arg(note);
        });
    }
    // A sound device comes or goes, and the rescan it starts runs.
    void hotPlug(kivDeviceHotPluggerObserver::NotificationType type)
    {
        const int before = scans;
        if (type == kivDeviceHotPluggerObserver::NOTIFY_DEVICE_ADDED)
            plugger->d()->soundDeviceAdded();
        else
            enumerator->notifyDeviceChanged(type, QStringLiteral("/dev/snd/controlC1"));
        ASSERT_TRUE(kiv::testing::waitFor([&] { return scans > before; }));
    }

    QTemporaryDir dir;
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeMidiEnumerator> enumerator = kiv::makeRef<FakeMidiEnumerator>();
    kiv::refptr<kivDeviceManager> manager = kiv::makeRef<kivDeviceManager>(nullptr);
    kiv::refptr<kivDeviceHotPlugger> plugger = kiv::makeRef<kivDeviceHotPlugger>(nullptr);
    MidiDeviceIdentifier identifier;
    Midi::AssignmentFolders folders;
    kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
    kiv::refptr<StateNode> assignments = kiv::makeRef<StateNode>(client.get(), "Assignments", map);
    int scans = 0;
};

TEST(ControllerRuntime, PluggedControllerGetsAThreadWithItsPresetScriptAndLosesItWhenUnplugged)
{
    Rig rig({describe("Halden MX4", "7E ?? 06 02 47")});
    writePresetScript(rig.dir, "Halden_MX4");
    rig.map->createProperty("/Client/Assignments/Halden_MX4/Last", State::makeString(), true);
    ControllerRuntime runtime(rig.manager, &rig.identifier, rig.assignments.get(), rig.folders);
    auto midiDevices = [&] {
        return rig.map->getProperty("/Client/Assignments/MidiDevices")->getTranslator<StringListTranslator>()->entries();
    };
    EXPECT_TRUE(runtime.deviceNames().isEmpty());

    auto fake = FakeMidiController::plug(*rig.enumerator, "MX4 MIDI 1", kReply);
    rig.enumerator->scanDevices();
    ASSERT_EQ(runtime.deviceNames(), QStringList{"Halden MX4"});
    EXPECT_EQ(midiDevices(), QStringList{"Halden MX4"});
    EXPECT_EQ(StateMap::getPropertyString(rig.map.get(), "/Client/Assignments/MidiListIsUpdating").toString(), "NO");
    EXPECT_EQ(StateMap::getPropertyString(rig.map.get(), "/Client/Assignments/Halden_MX4/DeviceName").toString(),
              "Halden MX4");
    Midi::Thread* thread = runtime.thread("Halden MX4");
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(thread->objectName(), "Midi Thread (Halden MX4)");
    EXPECT_TRUE(fake.in()->isOpen());

    // The script loads asynchronously; messages before it is there reach no handler.
    EXPECT_TRUE(rig.heard(fake, "Halden_MX4", 36));

    // "Load" takes a script inside the folders, and nothing outside them.
    QDir(rig.dir.path()).mkpath("user");
    QFile mine(rig.dir.filePath("user/Mine_Device.qml"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("import QtQml 2.15\nQtObject {\n"
               "  property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
               "  function note(t, ch, n, v) { out.translator.string = \"mine \" + n; return true }\n}\n");
    mine.close();
    QDir(rig.dir.path()).mkpath("elsewhere");
    QFile::copy(mine.fileName(), rig.dir.filePath("elsewhere/Evil_Device.qml"));
    EXPECT_FALSE(runtime.load("Halden MX4", rig.dir.filePath("elsewhere/Evil_Device.qml")));
    EXPECT_FALSE(runtime.load("Halden MX4", rig.dir.filePath("user/../elsewhere/Evil_Device.qml")));
    EXPECT_FALSE(runtime.load("Nobody", mine.fileName()));
    ASSERT_TRUE(runtime.load("Halden MX4", mine.fileName()));
    EXPECT_TRUE(kiv::testing::waitFor([&] {
        fake.port->sendWire({0x90, 0x25, 0x7F});
        return rig.last("Halden_MX4") == "mine 37";
    }));
    ASSERT_TRUE(runtime.reset("Halden MX4"));
    EXPECT_TRUE(rig.heard(fake, "Halden_MX4", 38));

    // A rescan with the controller still there changes nothing.
    rig.enumerator->scanDevices();
    EXPECT_EQ(runtime.thread("Halden MX4"), thread);

    const auto in = fake.in();
    rig.enumerator->unplug(fake.port);
    rig.enumerator->scanDevices();
    EXPECT_TRUE(runtime.deviceNames().isEmpty());
    EXPECT_TRUE(midiDevices().isEmpty());
    EXPECT_EQ(runtime.thread("Halden MX4"), nullptr);
    EXPECT_EQ(runtime.adapter("Halden MX4"), nullptr);
    EXPECT_FALSE(in->readerRunning());
}

// Controllers come and go while the program runs: each is found after the
// hot-plug notice that announced it, a kept controller keeps hearing its
// input however often the list is scanned (nothing of it goes to the
// engine), and notices are not acted on while they are to be ignored.
TEST(ControllerRuntime, HotPlugFindsControllersAndKeepsTheirInputAcrossRescans)
{
    Rig rig({describe("Halden MX4", "7E ?? 06 02 47"), describe("Rovan P2", "7E ?? 06 02 52")});
    writePresetScript(rig.dir, "Halden_MX4");
    writePresetScript(rig.dir, "Rovan_P2");
    for (const char* node : {"Halden_MX4", "Rovan_P2"})
        rig.map->createProperty(QStringLiteral("/Client/Assignments/%1/Last").arg(node).toStdString(),
                                State::makeString(), true);
    EngineInputs engine(rig.manager);
    ControllerRuntime runtime(rig.manager, &rig.identifier, rig.assignments.get(), rig.folders);
    struct Counter : kivDeviceListObserver
    {
        int& scans;
        explicit Counter(int& s) : scans(s) {}
        void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable*) override
        {
            scans += type == MidiDevicesChanged;
        }
    } counter(rig.scans);
    rig.manager->addObserver(&counter);

    // Plugged in after start: found once its notice's rescan has run.
    auto mx4 = FakeMidiController::plug(*rig.enumerator, "MX4 MIDI 1", kReply);
    EXPECT_TRUE(runtime.deviceNames().isEmpty());
    rig.hotPlug(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_ADDED);
    ASSERT_EQ(runtime.deviceNames(), QStringList{"Halden MX4"});
    Midi::Thread* thread = runtime.thread("Halden MX4");
    ASSERT_TRUE(rig.heard(mx4, "Halden_MX4", 1));

    // Rescans of every kind, with other ports coming and going meanwhile.
    for (uint8_t round = 0; round < 3; ++round) {
        auto stranger = rig.enumerator->plug("Stranger");
        rig.hotPlug(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_ADDED);
        rig.enumerator->unplug(stranger);
        rig.hotPlug(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_REMOVED);
        rig.enumerator->scanDevices();
        EXPECT_EQ(runtime.thread("Halden MX4"), thread) << "round " << int(round);
        EXPECT_TRUE(rig.heard(mx4, "Halden_MX4", uint8_t(10 + round))) << "round " << int(round);
    }
    EXPECT_EQ(engine.heardFrom().count("Midi::In::MX4 MIDI 1"), 0u) << "the controller's input went to the engine";

    // While notices are ignored, a controller plugged in is not looked for.
    rig.enumerator->setHotPlugIgnored(true);
    auto p2 = FakeMidiController::plug(*rig.enumerator, "P2", kOtherReply);
    rig.plugger->d()->soundDeviceAdded();
    EXPECT_FALSE(kiv::testing::waitFor([&] { return runtime.deviceNames().size() == 2; }, 300));
    rig.enumerator->setHotPlugIgnored(false);
    rig.hotPlug(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_ADDED);
    EXPECT_EQ(runtime.deviceNames().size(), 2);
    EXPECT_TRUE(rig.heard(p2, "Rovan_P2", 20));
    EXPECT_TRUE(rig.heard(mx4, "Halden_MX4", 21));

    // Unplugged: gone at the rescan its notice starts.
    rig.enumerator->unplug(mx4.port);
    rig.hotPlug(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_REMOVED);
    EXPECT_EQ(runtime.deviceNames(), QStringList{"Rovan P2"});
    EXPECT_EQ(runtime.thread("Halden MX4"), nullptr);

    // Plugged in again it is a new device, heard again under its old name.
    auto again = FakeMidiController::plug(*rig.enumerator, "MX4 MIDI 1", kReply);
    rig.hotPlug(kivDeviceHotPluggerObserver::NOTIFY_DEVICE_ADDED);
    ASSERT_EQ(runtime.deviceNames().size(), 2);
    EXPECT_TRUE(rig.heard(again, "Halden_MX4", 30));
    EXPECT_TRUE(rig.heard(p2, "Rovan_P2", 31));
    rig.manager->removeObserver(&counter);
}

// Unplugged and plugged in again between two scans, a controller comes back
// on other ports under the name it had: its old adapter, bound to the ports
// that left, must give way rather than stay deaf.
TEST(ControllerRuntime, AControllerBackBetweenTwoScansIsHeardAgain)
{
    Rig rig({describe("Halden MX4", "7E ?? 06 02 47")});
    writePresetScript(rig.dir, "Halden_MX4");
    rig.map->createProperty("/Client/Assignments/Halden_MX4/Last", State::makeString(), true);
    EngineInputs engine(rig.manager);
    ControllerRuntime runtime(rig.manager, &rig.identifier, rig.assignments.get(), rig.folders);
    auto first = FakeMidiController::plug(*rig.enumerator, "MX4 MIDI 1", kReply);
    rig.enumerator->scanDevices();
    ASSERT_TRUE(rig.heard(first, "Halden_MX4", 1));

    rig.enumerator->unplug(first.port);
    auto back = FakeMidiController::plug(*rig.enumerator, "MX4 MIDI 1", kReply);
    rig.enumerator->scanDevices();
    ASSERT_EQ(runtime.deviceNames(), QStringList{"Halden MX4"});
    EXPECT_TRUE(rig.heard(back, "Halden_MX4", 2));
    EXPECT_TRUE(engine.heardFrom().empty());
}
} // namespace
