#include "Utilities/Storage/ConvertUTF.h"

namespace NX {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool IsHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// From the lead byte alone, so a stray continuation byte counts as one byte
// and fails the well-formedness test.
int LeadLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

int Utf8Length(uint32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

void WriteUtf8(uint32_t c, int length, uint8_t*& target)
{
    switch (length) {
    case 1:
        *target++ = static_cast<uint8_t>(c);
        break;
    case 2:
        *target++ = static_cast<uint8_t>(0xC0 | (c >> 6));
        *target++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        break;
    case 3:
        *target++ = static_cast<uint8_t>(0xE0 | (c >> 12));
        *target++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *target++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        break;
    default:
        *target++ = static_cast<uint8_t>(0xF0 | (c >> 18));
        *target++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
        *target++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *target++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        break;
    }
}

uint32_t DecodeUtf8(const uint8_t* s, int length)
{
    switch (length) {
    case 1:
        return s[0];
    case 2:
        return (uint32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3:
        return (uint32_t(s[0] & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    default:
        return (uint32_t(s[0] & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) | (uint32_t(s[2] & 0x3F) << 6) |
               (s[3] & 0x3F);
    }
}

// One character of a UTF-16 source: 0 with the character and the units it
// takes, or the code that stops the conversion.
int32_t ReadUtf16(const uint16_t* s, const uint16_t* end, bool strict, uint32_t& c, int& units)
{
    c = s[0];
    units = 1;
    if (IsHighSurrogate(c)) {
        if (s + 1 >= end)
            return kUtfSourceExhausted;
        if (IsLowSurrogate(s[1])) {
            c = ((c - 0xD800) << 10) + (s[1] - 0xDC00u) + 0x10000;
            units = 2;
        } else if (strict) {
            return kUtfSourceIllegal;
        }
    } else if (IsLowSurrogate(c) && strict) {
        return kUtfSourceIllegal;
    }
    return kUtfConversionOk;
}

template <class T>
int32_t FromUtf8(const uint8_t*& source, const uint8_t* sourceEnd, T*& target, T* targetEnd, bool wide)
{
    while (source < sourceEnd) {
        const int length = LeadLength(*source);
        if (length > sourceEnd - source)
            return kUtfSourceExhausted;
        if (!IsWellFormedUtf8(source, length))
            return kUtfSourceIllegal;
        const uint32_t c = DecodeUtf8(source, length);
        const int units = (!wide && c > 0xFFFF) ? 2 : 1;
        if (targetEnd - target < units)
            return kUtfTargetExhausted;
        if (units == 2) {
            *target++ = static_cast<T>(0xD800 + ((c - 0x10000) >> 10));
            *target++ = static_cast<T>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *target++ = static_cast<T>(c);
        }
        source += length;
    }
    return kUtfConversionOk;
}

} // namespace

int32_t Utf32ToUtf16(const uint32_t*& source, const uint32_t* sourceEnd, uint16_t*& target,
                     uint16_t* targetEnd, int32_t flags)
{
    int32_t result = kUtfConversionOk;
    while (source < sourceEnd) {
        if (target >= targetEnd)
            return kUtfTargetExhausted;
        const uint32_t c = *source;
        if (c < 0x10000) {
            if (IsSurrogate(c)) {
                if (flags == kUtfStrict)
                    return kUtfSourceIllegal;
                *target++ = static_cast<uint16_t>(kReplacement);
            } else {
                *target++ = static_cast<uint16_t>(c);
            }
        } else if (c > kMaxCodePoint) {
            if (flags == kUtfStrict)
                result = kUtfSourceIllegal;
            else
                *target++ = static_cast<uint16_t>(kReplacement);
        } else {
            if (targetEnd - target < 2)
                return kUtfTargetExhausted;
            *target++ = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
            *target++ = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        ++source;
    }
    return result;
}

int32_t Utf16ToUtf32(const uint16_t*& source, const uint16_t* sourceEnd, uint32_t*& target,
                     uint32_t* targetEnd, int32_t flags)
{
    while (source < sourceEnd) {
        uint32_t c = 0;
        int units = 1;
        const int32_t read = ReadUtf16(source, sourceEnd, flags == kUtfStrict, c, units);
        if (read != kUtfConversionOk)
            return read;
        if (target >= targetEnd)
            return kUtfTargetExhausted;
        *target++ = c;
        source += units;
    }
    return kUtfConversionOk;
}

int32_t Utf16ToUtf8(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd,
                    int32_t flags)
{
    while (source < sourceEnd) {
        uint32_t c = 0;
        int units = 1;
        const int32_t read = ReadUtf16(source, sourceEnd, flags == kUtfStrict, c, units);
        if (read != kUtfConversionOk)
            return read;
        const int length = Utf8Length(c);
        if (targetEnd - target < length)
            return kUtfTargetExhausted;
        WriteUtf8(c, length, target);
        source += units;
    }
    return kUtfConversionOk;
}

int32_t Utf32ToUtf8(const uint32_t*& source, const uint32_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd,
                    int32_t flags)
{
    int32_t result = kUtfConversionOk;
    while (source < sourceEnd) {
        uint32_t c = *source;
        if (IsSurrogate(c) && flags == kUtfStrict)
            return kUtfSourceIllegal;
        if (c > kMaxCodePoint) {
            c = kReplacement;
            result = kUtfSourceIllegal;
        }
        const int length = Utf8Length(c);
        if (targetEnd - target < length)
            return kUtfTargetExhausted;
        WriteUtf8(c, length, target);
        ++source;
    }
    return result;
}

int32_t Utf8ToUtf16(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd,
                    int32_t)
{
    return FromUtf8(source, sourceEnd, target, targetEnd, false);
}

int32_t Utf8ToUtf32(const uint8_t*& source, const uint8_t* sourceEnd, uint32_t*& target, uint32_t* targetEnd,
                    int32_t)
{
    return FromUtf8(source, sourceEnd, target, targetEnd, true);
}

bool IsWellFormedUtf8(const uint8_t* bytes, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    const uint8_t lead = bytes[0];
    if (length >= 2) {
        const uint8_t second = bytes[1];
        if (second > 0xBF)
            return false;
        switch (lead) {
        case 0xE0:
            if (second < 0xA0)
                return false;
            break;
        case 0xED:
            if (second > 0x9F)
                return false;
            break;
        case 0xF0:
            if (second < 0x90)
                return false;
            break;
        case 0xF4:
            if (second > 0x8F)
                return false;
            break;
        default:
            if (second < 0x80)
                return false;
            break;
        }
    }
    return lead <= 0xF4 && !(lead >= 0x80 && lead <= 0xC1);
}

bool IsWellFormedUtf8Sequence(const uint8_t* bytes, const uint8_t* end)
{
    if (!bytes || bytes >= end)
        return false;
    const int length = LeadLength(*bytes);
    if (length > end - bytes)
        return false;
    return IsWellFormedUtf8(bytes, length);
}

} // namespace NX
