#pragma once
// The framework's bitmap: a root bitmap owns an ARGB juce::Image; a
// sub-bitmap shows a rectangle of its root's image without copying pixels.
// Files are decoded once while in use: a process-wide cache keyed by path
// holds each loaded bitmap as a contained reference and lets it go when the
// last user does. UI thread only (the cache is not locked).

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Graphics/PixelBuffer.h"
#include "Utilities/Storage/StringT.h"

#include <memory>

namespace juce {
class Image;
}

namespace NX {

class LColorizer;

// An outside pixel buffer; a pixel lock cannot be made over one.
template <class T>
class LPixelBuffer : public IPixelBuffer<T>, public virtual LRefCountedObject {
};

class LBitmap : public virtual LRefCountedObject {
public:
    using String = StringT<char, unsigned short>;
    enum LockMode : int { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

    LBitmap();
    // Decodes the file (PNG, JPEG or GIF). A path starting with "::" or a
    // file that does not decode leaves the bitmap invalid.
    LBitmap(const String& path, const String& key);
    ~LBitmap() override;

    // The cached bitmap of the path, or empty when the file cannot be read.
    static RCPtr<LBitmap> Load(const String& path);
    static RCPtr<LBitmap> CreateSubBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& rect);
    static RCPtr<LBitmap> Duplicate(const RCPtr<LBitmap>& bitmap);
    static RCPtr<LBitmap> CreateSolid(const SizeT<int>& size, const Color& colour);
    static RCPtr<LBitmap> CreateFromColorizer(const LColorizer& colorizer, const SizeT<int>& size, float amount);
    static void Tint(const RCPtr<LBitmap>& bitmap, const LColorizer* colorizer, float amount);
    static RCPtr<LBitmap> Colorize(const LColorizer& colorizer, const SizeT<int>& size, const RCPtr<LBitmap>& source,
                                   float amount, const RCPtr<LBitmap>& mask);
    // A root bitmap over an image the caller made (ARGB).
    static RCPtr<LBitmap> FromImage(const juce::Image& image);

    Color GetPixelColor(int x, int y) const;
    bool IsValid() const { return (mImage != nullptr) != (mParent.Get() != nullptr); }
    const juce::Image& GetImage() const;
    const juce::Image* GetImageHandle() const;

    RCPtr<LBitmapData> LockPixels();
    RCPtr<LBitmapData> LockPixelsForWrite();
    RCPtr<LBitmapData> LockPixelsForWrite(const RCPtr<LPixelBuffer<int>>& buffer);
    RCPtr<LBitmapData> LockRootPixels();

    const RectT<int>& GetBounds() const { return mBounds; }
    int GetWidth() const { return mBounds.width; }
    int GetHeight() const { return mBounds.height; }
    const RCPtr<LBitmap>& GetParent() const { return mParent; }
    const String& GetName() const { return mName; }

    NXRESULT RemoveContainedReferences() override;

    // Number of bitmaps the path cache holds (tests watch it empty again).
    static int GetCacheSize();

private:
    RCPtr<LBitmapData> Lock(int mode, const RCPtr<LPixelBuffer<int>>& buffer);

    RectT<int> mBounds;
    RCPtr<LBitmap> mParent;
    String mName;
    String mCacheKey;
    std::unique_ptr<juce::Image> mImage;
};

} // namespace NX
