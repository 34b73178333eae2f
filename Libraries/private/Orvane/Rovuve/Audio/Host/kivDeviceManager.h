// The device manager: the enumerators in order of addition, the combined
// audio device and the default output and input devices the enumerators
// chose. The audio side of the manager that the MIDI device layer extends.
//
// Owner: the device host (kiv::refptr). Built on the main thread; enumerator
// notifications arrive on the scanning thread and are forwarded to the
// manager's own observers under its observer mutex.
#pragma once

#include "Rovuve/Audio/Host/kivCombinedDevice.h"
#include "Rovuve/Audio/Host/kivDevice.h"

#include "Drives/kivDeviceHotPlugger.h"

#include <mutex>
#include <string>
#include <vector>

class kivDeviceManager : public kiv::refcounted, public kivDeviceListObserver, public kivDeviceListObservable
{
public:
    explicit kivDeviceManager(kivDeviceCallback* callback) : m_callback(callback) {}
    ~kivDeviceManager() override;

    kivDeviceCallback* callback() const { return m_callback; }
    void setHotPlugger(kiv::refptr<kivDeviceHotPlugger> plugger) { m_hotPlugger = std::move(plugger); }
    kiv::refptr<kivDeviceHotPlugger> hotPlugger() const { return m_hotPlugger; }

    // Also registers the manager as the enumerator's observer.
    void addEnumerator(const kiv::refptr<kivDeviceEnumerator>& enumerator);
    std::vector<kiv::refptr<kivDeviceEnumerator>> enumerators() const { return m_enumerators; }

    void setCombinedDevice(kiv::refptr<kivCombinedDevice> device) { m_combined = std::move(device); }
    kiv::refptr<kivCombinedDevice> combinedDevice() const { return m_combined; }
    kiv::refptr<kivDevice> defaultOutputDevice() const;
    kiv::refptr<kivDevice> defaultInputDevice() const;

    // Audio types from the first non-MIDI enumerator, MIDI types from the
    // first MIDI enumerator, filtered by type in the enumerator's order.
    std::vector<kiv::refptr<kivDevice>> devices(int32_t type) const;
    // Names of the MIDI inputs, then of the MIDI outputs.
    std::vector<std::string> midiDeviceNames() const;

    void deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender) override;

private:
    kivDeviceCallback* m_callback;
    kiv::refptr<kivDeviceHotPlugger> m_hotPlugger;
    std::vector<kiv::refptr<kivDeviceEnumerator>> m_enumerators;
    kiv::refptr<kivCombinedDevice> m_combined;
    mutable std::mutex m_defaultsMutex;
    kiv::refptr<kivDevice> m_defaultOutput;
    kiv::refptr<kivDevice> m_defaultInput;
};
