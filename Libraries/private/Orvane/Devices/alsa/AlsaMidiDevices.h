// The MIDI ports of the ALSA sequencer: an input that reads on its own
// real-time reader thread, an output that sends directly, and the enumerator
// that finds the ports of the other sequencer clients. Nothing outside this
// folder includes the sequencer's header.
//
// Threads: construction, start, stop, scans and destruction on the owner's
// thread (the main thread or the identification); delivery on the input's
// reader thread, pinned to CPU 0 at real-time priority through the scheduling
// layer (fatal on the unit when refused, a warning elsewhere). A failure is
// logged and leaves the port closed; nothing is retried.
#pragma once

#include "Devices/MidiPortEnumerator.h"
#include "Devices/kivMidiDevice.h"

#include <memory>
#include <string>
#include <vector>

class AlsaMidiInDevice : public kivMidiInDevice
{
public:
    AlsaMidiInDevice(std::string name, int client, int port);
    ~AlsaMidiInDevice() override;

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    bool start(kivDeviceCallback* callback) override;
    bool stop() override;
    kivDeviceCallback* callback() const override { return m_callback; }

    // The sequencer client this port opened for itself (-1 when none).
    int ownClient() const;

    struct Port;

private:
    const std::string m_name;
    kivDeviceCallback* m_callback = nullptr;
    std::unique_ptr<Port> m_port;
};

class AlsaMidiOutDevice : public kivMidiOutDevice
{
public:
    AlsaMidiOutDevice(std::string name, int client, int port);
    ~AlsaMidiOutDevice() override;

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_name; }
    bool start(kivDeviceCallback*) override { return true; }
    bool stop() override { return false; }
    void sendMessage(const std::vector<uint8_t>& bytes) override;

    int ownClient() const;

    struct Port;

private:
    const std::string m_name;
    std::unique_ptr<Port> m_port;
};

// The enumerator over the ALSA sequencer; the scan itself, the hot-plug
// rescan and the table are MidiPortEnumerator's.
class AlsaMidiEnumerator : public MidiPortEnumerator
{
    Q_OBJECT

public:
    // Opens the enumerator's own client and scans once.
    AlsaMidiEnumerator();
    ~AlsaMidiEnumerator() override;

    // Whether this machine has a sequencer at all.
    static bool sequencerAvailable();

protected:
    bool sequencerOpen() const override;
    int ownClient() const override;
    std::vector<MidiSystemPort> listPorts() const override;
    bool portExists(int client, int port) const override;
    int ownClientOf(const kivDevice& device) const override;
    kiv::refptr<kivDevice> makeInput(const std::string& name, const MidiSystemPort& port) override;
    kiv::refptr<kivDevice> makeOutput(const std::string& name, const MidiSystemPort& port) override;

private:
    struct Sequencer;
    std::unique_ptr<Sequencer> m_sequencer;
};
