// User-facing identities of the connected devices: names from the known-device
// descriptions and, for a sound card, an audio part that forwards the audio
// settings to the combined device.
//
// Identified devices are rebuilt on demand on the main thread; each lives as
// long as someone holds it, and an audio part keeps the combined device alive.
#pragma once

#include "Rovuve/Audio/Host/KnownDevicesFile.h"
#include "Rovuve/Audio/Host/kivCombinedDevice.h"

#include <map>
#include <string>
#include <vector>

class kivDeviceManager;

class kivIdentifiedAudioDevice : public kiv::refcounted
{
public:
    kivIdentifiedAudioDevice(kiv::refptr<kivCombinedDevice> combined, std::string deviceName)
        : m_combined(std::move(combined)), m_deviceName(std::move(deviceName))
    {
    }

    int32_t getNumInputChannels() const { return 0; }
    int32_t getFirstMemberChannels() const;
    std::vector<uint32_t> getSupportedSampleRates() const;
    std::vector<uint32_t> getSupportedBufferSizes() const;
    bool setSampleRate(uint32_t rate);
    bool setBufferSize(uint32_t frames);
    uint32_t getSampleRate() const;
    uint32_t getBufferSize() const;
    std::vector<std::string> getInputChannelNames() const;
    std::string getOutputDeviceName() const;
    std::string getDeviceName() const { return m_combined ? m_deviceName : std::string(); }

private:
    kiv::refptr<kivCombinedDevice> m_combined;
    std::string m_deviceName;
};


class kivIdentifiedDevice : public kiv::refcounted
{
public:
    const std::string& name() const { return m_name; }

    std::string m_name;
    std::string id;
    kiv::refptr<kivIdentifiedAudioDevice> audioDevice;
    std::map<std::string, std::string> attributes;
    std::map<int, std::map<std::string, std::string>> settingsByKind;
};

struct kivDeviceIdentifierData {
    std::vector<kivDeviceDescription> descriptions;
    std::map<std::string, std::string> matchedDeviceNames;
};

// The settings kind of a description that holds the driver-name pattern.
constexpr int kDriverNameSettingsKind = 2;
constexpr const char* kDriverNamePatternKey = "macOSXDriverNamePattern";

// Turns the manager's audio output devices into identified devices, named by
// the first description whose driver-name pattern occurs in the device name.
std::vector<kiv::refptr<kivIdentifiedDevice>> matchDeviceDescription(kivDeviceIdentifierData& data,
                                                                    kivDeviceManager& manager);

// The audio side of the device identifier: the MIDI identification comes with
// the MIDI device layer.
class kivDeviceIdentifier
{
public:
    explicit kivDeviceIdentifier(kiv::refptr<kivDeviceManager> manager) : m_manager(std::move(manager)) {}

    // Reads the known-device XML file (KnownDevicesFile); a missing,
    // unreadable or malformed file leaves the lists empty and returns false.
    bool loadKnownDevices(const std::string& path);
    const std::vector<std::string>& identityRequests() const { return m_identityRequests; }
    void setDescriptions(std::vector<kivDeviceDescription> descriptions) { m_data.descriptions = std::move(descriptions); }
    std::vector<kiv::refptr<kivIdentifiedDevice>> identifiedDevices();
    kivDeviceIdentifierData& data() { return m_data; }

private:
    kiv::refptr<kivDeviceManager> m_manager;
    kivDeviceIdentifierData m_data;
    std::vector<std::string> m_identityRequests;
    std::vector<kiv::refptr<kivIdentifiedDevice>> m_identified;
};
