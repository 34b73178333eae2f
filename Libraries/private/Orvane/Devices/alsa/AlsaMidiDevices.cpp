#include "Devices/alsa/AlsaMidiDevices.h"

#include "Devices/MidiInputAssembler.h"
#include "kivUtils/MonotonicClock.h"
#include "kivUtils/platform/Scheduling.h"

#include <QLoggingCategory>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcMidi, "kiv.devicemanager.midi", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMidiOut, "kiv.devicemanager.midi.out", QtWarningMsg)

namespace
{
constexpr int kReaderCpu = 0;
constexpr int kReaderSchedulingLevel = 10;
constexpr size_t kEncoderBytes = 256;
constexpr const char* kSequencerDevice = "/dev/snd/seq";

snd_seq_t* openSequencer(const std::string& name, int mode)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    snd_seq_set_client_name(seq, name.c_str());
    return seq;
}
} // namespace

struct AlsaMidiInDevice::Port
{
    std::string name;
    AlsaMidiInDevice* owner = nullptr;
    snd_seq_t* seq = nullptr;
    int client = -1, port = -1, ownPort = -1, queue = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> running{false};
    bool subscribed = false;
    std::thread reader;
    // Made with the port, so that the reader thread never allocates for it.
    MidiInputAssembler assembler;

    bool open();
    void close();
    void read();
};

AlsaMidiInDevice::AlsaMidiInDevice(std::string name, int client, int port)
    : m_name(std::move(name)), m_port(std::make_unique<Port>())
{
    m_port->name = m_name;
    m_port->owner = this;
    m_port->client = client;
    m_port->port = port;
    m_port->seq = openSequencer(m_name, SND_SEQ_OPEN_DUPLEX);
    if (!m_port->seq) {
        qCWarning(lcMidiIn) << "Couldn't open ALSA sequencer for" << m_name.c_str();
        return;
    }
    if (pipe2(m_port->wake, O_CLOEXEC) != 0) {
        qCWarning(lcMidiIn) << "Couldn't create pipe for" << m_name.c_str();
        return;
    }
    m_port->queue = snd_seq_alloc_named_queue(m_port->seq, (m_name + " Input Queue").c_str());
    snd_seq_drain_output(m_port->seq);
}

AlsaMidiInDevice::~AlsaMidiInDevice()
{
    stop();
    for (int& fd : m_port->wake)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    if (m_port->seq) {
        if (m_port->queue >= 0)
            snd_seq_free_queue(m_port->seq, m_port->queue);
        snd_seq_close(m_port->seq);
    }
}

int AlsaMidiInDevice::ownClient() const { return m_port->seq ? snd_seq_client_id(m_port->seq) : -1; }

bool AlsaMidiInDevice::start(kivDeviceCallback* callback)
{
    if (!callback || m_port->running)
        return false;
    m_callback = callback;
    return m_port->open();
}

bool AlsaMidiInDevice::stop()
{
    if (!m_port->running)
        return false;
    m_port->close();
    m_callback = nullptr;
    return true;
}

