#include "Utilities/Graphics/Bitmap.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Utilities/Graphics/Colorizer.h"
#include "Utilities/Graphics/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <stdexcept>

namespace NX {

namespace {

constexpr const char* kSource = "ZEDoruririv/Utilities/Graphics/Bitmap";

// Skin pictures are a few megabytes at most; anything larger is no skin file.
constexpr juce::int64 kMaxFileBytes = 256 * 1024 * 1024;

// Never destroyed: the cache's references must not be released while static
// objects of other files go away at exit.
std::map<LBitmap::String, RCPtr<LBitmap>>& Cache()
{
    static auto* cache = new std::map<LBitmap::String, RCPtr<LBitmap>>();
    return *cache;
}

juce::Colour ToJuce(const Color& colour) { return juce::Colour(colour.ToARGB()); }

Color WithAlphaScaled(Color colour, float amount)
{
    colour.alpha *= amount;
    return colour;
}

} // namespace

LBitmap::LBitmap() = default;

LBitmap::LBitmap(const String& path, const String& key) : mName(path), mCacheKey(key)
{
    const bool internalName = path.GetLength() >= 2 && path.GetCStr()[0] == ':' && path.GetCStr()[1] == ':';
    if (!internalName) {
        juce::MemoryBlock bytes;
        const juce::File file(juce::String::fromUTF8(path.GetCStr()));
        juce::Image image;
        if (file.getSize() <= kMaxFileBytes && file.loadFileAsData(bytes))
            image = ImageDecoder::Decode(bytes.getData(), bytes.getSize());
        if (image.isValid()) {
            mImage = std::make_unique<juce::Image>(image);
            mBounds = RectT<int>(0, 0, image.getWidth(), image.getHeight());
            return;
        }
    }
    NX_JASSERTFALSE;
}

LBitmap::~LBitmap() = default;

RCPtr<LBitmap> LBitmap::Load(const String& path)
{
    const String key(path);
    auto& cache = Cache();
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    RCPtr<LBitmap> bitmap(new LBitmap(path, key));
    if (!bitmap->IsValid())
        return RCPtr<LBitmap>();
    cache.emplace(key, bitmap);
    bitmap->AddContainedReferences(1);
    return bitmap;
}

int LBitmap::GetCacheSize() { return static_cast<int>(Cache().size()); }

NXRESULT LBitmap::RemoveContainedReferences()
{
    if (!mName.IsEmpty()) {
        if (mParent)
            NX_JASSERTFALSE;
        auto& cache = Cache();
        auto found = cache.find(mCacheKey);
        if (found == cache.end()) {
            NX_JASSERTFALSE;
        } else {
            mName = String();
            // Moving the reference out first: erasing releases it, and the
            // release must not run while the map is mid-erase.
            RCPtr<LBitmap> held = std::move(found->second);
            cache.erase(found);
            held = nullptr;
            AddContainedReferences(-1);
        }
    }
    return LRefCountedObject::RemoveContainedReferences();
}

RCPtr<LBitmap> LBitmap::FromImage(const juce::Image& image)
{
    RCPtr<LBitmap> bitmap(new LBitmap());
    bitmap->mImage = std::make_unique<juce::Image>(image.convertedToFormat(juce::Image::ARGB));
    bitmap->mBounds = RectT<int>(0, 0, image.getWidth(), image.getHeight());
    return bitmap;
}

RCPtr<LBitmap> LBitmap::CreateSubBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& rect)
{
    if (!bitmap || !bitmap->IsValid()) {
        NX_JASSERTFALSE;
        if (!bitmap)
            return RCPtr<LBitmap>();
    }
    RectT<int> r = rect;
    if (r.width <= 0 || r.height <= 0)
        r = RectT<int>(0, 0, bitmap->mBounds.width, bitmap->mBounds.height);
    const int x = r.x + bitmap->mBounds.x;
    const int y = r.y + bitmap->mBounds.y;
    if (x < 0 || y < 0)
        NX_JASSERTFALSE;
    RCPtr<LBitmap> sub(new LBitmap());
    sub->mBounds = RectT<int>(x, y, r.width, r.height);
    sub->mParent = bitmap->mParent ? bitmap->mParent : bitmap;
    const RectT<int>& parent = sub->mParent->mBounds;
    if (parent.x + parent.width < x + r.width || parent.y + parent.height < y + r.height)
        NX_JASSERTFALSE;
    if (!sub->IsValid())
        NX_JASSERTFALSE;
    return sub;
}

RCPtr<LBitmap> LBitmap::Duplicate(const RCPtr<LBitmap>& bitmap)
{
    RCPtr<LBitmap> copy(new LBitmap());
    juce::Image image = bitmap->GetImage().createCopy();
    image.duplicateIfShared();
    copy->mImage = std::make_unique<juce::Image>(image);
    copy->mBounds = bitmap->mBounds;
    return copy;
}

RCPtr<LBitmap> LBitmap::CreateSolid(const SizeT<int>& size, const Color& colour)
{
    if (size.width <= 0 || size.height <= 0)
        Exception<std::runtime_error>::ThrowAt("", kSource, __LINE__);
    // Cleared first, so a transparent colour gives a defined, transparent
    // bitmap rather than whatever the allocation held.
    juce::Image image(juce::Image::ARGB, size.width, size.height, true);
    {
        juce::Graphics g(image);
        g.fillAll(ToJuce(colour));
    }
    RCPtr<LBitmap> bitmap(new LBitmap());
    bitmap->mImage = std::make_unique<juce::Image>(image);
    bitmap->mBounds = RectT<int>(0, 0, size.width, size.height);
    return bitmap;
}

