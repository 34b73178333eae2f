#include "Devices/MidiDeviceIdentifier.h"
#include "Devices/fake/FakeMidiDevices.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The reply of a known controller: manufacturer 0x47, family 0x11 0x22.
const Bytes kKnownReply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0x11, 0x22, 0x01, 0x00, 0xF7};
const Bytes kOtherReply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0x01, 0x02, 0x01, 0x00, 0xF7};

kivDeviceDescription knownController()
{
    kivDeviceDescription d;
    d.name = "Halden MX4";
    d.attributes = {{"Manufacturer", "Halden"}};
    d.settingsByKind[MidiDeviceIdentifier::kMidiClass] = {{"DeviceInquiryResponse", "7E ?? 06 02 47 11 22"}};
    return d;
}

// Records what an input delivers, on its reader thread.
class Recorder : public kivDeviceCallback
{
public:
    void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* messages) override
    {
        std::lock_guard lock(m_mutex);
        for (int32_t i = 0; i < count; ++i)
            m_received.emplace_back(device->getName(), messages[i].bytes);
    }
    std::vector<std::pair<std::string, Bytes>> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    size_t count() const { return received().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Bytes>> m_received;
};

struct Rig
{
    kiv::refptr<FakeMidiEnumerator> enumerator = kiv::makeRef<FakeMidiEnumerator>();
    kiv::refptr<kivDeviceManager> manager = kiv::makeRef<kivDeviceManager>(nullptr);
    Rig() { manager->addEnumerator(enumerator); }
    void scan() { enumerator->scanDevices(); }

    MidiDeviceIdentifier identifier(std::vector<kivDeviceDescription> descriptions)
    {
        return MidiDeviceIdentifier(manager, std::move(descriptions), {"F0 7E 7F 06 01 F7"},
                                    MidiDeviceIdentifier::Timing{0ms, 100ms});
    }
};

TEST(MidiIdentification, KnownControllerBecomesOneDeviceUnderItsDescriptionsName)
{
    Rig rig;
    // Replies split into 4-byte chunks must still arrive whole.
    auto known = FakeMidiController::plug(*rig.enumerator, "MX4 MIDI 1", kKnownReply, 4);
    auto silent = FakeMidiController::plug(*rig.enumerator, "Synth", {});
    auto unknown = FakeMidiController::plug(*rig.enumerator, "Other", kOtherReply);
    rig.scan();
    auto identifier = rig.identifier({knownController()});

    const auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 1u);
    const auto& d = devices[0];
    EXPECT_EQ(d->name(), "Halden MX4");
    EXPECT_EQ(d->portName, "MX4 MIDI 1");
    ASSERT_EQ(d->inputs.size(), 1u);
    ASSERT_EQ(d->outputs.size(), 1u);
    EXPECT_EQ(d->inputs[0]->device().get(), known.in().get());
    EXPECT_EQ(d->outputs[0]->device().get(), known.out().get());
    EXPECT_EQ(d->inquiryResponse(), midiBytesToHexText(kKnownReply));
    EXPECT_EQ(d->attributes.at("Manufacturer"), "Halden");
    EXPECT_EQ(d->settingsByKind.at(1).at("InquiryResponse"), midiBytesToHexText(kKnownReply));
    EXPECT_EQ(known.port->received(), std::vector<Bytes>{kMidiIdentityRequest});
    // Inputs nobody used before are closed again.
    EXPECT_FALSE(known.in()->isOpen());
    EXPECT_FALSE(silent.in()->isOpen());
}

