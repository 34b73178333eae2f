// libFuzzer target of the Intel HEX parser: any text must give a result
// without reading or writing outside the text and the image, and an accepted
// text must describe ranges that lie inside the image.
#include "hex_image.h"

#include <stdint.h>
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly `size` bytes, so AddressSanitizer sees any read past it.
    char *text = static_cast<char *>(malloc(size ? size : 1));
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(data[i]);
    static uint8_t image[kHexImageBytes];
    hex_summary summary;
    int line = 0;
    const hex_error error = parse_hex(text, size, image, &summary, &line);
    if (error == HEX_OK && summary.data_bytes > 0) {
        if (summary.end_addr > kHexImageBytes || summary.start_addr >= summary.end_addr)
            abort();
        if (summary.ap_end > kDataFlashStart - 1)
            abort();
    }
    if (hex_error_text(error) == nullptr)
        abort();
    free(text);
    return 0;
}
