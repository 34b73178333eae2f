#include "ControlBase/Look.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Renderer/Renderer.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace NX {

namespace {

constexpr const char* kLookSource = "ZEDoruririv/ControlBase/Look";
enum LookLine : int { kBitmapText = 293, kTextWithoutColorizer = 297, kGradientText = 302 };

bool LookFontsDiffer(const RCPtr<LFont>& a, const RCPtr<LFont>& b)
{
    if (!a || !b)
        return (a.Get() == nullptr) != (b.Get() == nullptr);
    return !(a->GetName() == b->GetName()) || a->GetSize() != b->GetSize() || a->GetStyle() != b->GetStyle();
}

RCPtr<LVisualPart> LookPartOf(const RCPtr<LVisualPartDescriptor>& descriptor)
{
    return descriptor ? descriptor->GetVisualPart() : RCPtr<LVisualPart>();
}

RectT<double> LookRectToDouble(const RectT<int32_t>& r) { return RectT<double>(r.x, r.y, r.width, r.height); }

} // namespace

RCPtr<LLook> LLook::Create(const RCPtr<LLookDescriptor>& descriptor, bool wrapText)
{
    RCPtr<LLook> look(new LLook());
    look->SetDescriptor(descriptor, wrapText);
    return look;
}

LLook::~LLook() = default;

NXRESULT LLook::SetDescriptor(const RCPtr<LLookDescriptor>& descriptor, bool wrapText)
{
    mDescriptor = descriptor;
    mTextForegroundPart = descriptor ? LookPartOf(descriptor->mTextForegroundPart) : RCPtr<LVisualPart>();
    if (descriptor && descriptor->mHasTextProperties) {
        if (!mFontText)
            mFontText = new LFontText(String(), RCPtr<LFont>());
        bool changed = false;
        if (mFontText->wordWrap != wrapText) {
            mFontText->wordWrap = wrapText;
            changed = true;
        }
        if (mFontText->horizontalAlignment != descriptor->mTextHAlign) {
            mFontText->horizontalAlignment = descriptor->mTextHAlign;
            changed = true;
        }
        if (mFontText->verticalAlignment != descriptor->mTextVAlign) {
            mFontText->verticalAlignment = descriptor->mTextVAlign;
            changed = true;
        }
        if (changed)
            mFontText->Invalidate();
    } else {
        mFontText = RCPtr<LFontText>();
    }
    // A look without a client part fills the whole look with its client area
    // and draws nothing there.
    mClientPart = descriptor && descriptor->mClientPart ? LookPartOf(descriptor->mClientPart->mPart) : RCPtr<LVisualPart>();
    const size_t count = descriptor ? descriptor->mNonClientParts.size() : 0;
    mNonClientRects.assign(count, RectT<int32_t>());
    mNonClientParts.assign(count, RCPtr<LVisualPart>());
    const int32_t width = mWidth;
    const int32_t height = mHeight;
    mWidth = -1;
    mHeight = -1;
    SetSize(width, height);
    return NX_OK;
}

int LLook::SetSize(int32_t width, int32_t height)
{
    if (width == mWidth && height == mHeight)
        return 1;
    mWidth = width;
    mHeight = height;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (mDescriptor && mDescriptor->mClientPart) {
        const LDockedPart& client = *mDescriptor->mClientPart;
        left = client.mOffsetLeft;
        top = client.mOffsetTop;
        right = client.mOffsetRight;
        bottom = client.mOffsetBottom;
    }
    const int32_t x = std::clamp(left, 0, std::max(width, 0));
    const int32_t y = std::clamp(top, 0, std::max(height, 0));
    const int32_t clientWidth = std::clamp((width - x) + right, 0, std::max(width - x, 0));
    const int32_t clientHeight = std::clamp((height - y) + bottom, 0, std::max(height - y, 0));
    mClientRect = RectT<int32_t>(x, y, clientWidth, clientHeight);

    for (size_t i = 0; i < mNonClientRects.size(); ++i) {
        const RCPtr<LDockedPart>& docked = mDescriptor->mNonClientParts[i];
        if (!docked)
            continue;
        mNonClientRects[i] = PlaceDockedPart(*docked, width, height);
        mNonClientParts[i] = LookPartOf(docked->mPart);
    }

    if (mFontText) {
        const LLookDescriptor& d = *mDescriptor;
        const float textLeft = static_cast<float>(width) * d.mTextLeftRel + static_cast<float>(d.mTextLeftAbs);
        const float textTop = static_cast<float>(height) * d.mTextTopRel + static_cast<float>(d.mTextTopAbs);
        const float textRight = static_cast<float>(width) * d.mTextRightRel + static_cast<float>(d.mTextRightAbs);
        const float textBottom = static_cast<float>(height) * d.mTextBottomRel + static_cast<float>(d.mTextBottomAbs);
        const int32_t textWidth = MathUtils::RoundToInt(textRight - textLeft);
        const int32_t textHeight = MathUtils::RoundToInt(textBottom - textTop);
        if (textWidth != mFontText->width || textHeight != mFontText->height) {
            mFontText->width = textWidth;
            mFontText->height = textHeight;
            mFontText->Invalidate();
        }
        mTextX = static_cast<int32_t>(MathUtils::LimitToFloatRange(textLeft));
        mTextY = static_cast<int32_t>(MathUtils::LimitToFloatRange(textTop));
    }
    ClearStencil();
    return 1;
}

