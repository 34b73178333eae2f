#include "Utilities/Graphics/PixelBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NXPixelBuffer, AddressesFollowTheStridesOfTheRectangle)
{
    // A 1280 x 800 rectangle inside a wider image, starting at (16, 2).
    constexpr int kImageWidth = 1400;
    constexpr int kImageHeight = 810;
    constexpr int kPixelBytes = 4;
    std::vector<uint8_t> image(static_cast<size_t>(kImageWidth) * kImageHeight * kPixelBytes);
    NX::BitmapPixelData data;
    data.topLeft = image.data() + (2 * kImageWidth + 16) * kPixelBytes;
    data.format = NX::BitmapPixelData::kFormatARGB;
    data.lineStride = kImageWidth * kPixelBytes;
    data.pixelStride = kPixelBytes;
    data.width = 1280;
    data.height = 800;
    int destroyed = 0;
    struct Bitmap : public virtual NX::LRefCountedObject {
        explicit Bitmap(int* d) : destroyed(d) {}
        ~Bitmap() override { ++*destroyed; }
        int* destroyed;
    };
    NX::RCPtr<NX::LBitmapData> pixels(new NX::LBitmapData(NX::RCPtr<NX::LRefCountedObject>(new Bitmap(&destroyed)), data));
    EXPECT_EQ(pixels->GetWidth(), 1280);
    EXPECT_EQ(pixels->GetHeight(), 800);
    EXPECT_EQ(pixels->GetLineStride(), kImageWidth * kPixelBytes);
    const auto* origin = reinterpret_cast<const uint8_t*>(pixels->GetConstPixelPointer(0, 0));
    EXPECT_EQ(origin, data.topLeft);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixels->GetConstPixelPointer(1, 0)), origin + kPixelBytes);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixels->GetConstPixelPointer(0, 1)), origin + data.lineStride);
    EXPECT_EQ(pixels->GetConstPixelPointer(7, 9), pixels->GetPixelPointer(7, 9));
    EXPECT_EQ(destroyed, 0);
    pixels = nullptr;
    EXPECT_EQ(destroyed, 1) << "the pixel buffer keeps its bitmap alive, no longer";
}

} // namespace
