#pragma once
// A 64 x 64 ARGB hardware cursor with its hotspot. libkms is not packaged in
// Debian, so the cursor image lives in a DRM dumb buffer. Shared by
// reference: cursor handles, screens and peers each hold one.

#include "JuceBackend/PageFlippers.h"

#include <juce_graphics/juce_graphics.h>

namespace juce {

class DrmCursor : public ReferenceCountedObject {
public:
    using Ptr = ReferenceCountedObjectPtr<DrmCursor>;
    static constexpr int kSize = 64;

    explicit DrmCursor(DrmDevice& device);
    ~DrmCursor() override;

    bool createBuffer();
    // -1 without a buffer.
    int getHandle() const;
    // An image over the mapped buffer; invalid when it cannot be mapped.
    Image mapImage();

    int hotspotX = 0;
    int hotspotY = 0;

private:
    DrmDumbBuffer buffer;
    bool created = false;
};

// The arrow every screen shows by default, its tip (the hotspot) at
// (kArrowHotspotX, kArrowHotspotY); the copying cursor is drawn on it.
Path arrowCursorPath();
inline constexpr int kArrowHotspotX = 1;
inline constexpr int kArrowHotspotY = 3;

// White inside, outlined in black: how the built-in cursors are drawn.
void drawOutlined(Graphics& g, const Path& path);

// The pixels of a mapped 64 x 64 cursor or of a screen buffer, as an image
// the software renderer draws into. Does not own the memory.
class MappedPixelData : public ImagePixelData {
public:
    MappedPixelData(int width, int height, uint8_t* pixels, int lineStride);
    std::unique_ptr<LowLevelGraphicsContext> createLowLevelContext() override;
    ImagePixelData::Ptr clone() override;
    std::unique_ptr<ImageType> createType() const override;
    void initialiseBitmapData(Image::BitmapData& data, int x, int y, Image::BitmapData::ReadWriteMode mode) override;

private:
    uint8_t* pixels;
    int lineStride;
};

} // namespace juce
