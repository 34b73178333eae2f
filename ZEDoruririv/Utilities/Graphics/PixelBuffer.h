#pragma once
// Direct access to the 32-bit ARGB pixels of a bitmap. The framebuffer code
// copies full-screen bitmaps through the read-only form. No lock; callers
// keep 0 <= x < width and 0 <= y < height (nothing checks them).

#include "ObjectBase/RefCountedObject.h"

#include <cstdint>

namespace NX {

template <class T>
class IPixelBuffer {
public:
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetLineStride() = 0;
    virtual T* GetPixelPointer(int x, int y) = 0;
    virtual const T* GetConstPixelPointer(int x, int y) = 0;

protected:
    ~IPixelBuffer() = default;
};

// The pixel layout of a bitmap's rectangle, as the renderer's image data
// describes it: top-left pixel, strides in bytes, size and format.
struct BitmapPixelData {
    enum Format : int { kFormatUnknown = 0, kFormatRGB = 1, kFormatARGB = 2, kFormatSingleChannel = 3 };
    uint8_t* topLeft = nullptr;
    Format format = kFormatUnknown;
    int lineStride = 0;
    int pixelStride = 0;
    int width = 0;
    int height = 0;
};

// A pixel buffer over one bitmap, which it keeps alive.
class LBitmapData : public IPixelBuffer<int>, public virtual LRefCountedObject {
public:
    LBitmapData(const RCPtr<LRefCountedObject>& bitmap, const BitmapPixelData& data) : mBitmap(bitmap), mData(data) {}
    ~LBitmapData() override = default;

    int GetWidth() override { return mData.width; }
    int GetHeight() override { return mData.height; }
    int GetLineStride() override { return mData.lineStride; }
    int* GetPixelPointer(int x, int y) override;
    // Always the writable address, so an override of GetPixelPointer serves both.
    const int* GetConstPixelPointer(int x, int y) override { return GetPixelPointer(x, y); }

private:
    RCPtr<LRefCountedObject> mBitmap;
    BitmapPixelData mData;
};

} // namespace NX
