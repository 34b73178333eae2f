// Dragging, drop targets, kinetic scrolling and the idle animations of LControl.
// Everything here runs on the message thread, driven by pointer events and
// by the root window's idle notification.

#include "ControlBase/Control.h"
#include "ControlBase/KeyParams.h"
#include "Debug/Assert.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace NX {

namespace {

constexpr const char* kDragSource = "ZEDoruririv/ControlBase/Control";
constexpr const char* kDragHeader = "ZEDoruririv/ControlBase/Control.h";
// How close to an edge the pointer must come for a container to scroll by itself.
constexpr double kAutoScrollMargin = 30.0;
constexpr double kAutoScrollSpeedPerPixel = 15.0;
constexpr uint64_t kKineticCoastMs = 1000;
constexpr uint64_t kFlickReleaseMs = 99;
constexpr double kFlickSpeed = 1000.0;
constexpr uint64_t kChildPressDelayMs = 100;

double& At(PointT<double>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

double At(const PointT<double>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

double At(const DoublePoint& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

double RoundAway(double v)
{
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
}

double SizeOn(const RectT<double>& r, int axis)
{
    return axis == 0 ? r.width : r.height;
}

double StartOn(const RectT<double>& r, int axis)
{
    return axis == 0 ? r.x : r.y;
}

} // namespace

HitTestExclusion::HitTestExclusion(const RCPtr<LControl>& control) : mControl(control)
{
    if (!mControl) {
        LogAssertion(kDragHeader, 1885);
        return;
    }
    mControl->SetExcludedFromHitTest(true);
}

HitTestExclusion::~HitTestExclusion()
{
    if (!mControl) {
        LogAssertion(kDragHeader, 1893);
        return;
    }
    mControl->SetExcludedFromHitTest(false);
}

void LControl::DropChildPressIdle()
{
    if (!mChildPressIdle)
        return;
    mChildPressIdle = false;
    ReleaseIdle();
}

double LControl::ApplicationSeconds() const
{
    const IControlRootWindow* window = FindRootWindow();
    return window ? static_cast<double>(window->GetApplicationTimeMs()) / 1000.0 : 0.0;
}

uint64_t LControl::ApplicationMs() const
{
    const IControlRootWindow* window = FindRootWindow();
    return window ? window->GetApplicationTimeMs() : 0;
}

void LControl::OnDragStart()
{
    if (!(mInputFlags & kLeftDragging)) {
        LogAssertion(kDragSource, 1457);
    } else {
        mDragStartSize = SizeT<double>(mRect.width, mRect.height);
        mDragStartParentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : PointT<double>();
        if (mDragMode == 1) {
            mDropTargetRCPtr = nullptr;
            mDragClipWasOff = !mLayoutDescriptorRCPtr->mClipToParent;
            SetClipToParent(false);
            // Docked, the control stays where it is in the parent's view while the parent scrolls under it.
            for (int axis = 0; axis < 2; ++axis) {
                LPositionRule position;
                LSizeRule size;
                GetLayoutAxis(axis, position, size);
                mDragWasDocked[axis] = position.mDocked;
                if (!position.mDocked) {
                    position.mDocked = true;
                    position.mAbs = (axis == 0 ? mRect.x : mRect.y) - At(mDragStartParentScroll, axis);
                    SetLayoutAxis(axis, position, size);
                }
            }
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        LPositionRule position;
        LSizeRule size;
        GetLayoutAxis(axis, position, size);
        mDragStartPosition[axis] = position.mAbs;
        mDragStartSizeAbs[axis] = size.mAbs;
    }
}

void LControl::SaveDragStartGeometry()
{
    mPressPoint.x += mDragPoint.x;
    mPressPoint.y += mDragPoint.y;
    mDragStartSize = SizeT<double>(mRect.width, mRect.height);
    mDragStartParentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : PointT<double>();
    for (int axis = 0; axis < 2; ++axis) {
        LPositionRule position;
        LSizeRule size;
        GetLayoutAxis(axis, position, size);
        mDragStartPosition[axis] = position.mAbs;
        mDragStartSizeAbs[axis] = size.mAbs;
    }
}

void LControl::ProcessDrag(const IntPoint& point)
{
    mInDragStep = true;
    if (!(mInputFlags & kLeftDragging) || mDragMode == 0) {
        LogAssertion(kDragSource, 1526);
        mInDragStep = false;
        return;
    }
    const RCPtr<LControl> self(this);
    IControlRootWindow* window = FindRootWindow();
    const PointT<double> origin = GetGlobalOrigin();
    const PointT<double> pointer(origin.x + point.x, origin.y + point.y);
    PointT<double> delta(mRect.x + point.x - mPressPoint.x, mRect.y + point.y - mPressPoint.y);
    const PointT<double> parentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : PointT<double>();

    constexpr double inf = std::numeric_limits<double>::infinity();
    double low[2] = {-inf, -inf};
    double high[2] = {inf, inf};
    bool request[2] = {false, false};
    double overshoot[2] = {0.0, 0.0}; // signed: positive towards the right or bottom

    if (mDragMode >= 2 && mDragMode <= 6 && mParentRCPtr) {
        RectT<double> view = mParentRCPtr->GetViewRect();
        view.x += parentScroll.x;
        view.y += parentScroll.y;
        RectT<double> area = view;
        AdjustDragBounds(area);
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = StartOn(area, axis) - At(mPressPoint, axis);
            high[axis] = StartOn(area, axis) + SizeOn(area, axis) - At(mPressPoint, axis);
        }
        if (mDragMode == 4 || mDragMode == 5) {
            // The size never goes below 1.
            const double start[2] = {mDragStartSize.width, mDragStartSize.height};
            const uint32_t farEdge[2] = {4u, 0x20u};
            const uint32_t nearEdge[2] = {8u, 0x10u};
            for (int axis = 0; axis < 2; ++axis) {
                if (mDragFlags & farEdge[axis]) {
                    if (low[axis] <= -start[axis])
                        low[axis] = 1.0 - start[axis];
                } else if (mDragFlags & nearEdge[axis]) {
                    if (high[axis] >= start[axis])
                        high[axis] = start[axis] - 1.0;
                }
            }
        }
        if (mDragMode == 3 || mDragMode == 5) {
            const bool allowed[2] = {(mDragFlags & (1u | 4u | 8u)) != 0, (mDragFlags & (2u | 0x10u | 0x20u)) != 0};
            for (int axis = 0; axis < 2; ++axis) {
                if (!allowed[axis])
                    continue;
                const double at = At(mPressPoint, axis) + At(delta, axis);
                const double nearEdge = StartOn(view, axis);
                const double farEdge = nearEdge + SizeOn(view, axis);
                const double middle = nearEdge + SizeOn(view, axis) / 2.0;
                if (at >= middle) {
                    const double reach = StartOn(area, axis) + SizeOn(area, axis) - farEdge;
                    const double margin = std::max(0.0, kAutoScrollMargin - std::max(0.0, reach));
                    if (at >= farEdge - margin) {
                        request[axis] = true;
                        overshoot[axis] = at - (farEdge - margin);
                    }
                } else {
                    const double reach = nearEdge - StartOn(area, axis);
                    const double margin = std::max(0.0, kAutoScrollMargin - std::max(0.0, reach));
                    if (at <= nearEdge + margin) {
                        request[axis] = true;
                        overshoot[axis] = -(nearEdge + margin - at);
                    }
                }
            }
        }
    }
    if (mDragMode >= 2 && mDragMode <= 5) {
        for (int axis = 0; axis < 2; ++axis) {
            const double clamped = std::clamp(At(delta, axis), low[axis], std::max(low[axis], high[axis]));
            if (clamped != At(delta, axis))
                request[axis] = false;
            At(delta, axis) = clamped;
        }
        mDragPoint = delta;
    }

    if (mDragMode == 6) {
        const double dt = static_cast<double>(mLastEventTime - mPreviousEventTime) / 1000.0;
        const RectT<double> range = GetScrollRange();
        for (int axis = 0; axis < 2; ++axis) {
            // The content follows the pointer: it scrolls against its movement.
            const double step = At(mDragPoint, axis) - At(delta, axis);
            if (dt > 0.0) {
                const double velocity = step / dt;
                mDragVelocity[axis] = (mDragVelocity[axis] == 0.0 || dt >= 0.2)
                                          ? velocity
                                          : 0.5 * velocity + 0.5 * mDragVelocity[axis];
            }
            const bool allowed = (mDragFlags & (axis == 0 ? 1u : 2u)) != 0;
            // Two moves within one clock tick still scroll; only the speed needs time to pass.
            if (allowed && step != 0.0)
                SetScrollOffsetAxis(axis, std::clamp(At(mScrollOffset, axis) + step, StartOn(range, axis),
                                                     StartOn(range, axis) + SizeOn(range, axis)));
        }
        mDragPoint = delta;
    }

    if (mDragMode == 4 || mDragMode == 5) {
        const uint32_t farEdge[2] = {4u, 0x20u};
        const uint32_t nearEdge[2] = {8u, 0x10u};
        const int lines[2][2] = {{1712, 1720}, {1730, 1738}};
        for (int axis = 0; axis < 2; ++axis) {
            LPositionRule position;
            LSizeRule size;
            GetLayoutAxis(axis, position, size);
            double newSize = size.mAbs;
            if (mDragFlags & farEdge[axis]) {
                newSize = mDragStartSizeAbs[axis] + At(delta, axis);
                if (newSize <= 0.0) {
                    LogAssertion(kDragSource, lines[axis][0]);
                    continue;
                }
            } else if (mDragFlags & nearEdge[axis]) {
                newSize = mDragStartSizeAbs[axis] - At(delta, axis);
                if (newSize <= 0.0) {
                    LogAssertion(kDragSource, lines[axis][1]);
                    continue;
                }
                position.mAbs = mDragStartPosition[axis] + At(delta, axis) -
                                (position.mDocked ? At(parentScroll, axis) - At(mDragStartParentScroll, axis) : 0.0);
            } else {
                continue;
            }
            size.mAbs = newSize;
            SetLayoutAxis(axis, position, size);
        }
    }

    if (mDragMode >= 1 && mDragMode <= 3) {
        for (int axis = 0; axis < 2; ++axis) {
            if (!(mDragFlags & (axis == 0 ? 1u : 2u)))
                continue;
            LPositionRule position;
            LSizeRule size;
            GetLayoutAxis(axis, position, size);
            position.mAbs = mDragStartPosition[axis] + At(delta, axis) -
                            (position.mDocked ? At(parentScroll, axis) - At(mDragStartParentScroll, axis) : 0.0);
            SetLayoutAxis(axis, position, size);
        }
    }

    if (mDragMode == 1 && window) {
        RCPtr<LControl> hit;
        {
            HitTestExclusion exclusion(self);
            hit = window->HitTestAt(IntPoint{MathUtils::RoundToInt(pointer.x), MathUtils::RoundToInt(pointer.y)});
        }
        RCPtr<LControl> target;
        if (hit) {
            const PointT<double> hitOrigin = hit->GetGlobalOrigin();
            target = hit->FindDropTarget(self, IntPoint{MathUtils::RoundToInt(pointer.x - hitOrigin.x),
                                                        MathUtils::RoundToInt(pointer.y - hitOrigin.y)});
        }
        if (target.Get() != mDropTargetRCPtr.Get()) {
            if (const RCPtr<LControl> old = mDropTargetRCPtr) {
                old->StopScrollAnimation(0);
                old->StopScrollAnimation(1);
                old->OnDragLeave(self);
            }
            mDropTargetRCPtr = target;
            if (target) {
                window->SetCursor(String("UI_CURSOR_DROP_MOVE"));
                target->OnDragEnter(self);
            }
        }
        if (target) {
            const PointT<double> targetOrigin = target->GetGlobalOrigin();
            const PointT<double> local(pointer.x - targetOrigin.x, pointer.y - targetOrigin.y);
            target->OnDragOver(self, IntPoint{MathUtils::RoundToInt(local.x), MathUtils::RoundToInt(local.y)});
            const uint32_t edges = target->GetDropScrollEdges(self);
            const RectT<double> view = target->GetViewRect();
            const uint32_t farEdge[2] = {4u, 0x20u};
            const uint32_t nearEdge[2] = {8u, 0x10u};
            for (int axis = 0; axis < 2; ++axis) {
                const double at = At(local, axis);
                const double start = StartOn(view, axis);
                const double end = start + SizeOn(view, axis);
                if ((edges & farEdge[axis]) && at >= end - kAutoScrollMargin) {
                    request[axis] = true;
                    overshoot[axis] = at - (end - kAutoScrollMargin);
                } else if ((edges & nearEdge[axis]) && at <= start + kAutoScrollMargin) {
                    request[axis] = true;
                    overshoot[axis] = -(start + kAutoScrollMargin - at);
                }
            }
        } else {
            window->SetCursor(String("UI_CURSOR_NO_DROP"));
        }
    }

    if (mDragMode == 1 || mDragMode == 3 || mDragMode == 5) {
        const RCPtr<LControl> container = mDragMode == 1 ? mDropTargetRCPtr : mParentRCPtr;
        if (container) {
            const RectT<double> range = container->GetScrollRange();
            for (int axis = 0; axis < 2; ++axis) {
                if (!request[axis]) {
                    container->StopScrollAnimation(axis);
                    continue;
                }
                const double speed = (std::fabs(overshoot[axis]) + 1.0) * kAutoScrollSpeedPerPixel;
                container->StartScrollAnimation(axis, self, overshoot[axis] >= 0.0 ? speed : -speed,
                                                StartOn(range, axis) + SizeOn(range, axis), StartOn(range, axis));
            }
        }
    }

    OnDragMove(point);
    mInDragStep = false;
}

void LControl::OnDragEnd()
{
    const RCPtr<LControl> self(this);
    if (mDragMode != 1) {
        if (mParentRCPtr) {
            mParentRCPtr->StopScrollAnimation(0);
            mParentRCPtr->StopScrollAnimation(1);
        }
        return;
    }
    if (IControlRootWindow* window = FindRootWindow())
        window->SetCursor(String("UI_CURSOR_ARROW"));
    if (!mDragClipWasOff)
        SetClipToParent(true);
    const PointT<double> parentScroll = mParentRCPtr ? mParentRCPtr->GetScrollOffset() : PointT<double>();
    for (int axis = 0; axis < 2; ++axis) {
        if (mDragWasDocked[axis])
            continue;
        LPositionRule position;
        LSizeRule size;
        GetLayoutAxis(axis, position, size);
        position.mDocked = false;
        position.mAbs += At(parentScroll, axis);
        SetLayoutAxis(axis, position, size);
    }
    if (const RCPtr<LControl> target = mDropTargetRCPtr) {
        target->StopScrollAnimation(0);
        target->StopScrollAnimation(1);
        target->OnDrop(self);
        target->OnDragLeave(self);
        mDropTargetRCPtr = nullptr;
    }
}

RCPtr<LControl> LControl::FindDropTarget(const RCPtr<LControl>& dragged, const IntPoint& point)
{
    IControlRootWindow* window = FindRootWindow();
    const PointT<double> origin = GetGlobalOrigin();
    const IntPoint rootPoint{MathUtils::RoundToInt(origin.x + point.x), MathUtils::RoundToInt(origin.y + point.y)};
    std::vector<RCPtr<LControl>> visited;
    ControlArray excluded;
    RCPtr<LControl> result;
    RCPtr<LControl> current(this);
    while (current) {
        if (current->AcceptsDrop(dragged)) {
            result = current;
            break;
        }
        if (current->mLayoutDescriptorRCPtr->mClipToParent) {
            current = current->mParentRCPtr;
            continue;
        }
        // A floating control lies over other controls than its ancestors: look behind it.
        const auto seen = [&visited](const RCPtr<LControl>& c) {
            return std::find_if(visited.begin(), visited.end(),
                                [&c](const RCPtr<LControl>& v) { return v.Get() == c.Get(); }) != visited.end();
        };
        if (seen(current)) {
            LogAssertion(kDragSource, 1411);
            break;
        }
        visited.push_back(current);
        current->CollectDescendants(excluded);
        excluded.Add(current);
        for (uint32_t i = 0; i < excluded.GetCount(); ++i)
            (*excluded.GetAt(i))->SetExcludedFromHitTest(true);
        RCPtr<LControl> hit = window ? window->HitTestAt(rootPoint) : RCPtr<LControl>();
        if (hit && seen(hit)) {
            LogAssertion(kDragSource, 1428);
            break;
        }
        current = hit;
    }
    for (uint32_t i = 0; i < excluded.GetCount(); ++i)
        (*excluded.GetAt(i))->SetExcludedFromHitTest(false);
    return result;
}

PointT<double> LControl::SetScrollOffsetAxis(int axis, double value)
{
    PointT<double> offset = mScrollOffset;
    At(offset, axis) = value;
    return SetScrollOffset(offset);
}

NXRESULT LControl::StartScrollAnimation(int axis, const RCPtr<LControl>& follower, double velocity, double maximum,
                                        double minimum)
{
    if (axis != 0 && axis != 1)
        return NX_E_INVALIDARG;
    ScrollAnimation& animation = mScrollAnimations[axis];
    animation.mVelocity = velocity;
    animation.mMinimum = minimum;
    animation.mMaximum = maximum;
    animation.mFollower = follower;
    if (!animation.mActive) {
        animation.mActive = true;
        animation.mLastTick = ApplicationSeconds();
        RequestIdle();
    }
    return NX_OK;
}

NXRESULT LControl::StopScrollAnimation(int axis)
{
    if (axis != 0 && axis != 1)
        return NX_E_INVALIDARG;
    ScrollAnimation& animation = mScrollAnimations[axis];
    animation.mFollower = nullptr;
    if (!animation.mActive)
        return 1;
    animation.mActive = false;
    animation.mKinetic = false;
    ReleaseIdle();
    return NX_OK;
}

void LControl::StartKineticScroll()
{
    const RectT<double> range = GetScrollRange();
    const bool horizontal = (mDragFlags & 1u) != 0;
    const bool vertical = (mDragFlags & 2u) != 0;
    if (horizontal && std::fabs(mDragVelocity[0]) >= kFlickSpeed) {
        StartScrollAnimation(0, RCPtr<LControl>(), mDragVelocity[0], range.width, 0.0);
        mScrollAnimations[0].mKinetic = true;
    }
    if (vertical && std::fabs(mDragVelocity[1]) >= kFlickSpeed) {
        StartScrollAnimation(1, RCPtr<LControl>(), mDragVelocity[1], range.height, 0.0);
        mScrollAnimations[1].mKinetic = true;
    }
}

bool LControl::StopKineticScroll()
{
    bool stopped = false;
    for (int axis = 0; axis < 2; ++axis)
        if (mScrollAnimations[axis].mActive && mScrollAnimations[axis].mKinetic)
            stopped = StopScrollAnimation(axis) == NX_OK || stopped;
    return stopped;
}

void LControl::NoteRelease(bool wasLeftDragging)
{
    const uint64_t now = ApplicationMs();
    mReleaseTime = now;
    if (wasLeftDragging && mDragMode == 6 && now - mLastEventTime <= kFlickReleaseMs)
        StartKineticScroll();
}

NXRESULT LControl::StartGrow(int axis)
{
    if ((axis == 0 || axis == 1) && mGrowing[axis])
        return 1;
    LPositionRule position;
    LSizeRule size;
    LMinMaxRule minimum;
    LMinMaxRule maximum;
    if ((axis != 0 && axis != 1) || NX_FAILED(GetLayoutAxis(axis, position, size)) ||
        NX_FAILED(GetMinMaxSize(axis, minimum, maximum)) || size.mKind != 2 || maximum.mKind != 0 ||
        maximum.mAbs <= 0.0) {
        LogAssertion(kDragSource, 5098);
        return NX_E_FAIL;
    }
    size.mAbs = axis == 0 ? mRect.width : mRect.height;
    SetLayoutAxis(axis, position, size);
    mGrowing[axis] = true;
    mShrinking[axis] = false;
    mSizeAnimationTime[axis] = ApplicationMs();
    RequestIdle();
    return NX_OK;
}

NXRESULT LControl::StartShrink(int axis)
{
    if ((axis == 0 || axis == 1) && mShrinking[axis])
        return 1;
    LPositionRule position;
    LSizeRule size;
    LMinMaxRule minimum;
    LMinMaxRule maximum;
    if ((axis != 0 && axis != 1) || NX_FAILED(GetLayoutAxis(axis, position, size)) ||
        NX_FAILED(GetMinMaxSize(axis, minimum, maximum)) || size.mKind != 2 || minimum.mKind != 0) {
        LogAssertion(kDragSource, 5132);
        return NX_E_FAIL;
    }
    size.mAbs = axis == 0 ? mRect.width : mRect.height;
    SetLayoutAxis(axis, position, size);
    mShrinking[axis] = true;
    mGrowing[axis] = false;
    mSizeAnimationTime[axis] = ApplicationMs();
    RequestIdle();
    return NX_OK;
}

NXRESULT LControl::StartMoveBy(const PointT<double>& delta)
{
    if (mMoving)
        return NX_E_FAIL;
    for (int axis = 0; axis < 2; ++axis) {
        LPositionRule position;
        LSizeRule size;
        GetLayoutAxis(axis, position, size);
        At(mMoveCurrent, axis) = position.mAbs;
        At(mMoveTarget, axis) = position.mAbs + At(delta, axis);
    }
    mMoveTime = ApplicationMs();
    mMoving = true;
    RequestIdle();
    return NX_OK;
}

NotificationHandlerResultCode LControl::OnIdle(const RCPtr<LNotificationDistributor>& /*sender*/,
                                               const ConstRCPtr<LNotification>& /*notification*/)
{
    const RCPtr<LControl> self(this);
    if (mIdleRequestCount < 1)
        LogAssertion(kDragSource, 5191);
    IControlRootWindow* window = FindRootWindow();
    const uint64_t nowMs = window ? window->GetApplicationTimeMs() : 0;
    const double now = static_cast<double>(nowMs) / 1000.0;

    for (int axis = 0; axis < 2; ++axis) {
        ScrollAnimation& animation = mScrollAnimations[axis];
        if (animation.mActive) {
            const double previous = animation.mLastTick;
            const double step = RoundAway((now - previous) * animation.mVelocity);
            animation.mLastTick = now;
            bool atEnd = false;
            if (step != 0.0) {
                const double target =
                    std::clamp(At(mScrollOffset, axis) + step, animation.mMinimum,
                               std::max(animation.mMinimum, animation.mMaximum));
                atEnd = target != At(mScrollOffset, axis) + step;
                SetScrollOffsetAxis(axis, target);
                if (const RCPtr<LControl> follower = animation.mFollower; follower && window) {
                    const IntPoint pointer = window->GetPointerPosition();
                    const PointT<double> origin = follower->GetGlobalOrigin();
                    if ((follower->mInputFlags & kLeftDragging) && follower->mDragMode != 0)
                        follower->ProcessDrag(IntPoint{MathUtils::RoundToInt(pointer.x - origin.x),
                                                       MathUtils::RoundToInt(pointer.y - origin.y)});
                }
            }
            if (animation.mActive && animation.mKinetic) {
                // A flick that ran into the end of the range has nothing left to scroll.
                if (atEnd) {
                    StopScrollAnimation(axis);
                } else if (nowMs - mReleaseTime > kKineticCoastMs) {
                    const double drop = RoundAway((now - previous) * mDeceleration);
                    if (drop >= std::fabs(animation.mVelocity))
                        StopScrollAnimation(axis);
                    else
                        animation.mVelocity -= std::copysign(drop, animation.mVelocity);
                }
            }
        }
        if (mGrowing[axis] || mShrinking[axis]) {
            if (nowMs > mSizeAnimationTime[axis]) {
                const double elapsed = static_cast<double>(nowMs - mSizeAnimationTime[axis]);
                mSizeAnimationTime[axis] = nowMs;
                LPositionRule position;
                LSizeRule size;
                GetLayoutAxis(axis, position, size);
                size.mAbs = mGrowing[axis] ? size.mAbs + elapsed : std::max(0.0, size.mAbs - elapsed);
                const RectT<double> before = mRect;
                SetLayoutAxis(axis, position, size);
                if (mRect == before) {
                    mGrowing[axis] = mShrinking[axis] = false;
                    ReleaseIdle();
                }
            }
        }
    }

    if (mMoving && nowMs > mMoveTime) {
        const double elapsed = static_cast<double>(nowMs - mMoveTime);
        mMoveTime = nowMs;
        LPositionRule positions[2];
        LSizeRule sizes[2];
        for (int axis = 0; axis < 2; ++axis) {
            GetLayoutAxis(axis, positions[axis], sizes[axis]);
            const double remaining = At(mMoveTarget, axis) - At(mMoveCurrent, axis);
            At(mMoveCurrent, axis) += std::clamp(remaining, -elapsed, elapsed);
            positions[axis].mAbs = At(mMoveCurrent, axis);
        }
        const RectT<double> before = mRect;
        SetLayoutPosition(positions[0], sizes[0], positions[1], sizes[1]);
        if (mRect == before) {
            mMoving = false;
            ReleaseIdle();
        }
    }

    if ((mInputFlags & kLeftPressed) && mDelaysChildPress && nowMs - mPressTime > kChildPressDelayMs &&
        mLastLeftDownRCPtr) {
        if (const RCPtr<LControl> child = mPressedChildRCPtr) {
            const RCPtr<LMouseButtonParam> down = mLastLeftDownRCPtr;
            const RCPtr<LMouseButtonParam> press(new LMouseButtonParam(
                down->mButton, IntPoint{mPressedChildPoint.x, mPressedChildPoint.y}, down->mModifiers,
                down->mDoubleClick, down->mButtonsHeld, down->mPointerIndex));
            ReleaseCapture();
            if (window)
                window->MakeHoverControl(child);
            child->ProcessMouseDown(press);
        } else {
            LogAssertion(kDragSource, 5342);
        }
        DropChildPressIdle();
    } else if (mChildPressIdle && !(mInputFlags & kLeftPressed)) {
        // The press turned into a drag of this container: the child never sees it.
        DropChildPressIdle();
    }

    ProcessPendingDeletes();
    ProcessIdle();
    return 1;
}

} // namespace NX
