#include "ControlBase/VisualPart.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Renderer/Renderer.h"
#include "Utilities/Computation/MathUtils.h"

#include <cmath>

namespace NX {

namespace {

// Field logs name these checks by source and line; the numbers stay fixed.
constexpr const char* kVisualPartSource = "ZEDoruririv/ControlBase/VisualPart";
constexpr const char* kVisualPartDescriptorSource = "ZEDoruririv/ControlBase/VisualPartDescriptor";
enum VisualPartLine : int {
    kSizeMismatch = 40,
    kLinearPixel = 76,
    kUnknownColorizer = 80,
    kRadialPixel = 81,
    kPixelWithoutColorizer = 91,
    kUnknownResize = 165,
    kGradientAsSolid = 195,
    kDrawWithoutColorizer = 218,
    kDropWithoutDescriptor = 234,
    kCacheMissing = 143,
    kCannotMake = 151,
};

constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

uint32_t VisualPartPackWithAlpha(const Color& colour, float alphaMod)
{
    Color c = colour;
    c.alpha = colour.alpha * alphaMod;
    return c.ToARGB();
}

// Values a hair below a whole number count as that number.
double VisualPartFloorBiased(double x)
{
    constexpr double bias = 1.0 / 8388608.0; // 2^-23
    return std::floor(x + std::fabs(x) * bias);
}

RCPtr<LBitmap> VisualPartLoadImage(const ImageRef& ref)
{
    if (ref.mPath.IsEmpty())
        return RCPtr<LBitmap>();
    const RCPtr<LBitmap> whole = LBitmap::Load(ref.mPath);
    if (!whole)
        return RCPtr<LBitmap>();
    if (ref.mX == 0 && ref.mY == 0 && ref.mWidth == whole->GetWidth() && ref.mHeight == whole->GetHeight())
        return whole;
    if (ref.mX < 0 || ref.mY < 0 || ref.mWidth <= 0 || ref.mHeight <= 0 || ref.mX + ref.mWidth > whole->GetWidth()
        || ref.mY + ref.mHeight > whole->GetHeight())
        return RCPtr<LBitmap>();
    return LBitmap::CreateSubBitmap(whole, RectT<int>(ref.mX, ref.mY, ref.mWidth, ref.mHeight));
}

} // namespace

LVisualPart::LVisualPart(const String& name, const RCPtr<LBitmap>& bitmap, int32_t resizeType, float alphaMod,
                         const RCPtr<LColorizer>& colorizer, const SizeT<int32_t>& naturalSize,
                         const RCPtr<LBitmap>& mask)
    : mName(name)
    , mBitmap(bitmap)
    , mNaturalSize(naturalSize)
    , mResizeType(resizeType)
    , mColorizer(colorizer)
    , mAlphaMod(alphaMod)
    , mMask(mask)
{
    if (mBitmap) {
        const SizeT<int32_t> actual(mBitmap->GetWidth(), mBitmap->GetHeight());
        if (actual.width != mNaturalSize.width || actual.height != mNaturalSize.height)
            LogAssertion(kVisualPartSource, kSizeMismatch);
        mNaturalSize = actual;
    }
    // Everything but a plain colour is drawn from a bitmap made once here.
    if (mColorizer && (mBitmap || mMask || mColorizer->kind != LColorizer::kSolid))
        mBitmap = LBitmap::Colorize(*mColorizer, SizeT<int>(mNaturalSize.width, mNaturalSize.height), mBitmap,
                                    mAlphaMod, mMask);
}

LVisualPart::~LVisualPart() = default;

Color LVisualPart::GetSolidColor() const
{
    Color c = mColorizer ? mColorizer->color1 : Color();
    c.alpha *= mAlphaMod;
    return c;
}

int LVisualPart::Draw(const RCPtr<LRenderer>& renderer, const SizeT<float>& size)
{
    const int32_t w = MathUtils::RoundToInt(size.width);
    const int32_t h = MathUtils::RoundToInt(size.height);
    if (mBitmap) {
        renderer->DrawBitmap(mBitmap, RectT<int>(0, 0, w, h), mResizeType);
        return 0;
    }
    if (!mColorizer)
        Exception<std::runtime_error>::ThrowAt("", kVisualPartSource, kDrawWithoutColorizer);
    if (mColorizer->kind != LColorizer::kSolid)
        LogAssertion(kVisualPartSource, kGradientAsSolid);
    const Color colour = GetSolidColor();
    if (!(colour.alpha > 0.0f))
        return 0;
    if (mResizeType == LVisualPartDescriptor::kCenter)
        renderer->FillRect(RectT<int>((w - mNaturalSize.width) / 2, (h - mNaturalSize.height) / 2, mNaturalSize.width,
                                      mNaturalSize.height),
                           colour, true);
    else
        renderer->FillRect(RectT<int>(0, 0, w, h), colour, true);
    return 0;
}

uint32_t LVisualPart::GetPixel(int32_t x, int32_t y) const
{
    if (x < 0 || x >= mNaturalSize.width || y < 0 || y >= mNaturalSize.height)
        return kTransparentWhite;
    if (mBitmap)
        return mBitmap->GetPixelColor(x, y).ToARGB();
    if (!mColorizer)
        Exception<std::runtime_error>::ThrowAt("", kVisualPartSource, kPixelWithoutColorizer);
    switch (mColorizer->kind) {
    case LColorizer::kSolid:
        return VisualPartPackWithAlpha(mColorizer->color1, mAlphaMod);
    case LColorizer::kLinearGradient:
        Exception<std::runtime_error>::ThrowAt("", kVisualPartSource, kLinearPixel);
    case LColorizer::kRadialGradient:
        break;
    default:
        LogAssertion(kVisualPartSource, kUnknownColorizer);
        break;
    }
    Exception<std::runtime_error>::ThrowAt("", kVisualPartSource, kRadialPixel);
}

uint32_t LVisualPart::HitTest(const PointT<float>& point, const SizeT<float>& size) const
{
    const float naturalW = MathUtils::LimitToFloatRange(mNaturalSize.width);
    const float naturalH = MathUtils::LimitToFloatRange(mNaturalSize.height);
    constexpr float kSame = 1.1920929e-6f;
    if (std::fabs(size.width - naturalW) < kSame && std::fabs(size.height - naturalH) < kSame)
        return GetPixel(MathUtils::RoundToInt(point.x), MathUtils::RoundToInt(point.y));
    if (point.x < 0.0f || point.x >= size.width || point.y < 0.0f || point.y >= size.height)
        return kTransparentWhite;
    switch (mResizeType) {
    case LVisualPartDescriptor::kTile: {
        int32_t x = static_cast<int32_t>(std::trunc(point.x + 0.5f));
        int32_t y = static_cast<int32_t>(std::trunc(point.y + 0.5f));
        if (mNaturalSize.width != 0)
            x %= mNaturalSize.width;
        if (mNaturalSize.height != 0)
            y %= mNaturalSize.height;
        return GetPixel(x, y);
    }
    case LVisualPartDescriptor::kCenter: {
        const float x = point.x - 0.5f * (size.width - naturalW);
        const float y = point.y - 0.5f * (size.height - naturalH);
        return GetPixel(MathUtils::RoundToInt(x), MathUtils::RoundToInt(y));
    }
    case LVisualPartDescriptor::kStretch: {
        const float sx = naturalW / size.width;
        const float sy = naturalH / size.height;
        const float x = point.x * sx;
        const float y = point.y * sy;
        if (size.width >= naturalW && size.height >= naturalH)
            return GetPixel(static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y)));
        // Shrunk: one target pixel covers a block of source pixels; any
        // opaque one of them is a hit.
        const double x0 = VisualPartFloorBiased(x);
        const double y0 = VisualPartFloorBiased(y);
        const double s = std::max(static_cast<double>(sy), 1.0);
        const int32_t n = static_cast<int32_t>(std::floor(y0 + s) - std::floor(y0));
        uint32_t last = kTransparentWhite;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                last = GetPixel(static_cast<int32_t>(x0) + i, static_cast<int32_t>(y0) + j);
                if ((last >> 24) != 0)
                    return last;
            }
        }
        return last;
    }
    default:
        Exception<std::runtime_error>::ThrowAt("", kVisualPartSource, kUnknownResize);
    }
}