int32_t LLook::GetTextAreaWidth(int32_t width) const
{
    if (!mDescriptor || !mDescriptor->mHasTextProperties)
        return width;
    const LLookDescriptor& d = *mDescriptor;
    const float left = static_cast<float>(width) * d.mTextLeftRel + static_cast<float>(d.mTextLeftAbs);
    const float right = static_cast<float>(width) * d.mTextRightRel + static_cast<float>(d.mTextRightAbs);
    return MathUtils::RoundToInt(right - left);
}

RectT<int32_t> LLook::GetTextRect() const
{
    if (!mFontText)
        return RectT<int32_t>();
    return RectT<int32_t>(mTextX, mTextY, mFontText->width, mFontText->height);
}

int LLook::SetText(const String& text)
{
    if (!mFontText)
        return 1;
    if (mFontText->text == text)
        return 0;
    mFontText->text = text;
    mFontText->Invalidate();
    return 1;
}

int LLook::SetFont(const RCPtr<LFont>& font)
{
    if (!mFontText)
        return 1;
    const bool changed = LookFontsDiffer(mFontText->font, font);
    mFontText->font = font;
    if (!changed)
        return 0;
    mFontText->Invalidate();
    return 1;
}

int LLook::SetClientBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool hideClientPart)
{
    if (!bitmap) {
        if (!mClientBitmapPart)
            return 1;
        mClientBitmapPart = RCPtr<LVisualPart>();
        return 0;
    }
    mClientBitmapPart = new LVisualPart(String(), bitmap, resizeType, 1.0f, RCPtr<LColorizer>(),
                                        SizeT<int32_t>(bitmap->GetWidth(), bitmap->GetHeight()), RCPtr<LBitmap>());
    mHideClientPart = hideClientPart;
    return 0;
}

NXRESULT LLook::SetVisualPart(const RCPtr<LVisualPart>& part)
{
    if (!part) {
        LogAssertion("ZEDoruririv/ControlBase/Look.h", 116);
        return NX_E_INVALIDARG;
    }
    mClientPart = part;
    return NX_OK;
}

uint32_t LLook::HitTest(const PointT<int32_t>& point) const
{
    for (size_t i = 0; i < mNonClientParts.size(); ++i) {
        if (!mNonClientParts[i])
            continue;
        const RectT<int32_t>& r = mNonClientRects[i];
        const uint32_t pixel =
            mNonClientParts[i]->HitTest(PointT<float>(static_cast<float>(point.x - r.x), static_cast<float>(point.y - r.y)),
                                        SizeT<float>(static_cast<float>(r.width), static_cast<float>(r.height)));
        if (pixel > 0xFFFFFFu)
            return pixel;
    }
    const PointT<float> inClient(static_cast<float>(point.x - mClientRect.x), static_cast<float>(point.y - mClientRect.y));
    const SizeT<float> clientSize(static_cast<float>(mClientRect.width), static_cast<float>(mClientRect.height));
    if (mClientBitmapPart) {
        const uint32_t pixel = mClientBitmapPart->HitTest(inClient, clientSize);
        if (pixel > 0xFFFFFFu)
            return pixel;
    }
    if (!mClientPart)
        return 0x00FFFFFFu;
    return mClientPart->HitTest(inClient, clientSize);
}

void LLook::SetStencil(const RgnLight& stencil)
{
    mStencil.Clear();
    mStencil.CopyFrom(stencil);
    mHasStencil = true;
}

void LLook::ClearStencil()
{
    mStencil.Clear();
    mHasStencil = false;
}

void LLook::CollectDirty(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, RgnLight& out) const
{
    out.Clear();
    out.CopyFrom(dirty);
    const LRenderContextInfo* context = renderer->GetCurrentContext();
    if (context)
        out.Offset(-MathUtils::RoundToInt(context->state.origin.x), -MathUtils::RoundToInt(context->state.origin.y));
    if (mHasStencil)
        out.Intersect(mStencil);
}

