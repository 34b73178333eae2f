#include "Rovuve/Core/WavFormat.h"

#include <cmath>
#include <cstring>

namespace wav {

namespace {

constexpr uint32_t kFmtChunkBytes = 16;
constexpr uint16_t kMaxChannels = 32;

uint16_t getLe16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

void putLe16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

bool tagIs(const uint8_t* at, const char* tag)
{
    return std::memcmp(at, tag, 4) == 0;
}

} // namespace

void putLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t getLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

std::array<uint8_t, kPcmHeaderBytes> makePcmHeader(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                                   uint32_t dataBytes, uint16_t format)
{
    std::array<uint8_t, kPcmHeaderBytes> h{};
    const uint16_t blockAlign = uint16_t(channels * (bitsPerSample / 8));
    std::memcpy(h.data(), "RIFF", 4);
    putLe32(h.data() + kRiffSizeOffset, uint32_t(kPcmHeaderBytes - 8 + uint64_t(dataBytes)));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLe32(h.data() + 16, kFmtChunkBytes);
    putLe16(h.data() + 20, format);
    putLe16(h.data() + 22, channels);
    putLe32(h.data() + 24, sampleRate);
    putLe32(h.data() + 28, sampleRate * blockAlign);
    putLe16(h.data() + 32, blockAlign);
    putLe16(h.data() + 34, bitsPerSample);
    std::memcpy(h.data() + 36, "data", 4);
    putLe32(h.data() + kDataSizeOffset, dataBytes);
    return h;
}

std::optional<Info> parse(const uint8_t* data, std::size_t size, uint64_t fileSize)
{
    if (!data || size < 12 || fileSize < size || !tagIs(data, "RIFF") || !tagIs(data + 8, "WAVE"))
        return std::nullopt;
    Info info;
    info.riffSize = getLe32(data + 4);
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        const uint32_t chunkSize = getLe32(chunk + 4);
        const std::size_t body = at + 8;
        if (tagIs(chunk, "fmt ")) {
            if (chunkSize < kFmtChunkBytes || body + kFmtChunkBytes > size)
                return std::nullopt;
            const uint8_t* f = data + body;
            info.format = getLe16(f);
            info.channels = getLe16(f + 2);
            info.sampleRate = getLe32(f + 4);
            info.byteRate = getLe32(f + 8);
            info.blockAlign = getLe16(f + 12);
            info.bitsPerSample = getLe16(f + 14);
            const bool known = info.format == kFormatPcm || info.format == kFormatFloat ||
                               info.format == kFormatExtensible;
            if (!known || info.channels == 0 || info.channels > kMaxChannels || info.sampleRate == 0 ||
                info.bitsPerSample < 8 || info.bitsPerSample > 32 || info.bitsPerSample % 8 != 0 ||
                info.blockAlign != info.channels * (info.bitsPerSample / 8))
                return std::nullopt;
            haveFormat = true;
        } else if (tagIs(chunk, "data")) {
            if (!haveFormat)
                return std::nullopt;
            info.dataOffset = body;
            info.dataSize = chunkSize;
            const uint64_t available = fileSize - body;
            info.framesPresent = std::min<uint64_t>(chunkSize, available) / info.blockAlign;
            return info;
        }
        // Chunks are padded to even sizes; a size that runs past the bytes
        // given ends the walk without a data chunk.
        const uint64_t next = uint64_t(body) + chunkSize + (chunkSize & 1u);
        if (next > size)
            return std::nullopt;
        at = std::size_t(next);
    }
    return std::nullopt;
}

int32_t toPcm24(float sample)
{
    constexpr float kScale = 8388608.0f;
    if (std::isnan(sample))
        return 0;
    const float scaled = std::nearbyint(sample * kScale);
    if (scaled < -8388608.0f)
        return -8388608;
    if (scaled > 8388607.0f)
        return 8388607;
    return int32_t(scaled);
}

void putPcm24(uint8_t* at, int32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
}

int32_t getPcm24(const uint8_t* at)
{
    const int32_t v = int32_t(at[0]) | (int32_t(at[1]) << 8) | (int32_t(at[2]) << 16);
    return (v & 0x800000) ? v - 0x1000000 : v;
}

} // namespace wav
