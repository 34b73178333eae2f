#include "Renderer/JUCE/JUCERenderer.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Utilities/Computation/MathUtils.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace NX {

namespace {

constexpr const char* kRendererSource = "ZEDoruririv/Renderer/Renderer";
constexpr const char* kSource = "ZEDoruririv/Renderer/JUCE/JUCERenderer";
constexpr int32_t kPurgeIntervalMs = 300000;

uint32_t DefaultTicks() { return juce::Time::getMillisecondCounter(); }

LJUCERenderer::TickSource gTickSource = &DefaultTicks;

juce::Colour ToJuce(const Color& colour) { return juce::Colour(colour.ToARGB()); }

juce::String ToJuce(const StringT<char, unsigned short>& text) { return juce::String::fromUTF8(text.GetCStr()); }

// Toward zero, as everything handed to JUCE, saturating at the int limits
// as the unit's processor does: the default clip (about ±5e15) lies outside
// the int range, and a plain conversion of it is undefined (on x86 it gives
// INT_MIN for every edge, an empty clip).
int ToInt(double value)
{
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT_MIN;
    if (value >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(value);
}

// A clip rectangle in JUCE's ints. "No clipping" (about ±5e15) does not fit
// an int, and its right edge computed in ints would wrap: the edges are
// limited to a range that JUCE's rectangle arithmetic cannot overflow.
juce::Rectangle<int> ToJuceClip(const RectT<double>& clip, int dx = 0, int dy = 0)
{
    static constexpr double kLimit = 1 << 29; // so that a width (right - left) fits too
    auto edge = [](double v) { return std::clamp(std::trunc(v), -kLimit, kLimit); };
    const double left = edge(std::trunc(clip.x) - dx);
    const double top = edge(std::trunc(clip.y) - dy);
    const double right = edge(std::trunc(clip.x) + std::trunc(clip.width) - dx);
    const double bottom = edge(std::trunc(clip.y) + std::trunc(clip.height) - dy);
    return juce::Rectangle<int>::leftTopRightBottom(int(left), int(top), int(std::max(left, right)), int(std::max(top, bottom)));
}

float H(float x) { return std::trunc(x >= 0.0f ? x + 0.5f : x - 0.5f); }

} // namespace

RCPtr<LRenderer> LRenderer::Create(int rendererType, void*, void*)
{
    if (rendererType != kJuceRenderer)
        Exception<std::domain_error>::ThrowAt("", kRendererSource, __LINE__);
    return RCPtr<LRenderer>(new LJUCERenderer());
}

void LJUCERenderer::SetTickSource(TickSource source) { gTickSource = source ? source : &DefaultTicks; }

LJUCERenderer::LCachedBitmap::LCachedBitmap(const juce::Image& cached) : image(std::make_unique<juce::Image>(cached)) {}
LJUCERenderer::LCachedBitmap::~LCachedBitmap() = default;

LJUCERenderer::LGraphicsPath::LGraphicsPath()
    : path(std::make_unique<juce::Path>()),
      stroke(std::make_unique<juce::PathStrokeType>(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt))
{
}
LJUCERenderer::LGraphicsPath::~LGraphicsPath() = default;

StringT<char, unsigned short> LJUCERenderer::FontTraits::GetKey(const RCPtr<const LFont>& font)
{
    return StringT<char, unsigned short>::Format("%s, Size:%.3f, Style:0x%.8X", font->GetName().GetCStr(),
                                                 static_cast<double>(font->GetSize()),
                                                 static_cast<unsigned>(font->GetStyle()));
}

LJUCERenderer::LJUCERenderer() : mLastPurgeTime(gTickSource()) {}

LJUCERenderer::~LJUCERenderer()
{
    mBitmapCache.Clear();
    mPathCache.Clear();
    mFontCache.Clear();
}

juce::Graphics* LJUCERenderer::CurrentGraphics() const
{
    return mCurrent ? mCurrent->GetGraphics() : nullptr;
}

NXRESULT LJUCERenderer::CreateRenderContext(const RectT<int>& bounds, void* nativeTarget, bool offscreen,
                                            RCPtr<LRenderContextInfo>& out)
{
    out = LJUCERenderContextInfo::Create(bounds, nativeTarget, offscreen);
    return out ? NX_OK : NX_E_FAIL;
}

NXRESULT LJUCERenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    LRenderer::RenderStart(context);
    mCurrent = RCPtr<LJUCERenderContextInfo>(dynamic_cast<LJUCERenderContextInfo*>(context.Get()));
    if (!mCurrent) {
        NX_JASSERTFALSE;
        return NX_OK;
    }
    mCurrent->OnRenderStart();
    juce::Graphics* g = CurrentGraphics();
    if (!g)
        return NX_OK;
    g->setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g->saveState();
    g->saveState();
    const PointT<double>& origin = mCurrent->state.origin;
    if (origin.x != 0.0 || origin.y != 0.0) {
        NX_JASSERTFALSE;
        g->setOrigin(ToInt(origin.x), ToInt(origin.y));
    }
    return NX_OK;
}

