#include "Devices/MidiMessageRing.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
constexpr size_t roundUp8(size_t n) { return (n + 7) & ~size_t(7); }
} // namespace

MidiMessageRing::MidiMessageRing(size_t capacityBytes, size_t longestMessage)
    : m_capacity(roundUp8(std::max(capacityBytes, sizeof(Header))))
    , m_longestRecord(std::min(recordSize(longestMessage), m_capacity))
    , m_storage(std::make_unique<uint8_t[]>(m_capacity + m_longestRecord))
{
}

size_t MidiMessageRing::recordSize(size_t messageBytes) { return roundUp8(sizeof(Header) + messageBytes); }

// PRODUCER: no allocation, no lock.
bool MidiMessageRing::push(const kivMidiMessage& message)
{
    const size_t size = message.bytes.size();
    const uint64_t need = recordSize(size);
    if (need > m_longestRecord)
        return false;
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    if (written - m_read.load(std::memory_order_acquire) + need > m_capacity)
        return false;
    // A record that starts near the end runs on into the room behind it; the
    // next one starts where its end falls in the ring.
    uint8_t* record = m_storage.get() + size_t(written % m_capacity);
    const Header header{size, message.timestamp};
    std::memcpy(record, &header, sizeof header);
    if (size > 0)
        std::memcpy(record + sizeof header, message.bytes.data(), size);
    m_written.store(written + need, std::memory_order_release);
    return true;
}

bool MidiMessageRing::pop(kivMidiMessage& out)
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_written.load(std::memory_order_acquire))
        return false;
    const uint8_t* record = m_storage.get() + size_t(read % m_capacity);
    Header header{0, 0.0};
    std::memcpy(&header, record, sizeof header);
    out.bytes.assign(record + sizeof header, record + sizeof header + header.size);
    out.timestamp = header.timestamp;
    m_read.store(read + recordSize(header.size), std::memory_order_release);
    return true;
}

bool MidiMessageRing::empty() const
{
    return m_read.load(std::memory_order_acquire) == m_written.load(std::memory_order_acquire);
}

MidiInbox::MidiInbox(size_t capacityBytes, size_t longestMessage)
    : m_ring(capacityBytes, longestMessage), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

MidiInbox::~MidiInbox()
{
    m_notifier.reset();
    if (m_wake >= 0)
        ::close(m_wake);
}

// PRODUCER: no allocation, no lock; the descriptor's write is one system call.
bool MidiInbox::post(const kivMidiMessage& message)
{
    if (!m_ring.push(message))
        return false;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
    return true;
}

void MidiInbox::listen(std::function<void(const kivMidiMessage&)> take)
{
    m_take = std::move(take);
    if (m_wake < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        // Cleared before the drain: a message posted meanwhile signals again.
        uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
        drain();
    });
}

void MidiInbox::stopListening()
{
    m_notifier.reset();
    m_take = {};
}

size_t MidiInbox::drain()
{
    const std::function<void(const kivMidiMessage&)> take = m_take; // the handler may stop listening
    return drain(take);
}

size_t MidiInbox::drain(const std::function<void(const kivMidiMessage&)>& instead)
{
    // Its own message: a handler that runs the event loop may drain again.
    kivMidiMessage message;
    size_t count = 0;
    while (m_ring.pop(message)) {
        ++count;
        if (instead)
            instead(message);
    }
    return count;
}
