#pragma once
// Decoding of the picture files bitmaps load: PNG and JPEG through libpng and
// libjpeg with error handlers that unwind properly, GIF through giflib. JUCE's
// own PNG and JPEG readers return from libpng's and libjpeg's fatal-error
// callbacks, which those libraries do not allow: a damaged file then crashes
// the program. Pictures larger than kMaxDimension on a side are refused, and
// so is a file too short to hold the picture it declares, without first
// taking that picture's memory.

#include <cstddef>

namespace juce {
class Image;
}

namespace NX::ImageDecoder {

inline constexpr int kMaxDimension = 16384;

// An ARGB image, or an invalid one when the bytes are no picture this reads.
juce::Image Decode(const void* data, std::size_t size);

} // namespace NX::ImageDecoder
