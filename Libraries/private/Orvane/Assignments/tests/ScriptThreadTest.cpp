#include "Assignments/ScriptThread.h"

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

struct Controller
{
    explicit Controller(const kiv::refptr<StateMap>& map, const QString& name, const QTemporaryDir& dir)
        : path("/Client/Assignments/" + name)
        , thread(Thread::Setup{map, name, path, {}, {}, nullptr, {}, {}})
    {
        map->createProperty((path + "/Last").toStdString(), State::makeString(), true);
        script = dir.filePath(name + "_Device.qml");
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kDeviceScript);
        f.close();
        QObject::connect(&thread, &Thread::loadFinished, [this](bool ok) { loaded = ok ? 1 : -1; });
        thread.startAndWait();
        thread.requestLoad(QUrl::fromLocalFile(script));
        EXPECT_TRUE(kiv::testing::waitFor([this] { return loaded != 0; }));
        EXPECT_EQ(loaded.load(), 1);
    }
    QString last(const kiv::refptr<StateMap>& map) const
    {
        return StateMap::getPropertyString(map.get(), (path + "/Last").toStdString()).toString();
    }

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
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    slow.thread.runOnScriptThread([released] { released.wait(); });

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
    fake.in->injectWire({0xB3, 0x10, 0x40, 0x11, 0x41}); // running status
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "cc 3 17 65"; })) << c.last(map).toStdString();
    fake.in->injectWire({0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7}, 2);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.last(map) == "sysex 0xf0 0x01 0x02 0x03 0x04 0xf7 "; }))
        << c.last(map).toStdString();
    EXPECT_EQ(input.dropped(), 0u);
    in->stop();
}
} // namespace
