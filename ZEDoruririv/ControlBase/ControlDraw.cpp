// A control's looks, its drawing pass and the offscreen surface that caches
// the drawing of its children.
#include "ControlBase/Control.h"

#include "Debug/DebugTracer.h"
#include "Renderer/Renderer.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace NX {

namespace {

constexpr const char* kDrawControlSource = "ZEDoruririv/ControlBase/Control";
constexpr const char* kDrawControlHeader = "ZEDoruririv/ControlBase/Control.h";

RectT<double> DrawRectToDouble(const RectT<int32_t>& r) { return RectT<double>(r.x, r.y, r.width, r.height); }

RectT<int32_t> DrawRoundRect(const RectT<double>& r)
{
    const int32_t left = MathUtils::RoundToInt(r.x);
    const int32_t top = MathUtils::RoundToInt(r.y);
    return RectT<int32_t>(left, top, MathUtils::RoundToInt(r.Right()) - left, MathUtils::RoundToInt(r.Bottom()) - top);
}

RgnLight::Rect DrawToRgn(const RectT<int32_t>& r) { return RgnLight::Rect{r.x, r.y, r.Right(), r.Bottom()}; }

RectT<double> DrawFromRgn(const RgnLight::Rect& r) { return RectT<double>(r.left, r.top, r.right - r.left, r.bottom - r.top); }

PointT<double> DrawCurrentOrigin(const RCPtr<LRenderer>& renderer)
{
    const LRenderContextInfo* context = renderer->GetCurrentContext();
    return context ? context->state.origin : PointT<double>();
}

RectT<double> DrawCurrentClip(const RCPtr<LRenderer>& renderer)
{
    const LRenderContextInfo* context = renderer->GetCurrentContext();
    return context ? context->state.clipRect : RectT<double>();
}

// Docking groups in the order the Z order sorts them.
int DrawGroupOf(const LControl& child)
{
    if (!child.GetLayoutDescriptor() || !child.GetLayoutDescriptor()->mClipToParent)
        return 3;
    const bool x = child.GetLayoutDescriptor()->mXIsDocked;
    const bool y = child.GetLayoutDescriptor()->mYIsDocked;
    return (x && y) ? 2 : (x || y) ? 1 : 0;
}

const RCPtr<LLook>& DrawNullLook()
{
    static const RCPtr<LLook> none;
    return none;
}

} // namespace

// ---- Looks -----------------------------------------------------------------

void LControl::BuildLooks(const RCPtr<LControlDescriptor>& descriptor)
{
    mLooks.clear();
    mLookWeights.clear();
    const LSkinDescriptor* skin = descriptor ? descriptor->mSkin.Get() : nullptr;
    if (!skin || !skin->mLookList)
        return;
    const bool wrap = mLayoutDescriptorRCPtr && mLayoutDescriptorRCPtr->mTextOverflowX == 2;
    const LLookList& list = *skin->mLookList;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const RCPtr<LLookDescriptor> lookDescriptor = list.GetAt(i);
        if (!lookDescriptor)
            continue;
        const RCPtr<LLook> look = LLook::Create(lookDescriptor, wrap);
        look->SetFont(mFontRCPtr);
        look->SetText(mText);
        AddLook(look);
    }
}

int LControl::AddLook(const RCPtr<LLook>& look)
{
    if (mLooks.size() != mLookWeights.size())
        LogAssertion(kDrawControlHeader, 1048);
    // A look added to a laid-out control takes its size at once; the next
    // size change may be far off.
    if (look)
        look->SetSize(MathUtils::RoundToInt(mRect.width), MathUtils::RoundToInt(mRect.height));
    mLooks.push_back(look);
    mLookWeights.push_back(0.0f);
    return static_cast<int>(mLooks.size()) - 1;
}

bool LControl::HasLook(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mLooks.size() && mLooks[static_cast<size_t>(index)];
}

float LControl::GetLookWeight(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mLookWeights.size()) {
        LogAssertion(kDrawControlHeader, 999);
        return 0.0f;
    }
    return mLookWeights[static_cast<size_t>(index)];
}

