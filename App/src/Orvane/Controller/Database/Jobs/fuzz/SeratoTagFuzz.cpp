// Serato cue, loop and beat-grid payloads as tags of files on a drive carry
// them: the first byte picks the payload kind, the rest is the payload.
#include "Orvane/Controller/Database/Jobs/SeratoTagDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    serato::TagData tags;
    serato::decode(tags, data[0] % 5, reinterpret_cast<const char*>(data + 1), size - 1);
    return 0;
}
