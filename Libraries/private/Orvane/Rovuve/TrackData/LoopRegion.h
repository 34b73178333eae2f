// A loop between two track positions, as the slicer and the loop controls
// hand it around. Plain value; any thread.
#pragma once

namespace kivDj {

struct LoopRegion {
    double in = 0.0;
    double out = 0.0;
    bool inSet = false;
    bool outSet = false;
    bool active = false;

    // The slicer's rule: a region is active once both ends are set.
    void activateWhenComplete() { active = inSet && outSet; }
};

} // namespace kivDj