const RCPtr<LLook>& LControl::GetLook(int index) const
{
    if (index >= 0 && static_cast<size_t>(index) < mLooks.size())
        return mLooks[static_cast<size_t>(index)];
    if (mLooks.empty()) {
        LogAssertion(kDrawControlSource, 4237);
        return DrawNullLook();
    }
    for (size_t i = 0; i < mLooks.size(); ++i)
        if (mLooks[i] && i < mLookWeights.size() && mLookWeights[i] > 0.0f)
            return mLooks[i];
    for (const RCPtr<LLook>& look : mLooks)
        if (look)
            return look;
    return DrawNullLook();
}

int LControl::GetCurrentLookIndex() const
{
    for (size_t i = 0; i < mLooks.size() && i < mLookWeights.size(); ++i)
        if (mLooks[i] && mLookWeights[i] > 0.0f)
            return static_cast<int>(i);
    return -1;
}

NXRESULT LControl::SetLookWeight(int index, bool exclusive, float weight)
{
    if (index < 0 || static_cast<size_t>(index) >= mLookWeights.size()) {
        LogAssertion(kDrawControlSource, 4287);
        return NX_E_INVALIDARG;
    }
    bool changed = false;
    if (weight >= 0.0f && weight <= 1.0f) {
        float& slot = mLookWeights[static_cast<size_t>(index)];
        if (slot != weight) {
            slot = weight;
            changed = true;
        }
    } else {
        LogAssertion(kDrawControlSource, 4292);
    }
    if (exclusive) {
        for (size_t i = 0; i < mLookWeights.size(); ++i) {
            if (static_cast<int>(i) != index && mLookWeights[i] != 0.0f) {
                mLookWeights[i] = 0.0f;
                changed = true;
            }
        }
    }
    if (changed)
        Invalidate();
    if (std::none_of(mLookWeights.begin(), mLookWeights.end(), [](float w) { return w > 0.0f; }))
        LogAssertion(kDrawControlSource, 4326);
    return NX_OK;
}

RCPtr<LBitmap> LControl::GetLookBitmap(int index) const
{
    if (!HasLook(index))
        return RCPtr<LBitmap>();
    const RCPtr<LVisualPart>& part = mLooks[static_cast<size_t>(index)]->GetClientPart();
    return part ? part->GetBitmap() : RCPtr<LBitmap>();
}

NXRESULT LControl::SetLookClientBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, int index, bool hideClientPart)
{
    if (index < 0 || static_cast<size_t>(index) >= mLooks.size())
        LogAssertion(kDrawControlSource, 4807);
    if (!HasLook(index))
        return NX_E_FAIL;
    const int result = mLooks[static_cast<size_t>(index)]->SetClientBitmap(bitmap, resizeType, hideClientPart);
    if (result != 1 && index == GetCurrentLookIndex())
        Invalidate();
    return result;
}

NXRESULT LControl::SetAllLooksClientBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool hideClientPart)
{
    NXRESULT result = NX_OK;
    for (size_t i = mLooks.size(); i-- > 0 && result >= 0;)
        if (mLooks[i])
            result = SetLookClientBitmap(bitmap, resizeType, static_cast<int>(i), hideClientPart);
    return result;
}

NXRESULT LControl::SetLookVisualPart(const RCPtr<LVisualPart>& part, int index)
{
    if (!HasLook(index)) {
        LogAssertion(kDrawControlSource, 3889);
        return NX_E_FAIL;
    }
    const NXRESULT result = mLooks[static_cast<size_t>(index)]->SetVisualPart(part);
    if (result == NX_OK)
        Invalidate();
    return result;
}

NXRESULT LControl::SetLookStencil(int index, const RgnLight& region)
{
    if (!HasLook(index))
        return NX_E_INVALIDARG;
    mLooks[static_cast<size_t>(index)]->SetStencil(region);
    Invalidate();
    return NX_OK;
}

NXRESULT LControl::ClearLookStencil(int index)
{
    if (!HasLook(index))
        return NX_E_INVALIDARG;
    mLooks[static_cast<size_t>(index)]->ClearStencil();
    Invalidate();
    return NX_OK;
}

void LControl::ClearLookStencils()
{
    for (size_t i = mLooks.size(); i-- > 0;)
        if (mLooks[i])
            ClearLookStencil(static_cast<int>(i));
}

