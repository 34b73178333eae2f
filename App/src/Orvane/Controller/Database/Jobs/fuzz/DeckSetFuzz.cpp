// Clip and drum set files as they come from a drive.
#include "Orvane/Controller/Database/Jobs/DeckSetFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const bool drums = size > 0 && (data[0] & 1);
    decksetfile::parse(bytes, drums ? decksetfile::Kind::DrumSet : decksetfile::Kind::ClipSet);
    return 0;
}
