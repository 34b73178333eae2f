// The deck pieces the hot-cue, beat-jump, grid and saved-loop tests share: a
// track of a given length whose grid, lock and handed-over grids a test can
// read, and a 120 BPM grid (beat n at frame 22050 n).
#pragma once

#include "Rovuve/Transport/tests/StubTrackData.h"

#include <vector>

namespace playcue_test {

constexpr double kBeatFrames = 22050.0;

inline kiv::refptr<BeatGrid> clickGrid(double lengthFrames)
{
    const auto beats = static_cast<uint32_t>(lengthFrames / kBeatFrames) + 8;
    return kiv::makeRef<BeatGrid>(std::vector<BeatAnchor>{{-4.0 * kBeatFrames, -4, beats},
                                                          {(double(beats) - 4.0) * kBeatFrames, int64_t(beats) - 4, 0}},
                                  44100.0, lengthFrames);
}

class PerformanceTrack final : public kiv::testing::StubTrackData
{
public:
    explicit PerformanceTrack(double lengthFrames = 60.0 * 44100.0)
        : frames(lengthFrames)
    {
        analysed = true;
        grid = clickGrid(lengthFrames);
    }
    int64_t lengthInSamples() override { return int64_t(frames); }
    void setBeatGrid(kiv::refptr<BeatGrid> newGrid, bool, int) override
    {
        grid = newGrid;
        handedGrids.push_back(newGrid);
    }
    void setBeatGridLocked(bool on) override { locked = on; }
    bool isBeatGridLocked() override { return locked; }

    double frames;
    bool locked = false;
    std::vector<kiv::refptr<BeatGrid>> handedGrids;
};

} // namespace playcue_test
