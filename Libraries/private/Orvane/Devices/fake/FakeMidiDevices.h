// Stand-ins for the sequencer's ports: an input whose events are injected and
// read on a reader thread of its own, exactly as a sequencer port is, and an
// output that records every byte and may answer like a controller. Used by
// the tests and by a desktop run without a sequencer.
//
// Threads: inject from any thread; delivery on the input's reader thread;
// start, stop and destruction on the owner's thread.
#pragma once

#include "Devices/MidiInputAssembler.h"
#include "Devices/kivMidiDevice.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class FakeMidiInDevice : public kivMidiInDevice
{
public:
    explicit FakeMidiInDevice(std::string name) : m_name(std::move(name)) {}
    ~FakeMidiInDevice() override;

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    bool start(kivDeviceCallback* callback) override;
    bool stop() override;
    kivDeviceCallback* callback() const override { return m_callback; }

    // One sequencer event. Events of a closed port are lost, as the sequencer
    // sends nothing to a port nobody subscribed.
    void inject(MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes);
    // Wire bytes, turned into events as the sequencer does: whole messages, and
    // SysEx in chunks of at most `chunk` bytes.
    void injectWire(const std::vector<uint8_t>& bytes, size_t chunk = 256);

    bool isOpen() const;
    bool readerRunning() const;
    // How many times a start found the port closed.
    int starts() const;

private:
    void read();

    struct Event
    {
        MidiInputAssembler::EventKind kind;
        std::vector<uint8_t> bytes;
    };
    const std::string m_name;
    kivDeviceCallback* m_callback = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Event> m_events;
    bool m_running = false;
    int m_starts = 0;
    std::thread m_reader;
    MidiInputAssembler m_assembler;
};

class FakeMidiOutDevice : public kivMidiOutDevice
{
public:
    explicit FakeMidiOutDevice(std::string name) : m_name(std::move(name)) {}

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    bool start(kivDeviceCallback*) override { return true; }
    bool stop() override { return false; }
    void sendMessage(const std::vector<uint8_t>& bytes) override;

    // Called with every sent message, after it is recorded.
    void setResponder(std::function<void(const std::vector<uint8_t>&)> responder);
    std::vector<std::vector<uint8_t>> sent() const;

private:
    const std::string m_name;
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_sent;
    std::function<void(const std::vector<uint8_t>&)> m_responder;
};

// The enumerator of fake ports: ports are plugged and unplugged by hand, and
// every scan is framed by the list events "going to change" and "changed".
class FakeMidiEnumerator : public kivDeviceEnumerator
{
public:
    std::vector<kiv::refptr<kivDevice>> getDevices() const override;
    kivDevice* getDefaultDevice(int32_t) const override { return nullptr; }
    kivDevice* findDeviceByName(const std::string& name) const override;
    bool isMidiEnumerator() const override { return true; }
    void scanDevices() override;
    void setHotPlugIgnored(bool ignored) override { m_ignoreHotPlug = ignored; }

    // Adds a port under a unique name built from its port name; returns the name.
    kiv::refptr<FakeMidiInDevice> plugIn(const std::string& portName);
    kiv::refptr<FakeMidiOutDevice> plugOut(const std::string& portName);
    // The port stops, as a vanished sequencer port does, and is forgotten.
    void unplug(const std::string& name);

private:
    std::string uniqueName(const std::string& prefix, const std::string& portName) const;

    mutable std::mutex m_mutex;
    std::map<std::string, kiv::refptr<kivDevice>> m_devices;
    bool m_ignoreHotPlug = false;
};

// A controller with one input and one output that answers the identity
// request with `reply`, split into SysEx chunks of `chunk` bytes.
struct FakeMidiController
{
    kiv::refptr<FakeMidiInDevice> in;
    kiv::refptr<FakeMidiOutDevice> out;

    static FakeMidiController plug(FakeMidiEnumerator& enumerator, const std::string& portName,
                                   std::vector<uint8_t> reply, size_t chunk = 256);
};

// The universal identity request.
inline const std::vector<uint8_t> kMidiIdentityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
