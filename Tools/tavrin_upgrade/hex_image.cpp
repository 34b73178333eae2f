#include "tavrin_upgrade/hex_image.h"

#include <string.h>

// Field offsets of a record, counted from its ':' mark.
constexpr size_t kHexCountOffset = 1;
constexpr size_t kHexAddressOffset = 3;
constexpr size_t kHexTypeOffset = 7;
constexpr size_t kHexDataOffset = 9;
constexpr size_t kHexRecordOverhead = 11;   // mark, count, address, type, checksum

enum hex_record_type
{
    HEX_DATA = 0x00,
    HEX_END_OF_FILE = 0x01,
    HEX_EXTENDED_SEGMENT = 0x02,
    HEX_START_SEGMENT = 0x03,
    HEX_EXTENDED_LINEAR = 0x04,
    HEX_START_LINEAR = 0x05,
};

int hex_2_dec(const char *text, int digits)
{
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value |= digit << (4 * (digits - 1 - i));
    }
    return value;
}

const char *hex_error_text(hex_error error)
{
    switch (error) {
    case HEX_OK: return "ok";
    case HEX_ERR_MARK: return "record does not start with ':'";
    case HEX_ERR_DIGIT: return "character that is no hex digit";
    case HEX_ERR_SHORT: return "text ends inside a record";
    case HEX_ERR_CHECKSUM: return "record checksum mismatch";
    case HEX_ERR_TYPE: return "unknown record type";
    case HEX_ERR_LENGTH: return "wrong byte count for the record type";
    case HEX_ERR_LINE_END: return "missing line end after a record";
    case HEX_ERR_BOUNDS: return "data beyond the 256 KiB image";
    case HEX_ERR_NO_EOF: return "no end-of-file record";
    case HEX_ERR_AFTER_EOF: return "text after the end-of-file record";
    }
    return "unknown error";
}

static bool hex_only_line_ends(const char *text, size_t from, size_t size)
{
    for (size_t i = from; i < size; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            return false;
    }
    return true;
}

hex_error parse_hex(const char *text, size_t size, uint8_t *image,
                    hex_summary *summary, int *error_line)
{
    memset(image, 0xFF, kHexImageBytes);
    hex_summary s;
    s.start_addr = 0xFFFF;
    s.end_addr = 0;
    s.check = 0;
    s.ap_start = 0xFFFF;
    s.ap_end = 0;
    s.ap_check = 0;
    s.df_end = 0;
    s.df_check = 0;
    s.data_bytes = 0;
    *summary = s;

    // Upper address bits set by type 02 (segment · 16) or type 04 (· 65536).
    uint32_t base = 0;
    size_t pos = 0;
    int line = 0;
    *error_line = 0;

    while (pos < size) {
        ++line;
        *error_line = line;
        if (size - pos < kHexRecordOverhead)
            return text[pos] == ':' ? HEX_ERR_SHORT : HEX_ERR_MARK;
        if (text[pos] != ':')
            return HEX_ERR_MARK;
        const char *record = text + pos;
        const int count = hex_2_dec(record + kHexCountOffset, 2);
        const int address = hex_2_dec(record + kHexAddressOffset, 4);
        const int type = hex_2_dec(record + kHexTypeOffset, 2);
        if (count < 0 || address < 0 || type < 0)
            return HEX_ERR_DIGIT;
        const size_t record_chars = kHexRecordOverhead + 2 * (size_t)count;
        if (size - pos < record_chars)
            return HEX_ERR_SHORT;

        unsigned sum = (unsigned)count + ((unsigned)address >> 8) + ((unsigned)address & 0xFF) + (unsigned)type;
        for (int i = 0; i <= count; ++i) {   // the data bytes and the checksum
            const int byte = hex_2_dec(record + kHexDataOffset + 2 * i, 2);
            if (byte < 0)
                return HEX_ERR_DIGIT;
            sum += (unsigned)byte;
        }
        if ((sum & 0xFF) != 0)
            return HEX_ERR_CHECKSUM;

        size_t next = pos + record_chars;
        if (next < size) {
            if (text[next] == '\r' && next + 1 < size && text[next + 1] == '\n')
                next += 2;
            else if (text[next] == '\n')
                next += 1;
            else
                return HEX_ERR_LINE_END;
        }

        switch (type) {
        case HEX_DATA: {
            const uint32_t a = base + (uint32_t)address;
            const uint32_t n = (uint32_t)count;
            if (n == 0)
                break;   // holds nothing; must not move the ranges
            // Written so that a high extended linear address cannot wrap around.
            if (a >= kHexImageBytes || n > kHexImageBytes - a)
                return HEX_ERR_BOUNDS;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t byte = (uint8_t)hex_2_dec(record + kHexDataOffset + 2 * i, 2);
                image[a + i] = byte;
                s.check += byte;
                if (a + i < kDataFlashStart)
                    s.ap_check += byte;
                else
                    s.df_check += byte;
            }
            if (a < s.start_addr)
                s.start_addr = a;
            if (a + n > s.end_addr)
                s.end_addr = a + n;
            if (a < s.ap_start)
                s.ap_start = a;
            if (a + n > s.ap_end && a < kDataFlashStart) {
                s.ap_end = a + n - 1;
                if (s.ap_end > kDataFlashStart)
                    s.ap_end = kDataFlashStart - 1;
            }
            if (a + n > s.df_end && a >= kDataFlashStart)
                s.df_end = a + n;
            s.data_bytes += n;
            break;
        }
        case HEX_END_OF_FILE:
            if (count != 0)
                return HEX_ERR_LENGTH;
            *summary = s;
            if (!hex_only_line_ends(text, next, size)) {
                *error_line = line + 1;
                return HEX_ERR_AFTER_EOF;
            }
            return HEX_OK;
        case HEX_EXTENDED_SEGMENT:
        case HEX_EXTENDED_LINEAR: {
            if (count != 2)
                return HEX_ERR_LENGTH;
            const uint32_t value = (uint32_t)hex_2_dec(record + kHexDataOffset, 4);
            base = type == HEX_EXTENDED_LINEAR ? value << 16 : value << 4;
            break;
        }
        case HEX_START_SEGMENT:
        case HEX_START_LINEAR:
            // An execution start address means nothing to a flash image.
            if (count != 4)
                return HEX_ERR_LENGTH;
            break;
        default:
            return HEX_ERR_TYPE;
        }
        pos = next;
    }
    *summary = s;
    return HEX_ERR_NO_EOF;
}
