// Where a control is in the coordinates of its relatives, which control lies
// under a point, and the Z-order helpers.
#include "ControlBase/CalcRectangle.h"
#include "ControlBase/Control.h"
#include "Debug/Assert.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace NX {

namespace {

PointT<double> Rounded(const PointT<double>& p)
{
    return PointT<double>(LayoutRound(p.x), LayoutRound(p.y));
}

int32_t RoundToInt(double value)
{
    return static_cast<int32_t>(LayoutRound(value));
}

bool Contains(const RectT<double>& r, double x, double y)
{
    return x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom();
}

} // namespace

// ---------------------------------------------------------------------------
// Coordinates

PointT<double> LControl::GetPositionInParent() const
{
    PointT<double> position(mRect.x, mRect.y);
    if (!mParentRCPtr)
        return position;
    const RectT<double> look = mParentRCPtr->GetLookRect(-1);
    return PointT<double>(position.x - mParentRCPtr->mScrollOffset.x + look.x,
                          position.y - mParentRCPtr->mScrollOffset.y + look.y);
}

PointT<double> LControl::GetGlobalOrigin() const
{
    if (!mParentRCPtr)
        return PointT<double>();
    return mParentRCPtr->GetGlobalOrigin() + GetPositionInParent();
}

RectT<double> LControl::LocalToGlobal(const RectT<double>& rect) const
{
    const PointT<double> origin = GetGlobalOrigin();
    return RectT<double>(rect.x + origin.x, rect.y + origin.y, rect.width, rect.height);
}

RectT<double> LControl::GlobalToLocal(const RectT<double>& rect) const
{
    const PointT<double> origin = GetGlobalOrigin();
    return RectT<double>(rect.x - origin.x, rect.y - origin.y, rect.width, rect.height);
}

void LControl::ConvertPointFrom(const LControl& other, PointT<double>& point) const
{
    point = point + Rounded(other.GetGlobalOrigin()) - Rounded(GetGlobalOrigin());
}

bool LControl::ContainsPoint(const PointT<int32_t>& point) const
{
    const double x = point.x + LayoutRound(mRect.x);
    const double y = point.y + LayoutRound(mRect.y);
    return Contains(mRect, x, y);
}

// ---------------------------------------------------------------------------
// Hit testing

RCPtr<LControl> LControl::HitTest(const PointT<int32_t>& point, bool insideClip, PointT<int32_t>& outPoint,
                                  int32_t& outPriority)
{
    outPoint = PointT<int32_t>();
    mPressedChildRCPtr = nullptr;
    if (!IsVisible() || mRect.width <= 0.0 || mRect.height <= 0.0)
        return RCPtr<LControl>();
    const bool inside = ContainsPoint(point);
    if (!inside && mFloatingDescendantCount == 0)
        return RCPtr<LControl>();

    const LLayoutDescriptor& own = *mLayoutDescriptorRCPtr;
    const bool floating = !own.mClipToParent;
    RCPtr<LControl> candidate;
    PointT<int32_t> candidatePoint;
    int32_t candidatePriority = INT_MIN;
    const uint32_t count = mChildren.GetCount();
    if (count > 0) {
        const RectT<double> look = GetLookRect(-1);
        const bool lookInside = Contains(look, point.x, point.y);
        const int32_t contentX = point.x - RoundToInt(look.x) + RoundToInt(mScrollOffset.x);
        const int32_t contentY = point.y - RoundToInt(look.y) + RoundToInt(mScrollOffset.y);
        for (uint32_t i = count; i-- > 0;) {
            // The child may leave the list while it is asked.
            const RCPtr<LControl> child = mChildren.GetAt(i, kZOrder);
            const LLayoutDescriptor& layout = *child->mLayoutDescriptorRCPtr;
            const bool dockedBoth = layout.mXIsDocked && layout.mYIsDocked;
            const bool ask = (!candidate && ((inside && insideClip && (dockedBoth || lookInside)) || floating))
                          || !layout.mClipToParent || child->mFloatingDescendantCount > 0;
            if (!ask)
                continue;
            const PointT<int32_t> childPoint(contentX - RoundToInt(child->mRect.x),
                                             contentY - RoundToInt(child->mRect.y));
            PointT<int32_t> hitPoint;
            int32_t priority = candidate ? candidatePriority : outPriority;
            RCPtr<LControl> hit = child->HitTest(childPoint, inside && insideClip, hitPoint, priority);
            if (hit && (!candidate || priority > candidatePriority)) {
                candidate = hit;
                candidatePoint = hitPoint;
                candidatePriority = priority;
            }
        }
    }
    if (candidate) {
        if (!mDelaysChildPress) {
            outPoint = candidatePoint;
            outPriority = candidatePriority;
            return candidate;
        }
        mPressedChildRCPtr = candidate;
        mPressedChildPoint = candidatePoint;
        mPressedChildPriority = candidatePriority;
    }

    bool clippedOut = false;
    if (own.mClipToParent && !(own.mXIsDocked && own.mYIsDocked) && mParentRCPtr) {
        const PointT<double> inParent = GetPositionInParent() + PointT<double>(point.x, point.y);
        clippedOut = !Contains(mParentRCPtr->GetLookRect(-1), inParent.x, inParent.y);
    }
    const int32_t priority = GetFloatingPriority();
    const bool ranks = priority == INT_MIN ? insideClip : priority > outPriority;
    if (inside && !clippedOut && !mExcludedFromHitTest && ranks && !IsTransparentAt(point)) {
        outPoint = point;
        outPriority = priority;
        return RCPtr<LControl>(this);
    }
    return RCPtr<LControl>();
}

