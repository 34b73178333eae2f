// Fuzz target over the tag reader: the first byte picks the file kind (by
// extension, as TagLib chooses its parser), the rest is the file.
#include "Rovuve/Loading/Readers/MetaDataReader.h"
#include "Rovuve/Loading/Readers/fuzz/MemoryFile.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {
[[maybe_unused]] const bool g_quiet = [] {
    QLoggingCategory::setFilterRules("*=false");
    return true;
}();
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kExtensions[] = {"mp3", "flac", "m4a", "ogg", "wav", "aiff"};
    const std::string name = std::string("fuzz.") + kExtensions[data[0] % 6];
    auto file = kiv::makeRef<MemoryFile>(name, std::vector<unsigned char>(data + 1, data + size));
    file->open(kivFile::kReadOnly);
    TrackTagInfo info;
    MetaDataReader::readTags(file, info, MetaDataReader::kWithArtwork);
    return 0;
}
