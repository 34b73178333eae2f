// libFuzzer target of the Intel HEX parser: any text must give a result
// without reading or writing outside the text and the image, and an accepted
// text must describe ranges that lie inside the image.
//
// An input that starts with '!' has the checksum of every record line set
// right before parsing, so that mutations reach the addressing logic behind
// the checksum test instead of dying at it.
#include "tavrin_upgrade/hex_image.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static void repair_checksums(char *text, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        size_t len = end - start;
        if (len > 0 && text[start + len - 1] == '\r')
            --len;
        if (len >= 11 && len % 2 == 1 && text[start] == ':') {
            unsigned sum = 0;
            bool digits = true;
            for (size_t i = start + 1; i + 2 < start + len && digits; i += 2) {
                const int byte = hex_2_dec(text + i, 2);
                digits = byte >= 0;
                sum += (unsigned)byte;
            }
            if (digits) {
                const unsigned checksum = (0x100 - (sum & 0xFF)) & 0xFF;
                text[start + len - 2] = kDigits[checksum >> 4];
                text[start + len - 1] = kDigits[checksum & 0xF];
            }
        }
        start = end + 1;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const bool repair = size > 0 && data[0] == '!';
    if (repair) {
        ++data;
        --size;
    }
    // A copy of exactly `size` bytes, so AddressSanitizer sees any read past it.
    char *text = static_cast<char *>(malloc(size ? size : 1));
    memcpy(text, data, size);
    if (repair)
        repair_checksums(text, size);
    static uint8_t image[kHexImageBytes];
    hex_summary summary;
    int line = 0;
    const hex_error error = parse_hex(text, size, image, &summary, &line);
    if (error == HEX_OK && summary.data_bytes > 0) {
        if (summary.end_addr > kHexImageBytes || summary.start_addr >= summary.end_addr)
            abort();
        if (summary.ap_end > kDataFlashStart)
            abort();
    }
    if (hex_error_text(error) == nullptr)
        abort();
    free(text);
    return 0;
}
