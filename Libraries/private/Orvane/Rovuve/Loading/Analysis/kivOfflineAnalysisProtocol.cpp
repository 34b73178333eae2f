#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"

#include <QIODevice>
#include <QLoggingCategory>

#include <array>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcAnalysisProtocol, "kiv.orvane.analysis.protocol")

namespace {

const std::array<uint32_t, 256>& crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The header as the units lay it out in memory (the 64-bit length forces the
// padding at the end).
struct Header
{
    int32_t word0;
    int32_t commandId;
    int64_t length;
    uint32_t crc;
    uint32_t padding;
};
static_assert(sizeof(Header) == kivOfflineAnalysisProtocol::kHeaderSize);

template <class T>
void put(char* to, T value)
{
    std::memcpy(to, &value, sizeof value);
}

template <class T>
T get(const char* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

} // namespace

namespace kivOfflineAnalysis {

QByteArray Settings::toBytes() const
{
    QByteArray bytes(kSize, '\0');
    put(bytes.data(), minTempo);
    put(bytes.data() + 4, maxTempo);
    bytes[8] = char(detectKey ? 1 : 0);
    bytes[9] = char(importKeys ? 1 : 0);
    bytes[10] = char(force ? 1 : 0);
    bytes[11] = char(spare);
    return bytes;
}

bool Settings::fromBytes(const QByteArray& bytes, Settings& settings)
{
    if (bytes.size() < kSize)
        return false;
    settings.minTempo = get<int32_t>(bytes.constData());
    settings.maxTempo = get<int32_t>(bytes.constData() + 4);
    settings.detectKey = bytes[8] != 0;
    settings.importKeys = bytes[9] != 0;
    settings.force = bytes[10] != 0;
    settings.spare = uint8_t(bytes[11]);
    return true;
}

QByteArray startPayload(const QByteArray& settings, const QString& path)
{
    QByteArray payload = settings.left(Settings::kSize);
    payload.append(QByteArray(Settings::kSize - payload.size(), '\0'));
    payload.append(path.toUtf8());
    return payload;
}

bool parseStartPayload(const QByteArray& payload, Settings& settings, QString& path)
{
    if (!Settings::fromBytes(payload, settings))
        return false;
    const QByteArray utf8 = payload.mid(Settings::kSize);
    if (utf8.isEmpty() || utf8.contains('\0'))
        return false;
    path = QString::fromUtf8(utf8);
    // Invalid UTF-8 does not survive the round trip.
    return path.toUtf8() == utf8;
}

AnalyzerReply interpretAnalyzerMessage(int32_t commandId, const QByteArray& payload)
{
    AnalyzerReply reply;
    auto number = [&](double value, const char* what) {
        if (std::isfinite(value)) {
            reply.command = Command(commandId);
            reply.value = value;
        } else {
            reply.problem = QStringLiteral("%1 is not a finite number").arg(QLatin1String(what));
        }
    };
    switch (commandId) {
    case Progress:
        if (payload.size() != int(sizeof(float)))
            reply.problem = QStringLiteral("progress of %1 bytes").arg(payload.size());
        else
            number(double(get<float>(payload.constData())), "progress");
        break;
    case Finished:
        if (payload.size() != int(sizeof(double)))
            reply.problem = QStringLiteral("tempo of %1 bytes").arg(payload.size());
        else
            number(get<double>(payload.constData()), "tempo");
        break;
    case BeatDataChunk:
    case TrackDataChunk:
    case OverviewWaveChunk:
    case HighResolutionWaveChunk:
    case Started:
    case Stopped:
    case Failed:
        reply.command = Command(commandId);
        break;
    default:
        reply.problem = QStringLiteral("unknown command %1").arg(commandId);
        break;
    }
    return reply;
}

} // namespace kivOfflineAnalysis

uint32_t kivOfflineAnalysisProtocol::crc32(const char* data, int64_t size)
{
    if (size <= 0)
        return 0;
    const auto& table = crcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (int64_t i = 0; i < size; ++i)
        crc = table[(crc ^ uint8_t(data[i])) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray kivOfflineAnalysisProtocol::encode(int32_t word0, int32_t commandId, const QByteArray& payload)
{
    QByteArray message(kHeaderSize, '\0');
    char* header = message.data();
    put(header + offsetof(Header, word0), word0);
    put(header + offsetof(Header, commandId), commandId);
    put(header + offsetof(Header, length), int64_t(payload.size()));
    put(header + offsetof(Header, crc), crc32(payload.constData(), payload.size()));
    message.append(payload);
    return message;
}

kivOfflineAnalysisProtocol::Message kivOfflineAnalysisProtocol::decode(const char* data, int64_t size)
{
    Message message;
    if (!data || size < kHeaderSize)
        return message;
    message.word0 = get<int32_t>(data + offsetof(Header, word0));
    message.commandId = get<int32_t>(data + offsetof(Header, commandId));
    const int64_t length = get<int64_t>(data + offsetof(Header, length));
    if (length < 0 || length > kMaxPayloadSize) {
        message.status = Status::BadLength;
        return message;
    }
    if (size - kHeaderSize < length)
        return message;
    const char* payload = data + kHeaderSize;
    message.consumed = kHeaderSize + length;
    if (crc32(payload, length) != get<uint32_t>(data + offsetof(Header, crc))) {
        message.status = Status::BadCrc;
        return message;
    }
    message.status = Status::Complete;
    message.payload = QByteArray(payload, int(length));
    return message;
}

int64_t kivOfflineAnalysisProtocol::sendMessage(QIODevice* device, int32_t word0, int32_t commandId,
                                                const QByteArray& payload)
{
    if (!device)
        return -1;
    if (device->bytesToWrite() > 0 && !device->waitForBytesWritten(kWriteWaitMs))
        qCWarning(lcAnalysisProtocol) << "kivOfflineAnalysisProtocol::sendMessage: buffer is full after" << kWriteWaitMs
                                      << "timeout!";
    return device->write(encode(word0, commandId, payload));
}

kivOfflineAnalysisProtocol::Message kivOfflineAnalysisProtocol::readMessage(QIODevice* device)
{
    if (!device || device->bytesAvailable() < kHeaderSize)
        return {};
    const QByteArray header = device->peek(kHeaderSize);
    Message message = decode(header.constData(), header.size());
    if (message.status == Status::BadLength)
        return message;
    const int64_t length = get<int64_t>(header.constData() + offsetof(Header, length));
    if (device->bytesAvailable() < kHeaderSize + length)
        return {};
    const QByteArray whole = device->read(kHeaderSize + length);
    message = decode(whole.constData(), whole.size());
    return message;
}

std::pair<int32_t, QByteArray> kivOfflineAnalysisProtocol::nextCommand(QIODevice* device)
{
    Message message = readMessage(device);
    if (message.status == Status::Complete)
        return {message.commandId, message.payload};
    if (message.status == Status::BadCrc)
        qCWarning(lcAnalysisProtocol).nospace()
            << "kivOfflineAnalysisProtocol::nextCommand: CRC check failed, data read from the socket but ignored "
               "(commandId:"
            << message.commandId << ")";
    return {0, QByteArray()};
}

const char* kivOfflineAnalysisProtocol::describe(Status status)
{
    switch (status) {
    case Status::Incomplete:
        return "incomplete message";
    case Status::Complete:
        return "message";
    case Status::BadCrc:
        return "CRC check failed";
    case Status::BadLength:
        return "payload length out of range";
    }
    return "?";
}
