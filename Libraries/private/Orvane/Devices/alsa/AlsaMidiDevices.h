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

#include "Devices/kivMidiDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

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

class AlsaMidiEnumerator : public kivDeviceEnumerator
{
public:
    AlsaMidiEnumerator();
    ~AlsaMidiEnumerator() override;

    // Whether this machine has a sequencer at all.
    static bool sequencerAvailable();

    std::vector<kiv::refptr<kivDevice>> getDevices() const override;
    kivDevice* getDefaultDevice(int32_t) const override { return nullptr; }
    kivDevice* findDeviceByName(const std::string& name) const override;
    bool isMidiEnumerator() const override { return true; }
    void scanDevices() override;
    void setHotPlugIgnored(bool ignored) override { m_ignoreHotPlug = ignored; }
    bool hotPlugIgnored() const { return m_ignoreHotPlug; }

private:
    struct Sequencer;
    std::unique_ptr<Sequencer> m_sequencer;
    mutable std::mutex m_mutex;
    std::map<std::string, kiv::refptr<kivDevice>> m_devices;
    bool m_ignoreHotPlug = false;
};