TEST(MidiIdentification, KeepsEarlierResultsUnlessAskedToRedoAll)
{
    Rig rig;
    auto known = FakeMidiController::plug(*rig.enumerator, "MX4", kKnownReply);
    rig.scan();
    auto identifier = rig.identifier({knownController()});
    const auto first = identifier.identify();
    ASSERT_EQ(first.size(), 1u);

    const auto second = identifier.identify();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].get(), first[0].get());
    EXPECT_EQ(known.port->received().size(), 1u) << "a kept device's ports are not asked again";

    identifier.setReidentifyAll(true);
    const auto third = identifier.identify();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NE(third[0].get(), first[0].get());
    EXPECT_EQ(known.port->received().size(), 2u);

    // Once the controller is gone its old result is dropped.
    identifier.setReidentifyAll(false);
    rig.enumerator->unplug(known.port);
    rig.scan();
    EXPECT_TRUE(identifier.identify().empty());
    known = {};
    EXPECT_FALSE(third[0]->inputs[0]->device()) << "identified ports never keep their device alive";
}

// A port that left and another that came under its name between two
// identifications is another port: the earlier result, paired with the one
// that left, must not be kept.
TEST(MidiIdentification, APortReplacedUnderTheSameNameIsIdentifiedAgain)
{
    Rig rig;
    auto first = FakeMidiController::plug(*rig.enumerator, "MX4", kKnownReply);
    rig.scan();
    auto identifier = rig.identifier({knownController()});
    ASSERT_EQ(identifier.identify().size(), 1u);

    rig.enumerator->unplug(first.port);
    rig.scan();
    auto again = FakeMidiController::plug(*rig.enumerator, "MX4", kKnownReply);
    rig.scan();
    ASSERT_EQ(again.in()->getName(), "Midi::In::MX4");

    const auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->inputs[0]->device().get(), again.in().get());
    EXPECT_EQ(devices[0]->outputs[0]->device().get(), again.out().get());
    EXPECT_EQ(again.port->received(), std::vector<Bytes>{kMidiIdentityRequest});
}

TEST(MidiIdentification, InputInUseGetsItsCallbackBack)
{
    Rig rig;
    auto known = FakeMidiController::plug(*rig.enumerator, "MX4", kKnownReply);
    auto pedalPort = rig.enumerator->plugIn("Pedal");
    rig.scan();
    auto lone = rig.enumerator->inputOf(*pedalPort);
    Recorder script, pedal;
    ASSERT_TRUE(known.in()->start(&script));
    ASSERT_TRUE(lone->start(&pedal));
    auto identifier = rig.identifier({knownController()});
    ASSERT_EQ(identifier.identify().size(), 1u);
    EXPECT_EQ(known.in()->callback(), &script);
    EXPECT_EQ(lone->callback(), &pedal);
    EXPECT_EQ(script.count(), 0u) << "the reply went to the identification, not to the script";

    known.port->sendWire({0x90, 0x3C, 0x7F});
    ASSERT_TRUE(kiv::testing::waitFor([&] { return script.count() == 1; }));
}

TEST(MidiIdentification, WithoutMidiDescriptionsPortsPairByName)
{
    Rig rig;
    auto a = FakeMidiController::plug(*rig.enumerator, "Deck A", {});
    auto b = FakeMidiController::plug(*rig.enumerator, "Deck B", {});
    auto alone = rig.enumerator->plugOut("Lights");
    rig.scan();
    kivDeviceDescription audioOnly;
    audioOnly.name = "Card";
    audioOnly.settingsByKind[0] = {};
    auto identifier = rig.identifier({audioOnly});

    auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 2u);
    std::sort(devices.begin(), devices.end(), [](const auto& x, const auto& y) { return x->name() < y->name(); });
    EXPECT_EQ(devices[0]->name(), "Deck A");
    EXPECT_EQ(devices[0]->inputs[0]->device().get(), a.in().get());
    EXPECT_EQ(devices[0]->outputs[0]->device().get(), a.out().get());
    EXPECT_EQ(devices[1]->name(), "Deck B");
    EXPECT_EQ(devices[1]->outputs[0]->device().get(), b.out().get());
    EXPECT_TRUE(a.port->received().empty()) << "pairing by name sends nothing";
}

TEST(MidiIdentification, WithoutManagerNothingIsIdentified)
{
    MidiDeviceIdentifier identifier(nullptr, {knownController()}, {"F0 7E 7F 06 01 F7"});
    EXPECT_TRUE(identifier.identify().empty());
}

