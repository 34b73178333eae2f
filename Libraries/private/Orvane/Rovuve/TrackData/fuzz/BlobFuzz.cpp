// Fuzz target over the readers of a track's stored blobs. The first byte
// picks the reader, the rest is the blob as the library or the analyser
// would hand it over (the analyser's beat answers are beat-grid blobs).
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {
// What the deck does with an accepted grid, stored or from the analyser:
// it converts positions by the working anchors, and after a grid reset by
// the originals. Each anchor's position must give back the anchor's own
// beat; the 64-bit range may refuse a conversion, a division by zero (a NaN
// or infinite beat) may not.
void checkConversions(const BeatGrid& grid, const std::vector<BeatAnchor>& anchors)
{
    BeatAnchorCollection in;
    in.anchors = anchors;
    for (const BeatAnchor& a : anchors) {
        double beat = 0.0;
        try {
            beat = in.sampleToBeat(a.samplePosition);
        } catch (const kiv::nan_cast&) {
            __builtin_trap();
        } catch (const boost::numeric::bad_numeric_cast&) {
            continue;
        }
        const double own = static_cast<double>(a.beatNumber);
        if (!(std::fabs(beat - own) <= 1e-6 * (std::fabs(own) + 1.0)))
            __builtin_trap();
    }
    try {
        // The deck's playable range: five minutes before the start to the end.
        in.sampleToBeat(-grid.sampleRate * 300.0);
        in.sampleToBeat(grid.lengthInSamples);
        for (double beat : {-8.0, 0.0, 3.5, 1000.0})
            in.sampleToBeat(in.beatToSample(beat));
    } catch (const boost::numeric::bad_numeric_cast&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray blob(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 6) {
    case 0:
        if (const auto grid = BeatGrid::fromByteArray(blob)) {
            checkConversions(*grid, grid->collection.anchors);
            checkConversions(*grid, grid->collection.originalAnchors);
            grid->averageBpm();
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
