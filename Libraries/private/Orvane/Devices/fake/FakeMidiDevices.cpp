#include "Devices/fake/FakeMidiDevices.h"

#include "kivUtils/MonotonicClock.h"

#include <algorithm>

FakeMidiInDevice::~FakeMidiInDevice() { stop(); }

bool FakeMidiInDevice::start(kivDeviceCallback* callback)
{
    if (!callback || isOpen())
        return false;
    m_callback = callback;
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        ++m_starts;
    }
    m_reader = std::thread([this] { read(); });
    return true;
}

bool FakeMidiInDevice::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return false;
        m_running = false;
        m_events.clear();
    }
    m_wake.notify_all();
    m_reader.join();
    m_assembler.reset();
    m_callback = nullptr;
    return true;
}

void FakeMidiInDevice::inject(MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_events.push_back({kind, std::move(bytes)});
    }
    m_wake.notify_all();
}

void FakeMidiInDevice::injectWire(const std::vector<uint8_t>& bytes, size_t chunk)
{
    chunk = std::max<size_t>(chunk, 1);
    MidiByteStreamParser parser;
    for (uint8_t b : bytes) {
        const kivMidiMessage* m = parser.feed(b);
        if (!m)
            continue;
        if (!m->isSysEx()) {
            inject(MidiInputAssembler::EventKind::Message, m->bytes);
            continue;
        }
        for (size_t at = 0; at < m->bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, m->bytes.size() - at);
            inject(MidiInputAssembler::EventKind::SysEx,
                   std::vector<uint8_t>(m->bytes.begin() + static_cast<long>(at),
                                        m->bytes.begin() + static_cast<long>(at + n)));
        }
    }
}

bool FakeMidiInDevice::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool FakeMidiInDevice::readerRunning() const { return isOpen() && m_reader.joinable(); }

int FakeMidiInDevice::starts() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

void FakeMidiInDevice::read()
{
    for (;;) {
        Event event;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_running || !m_events.empty(); });
            if (!m_running)
                return;
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        if (kivMidiMessage* m = m_assembler.feed(event.kind, event.bytes.data(), event.bytes.size())) {
            m->timestamp = monotonicRawSeconds();
            if (kivDeviceCallback* cb = m_callback)
                cb->processMidi(this, 1, m);
        }
    }
}

void FakeMidiOutDevice::sendMessage(const std::vector<uint8_t>& bytes)
{
    std::function<void(const std::vector<uint8_t>&)> responder;
    {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(bytes);
        responder = m_responder;
    }
    if (responder)
        responder(bytes);
}

void FakeMidiOutDevice::setResponder(std::function<void(const std::vector<uint8_t>&)> responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<std::vector<uint8_t>> FakeMidiOutDevice::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<kiv::refptr<kivDevice>> FakeMidiEnumerator::getDevices() const
{
    std::lock_guard lock(m_mutex);
    std::vector<kiv::refptr<kivDevice>> result;
    for (const auto& [name, device] : m_devices)
        result.push_back(device);
    return result;
}

kivDevice* FakeMidiEnumerator::findDeviceByName(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(name);
    return it == m_devices.end() ? nullptr : it->second.get();
}

void FakeMidiEnumerator::scanDevices()
{
    notify(MidiDevicesChanging);
    notify(MidiDevicesChanged);
}

std::string FakeMidiEnumerator::uniqueName(const std::string& prefix, const std::string& portName) const
{
    return kivMidiNames::uniqueName(prefix, portName, [this](const std::string& n) { return m_devices.count(n) != 0; });
}

kiv::refptr<FakeMidiInDevice> FakeMidiEnumerator::plugIn(const std::string& portName)
{
    std::lock_guard lock(m_mutex);
    auto device = kiv::makeRef<FakeMidiInDevice>(uniqueName(kivMidiNames::kIn, portName));
    m_devices[device->getName()] = device;
    return device;
}

kiv::refptr<FakeMidiOutDevice> FakeMidiEnumerator::plugOut(const std::string& portName)
{
    std::lock_guard lock(m_mutex);
    auto device = kiv::makeRef<FakeMidiOutDevice>(uniqueName(kivMidiNames::kOut, portName));
    m_devices[device->getName()] = device;
    return device;
}

void FakeMidiEnumerator::unplug(const std::string& name)
{
    kiv::refptr<kivDevice> device;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_devices.find(name);
        if (it == m_devices.end())
            return;
        device = it->second;
        m_devices.erase(it);
    }
    if (auto* midi = dynamic_cast<kivMidiDevice*>(device.get()))
        midi->stop();
}

FakeMidiController FakeMidiController::plug(FakeMidiEnumerator& enumerator, const std::string& portName,
                                            std::vector<uint8_t> reply, size_t chunk)
{
    FakeMidiController c{enumerator.plugIn(portName), enumerator.plugOut(portName)};
    // The output must not keep its input alive: either may be unplugged first.
    c.out->setResponder([in = kiv::WeakLink(c.in), reply = std::move(reply), chunk](const std::vector<uint8_t>& bytes) {
        if (bytes != kMidiIdentityRequest || reply.empty())
            return;
        if (auto port = in.lock<FakeMidiInDevice>())
            port->injectWire(reply, chunk);
    });
    return c;
}
