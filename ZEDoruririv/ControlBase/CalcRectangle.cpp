#include "ControlBase/CalcRectangle.h"

#include "ControlBase/Control.h"
#include "Debug/Assert.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace NX {

namespace {

constexpr const char* kCalcSource = "ZEDoruririv/ControlBase/CalcRectangle";
constexpr const char* kControlSource = "ZEDoruririv/ControlBase/Control";
constexpr double kTinyExtent = 2.220446049250313e-16;
// A layout pass that re-enters itself deeper than this is chasing its own
// tail (rules that refer to each other in a circle); it stops there.
constexpr int kMaxLayoutDepth = 64;
thread_local int gLayoutDepth = 0;

double Along(const PointT<double>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

double& Along(PointT<double>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

double& Extent(SizeT<double>& s, int axis)
{
    return axis == 0 ? s.width : s.height;
}

double RectOrigin(const RectT<double>& r, int axis)
{
    return axis == 0 ? r.x : r.y;
}

double RectExtent(const RectT<double>& r, int axis)
{
    return axis == 0 ? r.width : r.height;
}

void SetRectOrigin(RectT<double>& r, int axis, double origin)
{
    (axis == 0 ? r.x : r.y) = origin;
}

bool IsDockedOn(const LControl& control, int axis)
{
    const RCPtr<LLayoutDescriptor>& layout = control.GetLayoutDescriptor();
    return layout && layout->IsDocked(axis);
}

struct Reference
{
    double origin = 0.0;
    double extent = 0.0;
};

} // namespace

double LayoutRound(double value)
{
    if (!(std::fabs(value) < 9.0e18))
        return value;
    return value < 0 ? static_cast<double>(static_cast<int64_t>(value - 0.5))
                     : static_cast<double>(static_cast<int64_t>(value + 0.5));
}

NXRESULT CalcRectangle(const RCPtr<LLayoutDescriptor>& layout, const RCPtr<LControl>& parent,
                       const RectT<double>& screenRect, const SizeT<double>& clientSize,
                       const PointT<double>& fallbackOrigin, RectT<double>& out)
{
    if (!layout)
        return NX_E_INVALIDARG;

    SizeT<double> parentSize, client;
    PointT<double> parentOrigin, scroll;
    if (parent) {
        const RectT<double> clientRect = parent->GetClientRect();
        parentSize = SizeT<double>(parent->GetRect().width, parent->GetRect().height);
        client = SizeT<double>(clientRect.width, clientRect.height);
        parentOrigin = PointT<double>(-clientRect.x, -clientRect.y);
        scroll = parent->GetScrollOffset();
    } else {
        parentSize = SizeT<double>(screenRect.width, screenRect.height);
        parentOrigin = PointT<double>(screenRect.x, screenRect.y);
        client = clientSize;
    }

    // A sibling's rectangle on the axis, or the fallback without a parent.
    const auto sibling = [&](const String& name, int axis, int missingLine) {
        Reference ref;
        if (!parent) {
            ref.origin = Along(fallbackOrigin, axis);
            return ref;
        }
        const RCPtr<LControl>& found = parent->FindChild(name);
        if (!found) {
            LogAssertion(kCalcSource, missingLine);
            return ref;
        }
        const bool docked = IsDockedOn(*found, axis);
        ref.origin = RectOrigin(found->GetRect(), axis) - (docked ? Along(scroll, axis) : 0.0);
        ref.extent = RectExtent(found->GetRect(), axis);
        return ref;
    };

    double leading[2] = {0.0, 0.0};
    double extent[2] = {0.0, 0.0};
    for (int axis = 0; axis < 2; ++axis) {
        LPositionRule position;
        LSizeRule size;
        layout->GetAxisRules(axis, position, size);

        double anchorPosition = 0.0;
        switch (position.mKind) {
        case 0:
            anchorPosition = LayoutRound(position.mRel * (axis == 0 ? parentSize.width : parentSize.height)) +
                             position.mAbs + Along(parentOrigin, axis);
            break;
        case 1:
            anchorPosition =
                LayoutRound(position.mRel * (axis == 0 ? client.width : client.height)) + position.mAbs;
            break;
        default: {
            const Reference ref = sibling(position.mControlName, axis, 108);
            anchorPosition = LayoutRound(position.mRel * ref.extent) + ref.origin + position.mAbs;
            break;
        }
        }

        double s = 0.0;
        if (size.mKind == 2) {
            s = size.mAbs;
            if (s < 0) {
                LogAssertion(kCalcSource, 140);
                s = 0.0;
            }
        } else {
            Reference ref;
            if (size.mKind == 0)
                ref = Reference{Along(parentOrigin, axis), axis == 0 ? parentSize.width : parentSize.height};
            else if (size.mKind == 1)
                ref = Reference{0.0, axis == 0 ? client.width : client.height};
            else
                ref = sibling(size.mControlName, axis, 164);
            const double farEdge = ref.origin + LayoutRound(size.mRel * ref.extent) + size.mAbs;
            const double distance = farEdge - anchorPosition;
            const float a = position.mAnchor;
            if (distance > 0 && a >= 0.0f && a < 1.0f)
                s = distance * static_cast<double>(1.0f / (1.0f - a));
            else if (distance < 0 && a > 0.0f && a <= 1.0f)
                s = distance * static_cast<double>(-1.0f / a);
        }
        double l = anchorPosition - static_cast<double>(position.mAnchor) * s;
        if (position.mDocked)
            l += Along(scroll, axis);
        leading[axis] = l;
        extent[axis] = s;
    }

    const double x = LayoutRound(leading[0]);
    const double y = LayoutRound(leading[1]);
    out =
        RectT<double>(x, y, LayoutRound(leading[0] + extent[0]) - x, LayoutRound(leading[1] + extent[1]) - y);
    return NX_OK;
}

// ---- Minimum and maximum ---------------------------------------------------

namespace {

// A child's rectangle placed in the coordinates of its parent's leading
// position: the parent's scroll offset and client origin applied, moved by L.
RectT<double> PlacedChild(const LControl& owner, const LControl& child, const PointT<double>& leading,
                          bool followScroll, int axis)
{
    const RectT<double> client = owner.GetClientRect();
    const PointT<double>& scroll = owner.GetScrollOffset();
    RectT<double> r = child.GetRect();
    r.x = r.x - scroll.x + client.x + leading.x;
    r.y = r.y - scroll.y + client.y + leading.y;
    if (followScroll && IsDockedOn(child, axis)) {
        r.x -= scroll.x;
        r.y -= scroll.y;
    }
    return r;
}

// The children live in the client area of the current look, so a size taken
// from them leaves room for the look's non-client border on that axis.
double LookBorder(const LControl& owner, int axis, int missingLookLine)
{
    if (owner.GetCurrentLookIndex() < 0) {
        LogAssertion(kCalcSource, missingLookLine);
        return 0.0;
    }
    return LayoutRound(RectExtent(owner.GetRect(), axis) - RectExtent(owner.GetLookRect(-1), axis));
}

void ExtendAlong(RectT<double>& r, const RectT<double>& other, int axis)
{
    if (axis == 0) {
        const double right = std::max(r.Right(), other.Right());
        r.x = std::min(r.x, other.x);
        r.width = right - r.x;
    } else {
        const double bottom = std::max(r.Bottom(), other.Bottom());
        r.y = std::min(r.y, other.y);
        r.height = bottom - r.y;
    }
}

} // namespace

double LControl::TextMinimum(int axis, int overflow, const SizeT<double>& size, double minimum)
{
    const int index = GetCurrentLookIndex();
    if (index < 0)
        return minimum;
    const LLook& look = *mLooks[static_cast<size_t>(index)];
    const RCPtr<LFontText>& text = look.GetFontText();
    if (!text || !text->font || !look.GetDescriptor())
        return minimum;
    const LLookDescriptor& d = *look.GetDescriptor();
    const float sx = MathUtils::LimitToFloatRange(size.width);
    const float sy = MathUtils::LimitToFloatRange(size.height);
    const float areaWidth = MathUtils::LimitToFloatRange(
        (static_cast<float>(d.mTextRightAbs) + sx * d.mTextRightRel) - (static_cast<float>(d.mTextLeftAbs) + sx * d.mTextLeftRel));
    const float areaHeight = MathUtils::LimitToFloatRange(
        (static_cast<float>(d.mTextBottomAbs) + sy * d.mTextBottomRel) - (static_cast<float>(d.mTextTopAbs) + sy * d.mTextTopRel));
    // A text area that does not grow with the control grows one for one.
    const auto growFor = [](float need, float span) {
        return static_cast<double>(std::ceil(span > 0.0f ? need / span : need));
    };
    if (axis == 0) {
        if (overflow == 2)
            return minimum;
        if (overflow != 1) {
            LogAssertion(kCalcSource, 305);
            return minimum;
        }
        if (text->wordWrap) {
            text->wordWrap = false;
            text->Invalidate();
        }
        const float need = std::ceil(static_cast<float>(text->GetMaxLineWidth()) - areaWidth);
        if (need > 0.0f)
            minimum = std::max(minimum, size.width + growFor(need, d.mTextRightRel - d.mTextLeftRel));
        const LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
        if (layout.mXMaxSizeAbs > 0.0 && layout.mXMaxSizeToControl == 0 && layout.mXMaxSizeAbs < minimum) {
            minimum = layout.mXMaxSizeAbs;
            text->wordWrap = true;
            text->Invalidate();
        }
        return minimum;
    }
    if (overflow != 1)
        return minimum;
    // The lines wrap in the text area the width just computed gives.
    const float need =
        std::ceil(static_cast<float>(text->GetWrappedHeight(MathUtils::RoundToInt(areaWidth))) - areaHeight);
    if (need > 0.0f)
        minimum = std::max(minimum, size.height + growFor(need, d.mTextBottomRel - d.mTextTopRel));
    return minimum;
}

NXRESULT LControl::ApplyMinSize(PointT<double>& position, SizeT<double>& size)
{
    if (!mLayoutDescriptorRCPtr)
        return NX_E_FAIL;
    NXRESULT result = NX_OK;
    for (int axis = 0; axis < 2; ++axis) {
        LMinMaxRule minimum, maximum;
        mLayoutDescriptorRCPtr->GetAxisMinMaxRules(axis, minimum, maximum);
        LPositionRule positionRule;
        LSizeRule sizeRule;
        mLayoutDescriptorRCPtr->GetAxisRules(axis, positionRule, sizeRule);
        const double a = positionRule.mAnchor;
        double& l = Along(position, axis);
        double& s = Extent(size, axis);

        if (minimum.mKind == 0) {
            double m = minimum.mAbs;
            const int32_t overflow =
                axis == 0 ? mLayoutDescriptorRCPtr->mTextOverflowX : mLayoutDescriptorRCPtr->mTextOverflowY;
            if (overflow != 0)
                m = TextMinimum(axis, overflow, size, m);
            if (m > s) {
                l -= LayoutRound(a * (m - s));
                s = m;
                result = 1;
            }
            continue;
        }
        const uint32_t count = mChildren.GetCount();
        if (count == 0)
            continue;
        RectT<double> r;
        const RCPtr<LControl>& named = FindChild(minimum.mControlName);
        if (named) {
            r = PlacedChild(*this, *named, position, true, axis);
        } else if (minimum.mControlName == "Children") {
            r = PlacedChild(*this, *mChildren.GetAt(0, kCreationOrder), position, false, axis);
            for (uint32_t i = count - 1; i >= 1; --i) {
                const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
                if (child->GetLayoutDescriptor() && !child->GetLayoutDescriptor()->mClipToParent)
                    continue;
                ExtendAlong(r, PlacedChild(*this, *child, position, true, axis), axis);
            }
            SetRectOrigin(r, axis, l - a * RectExtent(r, axis));
        } else {
            continue;
        }
        const double rExtent = RectExtent(r, axis);
        if (!(rExtent > 0))
            continue;
        const double edge = RectOrigin(r, axis) + rExtent * minimum.mRel + minimum.mAbs;
        if (edge < l) {
            if (a > 0 && a <= 1) {
                s += LayoutRound((l - edge) / a);
                l = edge;
                result = 1;
            } else {
                LogAssertion(kCalcSource, 419);
                result = NX_E_FAIL;
            }
        } else if (edge > l + s) {
            if (a >= 0 && a < 1) {
                l -= LayoutRound((edge - (l + s)) * a / (1 - a));
                s = LayoutRound(edge) - l;
                result = 1;
            } else {
                LogAssertion(kCalcSource, 434);
                result = NX_E_FAIL;
            }
        }
        if (minimum.mControlName == "Children")
            s += LookBorder(*this, axis, 449);
    }
    return result;
}

NXRESULT LControl::ApplyMaxSize(PointT<double>& position, SizeT<double>& size)
{
    if (!mLayoutDescriptorRCPtr)
        return NX_E_FAIL;
    NXRESULT result = NX_OK;
    for (int axis = 0; axis < 2; ++axis) {
        LMinMaxRule minimum, maximum;
        mLayoutDescriptorRCPtr->GetAxisMinMaxRules(axis, minimum, maximum);
        LPositionRule positionRule;
        LSizeRule sizeRule;
        mLayoutDescriptorRCPtr->GetAxisRules(axis, positionRule, sizeRule);
        const double a = positionRule.mAnchor;
        double& l = Along(position, axis);
        double& s = Extent(size, axis);

        if (maximum.mKind == 0) {
            const double limit = maximum.mAbs;
            if (limit != 0 && s > limit) {
                l -= LayoutRound(a * (limit - s));
                s = limit;
                result = 1;
            }
            continue;
        }
        const uint32_t count = mChildren.GetCount();
        if (count == 0)
            continue;
        RectT<double> r;
        const RCPtr<LControl>& named = FindChild(maximum.mControlName);
        if (named) {
            r = PlacedChild(*this, *named, position, true, axis);
        } else if (maximum.mControlName == "Children") {
            const LControl& first = *mChildren.GetAt(0, kCreationOrder);
            if (IsDockedOn(first, 0) && IsDockedOn(first, 1))
                continue;
            r = PlacedChild(*this, first, position, false, axis);
            for (uint32_t i = count - 1; i >= 1; --i)
                ExtendAlong(r, PlacedChild(*this, *mChildren.GetAt(i, kCreationOrder), position, true, axis),
                            axis);
            SetRectOrigin(r, axis, l - a * RectExtent(r, axis));
        } else {
            continue;
        }
        if (!(r.width > kTinyExtent && r.height > kTinyExtent))
            continue;
        const double edge = RectOrigin(r, axis) + RectExtent(r, axis) * maximum.mRel + maximum.mAbs;
        if (l < edge && edge < l + s) {
            l += LayoutRound((l + s - edge) * a);
            s = LayoutRound(edge) - l;
            result = 1;
        }
        if (maximum.mControlName == "Children")
            s += LookBorder(*this, axis, 624);
    }
    return result;
}

// ---- The layout pass -------------------------------------------------------

NXRESULT LControl::UpdateLayout()
{
    if (!mLayoutDescriptorRCPtr) {
        LogAssertion(kControlSource, 4385);
        return NX_E_FAIL;
    }
    // Top-level controls are laid out in their root window's client area.
    RectT<double> screen;
    SizeT<double> client;
    if (!mParentRCPtr) {
        const IControlRootWindow* window = FindRootWindow();
        const IntPoint size = window ? window->GetLayoutClientSize() : IntPoint{-1, -1};
        if (size.x < 0 || size.y < 0)
            return NX_E_FAIL;
        client = SizeT<double>(size.x, size.y);
        screen = RectT<double>(0.0, 0.0, size.x, size.y);
    }
    if (gLayoutDepth >= kMaxLayoutDepth) {
        LogAssertion(kCalcSource, 700);
        return NX_E_FAIL;
    }
    ++gLayoutDepth;
    RectT<double> rect;
    if (NX_FAILED(CalcRectangle(mLayoutDescriptorRCPtr, mParentRCPtr, screen, client, PointT<double>(), rect)))
        LogAssertion(kControlSource, 4427);
    PointT<double> position(rect.x, rect.y);
    SizeT<double> size(rect.width, rect.height);
    if (NX_FAILED(ApplyMinSize(position, size)))
        LogAssertion(kControlSource, 4440);
    if (NX_FAILED(ApplyMaxSize(position, size)))
        LogAssertion(kControlSource, 4441);
    for (int axis = 0; axis < 2; ++axis) {
        double& l = Along(position, axis);
        double& s = Extent(size, axis);
        if (s < 0) {
            l += s;
            s = -s;
        }
        const double snapped = LayoutRound(l);
        s = LayoutRound(l + s) - snapped;
        l = snapped;
    }
    const NXRESULT result = SetRect(position, size);
    --gLayoutDepth;
    return result;
}

NXRESULT LControl::SetRect(const PointT<double>& position, const SizeT<double>& size)
{
    const RectT<double> rect(position.x, position.y, size.width, size.height);
    if (rect == mRect)
        return 1;
    const bool sizeChanged = rect.width != mRect.width || rect.height != mRect.height;
    InvalidateOffscreenAll();
    Invalidate();
    if (mFloatingDescendantCount > 0)
        InvalidateFloatingDescendants();
    mRect = rect;
    for (const RCPtr<LLook>& look : mLooks)
        if (look)
            look->SetSize(MathUtils::RoundToInt(rect.width), MathUtils::RoundToInt(rect.height));
    if (sizeChanged && !mInSizePropagation) {
        mInSizePropagation = true;
        const auto toInt = [](double v) {
            return static_cast<int32_t>(std::clamp(LayoutRound(v), -2147483648.0, 2147483647.0));
        };
        const SizeT<int32_t> whole(toInt(size.width), toInt(size.height));
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
            const RCPtr<LControl> child = mChildren.GetAt(i, kCreationOrder);
            child->OnParentResized(whole);
        }
        if (mParentRCPtr)
            UpdateLayout();
        mInSizePropagation = false;
    }
    if (mParentRCPtr) {
        const RCPtr<LControl> parent = mParentRCPtr;
        const RCPtr<LControl> self(this);
        const int index = parent->GetIndexOfChild(self, kCreationOrder);
        if (index < 0) {
            LogAssertion(kControlSource, 574);
        } else {
            for (uint32_t i = static_cast<uint32_t>(index) + 1; i < parent->mChildren.GetCount(); ++i) {
                const RCPtr<LControl> sibling = parent->mChildren.GetAt(i, kCreationOrder);
                if (sibling->UpdateLayout() != 1)
                    break;
            }
        }
        parent->OnChildRectChanged(self);
    }
    // An empty size hides the control as much as its visible flag does.
    if (mCreated)
        UpdateConditions();
    Invalidate();
    if (mFloatingDescendantCount > 0)
        InvalidateFloatingDescendants();
    UpdateOffscreenSurface();
    return NX_OK;
}

NXRESULT LControl::OnParentResized(const SizeT<int32_t>&)
{
    UpdateLayout();
    return NX_OK;
}

NXRESULT LControl::OnChildRectChanged(const RCPtr<LControl>&)
{
    if (!mInSizePropagation)
        UpdateLayout();
    return NX_OK;
}

PointT<double> LControl::SetScrollOffset(const PointT<double>& offset)
{
    mScrolling = true;
    const PointT<double> rounded(LayoutRound(offset.x), LayoutRound(offset.y));
    if (rounded != mScrollOffset) {
        const PointT<double> old = mScrollOffset;
        if (mFloatingDescendantCount > 0)
            InvalidateFloatingDescendants();
        mScrollOffset = rounded;
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
            const RCPtr<LControl> child = mChildren.GetAt(i, kCreationOrder);
            child->OnParentScrolled(old, rounded);
        }
        Invalidate();
        ScrollOffscreenSurface(old, rounded);
        if (mCreated)
            SendNotification("NID_SCROLL_OFFSET_CHANGE");
    }
    mScrolling = false;
    return mScrollOffset;
}

NXRESULT LControl::OnParentScrolled(const PointT<double>&, const PointT<double>&)
{
    if (mLayoutDescriptorRCPtr && (mLayoutDescriptorRCPtr->mXIsDocked || mLayoutDescriptorRCPtr->mYIsDocked))
        UpdateLayout();
    return NX_OK;
}

} // namespace NX
