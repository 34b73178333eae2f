#include "Assignments/ScriptThread.h"

#include "Assignments/ScriptComponent.h"

#include "Devices/fake/FakeMidiDevices.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <future>

using namespace kivAssignments::Midi;

namespace
{
// Every handler writes what it saw to the controller's own property.
const char* const kDeviceScript = R"(import QtQml 2.15
QtObject {
    property var out: Orvane.getProperty(devicePath + "/Last")
    function note(time, channel, note, velocity) {
        out.translator.string = "note " + channel + " " + note + " " + velocity; return true }
    function cc(time, channel, control, value) {
        if (control === 99) return false
        out.translator.string = "cc " + channel + " " + control + " " + value; return true }
    function pitchBend(time, channel, value) {
        out.translator.string = "bend " + channel + " " + value.toFixed(4); return true }
    function sysEx(text) { out.translator.string = "sysex " + text; return true }
}
)";

kivMidiMessage message(std::vector<uint8_t> bytes)
{
    kivMidiMessage m;
    m.bytes = std::move(bytes);
    return m;
}

QString writeScript(const QString& file, const char* text)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return file;
}

struct Controller
{
    explicit Controller(const kiv::refptr<StateMap>& map, const QString& name, const QTemporaryDir& dir,
                        const char* deviceScript = kDeviceScript, const char* assignmentScript = nullptr,
                        QObject* adapter = nullptr)
        : path("/Client/Assignments/" + name)
        , thread(Thread::Setup{map, name, path, {}, {}, nullptr, {}, {}, adapter})
    {
        for (const char* leaf : {"/Last", "/Seen"})
            map->createProperty((path + leaf).toStdString(), State::makeString(), true);
        script = writeScript(dir.filePath(name + "_Device.qml"), deviceScript);
        QUrl assignment;
        if (assignmentScript)
            assignment = QUrl::fromLocalFile(writeScript(dir.filePath(name + "_Assignments.qml"), assignmentScript));
        QObject::connect(&thread, &Thread::loadFinished, [this](bool ok) { loaded = ok ? 1 : -1; });
        thread.startAndWait();
        thread.requestLoad(QUrl::fromLocalFile(script), assignment);
        EXPECT_TRUE(kiv::testing::waitFor([this] { return loaded != 0; }));
        EXPECT_EQ(loaded.load(), 1);
    }
    QString read(const kiv::refptr<StateMap>& map, const char* leaf) const
    {
        return StateMap::getPropertyString(map.get(), (path + leaf).toStdString()).toString();
    }
    QString last(const kiv::refptr<StateMap>& map) const { return read(map, "/Last"); }

    QString path;
    QString script;
    Thread thread;
    std::atomic<int> loaded{0}; // set on the script thread (a direct connection)
};

TEST(ScriptThread, DeviceHandlersRunOnTheScriptThreadAndWriteProperties)
{
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    Controller c(map, "Pad", dir);

    const struct
    {
        std::vector<uint8_t> bytes;
        const char* written;
    } cases[] = {
        {{0x92, 0x3C, 0x7F}, "note 2 60 127"},
        {{0x92, 0x3C, 0x00}, "note 2 60 0"},
        {{0x81, 0x10, 0x40}, "note 1 16 64"},
        {{0xB5, 0x07, 0x64}, "cc 5 7 100"},
        {{0xE0, 0x7F, 0x7F}, "bend 0 1.0000"},
        {{0xE3, 0x00, 0x40}, "bend 3 0.5000"},
        {{0xF0, 0x7E, 0x01, 0xF7}, "sysex 0xf0 0x7e 0x01 0xf7 "},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(c.thread.postMidi(message(k.bytes)));
        EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == k.written; }))
            << k.written << " got " << c.last(map).toStdString();
    }
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.thread.pendingMessages() == 0; }));

    // The script objects live on the controller's thread, not on this one.
    std::promise<bool> onOwnThread;
    c.thread.runOnScriptThread([&] { onOwnThread.set_value(QThread::currentThread() == &c.thread); });
    EXPECT_TRUE(onOwnThread.get_future().get());
    EXPECT_TRUE(c.thread.stop());
}

