// The device the engine runs on: a set of member devices, one of them
// current, started and stopped together.
//
// Owner: the device manager (kiv::refptr). Control operations run on the main
// thread; the members are held by counted references.
#pragma once

#include "Rovuve/Audio/Host/kivDevice.h"

#include <atomic>
#include <functional>
#include <vector>

class kivCombinedDevice : public kiv::refcounted, public kivDeviceObserver
{
public:
    kivCombinedDevice();
    ~kivCombinedDevice() override;

    void deviceChanged(kivDeviceObserverEventType, kivDevice*) override {}

    virtual std::vector<kiv::refptr<kivDevice>> getOutputDevices() const;
    virtual std::vector<kiv::refptr<kivDevice>> getInputDevices() const;
    virtual int reserved() const { return 0; }
    virtual bool setSampleRate(uint32_t rate);
    virtual bool setUpsamplingRate(uint32_t) { return false; }
    virtual bool setBufferSize(uint32_t frames) = 0;
    virtual uint32_t getSampleRate() const = 0;
    virtual uint32_t getDeviceSampleRate() const { return getSampleRate(); }
    virtual uint32_t getBufferSize() const;
    virtual std::vector<uint32_t> getSupportedSampleRates() const = 0;
    virtual std::vector<uint32_t> getSupportedUpsamplingRates() const { return {}; }
    virtual std::vector<uint32_t> getSupportedBufferSizes() const = 0;
    virtual bool isSampleRateSupported(uint32_t rate) const;
    virtual bool isUpsamplingRateSupported(uint32_t rate) const;
    virtual bool isBufferSizeSupported(uint32_t frames) const;
    virtual bool hasDevice(const kivDevice* device) const;
    virtual bool isRunning() const { return m_running.load(); }
    virtual void reservedWithArgument(int) {}
    virtual bool start();
    virtual void stop();
    virtual bool hasControlPanel() const;
    virtual void showControlPanel();
    virtual bool addDevice(const kiv::refptr<kivDevice>& device, bool makeCurrent);
    virtual bool removeDevice(const kiv::refptr<kivDevice>& device);

    kiv::refptr<kivDevice> currentDevice() const { return m_currentDevice; }
    std::vector<kiv::refptr<kivDevice>> devices() const { return m_devices; }

protected:
    // The steps of the base that the ALSA device runs explicitly.
    bool baseSetSampleRate(uint32_t rate);
    bool baseStart();
    void baseStop();
    bool baseAddDevice(const kiv::refptr<kivDevice>& device);
    bool baseRemoveDevice(const kiv::refptr<kivDevice>& device);
    void setCurrentDevice(kiv::refptr<kivDevice> device) { m_currentDevice = std::move(device); }
    void setRunningFlag(bool on) { m_running = on; }
    void applyToAudioDevices(const std::function<void(kivAudioDevice&)>& f);
    // Stops when running, applies f to every audio member, starts again.
    void reconfigureAudioDevices(const std::function<void(kivAudioDevice&)>& f);

private:
    std::vector<kiv::refptr<kivDevice>> m_devices;
    kiv::WeakLink m_selfLink;
    kiv::refptr<kivDevice> m_currentDevice;
    std::atomic<bool> m_running{false};
};
