// Identification of controllers: the input and output ports of one physical
// controller become one identified device, recognised by its answer to the
// identity request, or, when no description knows any MIDI device, paired by
// the port names alone.
//
// Thread: identify() runs on its caller's thread (the main thread, inside the
// device-list notification) and blocks it: a settling wait per input port and
// up to the reply time-out per output port that does not answer. The receiver
// is called on the reader threads of the input ports.
#pragma once

#include "Devices/kivMidiDevice.h"

#include "Rovuve/Audio/Host/kivDeviceManager.h"
#include "Rovuve/Audio/Host/kivIdentifiedDevice.h"

#include <chrono>
#include <string>
#include <vector>

class kivIdentifiedMidiInPort : public kiv::refcounted
{
public:
    kivIdentifiedMidiInPort(const kiv::refptr<kivMidiInDevice>& device)
        : deviceName(device->getName()), m_device(device)
    {}
    const std::string deviceName;
    // Empty once the enumerator dropped the port: the link never keeps it alive.
    kiv::refptr<kivMidiInDevice> device() const { return m_device.lock<kivMidiInDevice>(); }

private:
    kiv::WeakLink m_device;
};

class kivIdentifiedMidiOutPort : public kiv::refcounted
{
public:
    kivIdentifiedMidiOutPort(const kiv::refptr<kivMidiOutDevice>& device)
        : deviceName(device->getName()), m_device(device)
    {}
    const std::string deviceName;
    kiv::refptr<kivMidiOutDevice> device() const { return m_device.lock<kivMidiOutDevice>(); }

private:
    kiv::WeakLink m_device;
};

// An identified controller. `m_name` is the description's display name when
// one matched, else the port name; `attributes` is its info (with
// "InquiryResponse") and `settingsByKind` its classes.
class kivIdentifiedMidiDevice : public kivIdentifiedDevice
{
public:
    std::string portName;
    std::vector<kiv::refptr<kivIdentifiedMidiInPort>> inputs;
    std::vector<kiv::refptr<kivIdentifiedMidiOutPort>> outputs;

    std::string inquiryResponse() const;
};

class MidiDeviceIdentifier
{
public:
    static constexpr int kMidiClass = 1;
    struct Timing
    {
        std::chrono::milliseconds inputSettle{200};
        std::chrono::milliseconds replyTimeout{1000};
    };

    MidiDeviceIdentifier(kiv::refptr<kivDeviceManager> manager, std::vector<kivDeviceDescription> descriptions,
                         std::vector<std::string> identityRequests, Timing timing);
    MidiDeviceIdentifier(kiv::refptr<kivDeviceManager> manager, std::vector<kivDeviceDescription> descriptions,
                         std::vector<std::string> identityRequests)
        : MidiDeviceIdentifier(std::move(manager), std::move(descriptions), std::move(identityRequests), Timing{})
    {}
    virtual ~MidiDeviceIdentifier();

    virtual std::vector<kiv::refptr<kivIdentifiedMidiDevice>> identify();
    virtual void setReidentifyAll(bool on) { m_reidentifyAll = on; }

    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> identifiedDevices() const { return m_identified; }

private:
    struct Pending;
    void pairByName(Pending& pending, std::vector<kiv::refptr<kivIdentifiedMidiDevice>>& out);
    void pairByIdentity(Pending& pending, std::vector<kiv::refptr<kivIdentifiedMidiDevice>>& out);
    kivMidiInDevice* midiInDevice(const std::string& name) const;
    kivDevice* midiDevice(const std::string& name) const;

    kiv::refptr<kivDeviceManager> m_manager;
    std::vector<kivDeviceDescription> m_descriptions;
    std::vector<std::string> m_identityRequests;
    Timing m_timing;
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> m_identified;
    bool m_reidentifyAll = false;
};