NXRESULT LControl::SetLookStencilOutside(int target, int source)
{
    if (!HasLook(target) || !HasLook(source))
        return NX_E_INVALIDARG;
    RgnLight outside;
    outside.AddRect(0, 0, MathUtils::RoundToInt(mRect.width), MathUtils::RoundToInt(mRect.height));
    const LLook& from = *mLooks[static_cast<size_t>(source)];
    if (from.HasStencil())
        outside.SubtractRegion(from.GetStencil());
    mLooks[static_cast<size_t>(target)]->SetStencil(outside);
    Invalidate();
    return NX_OK;
}

RectT<double> LControl::GetLookRect(int index) const
{
    const RectT<double> whole(0.0, 0.0, mRect.width, mRect.height);
    if (mLooks.empty())
        return whole;
    const RCPtr<LLook>& look = GetLook(index);
    if (!look || !look->GetClientPart())
        return whole;
    return DrawRectToDouble(look->GetClientRect());
}

uint32_t LControl::GetLookPixel(const PointT<int32_t>& point, int index, float /*weight*/)
{
    if (!HasLook(index))
        return 0xFFFFFFu;
    return mLooks[static_cast<size_t>(index)]->HitTest(point);
}

bool LControl::IsTransparentAt(const PointT<int32_t>& point)
{
    for (size_t i = 0; i < mLooks.size() && i < mLookWeights.size(); ++i) {
        if (!(mLookWeights[i] > 0.0f))
            continue;
        if (GetLookPixel(point, static_cast<int>(i), mLookWeights[i]) > 0xFFFFFFu)
            return false;
    }
    return true;
}

bool LControl::IsTextTruncated() const
{
    const int index = GetCurrentLookIndex();
    if (index < 0) {
        LogAssertion(kDrawControlSource, 492);
        return false;
    }
    const LLook& look = *mLooks[static_cast<size_t>(index)];
    const int32_t available = look.GetTextAreaWidth(MathUtils::RoundToInt(mRect.width));
    const RCPtr<LFontText>& text = look.GetFontText();
    if (!text || text->GetLineCount() == 0)
        return !mText.IsEmpty();
    const RectT<float> first = text->GetLineRect(0);
    return static_cast<float>(available) < first.width;
}

void LControl::SetOpacity(float opacity)
{
    if (mOpacity == opacity)
        return;
    mOpacity = opacity;
    Invalidate();
}

// ---- Drawing ---------------------------------------------------------------

