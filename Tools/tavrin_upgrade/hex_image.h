// Intel HEX text -> flash image of the touch controller.
//
// Called once per upgrade, before the chip is touched: the whole text is
// checked (record marks, digits, checksums, record types, an end-of-file
// record) so that a bad file can never lead to an erase. Plain C-style code:
// it is linked into the static tool and built alone by the fuzzer.
#ifndef TAVRIN_HEX_IMAGE_H
#define TAVRIN_HEX_IMAGE_H

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t kHexImageBytes = 0x40000;       // 256 KiB, one byte per flash address
constexpr uint32_t kDataFlashStart = 0xFFFF;       // boundary of the application range

// Ranges and sums of one parsed text, as the upgrade prints them.
struct hex_summary
{
    uint32_t start_addr;   // lowest data address (0xFFFF when none)
    uint32_t end_addr;     // one past the highest data byte
    uint32_t check;        // sum of all data bytes
    uint32_t ap_start;     // lowest data address
    uint32_t ap_end;       // last application byte, inclusive, below the data flash
    uint32_t ap_check;     // sum of the application bytes
    uint32_t df_end;       // one past the highest data-flash byte
    uint32_t df_check;     // sum of the data-flash bytes
    uint32_t data_bytes;   // number of data bytes seen
};

enum hex_error
{
    HEX_OK = 0,
    HEX_ERR_MARK,          // a record does not start with ':'
    HEX_ERR_DIGIT,         // a field holds a character that is no hex digit
    HEX_ERR_SHORT,         // the text ends inside a record
    HEX_ERR_CHECKSUM,      // the record checksum does not add up to 0
    HEX_ERR_TYPE,          // unknown record type
    HEX_ERR_LENGTH,        // wrong byte count for the record type
    HEX_ERR_LINE_END,      // no line end where one must be
    HEX_ERR_BOUNDS,        // data beyond the 256 KiB image
    HEX_ERR_NO_EOF,        // no end-of-file record
    HEX_ERR_AFTER_EOF,     // records after the end-of-file record
};

// Parses `size` bytes of `text` (no terminator needed) into `image`, which
// must hold kHexImageBytes and is filled with 0xFF first. Gives HEX_OK or the
// first error; `error_line` (1-based) names the record where it was found.
hex_error parse_hex(const char *text, size_t size, uint8_t *image,
                    hex_summary *summary, int *error_line);

// Short English text for an error, for the tool's messages.
const char *hex_error_text(hex_error error);

// Reads exactly `digits` characters as one hexadecimal number, most
// significant first. Any other character (a terminator included) gives -1 at
// once, so it never reads past the end of a C string.
int hex_2_dec(const char *text, int digits);

#endif
