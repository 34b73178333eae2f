// Whole MIDI messages from one producer thread to one consumer thread, with
// no allocation and no lock on the producer's side: the reader thread of an
// input port hands its messages on through one of these.
//
// MidiMessageRing keeps the messages in storage taken when it is made; a
// message that does not fit is refused, never waited for. MidiInbox adds the
// wake-up: the producer signals an event descriptor, and the consumer's
// thread takes the messages from its event loop.
//
// Threads: one producer at a time (a port's reader thread; another takes over
// only after the first was joined), one consumer. The inbox is listened to,
// drained and stopped on the consumer's thread.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

class MidiMessageRing
{
public:
    // Room for `capacityBytes` of messages with their headers (16 bytes each,
    // every record rounded up to 8 bytes); none longer than `longestMessage`
    // is taken. A record is never split: the storage has room behind its end
    // for the longest one, so an empty ring takes any message that is allowed.
    explicit MidiMessageRing(size_t capacityBytes, size_t longestMessage = kivMidi::kMaxSysExBytes);
    MidiMessageRing(const MidiMessageRing&) = delete;
    MidiMessageRing& operator=(const MidiMessageRing&) = delete;

    // Producer. False, and nothing queued, when the message does not fit.
    bool push(const kivMidiMessage& message);
    // Consumer. False when nothing waits; `out` keeps its storage for the next.
    bool pop(kivMidiMessage& out);
    bool empty() const;
    size_t capacity() const { return m_capacity; }
    // The bytes a message takes in the ring.
    static size_t recordSize(size_t messageBytes);

private:
    struct Header
    {
        uint64_t size;
        double timestamp;
    };

    const size_t m_capacity;
    const size_t m_longestRecord;
    const std::unique_ptr<uint8_t[]> m_storage;
    // Bytes ever written and ever read; the difference is what waits.
    alignas(64) std::atomic<uint64_t> m_written{0};
    alignas(64) std::atomic<uint64_t> m_read{0};
};

class MidiInbox
{
public:
    explicit MidiInbox(size_t capacityBytes, size_t longestMessage = kivMidi::kMaxSysExBytes);
    ~MidiInbox();
    MidiInbox(const MidiInbox&) = delete;
    MidiInbox& operator=(const MidiInbox&) = delete;

    // Producer. No allocation, no lock; false when the message does not fit.
    bool post(const kivMidiMessage& message);

    // Consumer's thread: from now on its event loop hands every message to
    // `take`, in order.
    void listen(std::function<void(const kivMidiMessage&)> take);
    // Consumer's thread: no more calls of `take` from the event loop.
    void stopListening();
    // Consumer's thread: hands what waits to `take` (or to `instead` when
    // given) now; returns how many.
    size_t drain();
    size_t drain(const std::function<void(const kivMidiMessage&)>& instead);

private:
    MidiMessageRing m_ring;
    int m_wake = -1; // an event descriptor: the producer adds, the consumer clears
    std::function<void(const kivMidiMessage&)> m_take;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