bool AlsaMidiInDevice::Port::open()
{
    if (!seq || wake[0] < 0)
        return false;
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    const unsigned need = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    if (snd_seq_get_any_port_info(seq, client, port, info) < 0 || (snd_seq_port_info_get_capability(info) & need) != need) {
        qCWarning(lcMidiIn) << "Invalid client id/port id specified:" << name.c_str() << ", client id:" << client
                            << ", port id:" << port;
        return false;
    }
    snd_seq_port_info_t* own = nullptr;
    snd_seq_port_info_alloca(&own);
    snd_seq_port_info_set_capability(own, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    snd_seq_port_info_set_type(own, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_port_info_set_midi_channels(own, 16);
    snd_seq_port_info_set_timestamping(own, 1);
    snd_seq_port_info_set_timestamp_real(own, 1);
    snd_seq_port_info_set_timestamp_queue(own, queue);
    snd_seq_port_info_set_name(own, name.c_str());
    if (int err = snd_seq_create_port(seq, own); err < 0) {
        qCWarning(lcMidiIn) << "Couldn't create input port:" << name.c_str() << "because:" << snd_strerror(err);
        return false;
    }
    ownPort = snd_seq_port_info_get_port(own);
    if (int err = snd_seq_connect_from(seq, ownPort, client, port); err < 0) {
        qCWarning(lcMidiIn) << "Couldn't subscribe port:" << name.c_str() << "because:" << snd_strerror(err);
        snd_seq_delete_port(seq, ownPort);
        ownPort = -1;
        return false;
    }
    subscribed = true;
    if (queue >= 0) {
        snd_seq_start_queue(seq, queue, nullptr);
        snd_seq_drain_output(seq);
    }
    running = true;
    reader = std::thread([this] { read(); });
    return true;
}

void AlsaMidiInDevice::Port::close()
{
    if (subscribed) {
        snd_seq_disconnect_from(seq, ownPort, client, port);
        subscribed = false;
    }
    if (queue >= 0) {
        snd_seq_stop_queue(seq, queue, nullptr);
        snd_seq_drain_output(seq);
    }
    if (running.exchange(false)) {
        const char byte = 1;
        if (::write(wake[1], &byte, 1) != 1)
            qCWarning(lcMidiIn) << "Couldn't wake the reader of" << name.c_str();
        reader.join();
        assembler.reset();
    }
    if (ownPort >= 0) {
        snd_seq_delete_port(seq, ownPort);
        ownPort = -1;
    }
}

void AlsaMidiInDevice::Port::read()
{
    kiv::platform::pinCurrentThread(kReaderCpu);
    kiv::platform::applySchedulingLevel(pthread_self(), kReaderSchedulingLevel);

    snd_midi_event_t* decoder = nullptr;
    if (int err = snd_midi_event_new(0, &decoder); err < 0) {
        qCWarning(lcMidi) << "Couldn't create MIDI event parser with size" << 0 << "because:" << snd_strerror(err);
        return;
    }
    snd_midi_event_no_status(decoder, 1);
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(size_t(count) + 1);
    snd_seq_poll_descriptors(seq, fds.data(), unsigned(count), POLLIN);
    fds[size_t(count)] = {wake[0], POLLIN, 0};

    uint8_t shortMessage[3];
    while (running) {
        if (snd_seq_event_input_pending(seq, 1) <= 0) {
            ::poll(fds.data(), fds.size(), -1);
            if (fds.back().revents & POLLIN) {
                char byte;
                if (::read(wake[0], &byte, 1) < 0)
                    break;
            }
            continue;
        }
        snd_seq_event_t* ev = nullptr;
        if (int err = snd_seq_event_input(seq, &ev); err < 0 || !ev) {
            if (err != -EAGAIN)
                qCWarning(lcMidiIn) << "Couldn't read midi event with:" << name.c_str() << "because:" << snd_strerror(err);
            continue;
        }
        if (ev->type == SND_SEQ_EVENT_PORT_SUBSCRIBED || ev->type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED) {
            const auto& c = ev->data.connect;
            qCWarning(lcMidiIn).nospace() << (ev->type == SND_SEQ_EVENT_PORT_SUBSCRIBED ? "Port subscribed: ("
                                                                                         : "Port unsubscribed: (")
                                          << c.sender.client << ":" << c.sender.port << ") -> (" << c.dest.client
                                          << ":" << c.dest.port << ")";
            continue;
        }
        // A SysEx chunk is its bytes as they stand: the assembler reads them in
        // place, whatever their length, so nothing here grows with the input.
        const bool sysEx = ev->type == SND_SEQ_EVENT_SYSEX;
        const uint8_t* bytes = shortMessage;
        long n = 0;
        if (sysEx) {
            bytes = static_cast<const uint8_t*>(ev->data.ext.ptr);
            n = bytes ? long(ev->data.ext.len) : 0;
        } else {
            snd_midi_event_reset_decode(decoder);
            n = snd_midi_event_decode(decoder, shortMessage, long(sizeof shortMessage), ev);
        }
        kivMidiMessage* m = nullptr;
        if (n <= 0) {
            qCWarning(lcMidiIn) << "Event decoding failed, see std::err for more info";
            std::fprintf(stderr, "Event decoding failed: %s\n", std::strerror(errno));
            assembler.feed(MidiInputAssembler::EventKind::Undecoded, nullptr, 0);
        } else {
            m = assembler.feed(sysEx ? MidiInputAssembler::EventKind::SysEx : MidiInputAssembler::EventKind::Message,
                               bytes, size_t(n));
        }
        if (m) {
            m->timestamp = monotonicRawSeconds();
            if (kivDeviceCallback* cb = owner->callback())
                cb->processMidi(owner, 1, m);
        }
    }
    snd_midi_event_free(decoder);
}

struct AlsaMidiOutDevice::Port
{
    std::string name;
    snd_seq_t* seq = nullptr;
    snd_midi_event_t* encoder = nullptr;
    int client = -1, port = -1, ownPort = -1;
    bool open = false;
};

AlsaMidiOutDevice::AlsaMidiOutDevice(std::string name, int client, int port)
    : m_name(std::move(name)), m_port(std::make_unique<Port>())
{
    m_port->name = m_name;
    m_port->client = client;
    m_port->port = port;
    if (int err = snd_midi_event_new(kEncoderBytes, &m_port->encoder); err < 0)
        qCWarning(lcMidi) << "Couldn't create MIDI event parser with size" << kEncoderBytes << "because:"
                          << snd_strerror(err);
    else
        snd_midi_event_init(m_port->encoder);
    m_port->seq = openSequencer(m_name, SND_SEQ_OPEN_OUTPUT);
    if (!m_port->seq) {
        qCWarning(lcMidiOut) << "Couldn't open ALSA sequencer for" << m_name.c_str();
        return;
    }
    m_port->ownPort = snd_seq_create_simple_port(m_port->seq, m_name.c_str(),
                                                 SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SYNC_READ |
                                                     SND_SEQ_PORT_CAP_SUBS_READ,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (m_port->ownPort < 0) {
        qCWarning(lcMidiOut) << "Couldn't create MIDI input port for" << m_name.c_str();
        return;
    }
    if (snd_seq_connect_to(m_port->seq, m_port->ownPort, client, port) < 0) {
        qCWarning(lcMidiOut) << "Couldn't subscribe port for" << m_name.c_str();
        return;
    }
    m_port->open = true;
}

AlsaMidiOutDevice::~AlsaMidiOutDevice()
{
    if (m_port->open)
        snd_seq_disconnect_to(m_port->seq, m_port->ownPort, m_port->client, m_port->port);
    else
        qCWarning(lcMidiOut) << "The port isn't' opened for" << m_name.c_str();
    if (m_port->seq)
        snd_seq_close(m_port->seq);
    if (m_port->encoder)
        snd_midi_event_free(m_port->encoder);
}

int AlsaMidiOutDevice::ownClient() const { return m_port->seq ? snd_seq_client_id(m_port->seq) : -1; }

void AlsaMidiOutDevice::sendMessage(const std::vector<uint8_t>& bytes)
{
    if (!m_port->open || !m_port->encoder || bytes.empty())
        return;
    if (bytes.size() > kEncoderBytes) {
        if (int err = snd_midi_event_resize_buffer(m_port->encoder, bytes.size()); err < 0)
            qCWarning(lcMidi) << "Couldn't resize MIDI event parser size from" << kEncoderBytes << "to"
                              << bytes.size() << "because:" << snd_strerror(err);
    }
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_midi_event_reset_encode(m_port->encoder);
    const long used = snd_midi_event_encode(m_port->encoder, bytes.data(), long(bytes.size()), &ev);
    if (used != long(bytes.size()) || ev.type == SND_SEQ_EVENT_NONE) {
        qCWarning(lcMidiOut) << "Couldn't parse outgoing MIDI message:" << midiBytesToHexText(bytes).c_str()
                             << "(number of encoded bytes is" << used << ")";
        return;
    }
    snd_seq_ev_set_source(&ev, m_port->ownPort);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    const int result = snd_seq_event_output_direct(m_port->seq, &ev);
    if (result < 0)
        qCWarning(lcMidiOut) << "Couldn't send MIDI message:" << midiBytesToHexText(bytes).c_str() << "for"
                             << m_name.c_str() << "because:" << snd_strerror(result);
}

struct AlsaMidiEnumerator::Sequencer
{
    snd_seq_t* seq = nullptr;
};

AlsaMidiEnumerator::AlsaMidiEnumerator() : m_sequencer(std::make_unique<Sequencer>())
{
    if (int err = snd_seq_open(&m_sequencer->seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); err < 0) {
        qCWarning(lcMidiEnumerator) << "Couldn't open ALSA sequencer client:" << snd_strerror(err);
        m_sequencer->seq = nullptr;
    } else {
        snd_seq_set_client_name(m_sequencer->seq, "Midi::Enumerator");
    }
    updateDevices();
}

AlsaMidiEnumerator::~AlsaMidiEnumerator()
{
    if (m_sequencer->seq)
        snd_seq_close(m_sequencer->seq);
}

bool AlsaMidiEnumerator::sequencerAvailable() { return ::access(kSequencerDevice, R_OK | W_OK) == 0; }

bool AlsaMidiEnumerator::sequencerOpen() const { return m_sequencer->seq != nullptr; }

int AlsaMidiEnumerator::ownClient() const { return m_sequencer->seq ? snd_seq_client_id(m_sequencer->seq) : -1; }

std::vector<MidiSystemPort> AlsaMidiEnumerator::listPorts() const
{
    std::vector<MidiSystemPort> ports;
    snd_seq_t* seq = m_sequencer->seq;
    if (!seq)
        return ports;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, SND_SEQ_CLIENT_SYSTEM);
    const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        const std::string clientName = snd_seq_client_info_get_name(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            MidiSystemPort p;
            p.client = id;
            p.clientName = clientName;
            p.port = snd_seq_port_info_get_port(port);
            p.name = snd_seq_port_info_get_name(port);
            p.midi = (snd_seq_port_info_get_type(port) & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH)) != 0;
            p.readable = (caps & in) == in;
            p.writable = (caps & out) == out;
            ports.push_back(std::move(p));
        }
    }
    return ports;
}

bool AlsaMidiEnumerator::portExists(int client, int port) const
{
    if (!m_sequencer->seq)
        return false;
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    return snd_seq_get_any_port_info(m_sequencer->seq, client, port, info) >= 0;
}

int AlsaMidiEnumerator::ownClientOf(const kivDevice& device) const
{
    if (auto* in = dynamic_cast<const AlsaMidiInDevice*>(&device))
        return in->ownClient();
    if (auto* out = dynamic_cast<const AlsaMidiOutDevice*>(&device))
        return out->ownClient();
    return -1;
}

kiv::refptr<kivDevice> AlsaMidiEnumerator::makeInput(const std::string& name, const MidiSystemPort& port)
{
    return kiv::makeRef<AlsaMidiInDevice>(name, port.client, port.port);
}

kiv::refptr<kivDevice> AlsaMidiEnumerator::makeOutput(const std::string& name, const MidiSystemPort& port)
{
    return kiv::makeRef<AlsaMidiOutDevice>(name, port.client, port.port);
}