const RCPtr<LControl>& LControl::ChildAtPoint(const PointT<int32_t>& point) const
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
        PointT<double> p(point.x, point.y);
        child->ConvertPointFrom(*this, p);
        if (!child->IsTransparentAt(PointT<int32_t>(RoundToInt(p.x), RoundToInt(p.y))))
            return child;
    }
    return EmptyRCPtr<LControl>();
}

// ---------------------------------------------------------------------------
// Z order and docking

NXRESULT LControl::SetZOrder(int32_t zOrder)
{
    if (mLayoutDescriptorRCPtr->mZOrder == zOrder)
        return 1;
    mLayoutDescriptorRCPtr->mZOrder = zOrder;
    BumpParentGeneration();
    return NX_OK;
}

NXRESULT LControl::BringToFront()
{
    if (!mParentRCPtr)
        return 1;
    ChildControlList& siblings = mParentRCPtr->mChildren;
    const uint32_t count = siblings.GetCount();
    int32_t top = INT_MIN;
    for (uint32_t i = 0; i < count; ++i)
        top = std::max(top, siblings.GetAt(i, kCreationOrder)->mLayoutDescriptorRCPtr->mZOrder);
    if (top == INT_MAX) {
        std::vector<RCPtr<LControl>> ordered;
        for (uint32_t i = 0; i < count; ++i)
            ordered.push_back(siblings.GetAt(i, kZOrder));
        for (uint32_t i = 0; i < count; ++i)
            ordered[i]->mLayoutDescriptorRCPtr->mZOrder = static_cast<int32_t>(i);
        siblings.BumpGeneration();
        top = static_cast<int32_t>(count) - 1;
    }
    return SetZOrder(top + 1);
}

NXRESULT LControl::SendToBack()
{
    if (!mParentRCPtr)
        return 1;
    ChildControlList& siblings = mParentRCPtr->mChildren;
    const uint32_t count = siblings.GetCount();
    int32_t bottom = INT_MAX;
    for (uint32_t i = 0; i < count; ++i)
        bottom = std::min(bottom, siblings.GetAt(i, kCreationOrder)->mLayoutDescriptorRCPtr->mZOrder);
    if (bottom == INT_MIN) {
        std::vector<RCPtr<LControl>> ordered;
        for (uint32_t i = 0; i < count; ++i)
            ordered.push_back(siblings.GetAt(i, kZOrder));
        for (uint32_t i = 0; i < count; ++i)
            ordered[i]->mLayoutDescriptorRCPtr->mZOrder = static_cast<int32_t>(i) + 1;
        siblings.BumpGeneration();
        bottom = 1;
    }
    return SetZOrder(bottom - 1);
}

bool LControl::IsDocked(int kind) const
{
    const bool x = mLayoutDescriptorRCPtr->mXIsDocked;
    const bool y = mLayoutDescriptorRCPtr->mYIsDocked;
    switch (kind) {
    case kDockedX:
        return x;
    case kDockedY:
        return y;
    case kDockedOneAxis:
        return x != y;
    case kDockedBoth:
        return x && y;
    case kDockedAny:
        return x || y;
    default:
        NX_JASSERTFALSE;
        return false;
    }
}

