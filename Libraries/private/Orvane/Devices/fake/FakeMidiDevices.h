// Stand-ins for the sequencer and its ports, used by the tests and by a
// desktop run without a sequencer.
//
// FakeMidiSequencer holds clients with one port each: the ports of other
// clients (a controller plugged in) and the clients the program opens for its
// own devices, named after them, as on the real sequencer. FakeMidiEnumerator
// scans it with the real enumerator's scan, so device objects come and go as
// they do on the unit: a port is found at the next scan, a device made for a
// port stays the same object while the port exists, and a device whose port
// went is closed and dropped. What a controller sends goes from its port to
// every input device that is open on it, event by event, as the sequencer
// hands an event to every subscriber; a test that keeps talking to a device
// object the enumerator dropped is therefore not heard.
//
// Threads: ports send from any thread; delivery on each input's reader
// thread; start, stop, scans and destruction on the owner's thread.
#pragma once

#include "Devices/MidiInputAssembler.h"
#include "Devices/MidiPortEnumerator.h"
#include "Devices/kivMidiDevice.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class FakeMidiInDevice;

// The sequencer events of wire bytes: whole messages, and SysEx in chunks of
// at most `chunk` bytes, as the sequencer splits them.
void forEachSequencerEvent(const std::vector<uint8_t>& wire, size_t chunk,
                           const std::function<void(MidiInputAssembler::EventKind, std::vector<uint8_t>)>& event);

// A port of a client of the stand-in sequencer.
class FakeMidiPort : public kiv::refcounted
{
public:
    FakeMidiPort(int client, int port, std::string name, bool readable, bool writable, bool midi)
        : m_client(client), m_port(port), m_name(std::move(name)), m_readable(readable), m_writable(writable), m_midi(midi)
    {}

    int client() const { return m_client; }
    int port() const { return m_port; }
    const std::string& name() const { return m_name; }
    bool readable() const { return m_readable; }
    bool writable() const { return m_writable; }
    bool midi() const { return m_midi; }

    // The controller sends: one sequencer event, or wire bytes.
    void send(MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes);
    void sendWire(const std::vector<uint8_t>& wire, size_t chunk = 256);
    // Called with every message an output sends to this port, after it is kept.
    void setResponder(std::function<void(const std::vector<uint8_t>&)> responder);
    // What outputs sent to this port.
    std::vector<std::vector<uint8_t>> received() const;

    // The devices' side: an open input subscribes; an output delivers.
    bool subscribe(FakeMidiInDevice* input);
    void unsubscribe(FakeMidiInDevice* input);
    void deliver(const std::vector<uint8_t>& bytes);
    // Unplugged: the subscriptions end and nothing flows either way.
    void disconnect();
    bool connected() const;

private:
    const int m_client, m_port;
    const std::string m_name;
    const bool m_readable, m_writable, m_midi;
    mutable std::mutex m_mutex;
    bool m_connected = true;
    std::vector<FakeMidiInDevice*> m_subscribers;
    std::vector<std::vector<uint8_t>> m_received;
    std::function<void(const std::vector<uint8_t>&)> m_responder;
};

class FakeMidiSequencer : public kiv::refcounted
{
public:
    // A new client named `clientName` with one port; client ids count up
    // from 128, as the sequencer gives them to applications.
    kiv::refptr<FakeMidiPort> addClient(const std::string& clientName, const std::string& portName, bool readable,
                                        bool writable, bool midi = true);
    // A client without ports (an enumerator's own).
    int addEmptyClient(const std::string& clientName);
    void removeClient(int client);
    std::vector<MidiSystemPort> ports() const;
    bool portExists(int client, int port) const;
    kiv::refptr<FakeMidiPort> port(int client, int port) const;
    size_t clientCount() const;

private:
    struct Client
    {
        std::string name;
        kiv::refptr<FakeMidiPort> port; // null for a client without ports
    };
    mutable std::mutex m_mutex;
    int m_nextClient = 128;
    std::map<int, Client> m_clients;
};

// The client a device opens for itself on the sequencer, named after the
// device, with the port it uses; gone with the device.
class FakeOwnClient
{
public:
    FakeOwnClient(kiv::refptr<FakeMidiSequencer> sequencer, const std::string& name, bool readable, bool writable);
    ~FakeOwnClient();
    FakeOwnClient(const FakeOwnClient&) = delete;
    FakeOwnClient& operator=(const FakeOwnClient&) = delete;
    int id() const { return m_id; }

private:
    const kiv::refptr<FakeMidiSequencer> m_sequencer;
    int m_id = -1;
};

