// Fuzz target over the WAV header reader: any bytes, as a file on a drive
// would hand them over, with the file's size taken from the bytes or claimed
// larger (a header read from the start of a long file).
#include "Rovuve/Core/WavFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint64_t fileSize : {uint64_t(size), uint64_t(size) + 1000000}) {
        const auto info = wav::parse(data, size, fileSize);
        if (!info)
            continue;
        // What the reader accepts must describe bytes that exist.
        if (info->dataOffset > size || info->blockAlign == 0 ||
            info->dataOffset + info->framesPresent * info->blockAlign > fileSize)
            std::abort();
    }
    return 0;
}
