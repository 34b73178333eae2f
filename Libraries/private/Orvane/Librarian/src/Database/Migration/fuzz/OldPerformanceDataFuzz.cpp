// The analysis blobs of old library files come from drives: any bytes may sit
// in "beatData", "quickCues" or "loops". Runs every reader and converter the
// first two schema steps run over them, as the steps do.
#include "Librarian/src/Database/Migration/PerformanceDataFormats.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace librarian::oldperformance;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

    // Beat data as stored (compressed) and as a stream.
    const BeatData stored = readBeatData(uncompressBeatData(bytes));
    const BeatData raw = readBeatData(bytes);
    writeBeatData(stored);
    writeBeatData(raw);

    // Loops, converted with either grid.
    std::vector<Loop> loops = readLoops(bytes);
    loopsToSampleFrames(loops, raw);
    loopsToSampleFrames(loops, stored);
    writeLoops(loops);

    writeCues(readCues_1_1_0(bytes));
    return 0;
}
