#pragma once

// The device link's packet framing on a byte stream: every packet is sent as
// a 4-byte big-endian length followed by that many bytes.
//
// Threads: a FrameReader belongs to one connection (its thread). Never: read
// past what the peer sent, or grow without bound on a hostile length: a
// length above kMaxPacketBytes fails the stream.

#include <QByteArray>

#include <cstdint>

namespace kivNetworkExchange
{
constexpr int kFrameLengthBytes = 4;
// Far above any state-map or file-transfer packet; a larger length means a
// broken or hostile peer.
constexpr uint32_t kMaxPacketBytes = 16u * 1024u * 1024u;

QByteArray framePacket(const QByteArray& packet);

class FrameReader
{
public:
    void append(const QByteArray& bytes);
    // Takes the next complete packet; false when none is complete yet or the
    // stream failed.
    bool next(QByteArray& packet);
    bool failed() const { return m_failed; }
    int bufferedBytes() const { return int(m_buffer.size()); }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};
} // namespace kivNetworkExchange
