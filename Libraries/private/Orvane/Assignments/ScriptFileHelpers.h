// The arithmetic behind the controller scripts' file helpers: the CRC-32 that
// controllers check firmware images with, and the 7-bit text form in which a
// section of a file travels inside SysEx messages.
//
// Threads: any; pure functions over their arguments.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>

namespace kivAssignments::Midi
{
using Crc32Table = std::array<uint32_t, 256>;

// The table of the reflected IEEE 802.3 polynomial 0xEDB88320.
Crc32Table makeCrc32Table();

// The CRC-32 of everything the device yields from its current position,
// read in blocks of kCrcBlockBytes until a short block.
constexpr qint64 kCrcBlockBytes = 4096;
uint32_t crc32Of(QIODevice& device, const Crc32Table& table);

// SysEx data bytes carry 7 bits, so sections are cut at multiples of 49 bytes
// (392 bits, exactly 56 groups of 7).
constexpr int kSevenBitSectionBytes = 49;

// The bytes as one bit stream, lowest bit of the first byte first, cut into
// 7-bit groups (a short last group padded with zero high bits); each group as
// two lower-case hex digits and a blank.
QString sevenBitText(const QByteArray& bytes);

// Whether a text may be handed to the boot-environment tool as the unit's
// serial: 1 to kMaxSerialCharacters of letters, digits, '.', '_' and '-',
// not starting with '-' (which the tool would take for an option).
constexpr int kMaxSerialCharacters = 64;
bool isPlainSerial(const QString& serial);
} // namespace kivAssignments::Midi
