// The host's MIDI half: the inputs nobody else took are started with the
// host's callback and listed in "MidiInDevices", and their messages reach the
// client. The ports are stand-ins of this layer; the real ones live above it.
#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/Audio/Host/tests/HostTestSupport.h"

#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

class Port : public kivMidiDevice
{
public:
    Port(std::string name, int32_t type) : m_name(std::move(name)), m_type(type) {}
    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    int32_t getType() const override { return m_type; }
    bool start(kivDeviceCallback* callback) override
    {
        if (callback == nullptr || m_callback != nullptr)
            return false;
        m_callback = callback;
        return true;
    }
    bool stop() override
    {
        const bool was = m_callback != nullptr;
        m_callback = nullptr;
        return was;
    }
    kivDeviceCallback* callback() const { return m_callback; }

private:
    std::string m_name;
    int32_t m_type;
    kivDeviceCallback* m_callback = nullptr;
};

class Enumerator : public kivDeviceEnumerator
{
public:
    std::vector<kiv::refptr<kivDevice>> getDevices() const override
    {
        std::vector<kiv::refptr<kivDevice>> all;
        for (const auto& [name, port] : ports)
            all.push_back(port);
        return all;
    }
    kivDevice* getDefaultDevice(int32_t) const override { return nullptr; }
    kivDevice* findDeviceByName(const std::string& name) const override
    {
        auto it = ports.find(name);
        return it == ports.end() ? nullptr : it->second.get();
    }
    bool isMidiEnumerator() const override { return true; }
    void scanDevices() override
    {
        notify(MidiDevicesChanging);
        notify(MidiDevicesChanged);
    }
    void setHotPlugIgnored(bool) override {}

    Port* plug(const std::string& name, int32_t type)
    {
        auto port = kiv::makeRef<Port>(name, type);
        ports[name] = port;
        return port.get();
    }
    std::map<std::string, kiv::refptr<Port>> ports;
};

class RecordingClient : public kivClient
{
public:
    void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage*) override
    {
        from = device;
        messages += count;
    }
    bool setSampleRate(uint32_t) override { return true; }
    kivDevice* from = nullptr;
    int messages = 0;
};

QStringList midiInputsOf(const kiv::refptr<Property>& p)
{
    auto t = p ? p->getTranslator<StringListTranslator>() : kiv::refptr<StringListTranslator>();
    return t ? t->entries() : QStringList{"<no list>"};
}

TEST(HostMidi, FreeInputsAreStartedListedAndFeedTheClient)
{
    QTemporaryDir folder;
    auto api = std::make_shared<kivAlsa::FakeAlsaApi>(kivAlsa::FakeAlsaApi::Options{});
    auto midi = kiv::makeRef<Enumerator>();
    Port* free = midi->plug("Midi::In::Pad", kivDevice::MidiInput);
    Port* taken = midi->plug("Midi::In::Mixer", kivDevice::MidiInput);
    Port* out = midi->plug("Midi::Out::Pad", kivDevice::MidiOutput);
    kivDeviceCallback* someoneElse = reinterpret_cast<kivDeviceCallback*>(0x10);
    ASSERT_TRUE(taken->start(someoneElse));

    auto host = kiv::makeRef<kivHost>(
        std::map<std::string, std::string>{{"UserDataDir", folder.path().toStdString()}, {"KnownDeviceList", ""}},
        kiv::testing::makeTestStateMap());
    kivHost::Platform platform;
    platform.alsa = api;
    platform.udev = false;
    platform.midi = midi;
    host->initialize("1.0.0", platform);

    EXPECT_EQ(midiInputsOf(host->property("MidiInDevices")), QStringList{"Midi::In::Pad"});
    EXPECT_EQ(free->callback(), static_cast<kivDeviceCallback*>(host.get()));
    EXPECT_EQ(taken->callback(), someoneElse);
    EXPECT_EQ(out->callback(), nullptr);

    // Messages before a client is attached are dropped; then they reach it.
    free->callback()->processMidi(free, 1, nullptr);
    RecordingClient client;
    host->setClient(&client);
    free->callback()->processMidi(free, 1, nullptr);
    EXPECT_EQ(client.messages, 1);
    EXPECT_EQ(client.from, free);

    // A rescan keeps the host's own inputs listed and takes the new ones.
    Port* plugged = midi->plug("Midi::In::Deck", kivDevice::MidiInput);
    midi->scanDevices();
    EXPECT_EQ(midiInputsOf(host->property("MidiInDevices")), (QStringList{"Midi::In::Deck", "Midi::In::Pad"}));
    EXPECT_EQ(plugged->callback(), static_cast<kivDeviceCallback*>(host.get()));
    // Released by its owner, the taken input is free for the host on the next change.
    taken->stop();
    midi->scanDevices();
    EXPECT_EQ(midiInputsOf(host->property("MidiInDevices")),
              (QStringList{"Midi::In::Deck", "Midi::In::Mixer", "Midi::In::Pad"}));

    host->setClient(nullptr);
    host.reset();
    // No reader thread may call into a host that is gone.
    EXPECT_EQ(free->callback(), nullptr);
    EXPECT_EQ(plugged->callback(), nullptr);
}

} // namespace
