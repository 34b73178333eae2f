#include "Devices/fake/FakeMidiDevices.h"

#include "kivUtils/MonotonicClock.h"

#include <algorithm>

void forEachSequencerEvent(const std::vector<uint8_t>& wire, size_t chunk,
                           const std::function<void(MidiInputAssembler::EventKind, std::vector<uint8_t>)>& event)
{
    chunk = std::max<size_t>(chunk, 1);
    MidiByteStreamParser parser;
    for (uint8_t b : wire) {
        const kivMidiMessage* m = parser.feed(b);
        if (!m)
            continue;
        if (!m->isSysEx()) {
            event(MidiInputAssembler::EventKind::Message, m->bytes);
            continue;
        }
        for (size_t at = 0; at < m->bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, m->bytes.size() - at);
            event(MidiInputAssembler::EventKind::SysEx,
                  std::vector<uint8_t>(m->bytes.begin() + static_cast<long>(at),
                                       m->bytes.begin() + static_cast<long>(at + n)));
        }
    }
}

void FakeMidiPort::send(MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_connected)
        return;
    for (FakeMidiInDevice* input : m_subscribers)
        input->inject(kind, bytes);
}

void FakeMidiPort::sendWire(const std::vector<uint8_t>& wire, size_t chunk)
{
    forEachSequencerEvent(wire, chunk, [this](MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes) {
        send(kind, std::move(bytes));
    });
}

void FakeMidiPort::setResponder(std::function<void(const std::vector<uint8_t>&)> responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<std::vector<uint8_t>> FakeMidiPort::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool FakeMidiPort::subscribe(FakeMidiInDevice* input)
{
    std::lock_guard lock(m_mutex);
    if (!m_connected)
        return false;
    if (std::find(m_subscribers.begin(), m_subscribers.end(), input) == m_subscribers.end())
        m_subscribers.push_back(input);
    return true;
}

void FakeMidiPort::unsubscribe(FakeMidiInDevice* input)
{
    std::lock_guard lock(m_mutex);
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), input), m_subscribers.end());
}

void FakeMidiPort::deliver(const std::vector<uint8_t>& bytes)
{
    std::function<void(const std::vector<uint8_t>&)> responder;
    {
        std::lock_guard lock(m_mutex);
        if (!m_connected)
            return;
        m_received.push_back(bytes);
        responder = m_responder;
    }
    if (responder)
        responder(bytes);
}

void FakeMidiPort::disconnect()
{
    std::lock_guard lock(m_mutex);
    m_connected = false;
    m_subscribers.clear();
}

bool FakeMidiPort::connected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

kiv::refptr<FakeMidiPort> FakeMidiSequencer::addClient(const std::string& clientName, const std::string& portName,
                                                       bool readable, bool writable, bool midi)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextClient++;
    auto port = kiv::makeRef<FakeMidiPort>(id, 0, portName, readable, writable, midi);
    m_clients[id] = Client{clientName, port};
    return port;
}

int FakeMidiSequencer::addEmptyClient(const std::string& clientName)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextClient++;
    m_clients[id] = Client{clientName, {}};
    return id;
}

void FakeMidiSequencer::removeClient(int client)
{
    kiv::refptr<FakeMidiPort> port;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_clients.find(client);
        if (it == m_clients.end())
            return;
        port = it->second.port;
        m_clients.erase(it);
    }
    if (port)
        port->disconnect();
}

std::vector<MidiSystemPort> FakeMidiSequencer::ports() const
{
    std::lock_guard lock(m_mutex);
    std::vector<MidiSystemPort> ports;
    for (const auto& [id, client] : m_clients) {
        if (!client.port)
            continue;
        MidiSystemPort p;
        p.client = id;
        p.clientName = client.name;
        p.port = client.port->port();
        p.name = client.port->name();
        p.midi = client.port->midi();
        p.readable = client.port->readable();
        p.writable = client.port->writable();
        ports.push_back(std::move(p));
    }
    return ports;
}

bool FakeMidiSequencer::portExists(int client, int port) const { return this->port(client, port) != nullptr; }

kiv::refptr<FakeMidiPort> FakeMidiSequencer::port(int client, int port) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_clients.find(client);
    if (it == m_clients.end() || !it->second.port || it->second.port->port() != port)
        return {};
    return it->second.port;
}

size_t FakeMidiSequencer::clientCount() const
{
    std::lock_guard lock(m_mutex);
    return m_clients.size();
}

FakeOwnClient::FakeOwnClient(kiv::refptr<FakeMidiSequencer> sequencer, const std::string& name, bool readable,
                             bool writable)
    : m_sequencer(std::move(sequencer))
{
    if (m_sequencer)
        m_id = m_sequencer->addClient(name, name, readable, writable)->client();
}

