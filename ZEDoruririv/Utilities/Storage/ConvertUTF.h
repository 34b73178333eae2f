#pragma once
// Conversions between UTF-8, UTF-16 and UTF-32 over buffers the caller owns.
// Both positions are advanced in place: after any return the source points at
// the first unit not consumed and the target just after the last unit
// written, so a caller can make room or supply more text and go on. Nothing
// is read or written at or beyond an end, no terminator is written and
// nothing allocates; any thread.

#include <cstdint>

namespace NX {

enum UtfResult : int32_t {
    kUtfConversionOk = 0,
    kUtfSourceExhausted = 1, // the source ends inside a character
    kUtfTargetExhausted = 2, // no room for the next character
    kUtfSourceIllegal = 3,
};

// Mode flag: 0 strict, anything else lenient (lone surrogates pass on or
// become U+FFFD as each conversion describes).
inline constexpr int32_t kUtfStrict = 0;
inline constexpr int32_t kUtfLenient = 1;

int32_t Utf32ToUtf16(const uint32_t*& source, const uint32_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd,
                     int32_t flags);
int32_t Utf16ToUtf32(const uint16_t*& source, const uint16_t* sourceEnd, uint32_t*& target, uint32_t* targetEnd,
                     int32_t flags);
int32_t Utf16ToUtf8(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd,
                    int32_t flags);
int32_t Utf32ToUtf8(const uint32_t*& source, const uint32_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd,
                    int32_t flags);
// Ill-formed UTF-8 always stops with kUtfSourceIllegal; the flag changes nothing.
int32_t Utf8ToUtf16(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd,
                    int32_t flags);
int32_t Utf8ToUtf32(const uint8_t*& source, const uint8_t* sourceEnd, uint32_t*& target, uint32_t* targetEnd,
                    int32_t flags);

// length is the sequence length the caller took from the lead byte (1 to 4).
bool IsWellFormedUtf8(const uint8_t* bytes, int length);
// Takes the length from the lead byte; false when the sequence runs past end.
bool IsWellFormedUtf8Sequence(const uint8_t* bytes, const uint8_t* end);

} // namespace NX