template <class DrawFn>
int LLook::ForEachTarget(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, const RectT<int32_t>& target,
                         DrawFn draw)
{
    const LRenderContextInfo* context = renderer->GetCurrentContext();
    if (!context)
        return 0;
    RgnLight local;
    CollectDirty(renderer, dirty, local);
    int result = 0;
    for (const RgnLight::Node* node = local.GetHead(); node; node = node->next) {
        const RgnLight::Rect& r = node->rect;
        RectT<double> inter;
        if (!IntersectRect(inter, RectT<double>(r.left, r.top, r.right - r.left, r.bottom - r.top), LookRectToDouble(target)))
            continue;
        RectT<double> visible;
        if (!IntersectRect(visible, inter, renderer->GetCurrentContext()->state.clipRect))
            continue;
        renderer->PushClipAndOrigin(LookRectToDouble(target), inter, RCPtr<LStencil>(), true);
        try {
            if (draw())
                result = 1;
        } catch (...) {
            renderer->PopClip();
            throw;
        }
        renderer->PopClip();
    }
    return result;
}

int LLook::DrawNonClientParts(const RCPtr<LRenderer>& renderer, const RgnLight& dirty)
{
    int result = 0;
    for (size_t i = 0; i < mNonClientParts.size(); ++i) {
        const RCPtr<LVisualPart> part = mNonClientParts[i];
        if (!part)
            continue;
        const RectT<int32_t> rect = mNonClientRects[i];
        const SizeT<float> size(static_cast<float>(rect.width), static_cast<float>(rect.height));
        if (ForEachTarget(renderer, dirty, rect, [&] { return part->Draw(renderer, size) != 0; }))
            result = 1;
    }
    return result;
}

int LLook::DrawClientPart(const RCPtr<LRenderer>& renderer, const RgnLight& dirty)
{
    const SizeT<float> size(static_cast<float>(mClientRect.width), static_cast<float>(mClientRect.height));
    return ForEachTarget(renderer, dirty, mClientRect, [&] {
        bool drew = false;
        if (mClientPart && !(mClientBitmapPart && mHideClientPart))
            drew = mClientPart->Draw(renderer, size) != 0;
        if (mClientBitmapPart && mClientBitmapPart->Draw(renderer, size) != 0)
            drew = true;
        return drew;
    });
}

void LLook::DrawTextLines(const RCPtr<LRenderer>& renderer, const PointT<double>& offset)
{
    if (!mTextForegroundPart)
        return;
    if (mTextForegroundPart->GetBitmap())
        Exception<std::domain_error>::ThrowAt("Bitmap fill for text foreground part not yet implemented.", kLookSource,
                                              kBitmapText);
    const RCPtr<LColorizer>& colorizer = mTextForegroundPart->GetColorizer();
    if (!colorizer) {
        LogAssertion(kLookSource, kTextWithoutColorizer);
        return;
    }
    if (colorizer->kind != LColorizer::kSolid)
        Exception<std::domain_error>::ThrowAt("Gradient fill for text foreground part not yet implemented.", kLookSource,
                                              kGradientText);
    if (!mFontText->font)
        return;
    const Color colour = Color::FromARGB(mTextForegroundPart->GetPixel(0, 0));
    const RectT<double> area = LookRectToDouble(GetTextRect());
    renderer->PushClipAndOrigin(area, area, RCPtr<LStencil>(), true);
    const RCPtr<const LFont> font(mFontText->font.Get());
    const int count = mFontText->GetLineCount();
    for (int i = 0; i < count; ++i) {
        const RectT<float> line = mFontText->GetLineRect(i);
        renderer->DrawText(mFontText->GetLine(i), font,
                           PointT<int>(MathUtils::RoundToInt(line.x - offset.x), MathUtils::RoundToInt(line.y - offset.y)),
                           colour);
    }
    renderer->PopClip();
}

int LLook::DrawText(const RCPtr<LRenderer>& renderer, const RgnLight& dirty, const PointT<double>& offset)
{
    if (!mFontText)
        return 1;
    const RectT<int32_t> textRect = GetTextRect();
    const LRenderContextInfo* context = renderer->GetCurrentContext();
    if (!context)
        return 0;
    RgnLight local;
    CollectDirty(renderer, dirty, local);
    const RectT<double> whole(0.0, 0.0, mWidth, mHeight);
    for (const RgnLight::Node* node = local.GetHead(); node; node = node->next) {
        const RgnLight::Rect& r = node->rect;
        RectT<double> inter;
        if (!IntersectRect(inter, RectT<double>(r.left, r.top, r.right - r.left, r.bottom - r.top), LookRectToDouble(textRect)))
            continue;
        RectT<double> visible;
        if (!IntersectRect(visible, inter, renderer->GetCurrentContext()->state.clipRect))
            continue;
        renderer->PushClipAndOrigin(whole, inter, RCPtr<LStencil>(), true);
        try {
            DrawTextLines(renderer, offset);
        } catch (...) {
            renderer->PopClip();
            throw;
        }
        renderer->PopClip();
    }
    return 0;
}

} // namespace NX