RCPtr<LBitmap> LBitmap::CreateFromColorizer(const LColorizer& colorizer, const SizeT<int>& size, float amount)
{
    if (size.width <= 0 || size.height <= 0)
        Exception<std::runtime_error>::ThrowAt("", kSource, __LINE__);
    const Color first = WithAlphaScaled(colorizer.color1, amount);
    if (colorizer.IsSolid())
        return CreateSolid(size, first);
    // Gradient bitmaps are not made by this framework.
    Exception<std::domain_error>::ThrowAt("", kSource, __LINE__);
}

void LBitmap::Tint(const RCPtr<LBitmap>& bitmap, const LColorizer* colorizer, float amount)
{
    if (!bitmap || !colorizer)
        Exception<std::runtime_error>::ThrowAt("", kSource, __LINE__);
    if (!colorizer->IsSolid()) {
        CreateFromColorizer(*colorizer, SizeT<int>(bitmap->GetWidth(), bitmap->GetHeight()), amount);
        return;
    }
    const juce::Colour tint(colorizer->color1.ToARGB());
    juce::Image image = bitmap->GetImage();
    const RectT<int>& b = bitmap->mBounds;
    for (int y = b.y; y < b.y + b.height; ++y) {
        for (int x = b.x; x < b.x + b.width; ++x) {
            const juce::Colour p = image.getPixelAt(x, y);
            const juce::Colour q = p.interpolatedWith(tint, amount).withAlpha(p.getAlpha());
            image.setPixelAt(x, y, q);
        }
    }
}

RCPtr<LBitmap> LBitmap::Colorize(const LColorizer& colorizer, const SizeT<int>& size, const RCPtr<LBitmap>& source,
                                 float amount, const RCPtr<LBitmap>& mask)
{
    RCPtr<LBitmap> work;
    if (source)
        work = Duplicate(source);
    if (mask) {
        if (work)
            Exception<std::domain_error>::ThrowAt("", kSource, __LINE__);
        work = Duplicate(mask);
    }
    if (!work)
        return CreateFromColorizer(colorizer, size, amount);
    Tint(work, &colorizer, amount);
    return work;
}

Color LBitmap::GetPixelColor(int x, int y) const
{
    const juce::Image* image = GetImageHandle();
    if (!image)
        return Color();
    const juce::Colour c = image->getPixelAt(x + mBounds.x, y + mBounds.y);
    return Color(c.getRed() / 255.0f, c.getGreen() / 255.0f, c.getBlue() / 255.0f, c.getAlpha() / 255.0f);
}

const juce::Image* LBitmap::GetImageHandle() const
{
    const LBitmap* bitmap = this;
    while (!bitmap->mImage && bitmap->mParent)
        bitmap = bitmap->mParent.Get();
    return bitmap->mImage.get();
}

const juce::Image& LBitmap::GetImage() const
{
    const LBitmap* bitmap = this;
    while (!bitmap->mImage && bitmap->mParent)
        bitmap = bitmap->mParent.Get();
    if (bitmap->mParent)
        NX_JASSERTFALSE;
    static const juce::Image none;
    return bitmap->mImage ? *bitmap->mImage : none;
}

RCPtr<LBitmapData> LBitmap::LockPixels() { return Lock(kReadOnly, nullptr); }
RCPtr<LBitmapData> LBitmap::LockPixelsForWrite() { return Lock(kReadWrite, nullptr); }
RCPtr<LBitmapData> LBitmap::LockPixelsForWrite(const RCPtr<LPixelBuffer<int>>& buffer) { return Lock(kReadWrite, buffer); }

RCPtr<LBitmapData> LBitmap::LockRootPixels()
{
    if (!IsValid())
        NX_JASSERTFALSE;
    if (mParent)
        return mParent->LockRootPixels();
    return LockPixels();
}

RCPtr<LBitmapData> LBitmap::Lock(int mode, const RCPtr<LPixelBuffer<int>>& buffer)
{
    if (buffer)
        Exception<std::domain_error>::ThrowAt("", kSource, __LINE__);
    const juce::Image* image = GetImageHandle();
    if (!image || !image->isValid()) {
        NX_JASSERTFALSE;
        return RCPtr<LBitmapData>();
    }
    if (image->getFormat() != juce::Image::ARGB)
        NX_JASSERTFALSE;
    // Software images keep their pixels in the image itself, which the lock
    // keeps alive through the bitmap; the bitmap data only maps them.
    juce::Image target(*image);
    const juce::Image::BitmapData data(target, mBounds.x, mBounds.y, mBounds.width, mBounds.height,
                                       static_cast<juce::Image::BitmapData::ReadWriteMode>(mode));
    BitmapPixelData pixels;
    pixels.topLeft = data.data;
    pixels.format = data.pixelFormat == juce::Image::ARGB ? BitmapPixelData::kFormatARGB : BitmapPixelData::kFormatRGB;
    pixels.lineStride = data.lineStride;
    pixels.pixelStride = data.pixelStride;
    pixels.width = data.width;
    pixels.height = data.height;
    return RCPtr<LBitmapData>(new LBitmapData(RCPtr<LRefCountedObject>(this), pixels));
}

} // namespace NX
