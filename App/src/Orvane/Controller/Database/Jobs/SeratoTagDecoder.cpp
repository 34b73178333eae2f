#include "Orvane/Controller/Database/Jobs/SeratoTagDecoder.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include <cmath>
#include <cstring>

namespace serato
{
namespace
{
constexpr char kBlockMimeType[] = "application/octet-stream";
constexpr size_t kVersionBytes = 2;
constexpr size_t kLengthBytes = 4;
constexpr size_t kCueMinimumBytes = 12;
constexpr size_t kCueNameOffset = 12;
constexpr size_t kLoopMinimumBytes = 20;
constexpr size_t kLoopNameOffset = 20;
constexpr size_t kGridMarkerBytes = 8;
constexpr uint32_t kColorMask = 0xFFFFFF;

// A view of bytes that never reads past its end.
struct Bytes
{
    const unsigned char* data = nullptr;
    size_t size = 0;

    uint32_t be32(size_t at) const
    {
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
            uint32_t(data[at + 3]);
    }
    uint16_t be16(size_t at) const { return uint16_t((uint16_t(data[at]) << 8) | data[at + 1]); }
    float beFloat(size_t at) const
    {
        const uint32_t bits = be32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The text from `at` up to a NUL or the end.
    QString text(size_t at) const
    {
        if (at >= size)
            return {};
        const void* nul = std::memchr(data + at, 0, size - at);
        const size_t end = nul ? size_t(static_cast<const unsigned char*>(nul) - data) : size;
        return QString::fromUtf8(reinterpret_cast<const char*>(data + at), int(end - at));
    }
};

Bytes bytesOf(const QByteArray& array)
{
    return {reinterpret_cast<const unsigned char*>(array.constData()), size_t(array.size())};
}

// One warning per damaged payload, with what was wrong with it.
bool damaged(const char* what)
{
    qCWarning(lcJobsDatabase()) << "Damaged Serato tag data skipped:" << what;
    return false;
}

// Takes the "application/octet-stream", file name and description texts off
// a whole block. False when the block does not start that way.
bool stripBlockHeader(QByteArray& block)
{
    int at = 0;
    for (int field = 0; field < 3; ++field) {
        const int nul = block.indexOf('\0', at);
        if (nul < 0)
            return false;
        if (field == 0 && block.mid(at, nul - at) != kBlockMimeType)
            return false;
        at = nul + 1;
    }
    block.remove(0, at);
    return true;
}

bool startsWithBlockHeader(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray(kBlockMimeType, int(sizeof kBlockMimeType)));
}

bool allZero(const Bytes& b, size_t from)
{
    for (size_t i = from; i < b.size; ++i)
        if (b.data[i] != 0)
            return false;
    return true;
}

bool decodeEntries(TagData& out, const QByteArray& decoded)
{
    const Bytes b = bytesOf(decoded);
    if (b.size < kVersionBytes)
        return damaged("markers shorter than their version");
    TagData found;
    size_t pos = kVersionBytes;
    while (pos < b.size) {
        // Serato pads the entries with NULs up to its own block size.
        if (allZero(b, pos))
            break;
        const void* nul = std::memchr(b.data + pos, 0, b.size - pos);
        if (!nul)
            return damaged("entry type not terminated");
        const size_t nameEnd = size_t(static_cast<const unsigned char*>(nul) - b.data);
        const QByteArray type(reinterpret_cast<const char*>(b.data + pos), int(nameEnd - pos));
        if (type.isEmpty())
            return damaged("entry without type");
        pos = nameEnd + 1;
        if (b.size - pos < kLengthBytes)
            return damaged("entry length missing");
        const uint32_t length = b.be32(pos);
        pos += kLengthBytes;
        if (length > b.size - pos)
            return damaged("entry length runs past the end");
        const Bytes entry{b.data + pos, length};
        pos += length;
        if (type == "CUE") {
            if (entry.size < kCueMinimumBytes)
                return damaged("cue entry too short");
            Cue cue;
            cue.index = entry.be16(0);
            cue.positionMs = entry.be32(2);
            cue.color = entry.be32(6) & kColorMask;
            cue.name = entry.text(kCueNameOffset);
            found.cues.push_back(std::move(cue));
        } else if (type == "LOOP") {
            if (entry.size < kLoopMinimumBytes)
                return damaged("loop entry too short");
            Loop loop;
            loop.index = entry.be16(0);
            loop.startMs = entry.be32(2);
            loop.endMs = entry.be32(6);
            loop.color = entry.be32(14) & kColorMask;
            loop.name = entry.text(kLoopNameOffset);
            found.loops.push_back(std::move(loop));
        }
        // Other types ("COLOR", "BPMLOCK", "FLIP" and any newer one) carry
        // nothing we use; their checked length steps over them.
    }
    for (Cue& cue : found.cues)
        out.cues.push_back(std::move(cue));
    for (Loop& loop : found.loops)
        out.loops.push_back(std::move(loop));
    return true;
}

// A raw markers payload: version bytes, then Base64 text up to a NUL.
bool decodeMarkersPayload(TagData& out, const QByteArray& payload)
{
    if (payload.size() < int(kVersionBytes))
        return damaged("markers payload shorter than its version");
    int end = payload.indexOf('\0', int(kVersionBytes));
    if (end < 0)
        end = payload.size();
    const QByteArray text = payload.mid(int(kVersionBytes), end - int(kVersionBytes));
    return decodeEntries(out, QByteArray::fromBase64(text));
}

bool decodeBeatGrid(TagData& out, const QByteArray& payload)
{
    const Bytes b = bytesOf(payload);
    if (b.size < kVersionBytes + kLengthBytes)
        return damaged("beat grid shorter than its header");
    const uint64_t count = b.be32(kVersionBytes);
    const size_t first = kVersionBytes + kLengthBytes;
    if (count == 0)
        return damaged("beat grid without markers");
    if (count * kGridMarkerBytes > b.size - first)
        return damaged("beat grid marker count runs past the end");
    BeatGrid grid;
    grid.markers.reserve(size_t(count - 1));
    for (uint64_t i = 0; i + 1 < count; ++i) {
        const size_t at = first + size_t(i) * kGridMarkerBytes;
        GridMarker marker{b.beFloat(at), int32_t(b.be32(at + 4))};
        if (!std::isfinite(marker.positionSeconds) || marker.beatsToNext < 0)
            return damaged("beat grid marker out of range");
        grid.markers.push_back(marker);
    }
    const size_t last = first + size_t(count - 1) * kGridMarkerBytes;
    grid.terminalPositionSeconds = b.beFloat(last);
    grid.bpm = b.beFloat(last + 4);
    if (!std::isfinite(grid.terminalPositionSeconds) || !std::isfinite(grid.bpm))
        return damaged("beat grid terminal marker out of range");
    out.beatGrid = std::move(grid);
    return true;
}
} // namespace

bool decode(TagData& data, int kind, const char* bytes, size_t size)
{
    if (!bytes || size == 0)
        return false;
    if (size > kMaxPayloadBytes)
        return damaged("payload too large");
    const QByteArray input = QByteArray::fromRawData(bytes, int(size));
    switch (kind) {
    case RawMarkers:
        return decodeMarkersPayload(data, input);
    case Base64MarkersBlock:
    case Base64Markers: {
        QByteArray decoded = QByteArray::fromBase64(input);
        if (startsWithBlockHeader(decoded) && !stripBlockHeader(decoded))
            return damaged("markers block header damaged");
        return decodeMarkersPayload(data, decoded);
    }
    case RawBeatGrid:
        return decodeBeatGrid(data, input);
    case Base64BeatGridBlock: {
        QByteArray decoded = QByteArray::fromBase64(input);
        if (startsWithBlockHeader(decoded) && !stripBlockHeader(decoded))
            return damaged("beat grid block header damaged");
        return decodeBeatGrid(data, decoded);
    }
    default:
        return damaged("unknown payload kind");
    }
}
} // namespace serato
