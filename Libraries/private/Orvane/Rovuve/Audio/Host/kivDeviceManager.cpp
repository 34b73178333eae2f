#include "Rovuve/Audio/Host/kivDeviceManager.h"

#include "Rovuve/Audio/Host/AudioHostLogging.h"

kivDeviceManager::~kivDeviceManager()
{
    for (const auto& e : m_enumerators)
        e->removeObserver(this);
}

void kivDeviceManager::addEnumerator(const kiv::refptr<kivDeviceEnumerator>& enumerator)
{
    if (!enumerator)
        return;
    m_enumerators.push_back(enumerator);
    enumerator->addObserver(this);
}

kiv::refptr<kivDevice> kivDeviceManager::defaultOutputDevice() const
{
    std::lock_guard lock(m_defaultsMutex);
    return m_defaultOutput;
}

kiv::refptr<kivDevice> kivDeviceManager::defaultInputDevice() const
{
    std::lock_guard lock(m_defaultsMutex);
    return m_defaultInput;
}

std::vector<kiv::refptr<kivDevice>> kivDeviceManager::devices(int32_t type) const
{
    const bool midi = type >= kivDevice::MidiInput;
    for (const auto& e : m_enumerators) {
        if (e->isMidiEnumerator() != midi)
            continue;
        std::vector<kiv::refptr<kivDevice>> out;
        for (const auto& d : e->getDevices())
            if (d->getType() == type)
                out.push_back(d);
        return out;
    }
    return {};
}

std::vector<std::string> kivDeviceManager::midiDeviceNames() const
{
    std::vector<std::string> names;
    for (int32_t type : {int32_t(kivDevice::MidiInput), int32_t(kivDevice::MidiOutput)})
        for (const auto& d : devices(type))
            names.push_back(d->getName());
    return names;
}

void kivDeviceManager::deviceListChanged(kivDeviceListObserverEventType type, kivDeviceListObservable* sender)
{
    if (type < 4) {
        if (auto* e = dynamic_cast<kivDeviceEnumerator*>(sender)) {
            std::lock_guard lock(m_defaultsMutex);
            m_defaultOutput = e->getDefaultDevice(kivDevice::AudioOutput);
            m_defaultInput = e->getDefaultDevice(kivDevice::AudioInput);
        }
    }
    if (type == MidiDevicesChanging)
        qCDebug(lcDeviceManager) << "MIDI device list is going to change!";
    notify(type);
}
