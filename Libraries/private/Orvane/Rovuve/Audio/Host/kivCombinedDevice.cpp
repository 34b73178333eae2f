#include "Rovuve/Audio/Host/kivCombinedDevice.h"

#include <algorithm>
#include <functional>

namespace {
constexpr uint32_t kBufferSizeWithoutDevice = 512;
}

kivCombinedDevice::kivCombinedDevice() : m_selfLink(static_cast<kiv::Irefcounted*>(this)) {}

kivCombinedDevice::~kivCombinedDevice()
{
    m_currentDevice.reset();
    m_selfLink.reset();
    m_devices.clear();
}

std::vector<kiv::refptr<kivDevice>> kivCombinedDevice::getOutputDevices() const
{
    std::vector<kiv::refptr<kivDevice>> out;
    for (const auto& d : m_devices)
        if (d->getType() == kivDevice::AudioOutput)
            out.push_back(d);
    return out;
}

std::vector<kiv::refptr<kivDevice>> kivCombinedDevice::getInputDevices() const
{
    std::vector<kiv::refptr<kivDevice>> out;
    for (const auto& d : m_devices)
        if (d->getType() == kivDevice::AudioInput)
            out.push_back(d);
    return out;
}

void kivCombinedDevice::applyToAudioDevices(const std::function<void(kivAudioDevice&)>& f)
{
    for (const auto& d : m_devices) {
        if (d->getType() < kivDevice::MidiInput) {
            if (auto* audio = dynamic_cast<kivAudioDevice*>(d.get()))
                f(*audio);
        }
    }
}

bool kivCombinedDevice::setSampleRate(uint32_t rate)
{
    return baseSetSampleRate(rate);
}

bool kivCombinedDevice::baseSetSampleRate(uint32_t rate)
{
    if (!isSampleRateSupported(rate))
        return false;
    if (rate == getSampleRate())
        return true;
    reconfigureAudioDevices([&](kivAudioDevice& d) { d.setSampleRate(rate); });
    return true;
}

void kivCombinedDevice::reconfigureAudioDevices(const std::function<void(kivAudioDevice&)>& f)
{
    const bool wasRunning = isRunning();
    if (wasRunning)
        stop();
    applyToAudioDevices(f);
    if (wasRunning)
        start();
}

uint32_t kivCombinedDevice::getBufferSize() const
{
    auto* audio = dynamic_cast<kivAudioDevice*>(m_currentDevice.get());
    return audio ? audio->getBufferSize() : kBufferSizeWithoutDevice;
}

bool kivCombinedDevice::isSampleRateSupported(uint32_t rate) const
{
    const auto list = getSupportedSampleRates();
    return std::find(list.begin(), list.end(), rate) != list.end();
}

bool kivCombinedDevice::isUpsamplingRateSupported(uint32_t rate) const
{
    const auto list = getSupportedUpsamplingRates();
    return std::find(list.begin(), list.end(), rate) != list.end();
}

bool kivCombinedDevice::isBufferSizeSupported(uint32_t frames) const
{
    const auto list = getSupportedBufferSizes();
    return std::find(list.begin(), list.end(), frames) != list.end();
}

bool kivCombinedDevice::hasDevice(const kivDevice* device) const
{
    return std::any_of(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.get() == device; });
}

bool kivCombinedDevice::start()
{
    return baseStart();
}

bool kivCombinedDevice::baseStart()
{
    if (!isRunning()) {
        applyToAudioDevices([](kivAudioDevice& d) { d.start(); });
        m_running = true;
    }
    return true;
}

void kivCombinedDevice::stop()
{
    baseStop();
}

void kivCombinedDevice::baseStop()
{
    applyToAudioDevices([](kivAudioDevice& d) { d.stop(); });
    m_running = false;
}

bool kivCombinedDevice::hasControlPanel() const
{
    return m_currentDevice && m_currentDevice->hasControlPanel();
}

void kivCombinedDevice::showControlPanel()
{
    if (m_currentDevice)
        m_currentDevice->showControlPanel();
}

bool kivCombinedDevice::addDevice(const kiv::refptr<kivDevice>& device, bool makeCurrent)
{
    const bool added = baseAddDevice(device);
    if (makeCurrent && device)
        m_currentDevice = device;
    return added;
}

bool kivCombinedDevice::baseAddDevice(const kiv::refptr<kivDevice>& device)
{
    if (!device || std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end())
        return false;
    const bool wasRunning = isRunning();
    if (wasRunning)
        stop();
    device->addObserver(this);
    m_devices.push_back(device);
    if (wasRunning)
        start();
    return true;
}

bool kivCombinedDevice::removeDevice(const kiv::refptr<kivDevice>& device)
{
    return baseRemoveDevice(device);
}

bool kivCombinedDevice::baseRemoveDevice(const kiv::refptr<kivDevice>& device)
{
    if (m_currentDevice == device)
        m_currentDevice.reset();
    const auto before = m_devices.size();
    m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), device), m_devices.end());
    if (device)
        device->removeObserver(this);
    return m_devices.size() < before;
}
