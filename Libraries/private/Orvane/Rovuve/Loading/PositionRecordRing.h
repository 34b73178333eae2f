// A single-producer byte ring that carries the deck's play-position records
// from the audio thread to whoever reads the position properties.
//
// Threads: append on the deck's audio thread only (one producer); the
// reader side takes whole records with take() on any one thread. The
// buffer is allocated once, by the constructor; neither side allocates,
// locks or frees afterwards.
// Owner: the deck node.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>

class PositionRecordRing
{
public:
    explicit PositionRecordRing(std::size_t capacity)
        : m_buffer(std::make_unique<uint8_t[]>(capacity)), m_capacity(capacity)
    {
    }
    PositionRecordRing(const PositionRecordRing&) = delete;
    PositionRecordRing& operator=(const PositionRecordRing&) = delete;

    std::size_t capacity() const { return m_capacity; }
    std::size_t used() const { return m_used.load(std::memory_order_acquire); }
    std::size_t freeBytes() const { return m_capacity - used(); }

    // AUDIO THREAD: copies size bytes at the write offset, wrapping around
    // the end. A record that does not fit is dropped (false): the reader
    // has fallen behind and must never see half a record.
    bool append(const void* record, std::size_t size)
    {
        if (size == 0 || size > freeBytes())
            return false;
        copyIn(static_cast<const uint8_t*>(record), size);
        m_used.fetch_add(size, std::memory_order_release);
        return true;
    }
    // Reader side: moves the oldest size bytes out; false when fewer wait.
    bool take(void* record, std::size_t size)
    {
        if (size == 0 || size > used())
            return false;
        auto* out = static_cast<uint8_t*>(record);
        const std::size_t first = size < m_capacity - m_readOffset ? size : m_capacity - m_readOffset;
        std::copy(m_buffer.get() + m_readOffset, m_buffer.get() + m_readOffset + first, out);
        std::copy(m_buffer.get(), m_buffer.get() + (size - first), out + first);
        m_readOffset = (m_readOffset + size) % m_capacity;
        m_used.fetch_sub(size, std::memory_order_release);
        return true;
    }

private:
    void copyIn(const uint8_t* in, std::size_t size)
    {
        const std::size_t first = size < m_capacity - m_writeOffset ? size : m_capacity - m_writeOffset;
        std::copy(in, in + first, m_buffer.get() + m_writeOffset);
        std::copy(in + first, in + size, m_buffer.get());
        m_writeOffset = (m_writeOffset + size) % m_capacity;
    }

    std::unique_ptr<uint8_t[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_writeOffset = 0;
    std::size_t m_readOffset = 0;
    std::atomic<std::size_t> m_used{0};
};
