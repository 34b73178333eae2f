// Picture files come from skins on removable drives: any bytes must decode
// or be refused without a crash, a leak or a huge allocation.
#include "Utilities/Graphics/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::Image image = NX::ImageDecoder::Decode(data, size);
    if (image.isValid() && (image.getWidth() > NX::ImageDecoder::kMaxDimension || image.getFormat() != juce::Image::ARGB))
        __builtin_trap();
    return 0;
}