uint32_t LVisualPart::HitTestBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, const PointT<float>& point,
                                    const SizeT<float>& size)
{
    if (!bitmap)
        return kTransparentWhite;
    const RCPtr<LVisualPart> part(new LVisualPart(String(), bitmap, resizeType, 1.0f, RCPtr<LColorizer>(),
                                                  SizeT<int32_t>(bitmap->GetWidth(), bitmap->GetHeight()),
                                                  RCPtr<LBitmap>()));
    return part->HitTest(point, size);
}

void LVisualPart::SetDescriptor(const RCPtr<LVisualPartDescriptor>& descriptor)
{
    mDescriptor = descriptor;
    AddContainedReferences(1);
}

NXRESULT LVisualPart::RemoveContainedReferences()
{
    if (GetContainedRefCount() < 1)
        return 1;
    if (!mDescriptor) {
        LogAssertion(kVisualPartSource, kDropWithoutDescriptor);
        return NX_OK;
    }
    if (!mDescriptor->HasVisualPart())
        LogAssertion(kVisualPartDescriptorSource, kCacheMissing);
    AddContainedReferences(-1);
    mDescriptor->ForgetVisualPart();
    return NX_OK;
}

RectT<int32_t> PlaceDockedPart(const LDockedPart& docked, int32_t width, int32_t height)
{
    const int32_t pw = docked.mHasWidth ? docked.mWidth : (docked.mPart ? docked.mPart->mWidth : 0);
    const int32_t ph = docked.mHasHeight ? docked.mHeight : (docked.mPart ? docked.mPart->mHeight : 0);
    const int32_t edges = docked.mDockedEdges;
    const bool hasLeft = (edges & LDockedPart::kLeft) != 0;
    const bool hasTop = (edges & LDockedPart::kTop) != 0;
    const bool hasRight = (edges & LDockedPart::kRight) != 0;
    const bool hasBottom = (edges & LDockedPart::kBottom) != 0;
    int32_t left = hasLeft ? docked.mOffsetLeft : 0;
    int32_t top = hasTop ? docked.mOffsetTop : 0;
    int32_t right = hasRight ? width + docked.mOffsetRight : width;
    int32_t bottom = hasBottom ? height + docked.mOffsetBottom : height;
    if (!hasLeft)
        left = right - pw;
    if (!hasTop)
        top = bottom - ph;
    if (!hasRight)
        right = left + pw;
    if (!hasBottom)
        bottom = top + ph;
    if (!hasLeft && !hasRight) {
        left = (width - pw) / 2;
        right = left + pw;
    }
    if (!hasTop && !hasBottom) {
        top = (height - ph) / 2;
        bottom = top + ph;
    }
    return RectT<int32_t>(left, top, right - left, bottom - top);
}

