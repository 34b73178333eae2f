// The transport tests' track: analysed unless a test says otherwise, as the
// play/cue machine only plays analysed tracks.
#pragma once

#include "Rovuve/TrackData/tests/StubTrackData.h"

namespace playcue_test {

class StubTrackData final : public kiv::testing::StubTrackData
{
public:
    StubTrackData() { analysed = true; }
};

} // namespace playcue_test
