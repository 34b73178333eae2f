#pragma once
// One drawable layer of a look: an image drawn with a resize type, or a solid
// colour, optionally tinted by a colorizer and cut by a mask. A visual part
// descriptor makes its part on first use and keeps it while anything else
// holds it; the part holds the descriptor in return, and that pair comes apart
// through the contained-reference count once only the descriptor is left.

#include "ControlBase/ControlDescriptor.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/CTTypes.h"

namespace NX {

class LRenderer;

class LVisualPart : public virtual LRefCountedObject {
public:
    LVisualPart(const String& name, const RCPtr<LBitmap>& bitmap, int32_t resizeType, float alphaMod,
                const RCPtr<LColorizer>& colorizer, const SizeT<int32_t>& naturalSize, const RCPtr<LBitmap>& mask);
    ~LVisualPart() override;

    // Fills (0, 0) and the size rounded to whole pixels. 0.
    virtual int Draw(const RCPtr<LRenderer>& renderer, const SizeT<float>& size);
    // ARGB in natural image coordinates; 0x00FFFFFF outside the natural size.
    uint32_t GetPixel(int32_t x, int32_t y) const;
    // The pixel under a point of the part drawn at size; above 0xFFFFFF is a hit.
    uint32_t HitTest(const PointT<float>& point, const SizeT<float>& size) const;
    static uint32_t HitTestBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, const PointT<float>& point,
                                  const SizeT<float>& size);
    void SetDescriptor(const RCPtr<LVisualPartDescriptor>& descriptor);
    NXRESULT RemoveContainedReferences() override;

    const RCPtr<LBitmap>& GetBitmap() const { return mBitmap; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizer; }
    const SizeT<int32_t>& GetNaturalSize() const { return mNaturalSize; }
    int32_t GetResizeType() const { return mResizeType; }
    float GetAlphaMod() const { return mAlphaMod; }
    // The solid colour with the alpha factor applied.
    Color GetSolidColor() const;

private:
    String mName;
    RCPtr<LBitmap> mBitmap;
    SizeT<int32_t> mNaturalSize;
    int32_t mResizeType;
    RCPtr<LColorizer> mColorizer;
    float mAlphaMod;
    RCPtr<LBitmap> mMask;
    RCPtr<LVisualPartDescriptor> mDescriptor;
};

// Where a docked part lies in a look of width by height.
RectT<int32_t> PlaceDockedPart(const LDockedPart& docked, int32_t width, int32_t height);

} // namespace NX