RCPtr<LVisualPart> LVisualPartDescriptor::GetVisualPart() const
{
    if (mVisualPart)
        return mVisualPart;
    RCPtr<LBitmap> bitmap = VisualPartLoadImage(mImage);
    RCPtr<LBitmap> mask = VisualPartLoadImage(mMask);
    // A picture that cannot be read leaves a colour part, or nothing at all.
    if (!bitmap && !mColorizer)
        return RCPtr<LVisualPart>();
    RCPtr<LVisualPart> part;
    try {
        part = new LVisualPart(mName, bitmap, mResizeType, mColorizerAlphaMod, mColorizer,
                               SizeT<int32_t>(mWidth, mHeight), mask);
    } catch (const std::exception&) {
        // A fill the graphics layer cannot make (a gradient bitmap, a mask on
        // a picture) leaves the part out rather than the whole control.
        LogAssertion(kVisualPartDescriptorSource, kCannotMake);
        return RCPtr<LVisualPart>();
    }
    mVisualPart = part;
    part->SetDescriptor(RCPtr<LVisualPartDescriptor>(const_cast<LVisualPartDescriptor*>(this)));
    return part;
}

void LVisualPartDescriptor::ForgetVisualPart() const
{
    mVisualPart = RCPtr<LVisualPart>();
}

LVisualPartDescriptor::~LVisualPartDescriptor() = default;

} // namespace NX