TEST(MidiPorts, UnpluggingMidMessageLosesNothingElseAndFreesItsThread)
{
    Rig rig;
    auto a = FakeMidiController::plug(*rig.enumerator, "A", {});
    auto b = FakeMidiController::plug(*rig.enumerator, "B", {});
    rig.scan();
    const auto aIn = a.in();
    Recorder recorder;
    ASSERT_TRUE(aIn->start(&recorder));
    ASSERT_TRUE(b.in()->start(&recorder));

    a.port->send(MidiInputAssembler::EventKind::SysEx, {0xF0, 0x47, 0x01});
    b.port->send(MidiInputAssembler::EventKind::SysEx, {0xF0, 0x41});
    rig.enumerator->unplug(a.port);
    a.port->send(MidiInputAssembler::EventKind::SysEx, {0x02, 0xF7}); // after the unplug: goes nowhere
    rig.scan();
    EXPECT_FALSE(aIn->readerRunning()) << "the scan closes a port that left";
    EXPECT_FALSE(a.in());
    EXPECT_FALSE(aIn->start(&recorder)) << "a port that left cannot be opened again";

    b.port->send(MidiInputAssembler::EventKind::SysEx, {0x10, 0xF7});
    b.port->sendWire({0xB0, 0x07, 0x64, 0x08, 0x00, 0xE0, 0x00, 0x40});
    ASSERT_TRUE(kiv::testing::waitFor([&] { return recorder.count() == 4; }));
    const std::vector<std::pair<std::string, Bytes>> expected{
        {"Midi::In::B", {0xF0, 0x41, 0x10, 0xF7}},
        {"Midi::In::B", {0xB0, 0x07, 0x64}},
        {"Midi::In::B", {0xB0, 0x08, 0x00}},
        {"Midi::In::B", {0xE0, 0x00, 0x40}},
    };
    EXPECT_EQ(recorder.received(), expected);
    EXPECT_TRUE(b.in()->stop());
    EXPECT_FALSE(b.in()->stop());
}

TEST(MidiPorts, StartRefusesNullCallbackAndOpenPort)
{
    auto in = kiv::makeRef<FakeMidiInDevice>("Midi::In::X");
    Recorder r;
    EXPECT_FALSE(in->start(nullptr));
    EXPECT_TRUE(in->start(&r));
    EXPECT_FALSE(in->start(&r));
    EXPECT_EQ(in->starts(), 1);
}

TEST(MidiPorts, NamesStayUniqueAndScansAreFramed)
{
    Rig rig;
    const auto pads = {rig.enumerator->plugIn("Pad"), rig.enumerator->plugIn("Pad"), rig.enumerator->plugIn("Pad")};
    const auto out = rig.enumerator->plugOut("Pad");

    struct Listener : kivDeviceListObserver
    {
        std::vector<int> events;
        std::vector<kivDeviceListObservable*> senders;
        void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender) override
        {
            events.push_back(type);
            senders.push_back(sender);
        }
    } listener;
    rig.manager->addObserver(&listener);
    rig.scan();
    EXPECT_EQ(listener.events, (std::vector<int>{MidiDevicesChanging, MidiDevicesChanged}));
    for (auto* s : listener.senders)
        EXPECT_EQ(s, static_cast<kivDeviceListObservable*>(rig.manager.get()));
    std::vector<std::string> names;
    for (const auto& pad : pads)
        names.push_back(rig.enumerator->inputOf(*pad)->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Midi::In::Pad", "Midi::In::Pad_", "Midi::In::Pad__"}));
    EXPECT_EQ(rig.enumerator->outputOf(*out)->getName(), "Midi::Out::Pad");
    EXPECT_EQ(rig.manager->devices(kivDevice::MidiOutput).size(), 1u);
    EXPECT_EQ(rig.manager->devices(kivDevice::MidiInput).size(), 3u);
    rig.manager->removeObserver(&listener);
}
} // namespace
