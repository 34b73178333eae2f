#pragma once
// Comparison of rendered images with golden PNG files in the source tree.
// A mismatch writes the actual image beside the golden one
// (<name>.actual.png); with NX_UPDATE_GOLDEN=1 a mismatch or a missing file
// rewrites the golden image instead.

#include <string>

namespace juce {
class Image;
}

namespace NX::testing {

// Empty when the image matches within maxChannelDelta per channel, else the
// reason.
std::string CompareWithGolden(const juce::Image& actual, const std::string& name, int maxChannelDelta = 2);

} // namespace NX::testing
