#include "Assignments/QmlMidiDevice.h"
#include "Assignments/ScriptThread.h"

#include "Devices/fake/FakeMidiDevices.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kivAssignments::Midi;

namespace
{
using Bytes = std::vector<uint8_t>;

// A controller with two outputs, one of which has gone away.
struct TwoOutputs
{
    TwoOutputs()
    {
        device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(kiv::refptr<kivMidiOutDevice>(first)));
        auto gone = kiv::makeRef<FakeMidiOutDevice>("gone");
        device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(kiv::refptr<kivMidiOutDevice>(gone)));
        device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(kiv::refptr<kivMidiOutDevice>(second)));
    }
    kiv::refptr<FakeMidiOutDevice> first = kiv::makeRef<FakeMidiOutDevice>("first");
    kiv::refptr<FakeMidiOutDevice> second = kiv::makeRef<FakeMidiOutDevice>("second");
    kiv::refptr<kivIdentifiedMidiDevice> device = kiv::makeRef<kivIdentifiedMidiDevice>();
};

TEST(QmlMidiDevice, EachSendBuildsOneMessageForEveryLiveOutput)
{
    TwoOutputs c;
    QmlMidiDevice midi(c.device, nullptr);
    const struct
    {
        std::function<void()> send;
        std::vector<Bytes> sent;
    } cases[] = {
        {[&] { midi.sendNoteOn(0, 60, 127); }, {{0x90, 0x3C, 0x7F}}},
        {[&] { midi.sendNoteOn(1, 60, 0); }, {{0x91, 0x3C, 0x00}}},
        {[&] { midi.sendNoteOff(15, 1); }, {{0x8F, 0x01, 0x00}}},
        {[&] { midi.sendControlChange(2, 7, 300); }, {{0xB2, 0x07, 0x2C}}}, // not masked to 7 bits
        {[&] { midi.sendPitch(0, 0.5f); }, {{0xE0, 0x00, 0x40}}},
        {[&] { midi.sendPitch(0, 1.0f); }, {{0xE0, 0x7F, 0x7F}}},
        {[&] { midi.sendPitch(0, 0.0f); }, {{0xE0, 0x00, 0x00}}},
        {[&] { midi.sendProgram(2, 5); }, {{0xC2, 0x05}}},
        {[&] { midi.sendAftertouch(0, 200, 300); }, {{0xA0, 0x48, 0x2C}}},
        {[&] { midi.sendSysEx("  7E 7F 06 01 \n"); }, {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}},
        {[&] { midi.sendByteArrays({QByteArray("\xB0\x01\x02", 3), QByteArray("\xF8", 1)}); },
         {{0xB0, 0x01, 0x02}, {0xF8}}},
    };
    for (const auto& k : cases) {
        const size_t before = c.first->sent().size();
        k.send();
        const auto first = c.first->sent();
        const auto second = c.second->sent();
        ASSERT_EQ(first.size(), before + k.sent.size());
        EXPECT_EQ(std::vector<Bytes>(first.begin() + long(before), first.end()), k.sent);
        EXPECT_EQ(second, first);
    }
}

TEST(QmlMidiDevice, ADisabledDeviceSendsNothingAndSaysSoOnce)
{
    TwoOutputs c;
    QmlMidiDevice midi(c.device, nullptr);
    QSignalSpy changed(&midi, &QmlMidiDevice::enabledChanged);
    midi.setEnabled(false);
    midi.setEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    midi.sendNoteOn(0, 1, 2);
    midi.sendSysEx("01");
    EXPECT_TRUE(c.first->sent().empty());
    midi.setEnabled(true);
    midi.sendNoteOn(0, 1, 2);
    EXPECT_EQ(c.first->sent().size(), 1u);
}

TEST(QmlMidiDevice, ScriptsSendThroughMidiOnTheirThread)
{
    QTemporaryDir dir;
    TwoOutputs c;
    auto map = kiv::testing::makeTestStateMap();
    const QString script = dir.filePath("Send_Device.qml");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("import QtQml 2.15\nQtObject {\n"
            "  function note(t, ch, n, v) { Midi.sendNoteOn(ch, n, 127); return true }\n}\n");
    f.close();
    Thread thread(Thread::Setup{map, "Send", "/Client/Assignments/Send", {}, {}, nullptr, c.device, {}});
    std::atomic<int> loaded{0};
    QObject::connect(&thread, &Thread::loadFinished, [&](bool ok) { loaded = ok ? 1 : -1; });
    thread.startAndWait();
    thread.requestLoad(QUrl::fromLocalFile(script));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return loaded != 0; }));
    ASSERT_EQ(loaded.load(), 1);
    kivMidiMessage m;
    m.bytes = {0x93, 0x24, 0x01};
    thread.postMidi(m);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return c.second->sent().size() == 1; }));
    EXPECT_EQ(c.second->sent().front(), (Bytes{0x93, 0x24, 0x7F}));
    EXPECT_TRUE(thread.stop());
}
} // namespace
