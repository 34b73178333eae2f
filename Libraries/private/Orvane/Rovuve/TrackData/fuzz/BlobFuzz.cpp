// Fuzz target over the readers of a track's stored blobs. The first byte
// picks the reader, the rest is the blob as the library or the analyser
// would hand it over.
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray blob(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 6) {
    case 0:
        if (const auto grid = BeatGrid::fromByteArray(blob)) {
            // A grid that was accepted must convert without faults; values
            // beyond 64-bit positions may still be refused by exception.
            try {
                for (double beat : {-8.0, 0.0, 3.5, 1000.0}) {
                    const double s = grid->beatToSample(beat);
                    grid->sampleToBeat(s);
                }
                grid->averageBpm();
            } catch (const boost::numeric::bad_numeric_cast&) {
            }
            BeatGrid::toByteArray(*grid);
        }
        break;
    case 1: {
        CueData cues;
        try {
            CueData::fromByteArray(cues, blob);
            CueData::toByteArray(cues);
        } catch (const std::length_error&) {
        }
        break;
    }
    case 2: {
        LoopData loops;
        try {
            LoopData::fromBlob(loops, std::vector<char>(blob.begin(), blob.end()));
            LoopData::toBlob(loops);
        } catch (const std::length_error&) {
        }
        break;
    }
    case 3: {
        OverviewWaveform w;
        if (readOverviewWaveChunk(w, blob))
            readOverviewWaveChunk(w, blob);
        writeWaveform(w);
        break;
    }
    case 4: {
        HighResolutionWaveform w;
        readHighResolutionWaveChunk(w, blob);
        writeWaveform(w);
        break;
    }
    default:
        TrackDataChunk(blob).toByteArray();
        break;
    }
    return 0;
}