int32_t LControl::GetFloatingPriority() const
{
    int32_t priority = mLayoutDescriptorRCPtr->mClipToParent ? INT_MIN : mLayoutDescriptorRCPtr->mZOrder;
    for (const LControl* c = mParentRCPtr.Get(); c; c = c->mParentRCPtr.Get())
        if (!c->mLayoutDescriptorRCPtr->mClipToParent)
            priority = std::max(priority, c->mLayoutDescriptorRCPtr->mZOrder);
    return priority;
}

// ---------------------------------------------------------------------------
// Layout rules at run time

NXRESULT LControl::GetLayoutAxis(int axis, LPositionRule& position, LSizeRule& size) const
{
    return mLayoutDescriptorRCPtr->GetAxisRules(axis, position, size);
}

NXRESULT LControl::SetLayoutAxis(int axis, const LPositionRule& position, const LSizeRule& size)
{
    LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
    const bool dockingChanges = (axis == 0 || axis == 1) && layout.IsDocked(axis) != position.mDocked;
    const NXRESULT stored = layout.SetAxisRules(axis, position, size);
    if (NX_FAILED(stored))
        return stored;
    // Docking is a key of the parent's Z order.
    if (dockingChanges)
        BumpParentGeneration();
    UpdateLayout();
    LPositionRule readPosition;
    LSizeRule readSize;
    layout.GetAxisRules(axis, readPosition, readSize);
    return RulesDiffer(readPosition, position) || RulesDiffer(readSize, size) ? 1 : NX_OK;
}

NXRESULT LControl::SetLayoutPosition(const LPositionRule& xPosition, const LSizeRule& xSize,
                                     const LPositionRule& yPosition, const LSizeRule& ySize)
{
    LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
    if (layout.mXIsDocked != xPosition.mDocked || layout.mYIsDocked != yPosition.mDocked)
        BumpParentGeneration();
    layout.SetAxisRules(0, xPosition, xSize);
    layout.SetAxisRules(1, yPosition, ySize);
    UpdateLayout();
    LPositionRule px, py;
    LSizeRule sx, sy;
    layout.GetAxisRules(0, px, sx);
    layout.GetAxisRules(1, py, sy);
    const bool differs = RulesDiffer(px, xPosition) || RulesDiffer(sx, xSize) || RulesDiffer(py, yPosition)
                      || RulesDiffer(sy, ySize);
    return differs ? 1 : NX_OK;
}

NXRESULT LControl::GetMinMaxSize(int axis, LMinMaxRule& minimum, LMinMaxRule& maximum) const
{
    return mLayoutDescriptorRCPtr->GetAxisMinMaxRules(axis, minimum, maximum);
}

NXRESULT LControl::SetMinMaxSize(int axis, const LMinMaxRule& minimum, const LMinMaxRule& maximum)
{
    LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
    const NXRESULT stored = layout.SetAxisMinMaxRules(axis, minimum, maximum);
    if (NX_FAILED(stored))
        return stored;
    UpdateLayout();
    LMinMaxRule readMinimum, readMaximum;
    layout.GetAxisMinMaxRules(axis, readMinimum, readMaximum);
    return RulesDiffer(readMinimum, minimum) || RulesDiffer(readMaximum, maximum) ? 1 : NX_OK;
}

SizeT<double> LControl::GetNaturalSize()
{
    SizeT<double> natural;
    LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
    for (int axis = 0; axis < 2; ++axis) {
        LPositionRule position;
        LSizeRule saved;
        layout.GetAxisRules(axis, position, saved);
        LSizeRule nothing;
        nothing.mKind = 2; // the control itself, so only the minimum rule is left to decide
        nothing.mRel = 0.0f;
        nothing.mAbs = 0.0;
        layout.SetAxisRules(axis, position, nothing);
        UpdateLayout();
        (axis == 0 ? natural.width : natural.height) = axis == 0 ? mRect.width : mRect.height;
        layout.SetAxisRules(axis, position, saved);
        UpdateLayout();
    }
    return natural;
}

SizeT<double> LControl::GetMaxSize() const
{
    const LLayoutDescriptor& layout = *mLayoutDescriptorRCPtr;
    SizeT<double> size;
    if (layout.mXMaxSizeToControl == 0)
        size.width = layout.mXMaxSizeAbs;
    else
        NX_JASSERTFALSE;
    if (layout.mYMaxSizeToControl == 0)
        size.height = layout.mYMaxSizeAbs;
    else
        NX_JASSERTFALSE;
    return size;
}

} // namespace NX
