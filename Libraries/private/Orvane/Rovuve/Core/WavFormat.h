// The RIFF/WAVE layout the recorder, the rendering job and the render tool
// write, and a
// reader of WAV headers for the players' and the tests' checks.
//
// The writer side only builds byte images; the callers own the files. The
// reader takes bytes from outside (any file on a drive) and never reads past
// the size it is given: a header it cannot make sense of is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace wav {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kPcmHeaderBytes = 44;
// Offsets of the two sizes a writer patches in its own 44-byte header.
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = 40;
// The largest file a 32-bit RIFF size describes, less the head room the
// recorder keeps so that a patched size never wraps.
constexpr uint64_t kMaxFileBytes = 0xFFFFEFFEull;

// A 44-byte header of interleaved samples (integer PCM, or 32-bit float
// with kFormatFloat) whose data chunk holds dataBytes; the RIFF size follows
// from it.
std::array<uint8_t, kPcmHeaderBytes> makePcmHeader(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                                   uint32_t dataBytes, uint16_t format = kFormatPcm);
void putLe32(uint8_t* at, uint32_t value);
uint32_t getLe32(const uint8_t* at);

struct Info
{
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t riffSize = 0;
    // Where the data chunk's samples start, and the size its header states.
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    // The frames of the data that lie within the bytes given (the stated
    // size may claim more than the file holds).
    uint64_t framesPresent = 0;
};

// Parses a RIFF/WAVE header from the first bytes of a file whose whole size
// is fileSize. Refuses anything but a "fmt " chunk of PCM or float with
// 1..32 channels, 8..32 bits and a block align that matches, followed (after
// any other chunks) by a "data" chunk.
std::optional<Info> parse(const uint8_t* data, std::size_t size, uint64_t fileSize);

// 24-bit little-endian samples from floats: scaled by 2^23, rounded to the
// nearest, clipped to the 24-bit range. No dither, so that a recording is the
// mix itself, sample for sample.
int32_t toPcm24(float sample);
void putPcm24(uint8_t* at, int32_t value);
int32_t getPcm24(const uint8_t* at);

} // namespace wav
