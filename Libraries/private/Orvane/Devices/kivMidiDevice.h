// The MIDI side of the device interfaces: ports that start and stop with a
// callback, inputs that deliver whole messages on their reader thread and
// outputs that send raw bytes directly.
//
// Ports are made only by their enumerator and held by kiv::refptr. start, stop
// and the destructor run on the owner's thread (the main thread or the
// identification); the callback runs on the input's reader thread and must
// copy what it keeps.
#pragma once

#include "Rovuve/Audio/Host/kivDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kivMidiNames
{
// An enumerator's device names are these prefixes and the port name; the
// pairing by name relies on them and their lengths.
inline const std::string kPrefix = "Midi::";
inline const std::string kIn = kPrefix + "In::";
inline const std::string kOut = kPrefix + "Out::";

// The port's name with the prefix, followed by as many "_" as it takes to be
// unlike every name `taken` answers true for.
template <class Taken>
std::string uniqueName(const std::string& prefix, const std::string& portName, Taken&& taken)
{
    std::string name = prefix + portName;
    while (taken(name))
        name += '_';
    return name;
}
} // namespace kivMidiNames

class kivMidiInDevice : public kivMidiDevice
{
public:
    int32_t getType() const override { return MidiInput; }
    // The callback of the last start that found the port closed; null after stop().
    virtual kivDeviceCallback* callback() const = 0;
    virtual bool isInput() const { return true; }
};

class kivMidiOutDevice : public kivMidiDevice
{
public:
    int32_t getType() const override { return MidiOutput; }
    // One whole message per call. Calls to one port must not overlap.
    virtual void sendMessage(const std::vector<uint8_t>& bytes) = 0;

    // The MIDI clock of a port; ports without their own clock do nothing.
    virtual bool startClock(double /*tempo*/) { return false; }
    virtual bool stopClock() { return false; }
    virtual bool continueClock() { return false; }
    virtual bool setClockTempo(double /*tempo*/) { return false; }
    virtual bool isClockRunning() const { return false; }
    virtual double clockLatency(double /*tempo*/) const { return 0.0; }
};