NXRESULT LControl::Draw(const RCPtr<LRenderer>& renderer, const RgnLight& region, ControlArray& floating, bool asFloating)
{
    if (asFloating == mLayoutDescriptorRCPtr->mClipToParent) {
        LogAssertion(kDrawControlSource, 3405);
        return NX_E_INVALIDARG;
    }
    if (!IsVisible(false))
        return NX_OK;
    RectT<double> drawRect = mRect;
    if (!asFloating && !IntersectRect(drawRect, drawRect, DrawCurrentClip(renderer))) {
        if (mFloatingDescendantCount > 0)
            CollectFloating(this, floating, true, false);
        return NX_OK;
    }
    const RectT<int32_t> whole = DrawRoundRect(mRect);
    renderer->PushClipAndOrigin(RectT<double>(whole.x, whole.y, mRect.width, mRect.height), drawRect, RCPtr<LStencil>(),
                                true);
    renderer->MultiplyOpacity(mOpacity);
    const RectT<double> bounds(0.0, 0.0, mRect.width, mRect.height);
    if (!region.IntersectsRect(bounds, DrawCurrentOrigin(renderer))) {
        if (mFloatingDescendantCount > 0)
            CollectFloating(this, floating, true, false);
    } else {
        RgnLight surfaceRegion;
        if (mOffscreen) {
            TakeOffscreenDirty(surfaceRegion);
            ClearDirtyRegions(renderer, surfaceRegion);
        }
        if (mLooks.size() != mLookWeights.size())
            LogAssertion(kDrawControlSource, 3480);
        const size_t lookCount = std::min(mLooks.size(), mLookWeights.size());
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < lookCount; ++i) {
                if (!mLooks[i] || !(mLookWeights[i] > 0.0f))
                    continue;
                renderer->PushState();
                renderer->MultiplyOpacity(mLookWeights[i]);
                if (pass == 0)
                    mLooks[i]->DrawClientPart(renderer, region);
                else
                    mLooks[i]->DrawNonClientParts(renderer, region);
                renderer->PopClip();
            }
        }

        RgnLight local;
        local.CopyFrom(region);
        const PointT<double> origin = DrawCurrentOrigin(renderer);
        local.Offset(-MathUtils::RoundToInt(origin.x), -MathUtils::RoundToInt(origin.y));
        const auto forEachDirty = [&](auto&& hook) {
            for (const RgnLight::Node* node = local.GetHead(); node; node = node->next) {
                RectT<double> visible;
                if (!IntersectRect(visible, DrawFromRgn(node->rect), DrawCurrentClip(renderer)))
                    continue;
                renderer->PushClipAndOrigin(bounds, DrawFromRgn(node->rect), RCPtr<LStencil>(), true);
                hook();
                renderer->PopClip();
            }
        };
        forEachDirty([&] { DrawContent(renderer); });

        const PointT<double> textOffset = mTextScrollsWithContent ? mScrollOffset : PointT<double>();
        bool childrenDrawn = false;
        for (size_t i = 0; i < lookCount; ++i) {
            if (!(mLookWeights[i] > 0.0f))
                continue;
            renderer->PushState();
            renderer->MultiplyOpacity(mLookWeights[i]);
            if (mLooks[i])
                mLooks[i]->DrawText(renderer, region, textOffset);
            if (mChildren.GetCount() > 0) {
                if (mOffscreen)
                    DrawChildrenOffscreen(renderer, surfaceRegion, region, static_cast<int>(i), floating);
                else
                    DrawChildren(renderer, region, static_cast<int>(i), floating);
            }
            childrenDrawn = true;
            renderer->PopClip();
        }
        // A control that shows no look still shows its children.
        if (!childrenDrawn && mChildren.GetCount() > 0) {
            if (mOffscreen)
                DrawChildrenOffscreen(renderer, surfaceRegion, region, -1, floating);
            else
                DrawChildren(renderer, region, -1, floating);
        }

        forEachDirty([&] { DrawOverlay(renderer); });
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
            const RCPtr<LControl>& child = mChildren.GetAt(i, kZOrder);
            if (child->IsVisible(false) && !child->mLayoutDescriptorRCPtr->mClipToParent)
                floating.Add(child);
        }
    }
    renderer->PopClip();
    ++mDrawCount;
    return NX_OK;
}

void LControl::DrawChildRun(const RCPtr<LRenderer>& renderer, const RgnLight& region, int lookIndex,
                            ControlArray& floating, bool scrolled, int firstGroup, int lastGroup)
{
    const RectT<double> lookRect = GetLookRect(lookIndex);
    RectT<double> visible;
    const bool shown = IntersectRect(visible, lookRect, DrawCurrentClip(renderer));
    if (!shown) {
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
            const RCPtr<LControl>& child = mChildren.GetAt(i, kZOrder);
            const int group = DrawGroupOf(*child);
            if (group >= firstGroup && group <= lastGroup)
                CollectFloating(child.Get(), floating, true, false);
        }
        return;
    }
    renderer->PushClipAndOrigin(lookRect, lookRect, RCPtr<LStencil>(), true);
    if (scrolled)
        renderer->PushOrigin(PointT<double>(-mScrollOffset.x, -mScrollOffset.y));
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl> child = mChildren.GetAt(i, kZOrder);
        const int group = DrawGroupOf(*child);
        if (group >= firstGroup && group <= lastGroup)
            child->Draw(renderer, region, floating, false);
    }
    if (scrolled)
        renderer->PopClip();
    renderer->PopClip();
}

void LControl::DrawChildren(const RCPtr<LRenderer>& renderer, const RgnLight& region, int lookIndex,
                            ControlArray& floating)
{
    if (mChildren.GetCount() == 0) {
        LogAssertion(kDrawControlSource, 5668);
        return;
    }
    DrawChildRun(renderer, region, lookIndex, floating, true, 0, 1);
    DrawChildRun(renderer, region, lookIndex, floating, false, 2, 2);
}