TEST(ScriptThread, MoreThanTheBoundIsDroppedForThatScriptOnly)
{
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    Controller slow(map, "Slow", dir);
    Controller other(map, "Other", dir);

    // Hold the slow controller's thread while the input floods in.
    std::promise<void> release, holding;
    std::shared_future<void> released = release.get_future().share();
    slow.thread.runOnScriptThread([released, &holding] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();

    int queued = 0;
    for (int i = 0; i < PendingMessageGate::kMaxWaiting + 50; ++i)
        queued += slow.thread.postMidi(message({0xB0, 0x01, uint8_t(i % 100)})) ? 1 : 0;
    EXPECT_EQ(queued, PendingMessageGate::kMaxWaiting);
    // The other controller keeps up with its own input, whatever the slow one does.
    for (int i = 0; i < 1100; ++i) {
        ASSERT_TRUE(other.thread.postMidi(message({0xB0, 0x02, uint8_t(i % 100)}))) << i;
        if (i % 100 == 99) {
            ASSERT_TRUE(kiv::testing::waitFor([&] { return other.thread.pendingMessages() == 0; }));
        }
    }
    EXPECT_EQ(slow.thread.pendingMessages(), PendingMessageGate::kMaxWaiting);

    release.set_value();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return slow.thread.pendingMessages() == 0; }));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return other.thread.pendingMessages() == 0; }));
    EXPECT_EQ(slow.last(map), QString("cc 0 1 %1").arg((PendingMessageGate::kMaxWaiting - 1) % 100));
    EXPECT_EQ(other.last(map), QString("cc 0 2 %1").arg(1099 % 100));
}

TEST(ScriptThread, AHandlerThatDeclinesLeavesNothingWritten)
{
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    Controller c(map, "Decline", dir);
    c.thread.postMidi(message({0xB0, 0x63, 0x01})); // control 99 is declined
    c.thread.postMidi(message({0xC0, 0x05}));       // no handler for program changes
    c.thread.postMidi(message({0x90, 0x01, 0x02}));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "note 0 1 2"; }));
}

TEST(ScriptThread, AScriptThatFailsToLoadStopsCleanly)
{
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    Thread thread(Thread::Setup{map, "Broken", "/Client/Assignments/Broken", {}, {}, nullptr, {}, {}});
    std::atomic<int> loaded{0};
    QObject::connect(&thread, &Thread::loadFinished, [&](bool ok) { loaded = ok ? 1 : -1; });
    thread.startAndWait();
    thread.requestLoad(QUrl::fromLocalFile(dir.filePath("Missing_Device.qml")));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return loaded != 0; }));
    EXPECT_EQ(loaded.load(), -1);
    EXPECT_TRUE(thread.postMidi(message({0x90, 1, 1})));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return thread.pendingMessages() == 0; }));
    EXPECT_TRUE(thread.stop());
}
} // namespace

#include "Devices/MidiDeviceIdentifier.h"

namespace
{
// The whole road: a controller is plugged in, identified, its input feeds its
// script thread, and its script writes the state map.
TEST(ScriptThread, IdentifiedControllerDrivesItsScript)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    auto enumerator = kiv::makeRef<FakeMidiEnumerator>();
    auto manager = kiv::makeRef<kivDeviceManager>(nullptr);
    manager->addEnumerator(enumerator);
    const std::vector<uint8_t> reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0x11, 0x22, 0xF7};
    auto fake = FakeMidiController::plug(*enumerator, "MX4 MIDI 1", reply, 3);
    enumerator->scanDevices();
    kivDeviceDescription description;
    description.name = "Halden MX4";
    description.settingsByKind[MidiDeviceIdentifier::kMidiClass] = {{"DeviceInquiryResponse", "7E ?? 06 02 47"}};
    MidiDeviceIdentifier identifier(manager, {description}, {"7E 7F 06 01"}, MidiDeviceIdentifier::Timing{0ms, 200ms});
    const auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 1u);

    Controller c(map, QString::fromStdString(devices[0]->name()).replace(' ', '_'), dir);
    ScriptInput input(&c.thread);
    auto in = devices[0]->inputs[0]->device();
    ASSERT_TRUE(in && in->start(&input));
    fake.port->sendWire({0xB3, 0x10, 0x40, 0x11, 0x41}); // running status
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "cc 3 17 65"; })) << c.last(map).toStdString();
    fake.port->sendWire({0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7}, 2);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "sysex 0xf0 0x01 0x02 0x03 0x04 0xf7 "; }))
        << c.last(map).toStdString();
    EXPECT_EQ(input.dropped(), 0u);
    in->stop();
}
} // namespace

