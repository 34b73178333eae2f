#include "Network/PacketFraming.h"

#include <QtEndian>

namespace kivNetworkExchange
{
QByteArray framePacket(const QByteArray& packet)
{
    QByteArray frame(kFrameLengthBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(packet.size()), reinterpret_cast<uchar*>(frame.data()));
    frame.append(packet);
    return frame;
}

void FrameReader::append(const QByteArray& bytes)
{
    if (!m_failed)
        m_buffer.append(bytes);
}

bool FrameReader::next(QByteArray& packet)
{
    if (m_failed || m_buffer.size() < kFrameLengthBytes)
        return false;
    const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(m_buffer.constData()));
    if (length > kMaxPacketBytes) {
        m_failed = true;
        m_buffer.clear();
        return false;
    }
    if (quint32(m_buffer.size() - kFrameLengthBytes) < length)
        return false;
    packet = m_buffer.mid(kFrameLengthBytes, int(length));
    m_buffer.remove(0, kFrameLengthBytes + int(length));
    return true;
}
} // namespace kivNetworkExchange