// ---- Offscreen surface -----------------------------------------------------
//
// The surface holds the visible content: surface pixel (0, 0) is the content
// point at the offscreen rectangle's corner. The dirty and valid regions are
// kept in content coordinates.

RectT<double> LControl::GetOffscreenRect() const
{
    const RectT<double> look = GetLookRect(-1);
    return RectT<double>(mScrollOffset.x, mScrollOffset.y, look.width, look.height);
}

RectT<int32_t> LControl::GetVisibleContentRect() const
{
    return DrawRoundRect(GetOffscreenRect());
}

NXRESULT LControl::SetOffscreen(bool enabled)
{
    if (!enabled) {
        if (!mOffscreen)
            return 1;
        mOffscreen = false;
        mOffscreenSurfaceRCPtr = RCPtr<LRenderContextInfo>();
        mOffscreenDirty.Clear();
        mOffscreenValid.Clear();
        Invalidate();
        return NX_OK;
    }
    if (mOffscreen)
        return 1;
    IControlRootWindow* window = FindRootWindow();
    const RCPtr<LRenderer> renderer = window ? window->GetRenderer() : RCPtr<LRenderer>();
    if (!renderer)
        return NX_E_FAIL;
    RCPtr<LRenderContextInfo> surface;
    const NXRESULT created = renderer->CreateRenderContext(RectT<int>(0, 0, 128, 128), nullptr, true, surface);
    if (NX_FAILED(created) || !surface)
        return NX_FAILED(created) ? created : NX_E_FAIL;
    const SizeT<int> largest = surface->GetMaxSize();
    mMaxSurfaceWidth = largest.width;
    mMaxSurfaceHeight = largest.height;
    const RectT<int32_t> needed = GetVisibleContentRect();
    if (needed.width > mMaxSurfaceWidth || needed.height > mMaxSurfaceHeight)
        return NX_E_FAIL;
    mOffscreenSurfaceRCPtr = surface;
    mOffscreen = true;
    mOffscreenRect = GetOffscreenRect();
    surface->bounds = RectT<int>(0, 0, std::max(needed.width, 1), std::max(needed.height, 1));
    mOffscreenValid.Clear();
    mOffscreenValid.AddRect(DrawToRgn(needed));
    AddOffscreenDirty(needed, true);
    return NX_OK;
}

void LControl::ResizeOffscreenSurface()
{
    if (!mOffscreen || !mOffscreenSurfaceRCPtr) {
        LogAssertion(kDrawControlSource, 5857);
        return;
    }
    const RectT<int32_t> needed = GetVisibleContentRect();
    if (needed.width > mMaxSurfaceWidth || needed.height > mMaxSurfaceHeight) {
        GetDebugTracer().Trace(-1, "Needed offscreen surface size is larger than max size renderer supports.");
        GetDebugTracer().Trace(-1, "Offscreen rendering will be shut off for the control \"%s\"", mName.GetCStr());
        SetOffscreen(false);
        return;
    }
    mOffscreenRect = GetOffscreenRect();
    mOffscreenSurfaceRCPtr->bounds = RectT<int>(0, 0, std::max(needed.width, 1), std::max(needed.height, 1));
    mOffscreenValid.Clear();
    mOffscreenValid.AddRect(DrawToRgn(needed));
    mOffscreenDirty.Clear();
    AddOffscreenDirty(needed, true);
}

void LControl::InvalidateOffscreenAll()
{
    mOffscreenRememberedRect = GetLookRect(-1);
    mOffscreenAllDirty = true;
}

void LControl::UpdateOffscreenSurface()
{
    mOffscreenAllDirty = false;
    if (!mOffscreen)
        return;
    const RectT<double> look = GetLookRect(-1);
    if (look.width != mOffscreenRememberedRect.width || look.height != mOffscreenRememberedRect.height)
        ResizeOffscreenSurface();
}