namespace
{
// A device script that keeps the transport buttons to itself and leaves the
// rest to the assignment file.
const char* const kFrontDeviceScript = R"(import QtQml 2.15
QtObject {
    property string deviceInfo: "Front " + deviceName
    property var out: Orvane.getProperty(devicePath + "/Last")
    function note(time, channel, note, velocity) {
        if (note !== 1) return false
        out.translator.string += "device note " + velocity + ";"; return true }
    function cc(time, channel, control, value) { return undefined }
}
)";

// The assignment file: a pad on channel 2, a fader on every channel, and the
// 14-bit jog. It reads its device and soft id as it is created.
const char* const kAssignmentScript = R"(import QtQuick 2.15
import kivAssignments 1.0
MidiAssignment {
    id: root
    property var out: Orvane.getProperty(devicePath + "/Last")
    function log(text) { out.translator.string += text + ";" }
    Component.onCompleted: {
        Orvane.getProperty(devicePath + "/Seen").translator.string =
            device.deviceInfo + "|" + (typeof _deviceSoftId_)
    }
    Item {
        Item {
            property int type: 1
            property int channel: 2
            property int note: 60
            function onNote(channel, value, time) { root.log("pad " + channel + " " + value) }
        }
    }
    Item {
        property int type: 2
        property int channel: -1
        property int cc: 7
        property bool normalizeValue: true
        function onCC(channel, value, time) { root.log("fader " + channel + " " + value.toFixed(3)) }
    }
    Item {
        property int type: 6
        property int channel: 0
        property int cc: 16
        property int lsbcc: 48
        function onCC(channel, value, time) { root.log("jog " + value) }
    }
}
)";

// The whole road through an assignment file: a controller is plugged in and
// identified, its input feeds its script thread, the device script passes
// what it does not take on, and the assignment file writes the state map.
TEST(ScriptThread, AnAssignmentFileMovesPropertiesFromTheControllersInput)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    auto enumerator = kiv::makeRef<FakeMidiEnumerator>();
    auto manager = kiv::makeRef<kivDeviceManager>(nullptr);
    manager->addEnumerator(enumerator);
    auto fake = FakeMidiController::plug(*enumerator, "FR2 MIDI 1", {}, 3);
    enumerator->scanDevices();
    MidiDeviceIdentifier identifier(manager, {}, {}, MidiDeviceIdentifier::Timing{0ms, 50ms});
    const auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 1u);

    QObject adapter;
    adapter.setObjectName("FR2 adapter");
    const int softId = Thread::nextDeviceSoftId();
    Controller c(map, "FR2", dir, kFrontDeviceScript, kAssignmentScript, &adapter);
    EXPECT_EQ(c.read(map, "/Seen"), "Front FR2|number");
    EXPECT_EQ(Thread::nextDeviceSoftId(), softId + 1);
    std::promise<QObject*> adapterSeen;
    c.thread.runOnScriptThread(
        [&] { adapterSeen.set_value(c.thread.deviceObject()->property("adapter").value<QObject*>()); });
    EXPECT_EQ(adapterSeen.get_future().get(), &adapter);

    ScriptInput input(&c.thread);
    auto in = devices[0]->inputs[0]->device();
    ASSERT_TRUE(in && in->start(&input));
    // Each write is appended, so a message that reaches nobody shows as
    // nothing added by the time the next one arrives.
    const struct
    {
        std::vector<uint8_t> wire;
        const char* added;
    } cases[] = {
        {{0x92, 60, 100}, "pad 2 100;"},
        {{0x90, 1, 9}, "device note 9;"}, // the device script keeps it
        {{0x90, 60, 100}, ""},            // the pad is on channel 2 only
        {{0xB5, 7, 127}, "fader 5 1.000;"},
        {{0xB3, 7, 127, 7, 0}, "fader 3 1.000;fader 3 0.000;"}, // running status
        {{0xB0, 16, 64, 48, 0}, "jog 8192;"},                   // MSB, then LSB
        {{0x82, 60, 64}, "pad 2 0;"},
    };
    QString expected;
    for (const auto& k : cases) {
        fake.port->sendWire(k.wire);
        expected += k.added;
        if (!expected.isEmpty()) {
            EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == expected; }))
                << expected.toStdString() << " got " << c.last(map).toStdString();
        }
    }
    EXPECT_EQ(input.dropped(), 0u);
    in->stop();

    // Reloading gives the device object a new soft id.
    c.loaded = 0;
    c.thread.requestLoad(QUrl::fromLocalFile(c.script), QUrl::fromLocalFile(dir.filePath("FR2_Assignments.qml")));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.loaded != 0; }));
    EXPECT_EQ(Thread::nextDeviceSoftId(), softId + 2);
    EXPECT_TRUE(c.thread.stop());
}
} // namespace

