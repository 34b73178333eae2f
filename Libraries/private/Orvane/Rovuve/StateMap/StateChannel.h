#pragma once

// Every state operation of the map formatted as a message that a peer
// endpoint could receive: u32 length of the rest, i32 message type, i32 path
// length, path bytes, then (not for Created) i32 State type, i32 State size
// and the payload; integers native little-endian.
//
// Threads: send() runs on the thread of the operation; it formats into a
// buffer owned by that thread (kept between calls, only grown), so it takes
// no lock and steady traffic allocates nothing. The writer is held through a
// weak link: whoever attaches it keeps it alive.

#include "Rovuve/StateMap/State.h"

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <mutex>
#include <string>

// The peer endpoint: takes one complete message (length field included).
class PipeWriterInterface : public kiv::refcounted
{
public:
    virtual void write(const char* bytes, int length) = 0;
};

class StateChannel : public kiv::refcounted
{
public:
    enum MessageType : int32_t {
        SetState = 1,   // a State about to be applied
        Request = 2,    // a change request
        Created = 3,    // a new property (path only)
        StateChanged = 4,
    };

    static constexpr int kLengthFieldBytes = 4;

    StateChannel();
    ~StateChannel() override;

    // Without a live writer every message but SetState is dropped, and a
    // SetState is applied locally through receiveState.
    void send(MessageType type, const std::string& path, const State& state);

    // The system attaches no writer by default; a peer endpoint (or a test)
    // attaches one here. Null detaches.
    void setWriter(PipeWriterInterface* writer);
    bool hasWriter() const noexcept { return m_hasWriter.load(std::memory_order_relaxed); }

    // The receiving side of a SetState message.
    virtual bool receiveState(const std::string& path, const State& state) = 0;

private:
    kiv::refptr<PipeWriterInterface> lockWriter() const;

    mutable std::mutex m_writerMutex;
    kiv::WeakLink m_writer;
    PipeWriterInterface* m_writerObject = nullptr;
    std::atomic<bool> m_hasWriter{false};
};