void LControl::ScrollOffscreenSurface(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    if (!mOffscreen || !mOffscreenSurfaceRCPtr)
        return;
    const RectT<int32_t> visible = GetVisibleContentRect();
    if (visible.width > mMaxSurfaceWidth || visible.height > mMaxSurfaceHeight)
        LogAssertion(kDrawControlSource, 4960);
    IControlRootWindow* window = FindRootWindow();
    const RCPtr<LRenderer> renderer = window ? window->GetRenderer() : RCPtr<LRenderer>();
    const int32_t dx = MathUtils::RoundToInt(oldOffset.x - newOffset.x);
    const int32_t dy = MathUtils::RoundToInt(oldOffset.y - newOffset.y);
    if (renderer)
        renderer->ScrollRenderContext(mOffscreenSurfaceRCPtr, PointT<int>(dx, dy));
    else
        mOffscreenValid.Clear();
    mOffscreenRect = GetOffscreenRect();
    // What the surface still holds correctly is the old visible content that
    // stays visible; the rest is new.
    RgnLight current;
    current.AddRect(DrawToRgn(visible));
    mOffscreenValid.Intersect(current);
    RgnLight exposed;
    exposed.AddRect(DrawToRgn(visible));
    exposed.SubtractRegion(mOffscreenValid);
    mOffscreenValid.Clear();
    mOffscreenValid.AddRect(DrawToRgn(visible));
    for (const RgnLight::Node* node = exposed.GetHead(); node; node = node->next)
        AddOffscreenDirty(DrawRoundRect(DrawFromRgn(node->rect)), false);
}

void LControl::MarkChildAreaDirty(const RCPtr<LControl>& child)
{
    if (!mOffscreen || !child)
        return;
    if ((!mScrolling && !mOffscreenAllDirty) || child->IsDocked(kDockedAny))
        AddOffscreenDirty(DrawRoundRect(child->mRect), false);
}

void LControl::AddOffscreenDirty(const RectT<int32_t>& rect, bool invalidate)
{
    if (rect.width <= 0 || rect.height <= 0 || !mOffscreenValid.Intersects(DrawToRgn(rect)))
        return;
    mOffscreenDirty.AddRect(DrawToRgn(rect));
    if (invalidate) {
        const RectT<double> look = GetLookRect(-1);
        InvalidateRect(RectT<double>(rect.x - mScrollOffset.x + look.x, rect.y - mScrollOffset.y + look.y, rect.width,
                                     rect.height),
                       mLayoutDescriptorRCPtr->mClipToParent);
    }
}

void LControl::TakeOffscreenDirty(RgnLight& out)
{
    out.Clear();
    out.CopyFrom(mOffscreenDirty);
    out.Intersect(mOffscreenValid);
    mOffscreenDirty.Clear();
    out.Offset(-MathUtils::RoundToInt(mOffscreenRect.x), -MathUtils::RoundToInt(mOffscreenRect.y));
}