namespace
{
// A script edited in place on its thread is rebuilt from its tree: the device
// object takes its assignment object with it and keeps its soft id, and a
// save writes what runs.
TEST(ScriptThread, EditedScriptsAreRebuiltAndSavedFromTheirTrees)
{
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    Controller c(map, "Edit", dir, kFrontDeviceScript, kAssignmentScript);
    ASSERT_EQ(c.read(map, "/Seen"), "Front Edit|number");
    const int softId = Thread::nextDeviceSoftId();
    std::atomic<int> assignments{0}, devices{0}, saves{0};
    QObject::connect(&c.thread, &Thread::assignmentObjectChanged, [&] { ++assignments; });
    QObject::connect(&c.thread, &Thread::deviceObjectChanged, [&] { ++devices; });
    QObject::connect(&c.thread, &Thread::saveFinished, [&](bool ok) { saves += ok ? 1 : 100; });

    std::promise<bool> edited;
    c.thread.runOnScriptThread([&] {
        bool found = false;
        for (auto& p : c.thread.deviceScript()->document().properties)
            if (p.name == "deviceInfo") {
                p.value = "\"Edited\"";
                found = true;
            }
        edited.set_value(found);
    });
    ASSERT_TRUE(edited.get_future().get());
    c.thread.requestDeviceReload();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return assignments == 1; }));
    EXPECT_EQ(c.read(map, "/Seen"), "Edited|number");
    EXPECT_EQ(devices.load(), 1);
    EXPECT_EQ(Thread::nextDeviceSoftId(), softId);

    c.thread.requestAssignmentReload();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return assignments == 2; }));
    EXPECT_EQ(c.read(map, "/Seen"), "Edited|number");
    EXPECT_EQ(devices.load(), 1);

    // The rebuilt objects still get the controller's input.
    ASSERT_TRUE(c.thread.postMidi(message({0x92, 60, 100})));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "pad 2 100;"; })) << c.last(map).toStdString();
    ASSERT_TRUE(c.thread.postMidi(message({0x90, 1, 9})));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "pad 2 100;device note 9;"; }));

    c.thread.requestSave(dir.filePath("Saved"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return saves != 0; }));
    EXPECT_EQ(saves.load(), 1);
    QFile device(dir.filePath("Saved_Device.qml")), assignment(dir.filePath("Saved_Assignments.qml"));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly) && assignment.open(QIODevice::ReadOnly));
    const QByteArray deviceText = device.readAll(), assignmentText = assignment.readAll();
    EXPECT_TRUE(deviceText.contains("\"Edited\"")) << deviceText.toStdString();
    EXPECT_FALSE(deviceText.contains("Front"));
    EXPECT_TRUE(deviceText.contains("QtQml 2.15"));
    EXPECT_TRUE(assignmentText.contains("kivAssignments 1.0")) << assignmentText.toStdString();
    EXPECT_TRUE(assignmentText.contains("MidiAssignment"));
    EXPECT_TRUE(c.thread.stop());
}
} // namespace
