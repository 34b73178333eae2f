#include "Rovuve/StateMap/StateChannel.h"

#include <cstring>
#include <vector>

namespace {

void appendBytes(std::vector<char>& buffer, size_t& used, const void* bytes, size_t length)
{
    if (length == 0)
        return;
    std::memcpy(buffer.data() + used, bytes, length);
    used += length;
}

} // namespace

StateChannel::StateChannel() = default;
StateChannel::~StateChannel() = default;

void StateChannel::setWriter(PipeWriterInterface* writer)
{
    std::lock_guard<std::mutex> guard(m_writerMutex);
    m_writer = kiv::WeakLink(static_cast<kiv::Irefcounted*>(writer));
    m_writerObject = writer;
    m_hasWriter.store(writer != nullptr);
}

kiv::refptr<PipeWriterInterface> StateChannel::lockWriter() const
{
    std::lock_guard<std::mutex> guard(m_writerMutex);
    return m_writer.lock<PipeWriterInterface>();
}

void StateChannel::send(MessageType type, const std::string& path, const State& state)
{
    const kiv::refptr<PipeWriterInterface> writer = hasWriter() ? lockWriter() : kiv::refptr<PipeWriterInterface>();
    if (!writer) {
        if (type == SetState)
            receiveState(path, state);
        return;
    }

    thread_local std::vector<char> buffer;
    const bool withState = type != Created;
    const int32_t payloadBytes = withState && state.data ? state.size : 0;
    const size_t total = kLengthFieldBytes + 4 + 4 + path.size() + (withState ? 8 + size_t(payloadBytes) : 0);
    if (buffer.size() < total)
        buffer.resize(total);

    size_t used = 0;
    const uint32_t length = uint32_t(total - kLengthFieldBytes);
    const int32_t messageType = type;
    const int32_t pathLength = int32_t(path.size());
    appendBytes(buffer, used, &length, sizeof(length));
    appendBytes(buffer, used, &messageType, sizeof(messageType));
    appendBytes(buffer, used, &pathLength, sizeof(pathLength));
    appendBytes(buffer, used, path.data(), path.size());
    if (withState) {
        const int32_t stateType = state.type;
        appendBytes(buffer, used, &stateType, sizeof(stateType));
        appendBytes(buffer, used, &payloadBytes, sizeof(payloadBytes));
        appendBytes(buffer, used, state.bytes(), size_t(payloadBytes));
    }
    writer->write(buffer.data(), int(total));
}