void LControl::ClearDirtyRegions(const RCPtr<LRenderer>& renderer, const RgnLight& surfaceRegion)
{
    if (surfaceRegion.IsEmpty() || !mOffscreenSurfaceRCPtr)
        return;
    DumpOffscreen(kDumpClear, 0);
    renderer->RenderStart(mOffscreenSurfaceRCPtr);
    for (const RgnLight::Node* node = surfaceRegion.GetHead(); node; node = node->next) {
        const RgnLight::Rect& r = node->rect;
        renderer->ClearRect(RectT<int>(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    renderer->RenderFinish(mOffscreenSurfaceRCPtr);
    DumpOffscreen(kDumpClear, 2);
}

void LControl::SetOffscreenDebugDump(uint32_t flags, const String& folder)
{
    mDebugDumpFlags = flags;
    mDebugDumpFolder = folder;
    // Root first, so the dumps of one tree sort together. Control names come
    // from skins: a separator in one must not lead the file out of the folder.
    std::string name(mName.GetCStr());
    for (const LControl* up = mParentRCPtr.Get(); up; up = up->mParentRCPtr.Get())
        name = std::string(up->mName.GetCStr()) + "_" + name;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    mDebugDumpName = String(name.c_str());
}

void LControl::DumpOffscreen(uint32_t pass, int stage)
{
    if (!(mDebugDumpFlags & pass) || mDebugDumpFolder.IsEmpty() || !mOffscreenSurfaceRCPtr)
        return;
    const char* passName = pass == kDumpClear ? "ClearDirtyRegions" : pass == kDumpChildren ? "DrawChildren" : "UNKNOWN";
    char stageText[64];
    std::snprintf(stageText, sizeof stageText, "%s_%d", passName, stage);
    std::vector<char> file(std::strlen(mDebugDumpName.GetCStr()) + sizeof stageText + 16);
    std::snprintf(file.data(), file.size(), "%s__%06d__%s", mDebugDumpName.GetCStr(), mDrawCount, stageText);
    const std::string path = std::string(mDebugDumpFolder.GetCStr()) + "/" + file.data();
    mOffscreenSurfaceRCPtr->SaveToFile(String(path.c_str()));
}

void LControl::DrawChildrenOffscreen(const RCPtr<LRenderer>& renderer, const RgnLight& surfaceRegion,
                                     const RgnLight& region, int lookIndex, ControlArray& floating)
{
    if (!mOffscreen || !mOffscreenSurfaceRCPtr) {
        LogAssertion(kDrawControlSource, 5596);
        return;
    }
    if (mChildren.GetCount() == 0) {
        LogAssertion(kDrawControlSource, 5606);
        return;
    }
    if (!surfaceRegion.IsEmpty()) {
        DumpOffscreen(kDumpChildren, 0);
        renderer->RenderStart(mOffscreenSurfaceRCPtr);
        // The surface is this control's content with the scroll already applied.
        const RectT<int>& surfaceBounds = mOffscreenSurfaceRCPtr->bounds;
        const RectT<double> area(0.0, 0.0, surfaceBounds.width, surfaceBounds.height);
        renderer->PushClipAndOrigin(area, area, RCPtr<LStencil>(), true);
        renderer->PushOrigin(PointT<double>(-mOffscreenRect.x, -mOffscreenRect.y));
        const int lastGroup = mDockedChildrenDirect ? 0 : 1;
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
            const RCPtr<LControl> child = mChildren.GetAt(i, kZOrder);
            const int group = DrawGroupOf(*child);
            if (group <= lastGroup)
                child->Draw(renderer, surfaceRegion, floating, false);
        }
        renderer->PopClip();
        if (!mDockedChildrenDirect) {
            renderer->PushOrigin(PointT<double>(-mOffscreenRect.x + mScrollOffset.x, -mOffscreenRect.y + mScrollOffset.y));
            for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
                const RCPtr<LControl> child = mChildren.GetAt(i, kZOrder);
                if (DrawGroupOf(*child) == 2)
                    child->Draw(renderer, surfaceRegion, floating, false);
            }
            renderer->PopClip();
        }
        renderer->PopClip();
        renderer->RenderFinish(mOffscreenSurfaceRCPtr);
        DumpOffscreen(kDumpChildren, 1);
    }
    BlitOffscreen(renderer, region);
    if (mDockedChildrenDirect) {
        DrawChildRun(renderer, region, lookIndex, floating, true, 1, 1);
        DrawChildRun(renderer, region, lookIndex, floating, false, 2, 2);
    }
}

void LControl::BlitOffscreen(const RCPtr<LRenderer>& renderer, const RgnLight& region)
{
    if (!mOffscreenSurfaceRCPtr)
        return;
    const RectT<double> look = GetLookRect(-1);
    RgnLight local;
    local.CopyFrom(region);
    const PointT<double> origin = DrawCurrentOrigin(renderer);
    local.Offset(-MathUtils::RoundToInt(origin.x), -MathUtils::RoundToInt(origin.y));
    for (const RgnLight::Node* node = local.GetHead(); node; node = node->next) {
        RectT<double> part;
        if (!IntersectRect(part, DrawFromRgn(node->rect), look))
            continue;
        const RectT<int32_t> target = DrawRoundRect(part);
        const RectT<int> source(MathUtils::RoundToInt(target.x - look.x + mScrollOffset.x - mOffscreenRect.x),
                                MathUtils::RoundToInt(target.y - look.y + mScrollOffset.y - mOffscreenRect.y),
                                target.width, target.height);
        renderer->DrawRenderContext(mOffscreenSurfaceRCPtr, PointT<int>(target.x, target.y), source);
    }
}

} // namespace NX
