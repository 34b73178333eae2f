#include "Utilities/Graphics/PixelBuffer.h"

namespace NX {

int* LBitmapData::GetPixelPointer(int x, int y)
{
    NX_JASSERT(mData.topLeft != nullptr);
    NX_JASSERT(mData.format == BitmapPixelData::kFormatARGB);
    return reinterpret_cast<int*>(mData.topLeft + static_cast<std::ptrdiff_t>(y) * mData.lineStride +
        static_cast<std::ptrdiff_t>(x) * mData.pixelStride);
}

} // namespace NX