FakeOwnClient::~FakeOwnClient()
{
    if (m_sequencer)
        m_sequencer->removeClient(m_id);
}

FakeMidiInDevice::FakeMidiInDevice(std::string name, kiv::refptr<FakeMidiPort> port,
                                   kiv::refptr<FakeMidiSequencer> sequencer)
    : m_name(std::move(name)), m_port(std::move(port)), m_ownClient(std::move(sequencer), m_name, false, true)
{
}

FakeMidiInDevice::~FakeMidiInDevice() { stop(); }

bool FakeMidiInDevice::start(kivDeviceCallback* callback)
{
    if (!callback || isOpen())
        return false;
    m_callback = callback;
    if (m_port && !m_port->subscribe(this))
        return false; // the port is gone: nothing to subscribe to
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
    // Unsubscribed first: the port delivers under its own lock, never after this.
    if (m_port)
        m_port->unsubscribe(this);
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

void FakeMidiInDevice::injectWire(const std::vector<uint8_t>& wire, size_t chunk)
{
    forEachSequencerEvent(wire, chunk, [this](MidiInputAssembler::EventKind kind, std::vector<uint8_t> bytes) {
        inject(kind, std::move(bytes));
    });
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

FakeMidiOutDevice::FakeMidiOutDevice(std::string name, kiv::refptr<FakeMidiPort> port,
                                     kiv::refptr<FakeMidiSequencer> sequencer)
    : m_name(std::move(name)), m_port(std::move(port)), m_ownClient(std::move(sequencer), m_name, true, false)
{
}

void FakeMidiOutDevice::sendMessage(const std::vector<uint8_t>& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(bytes);
    }
    if (m_port)
        m_port->deliver(bytes);
}

std::vector<std::vector<uint8_t>> FakeMidiOutDevice::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

FakeMidiEnumerator::FakeMidiEnumerator()
{
    m_ownClient = m_sequencer->addEmptyClient("MIDI Device Enumerator");
    updateDevices();
}

FakeMidiEnumerator::~FakeMidiEnumerator() { m_sequencer->removeClient(m_ownClient); }

kiv::refptr<FakeMidiPort> FakeMidiEnumerator::plug(const std::string& portName, bool readable, bool writable,
                                                   bool midi)
{
    return m_sequencer->addClient(portName, portName, readable, writable, midi);
}

void FakeMidiEnumerator::unplug(const kiv::refptr<FakeMidiPort>& port)
{
    if (port)
        m_sequencer->removeClient(port->client());
}

kiv::refptr<FakeMidiInDevice> FakeMidiEnumerator::inputOf(const FakeMidiPort& port) const
{
    for (const auto& device : getDevices())
        if (auto* in = dynamic_cast<FakeMidiInDevice*>(device.get()); in && in->port() == &port)
            return kiv::refptr<FakeMidiInDevice>(in);
    return {};
}

kiv::refptr<FakeMidiOutDevice> FakeMidiEnumerator::outputOf(const FakeMidiPort& port) const
{
    for (const auto& device : getDevices())
        if (auto* out = dynamic_cast<FakeMidiOutDevice*>(device.get()); out && out->port() == &port)
            return kiv::refptr<FakeMidiOutDevice>(out);
    return {};
}

int FakeMidiEnumerator::ownClientOf(const kivDevice& device) const
{
    if (auto* in = dynamic_cast<const FakeMidiInDevice*>(&device))
        return in->ownClient();
    if (auto* out = dynamic_cast<const FakeMidiOutDevice*>(&device))
        return out->ownClient();
    return -1;
}

kiv::refptr<kivDevice> FakeMidiEnumerator::makeInput(const std::string& name, const MidiSystemPort& port)
{
    return kiv::makeRef<FakeMidiInDevice>(name, m_sequencer->port(port.client, port.port), m_sequencer);
}

kiv::refptr<kivDevice> FakeMidiEnumerator::makeOutput(const std::string& name, const MidiSystemPort& port)
{
    return kiv::makeRef<FakeMidiOutDevice>(name, m_sequencer->port(port.client, port.port), m_sequencer);
}

FakeMidiController FakeMidiController::plug(FakeMidiEnumerator& enumerator, const std::string& portName,
                                            std::vector<uint8_t> reply, size_t chunk)
{
    FakeMidiController c{kiv::refptr<FakeMidiEnumerator>(&enumerator), enumerator.plug(portName)};
    // The responder belongs to the port: a plain pointer cannot outlive it.
    FakeMidiPort* port = c.port.get();
    port->setResponder([port, reply = std::move(reply), chunk](const std::vector<uint8_t>& bytes) {
        if (bytes == kMidiIdentityRequest && !reply.empty())
            port->sendWire(reply, chunk);
    });
    return c;
}