NXRESULT LJUCERenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    if (context.Get() != mCurrent.Get())
        NX_JASSERTFALSE;
    // A mismatched finish must leave the current pass as it is.
    if (GetCurrentContext() == context.Get() && mCurrent) {
        mCurrent->OnRenderFinish();
        mCurrent = nullptr;
    }
    LRenderer::RenderFinish(context);
    if (LRenderContextInfo* outer = GetCurrentContext()) {
        mCurrent = RCPtr<LJUCERenderContextInfo>(dynamic_cast<LJUCERenderContextInfo*>(outer));
        if (!mCurrent)
            NX_JASSERTFALSE;
        else
            ApplyOriginAndClip();
    }
    const uint32_t now = gTickSource();
    if (static_cast<int32_t>(now - mLastPurgeTime) > kPurgeIntervalMs) {
        mBitmapCache.Purge();
        mLastPurgeTime = now;
    }
    return NX_OK;
}

// JUCE's state is rebuilt from the state saved by RenderStart: origin, then
// the clip in the moved coordinates.
void LJUCERenderer::ApplyOriginAndClip()
{
    juce::Graphics* g = CurrentGraphics();
    if (!g)
        return;
    const RenderState& state = mCurrent->state;
    g->restoreState();
    g->saveState();
    g->setOrigin(ToInt(state.origin.x), ToInt(state.origin.y));
    g->reduceClipRegion(ToJuceClip(state.clipRect));
}

void LJUCERenderer::SetClipRect(const RectT<double>& rect)
{
    LRenderer::SetClipRect(rect);
    if (!mCurrent)
        return;
    // The origin is applied again with the clip: the clip is in local
    // coordinates, and dropping the origin here would leave every drawing
    // after a PopClip at the target's corner.
    ApplyOriginAndClip();
}

void LJUCERenderer::TranslateOrigin(const PointT<double>& offset)
{
    LRenderer::TranslateOrigin(offset);
    juce::Graphics* g = CurrentGraphics();
    if (!g)
        return;
    const RenderState& state = mCurrent->state;
    const juce::Rectangle<int> clip = ToJuceClip(state.clipRect, ToInt(offset.x), ToInt(offset.y));
    g->restoreState();
    g->saveState();
    g->setOrigin(ToInt(state.origin.x), ToInt(state.origin.y));
    g->reduceClipRegion(clip);
}

juce::Font LJUCERenderer::MakeFont(const RCPtr<const LFont>& font)
{
    RCPtr<LCachedNativeFont>& entry = mFontCache.Get(font);
    if (!entry) {
        entry = new LCachedNativeFont();
        entry->pixelHeight = font->GetSize() * 96.0f / 72.0f;
    }
    if (!entry) {
        NX_JASSERTFALSE;
        return juce::Font(ToJuce(font->GetName()), 12.0f, font->GetStyle());
    }
    return juce::Font(ToJuce(font->GetName()), entry->pixelHeight, font->GetStyle());
}

