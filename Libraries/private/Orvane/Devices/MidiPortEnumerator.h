// The enumerator of MIDI ports: every port another client of the sequencer
// offers becomes an input device, an output device or both, kept in a table
// under a unique name. A scan adds the ports it has not seen, drops those
// that are gone and keeps every other device object as it is, so whoever
// holds a port (an identified controller, its adapter) keeps hearing it
// however often the list is scanned. Every scan is framed by the list events
// "going to change" and "changed".
//
// Hot-plug: the hot-plug service reports sound devices coming and going; each
// report (unless ignored) restarts a single-shot timer, and the scan runs when
// it fires, kRescanDelay after the last report of a burst.
//
// The sequencer below is reached through the four operations subclasses
// give: the ALSA enumerator and the test stand-in share everything else.
//
// Threads: made, scanned and destroyed on the main thread, whose event loop
// runs the timer; hot-plug reports arrive on any thread and are handed to it.
// The table is guarded for the readers of other threads; observers are told
// without the table's lock held.
#pragma once

#include "Devices/kivMidiDevice.h"

#include "Drives/kivDeviceHotPlugger.h"

#include <QLoggingCategory>
#include <QObject>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class QTimer;

Q_DECLARE_LOGGING_CATEGORY(lcMidiEnumerator)

// One port of another client, as the sequencer lists it.
struct MidiSystemPort
{
    int client = -1;
    std::string clientName;
    int port = -1;
    std::string name;
    bool midi = false;     // of a MIDI type (generic or synthesizer)
    bool readable = false; // read and subscribe-read: it can feed an input
    bool writable = false; // write and subscribe-write: an output can send to it
};

class MidiPortEnumerator : public QObject, public kivDeviceEnumerator, public kivDeviceHotPluggerObserver
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRescanDelay{3000};

    ~MidiPortEnumerator() override;

    std::vector<kiv::refptr<kivDevice>> getDevices() const override;
    kivDevice* getDefaultDevice(int32_t) const override { return nullptr; }
    kivDevice* findDeviceByName(const std::string& name) const override;
    bool isMidiEnumerator() const override { return true; }
    // A scan like every other: ports still there keep their device objects.
    void scanDevices() override { updateDevices(); }
    void setHotPlugIgnored(bool ignored) override { m_ignoreHotPlug = ignored; }
    bool hotPlugIgnored() const { return m_ignoreHotPlug; }

    // Any thread: a sound device came or went (types below
    // NOTIFY_AUDIO_DEVICE_ADDED); the path is not used.
    void notifyDeviceChanged(NotificationType type, const QString& path) override;

    // Main thread: whether a rescan waits for its timer, and how long the
    // timer waits (tests shorten it).
    bool rescanPending() const;
    std::chrono::milliseconds rescanDelay() const;
    void setRescanDelay(std::chrono::milliseconds delay);

public slots:
    // One scan.
    void updateDevices();

protected:
    MidiPortEnumerator();

    // The sequencer below. Whether the enumerator's own client is open (no
    // scan reaches the sequencer otherwise); the ports of every client after
    // the system client, clients in increasing order; whether a port still
    // exists; the client the program opened for a device it made (-1 none).
    virtual bool sequencerOpen() const = 0;
    virtual int ownClient() const = 0;
    virtual std::vector<MidiSystemPort> listPorts() const = 0;
    virtual bool portExists(int client, int port) const = 0;
    virtual int ownClientOf(const kivDevice& device) const = 0;
    // A new device for a port, named `name`.
    virtual kiv::refptr<kivDevice> makeInput(const std::string& name, const MidiSystemPort& port) = 0;
    virtual kiv::refptr<kivDevice> makeOutput(const std::string& name, const MidiSystemPort& port) = 0;

private:
    struct Entry
    {
        bool output = false;
        int client = -1;
        int port = -1;
        kiv::refptr<kivDevice> device;
    };
    // Adds a device for the port unless the table holds one of that
    // direction for the same client and port.
    void addPort(bool output, const MidiSystemPort& port);

    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_devices;
    std::atomic<bool> m_ignoreHotPlug{false};
    // Lives on the main thread; handed to it to be deleted when the
    // enumerator goes elsewhere (its last reference may go on any thread).
    QTimer* m_timer;
};