// An input port. Made by the enumerator for a port of the sequencer, it opens
// a client of its own named after itself and, while open, hears the port;
// made with a name alone it hears only what is injected.
class FakeMidiInDevice : public kivMidiInDevice
{
public:
    explicit FakeMidiInDevice(std::string name, kiv::refptr<FakeMidiPort> port = {},
                              kiv::refptr<FakeMidiSequencer> sequencer = {});
    ~FakeMidiInDevice() override;

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    // False with a null callback, on an open port, or when the port is gone
    // (the callback is kept all the same).
    bool start(kivDeviceCallback* callback) override;
    bool stop() override;
    kivDeviceCallback* callback() const override { return m_callback; }

    // One sequencer event for this input alone. Events of a closed port are
    // lost, as the sequencer sends nothing to a port nobody subscribed.
    void inject(MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes);
    void injectWire(const std::vector<uint8_t>& wire, size_t chunk = 256);

    bool isOpen() const;
    bool readerRunning() const;
    // How many times a start found the port closed.
    int starts() const;
    const FakeMidiPort* port() const { return m_port.get(); }
    int ownClient() const { return m_ownClient.id(); }

private:
    void read();

    struct Event
    {
        MidiInputAssembler::EventKind kind;
        std::vector<uint8_t> bytes;
    };
    const std::string m_name;
    const kiv::refptr<FakeMidiPort> m_port;
    // Other clients could write to it; the enumerator must never take it for a controller.
    FakeOwnClient m_ownClient;
    kivDeviceCallback* m_callback = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Event> m_events;
    bool m_running = false;
    int m_starts = 0;
    std::thread m_reader;
    MidiInputAssembler m_assembler;
};

// An output port: records every message and hands it to its port, which may
// answer like a controller.
class FakeMidiOutDevice : public kivMidiOutDevice
{
public:
    explicit FakeMidiOutDevice(std::string name, kiv::refptr<FakeMidiPort> port = {},
                               kiv::refptr<FakeMidiSequencer> sequencer = {});

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    bool start(kivDeviceCallback*) override { return true; }
    bool stop() override { return false; }
    void sendMessage(const std::vector<uint8_t>& bytes) override;

    std::vector<std::vector<uint8_t>> sent() const;
    const FakeMidiPort* port() const { return m_port.get(); }
    int ownClient() const { return m_ownClient.id(); }

private:
    const std::string m_name;
    const kiv::refptr<FakeMidiPort> m_port;
    FakeOwnClient m_ownClient; // with the port it sends from
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_sent;
};

class FakeMidiEnumerator : public MidiPortEnumerator
{
    Q_OBJECT

public:
    // Opens its own client and scans once, as the real one does.
    FakeMidiEnumerator();
    ~FakeMidiEnumerator() override;

    // A port of a new client, found at the next scan. A controller's port
    // both feeds an input and takes an output's messages.
    kiv::refptr<FakeMidiPort> plug(const std::string& portName, bool readable = true, bool writable = true,
                                   bool midi = true);
    kiv::refptr<FakeMidiPort> plugIn(const std::string& portName) { return plug(portName, true, false); }
    kiv::refptr<FakeMidiPort> plugOut(const std::string& portName) { return plug(portName, false, true); }
    // The port leaves the sequencer: nothing flows from then on, and its
    // devices go at the next scan.
    void unplug(const kiv::refptr<FakeMidiPort>& port);

    // The devices the table holds for a port now; null when none.
    kiv::refptr<FakeMidiInDevice> inputOf(const FakeMidiPort& port) const;
    kiv::refptr<FakeMidiOutDevice> outputOf(const FakeMidiPort& port) const;
    FakeMidiSequencer& sequencer() const { return *m_sequencer; }

protected:
    bool sequencerOpen() const override { return true; }
    int ownClient() const override { return m_ownClient; }
    std::vector<MidiSystemPort> listPorts() const override { return m_sequencer->ports(); }
    bool portExists(int client, int port) const override { return m_sequencer->portExists(client, port); }
    int ownClientOf(const kivDevice& device) const override;
    kiv::refptr<kivDevice> makeInput(const std::string& name, const MidiSystemPort& port) override;
    kiv::refptr<kivDevice> makeOutput(const std::string& name, const MidiSystemPort& port) override;

private:
    const kiv::refptr<FakeMidiSequencer> m_sequencer = kiv::makeRef<FakeMidiSequencer>();
    int m_ownClient = -1;
};

// A controller with one port that answers the identity request with `reply`,
// split into SysEx chunks of `chunk` bytes. Its devices are the ones the
// enumerator holds for the port at the time of asking.
struct FakeMidiController
{
    kiv::refptr<FakeMidiEnumerator> enumerator;
    kiv::refptr<FakeMidiPort> port;

    kiv::refptr<FakeMidiInDevice> in() const { return enumerator->inputOf(*port); }
    kiv::refptr<FakeMidiOutDevice> out() const { return enumerator->outputOf(*port); }

    static FakeMidiController plug(FakeMidiEnumerator& enumerator, const std::string& portName,
                                   std::vector<uint8_t> reply, size_t chunk = 256);
};

// The universal identity request.
inline const std::vector<uint8_t> kMidiIdentityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