int LJUCERenderer::GetFontMetrics(const RCPtr<const LFont>& font, int* height, int* ascent, int* descent)
{
    const juce::Font f = MakeFont(font);
    const float threshold = 0.499f;
    *height = static_cast<int>(H(f.getHeight() + threshold));
    *ascent = static_cast<int>(H(-f.getAscent() - threshold));
    *descent = static_cast<int>(H(f.getDescent() + threshold));
    return 0;
}

RectT<float> LJUCERenderer::MeasureText(const StringT<char, unsigned short>& text, const RCPtr<const LFont>& font)
{
    if (text.IsEmpty())
        return RectT<float>(0, 0, 0, 0);
    int height = 0, ascent = 0, descent = 0;
    GetFontMetrics(font, &height, &ascent, &descent);
    const juce::Font f = MakeFont(font);
    return RectT<float>(0.0f, static_cast<float>(ascent), f.getStringWidthFloat(ToJuce(text)), static_cast<float>(height));
}

void LJUCERenderer::DrawText(const StringT<char, unsigned short>& text, const RCPtr<const LFont>& font,
                             const PointT<int>& position, const Color& colour)
{
    juce::Graphics* g = CurrentGraphics();
    if (!g) {
        NX_JASSERTFALSE;
        return;
    }
    const juce::Font f = MakeFont(font);
    int height = 0, ascent = 0, descent = 0;
    GetFontMetrics(font, &height, &ascent, &descent);
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setColour(ToJuce(colour).withMultipliedAlpha(CurrentOpacity()));
    g->setFont(f);
    const int baseline = position.y + std::abs(ascent) - 1;
    const juce::String juceText = ToJuce(text);
    if (juceText.containsChar('\n'))
        g->drawMultiLineText(juceText, position.x, baseline, 2048);
    else
        g->drawSingleLineText(juceText, position.x, baseline, juce::Justification::left);
}

void LJUCERenderer::DrawRect(const RectT<int>& rect, const Color& colour, float thickness)
{
    juce::Graphics* g = CurrentGraphics();
    if (!g) {
        NX_JASSERTFALSE;
        return;
    }
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setColour(ToJuce(colour).withMultipliedAlpha(CurrentOpacity()));
    g->drawRect(rect.x, rect.y, rect.width, rect.height, static_cast<int>(thickness));
}

void LJUCERenderer::FillRect(const RectT<int>& rect, const Color& colour, bool)
{
    juce::Graphics* g = CurrentGraphics();
    if (!g) {
        NX_JASSERTFALSE;
        return;
    }
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setColour(ToJuce(colour).withMultipliedAlpha(CurrentOpacity()));
    g->fillRect(rect.x, rect.y, rect.width, rect.height);
}

void LJUCERenderer::ClearRect(const RectT<int>& rect)
{
    juce::Graphics* g = CurrentGraphics();
    if (!g) {
        NX_JASSERTFALSE;
        return;
    }
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setColour(juce::Colour(0x00000000u));
    g->getInternalContext().fillRect(juce::Rectangle<int>(rect.x, rect.y, rect.width, rect.height), true);
}

float LJUCERenderer::CurrentOpacity() const
{
    return mCurrent ? mCurrent->state.opacity : 1.0f;
}

void LJUCERenderer::FillAndFrameRect(const RectT<int>& rect, const Color& fill, const Color& frame, float thickness)
{
    if (fill.alpha > 0.0f)
        FillRect(rect, fill, true);
    if (frame.alpha > 0.0f)
        DrawRect(rect, frame, thickness);
}

void LJUCERenderer::FillRectList(const RectList& list, const PointT<double>& offset)
{
    if (!CurrentGraphics()) {
        NX_JASSERTFALSE;
        return;
    }
    TranslateOrigin(offset);
    const size_t count = std::min(list.rects.size(), list.colours.size());
    for (size_t i = count; i-- > 0;) {
        const RectT<float>& r = list.rects[i];
        const RectT<int> scaled(MathUtils::RoundToInt(double(r.x * list.scale.x)), MathUtils::RoundToInt(double(r.y * list.scale.y)),
                                MathUtils::RoundToInt(double(r.width * list.scale.x)),
                                MathUtils::RoundToInt(double(r.height * list.scale.y)));
        FillRect(scaled, Color::FromARGB(list.colours[i]), true);
    }
    TranslateOrigin(PointT<double>(-offset.x, -offset.y));
}

void LJUCERenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const Color& colour, float thickness)
{
    juce::Graphics* g = CurrentGraphics();
    if (!g) {
        NX_JASSERTFALSE;
        return;
    }
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setColour(ToJuce(colour).withMultipliedAlpha(CurrentOpacity()));
    g->drawLine(juce::Line<float>(from.x, from.y, to.x, to.y), thickness);
}

void LJUCERenderer::DrawLineSegments(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                                     const PointT<float>& scale, bool keep)
{
    DrawPath(PathOp::kSegments, line, colour, offset, scale, keep);
}

void LJUCERenderer::DrawPolyline(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                                 const PointT<float>& scale, bool keep)
{
    DrawPath(PathOp::kPolyline, line, colour, offset, scale, keep);
}

void LJUCERenderer::DrawPolygon(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                                const PointT<float>& scale, bool keep)
{
    DrawPath(PathOp::kPolygon, line, colour, offset, scale, keep);
}

void LJUCERenderer::FillPolygon(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                                const PointT<float>& scale, bool keep)
{
    DrawPath(PathOp::kFill, line, colour, offset, scale, keep);
}

void LJUCERenderer::DrawPath(PathOp op, PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                             const PointT<float>& scale, bool keep)
{
    if (!CurrentGraphics()) {
        NX_JASSERTFALSE;
        return;
    }
    RCPtr<LGraphicsPath>& entry = mPathCache.Get(line);
    if (line.TakeChanged())
        entry = nullptr;
    if (!entry) {
        entry = new LGraphicsPath();
        ++mPathBuilds;
        juce::Path& path = *entry->path;
        const uint32_t n = line.GetCount();
        if (n > 0) {
            const PointT<float>* p = line.GetAt(0);
            if (op == PathOp::kSegments) {
                const float thickness = line.GetLineThickness();
                for (uint32_t i = 0; i + 1 < n; i += 2)
                    path.addLineSegment(juce::Line<float>(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y), thickness);
            } else {
                path.startNewSubPath(p[0].x, p[0].y);
                for (uint32_t i = 1; i < n; ++i)
                    path.lineTo(p[i].x, p[i].y);
                if (op != PathOp::kPolyline && (p[0].x != p[n - 1].x || p[0].y != p[n - 1].y))
                    path.lineTo(p[0].x, p[0].y);
                path.closeSubPath();
            }
        }
    }
    RCPtr<LGraphicsPath> path = entry; // the entry may be emptied below
    const PointT<double> moved(MathUtils::FloatToDouble(offset.x), MathUtils::FloatToDouble(offset.y));
    TranslateOrigin(moved);
    juce::AffineTransform transform;
    constexpr float kScaleTolerance = 1.1920929e-06f;
    if (std::fabs(scale.x - 1.0f) >= kScaleTolerance || std::fabs(scale.y - 1.0f) >= kScaleTolerance)
        transform = juce::AffineTransform::scale(scale.x, scale.y);
    if (juce::Graphics* g = CurrentGraphics()) {
        const juce::Graphics::ScopedSaveState saved(*g);
        if (op == PathOp::kFill) {
            g->setFillType(juce::FillType(ToJuce(colour).withMultipliedAlpha(CurrentOpacity())));
            g->fillPath(*path->path, transform);
        } else {
            g->setColour(ToJuce(colour).withMultipliedAlpha(CurrentOpacity()));
            g->strokePath(*path->path, *path->stroke, transform);
        }
    }
    TranslateOrigin(PointT<double>(-moved.x, -moved.y));
    if (!keep)
        mPathCache.Get(line) = nullptr;
}

void LJUCERenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& dest, int resizeType)
{
    juce::Graphics* g = CurrentGraphics();
    if (!g) {
        NX_JASSERTFALSE;
        Exception<std::runtime_error>::ThrowAt("", kSource, __LINE__);
    }
    if (!bitmap || dest.width <= 0 || dest.height <= 0)
        return;
    BitmapKey key;
    key.bitmap = bitmap;
    key.width = dest.width;
    key.height = dest.height;
    RCPtr<LCachedBitmap>& entry = mBitmapCache.Get(key);
    if (!entry) {
        juce::Image image(juce::Image::ARGB, dest.width, dest.height, true, juce::NativeImageType());
        {
            juce::Graphics target(image);
            if (bitmap->GetParent() && bitmap->GetParent()->GetParent())
                NX_JASSERTFALSE;
            const juce::Image& source = bitmap->GetImage();
            const RectT<int>& s = bitmap->GetBounds();
            if ((dest.width == s.width && dest.height == s.height) || resizeType == kResizeStretch) {
                target.drawImage(source, 0, 0, dest.width, dest.height, s.x, s.y, s.width, s.height, false);
            } else if (resizeType == kResizeCenter) {
                const int dx = static_cast<int>((dest.width - s.width) * 0.5f);
                const int dy = static_cast<int>((dest.height - s.height) * 0.5f);
                target.drawImage(source, dx, dy, s.width, s.height, s.x, s.y, s.width, s.height, false);
            } else if (resizeType == kResizeTile) {
                if (s.width <= 0 || s.height <= 0)
                    return;
                if (float(dest.width) / float(s.width) >= 3.0f || float(dest.height) / float(s.height) >= 3.0f) {
                    juce::Image tile(juce::Image::ARGB, s.width, s.height, true, juce::NativeImageType());
                    {
                        juce::Graphics tileGraphics(tile);
                        tileGraphics.drawImage(source, 0, 0, s.width, s.height, s.x, s.y, s.width, s.height, false);
                    }
                    target.setFillType(juce::FillType(tile, juce::AffineTransform()));
                    target.fillRect(0, 0, dest.width, dest.height);
                } else {
                    for (float x = 0; x < float(dest.width); x += float(s.width))
                        for (float y = 0; y < float(dest.height); y += float(s.height))
                            target.drawImage(source, int(x), int(y), s.width, s.height, s.x, s.y, s.width, s.height, false);
                }
            } else {
                Exception<std::invalid_argument>::ThrowAt("Invalid ResizeType passed to DrawBitmap.", kSource, __LINE__);
            }
        }
        entry = new LCachedBitmap(image);
    }
    if (!entry) {
        NX_JASSERTFALSE;
        return;
    }
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setOpacity(CurrentOpacity());
    g->drawImageAt(*entry->image, dest.x, dest.y, false);
}

NXRESULT LJUCERenderer::DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& destination,
                                          const RectT<int>& sourceRect)
{
    auto* juceSource = dynamic_cast<LJUCERenderContextInfo*>(source.Get());
    if (!juceSource || !juceSource->IsOffscreen()) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    juce::Graphics* g = CurrentGraphics();
    const juce::Image* image = juceSource->GetImage();
    if (!g || !image) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    const juce::Graphics::ScopedSaveState saved(*g);
    g->setOpacity(CurrentOpacity());
    g->drawImage(*image, destination.x, destination.y, sourceRect.width, sourceRect.height, sourceRect.x, sourceRect.y,
                 sourceRect.width, sourceRect.height, false);
    return NX_OK;
}

NXRESULT LJUCERenderer::ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int>& offset)
{
    auto* juceContext = dynamic_cast<LJUCERenderContextInfo*>(context.Get());
    if (!juceContext || !juceContext->IsOffscreen()) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    RenderStart(context);
    const juce::Image old = *juceContext->GetImage(); // shares the pixels
    juceContext->SwapSurfaces();
    juce::Image* fresh = juceContext->GetImage();
    fresh->clear(fresh->getBounds(), juce::Colour(0x00000000u));
    if (juce::Graphics* g = CurrentGraphics())
        g->drawImage(old, offset.x, offset.y, old.getWidth(), old.getHeight(), 0, 0, old.getWidth(), old.getHeight(), false);
    RenderFinish(context);
    return NX_OK;
}

} // namespace NX
