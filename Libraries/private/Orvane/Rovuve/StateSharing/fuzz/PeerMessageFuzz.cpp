// Fuzz target of what a peer sends the "StateMap" service: a byte stream cut
// into packets by the device link's framing, each packet decoded into
// messages. A decoded message must survive its own encoding unchanged.
#include "Rovuve/StateSharing/AdapterMessage.h"

#include "Network/PacketFraming.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameMessage(const AdapterMessage::Message& a, const AdapterMessage::Message& b)
{
    return a.type == b.type && a.path == b.path && a.value == b.value && a.interval == b.interval;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stream arrives in chunks: the first byte sets the chunk size.
    const size_t chunk = size > 0 ? size_t(data[0] % 64) + 1 : 1;
    kivNetworkExchange::FrameReader reader;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        reader.append(QByteArray(reinterpret_cast<const char*>(data + at), int(n)));
        QByteArray packet;
        while (reader.next(packet)) {
            for (const AdapterMessage::Message& message : AdapterMessage::decodePacket(packet)) {
                AdapterMessage::describe(message);
                AdapterMessage::typeName(message.type);
                if (message.type == AdapterMessage::eInvalid)
                    continue;
                const QVector<AdapterMessage::Message> again =
                    AdapterMessage::decodePacket(AdapterMessage::encode(message));
                if (again.size() != 1 || !sameMessage(again.front(), message))
                    std::abort();
            }
        }
        if (reader.failed())
            break;
    }
    return 0;
}
