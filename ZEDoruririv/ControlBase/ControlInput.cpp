// Conditions, focus, pointer input, value and idle requests of LControl.

#include "ControlBase/Control.h"
#include "Debug/Assert.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace NX {

namespace {

constexpr const char* kInputSource = "ZEDoruririv/ControlBase/Control";
constexpr const char* kInputHeader = "ZEDoruririv/ControlBase/Control.h";
constexpr const char* kInputRootWindowHeader = "ZEDoruririv/ControlBase/RootWindow.h";

bool IsInputButton(int32_t button)
{
    return button == 1 || button == 2 || button == 4;
}

struct ConditionNotification {
    const char* name;
    uint32_t bits;
};

// In the order listeners receive them.
constexpr ConditionNotification kConditionNotifications[] = {
    {"NID_HAS_FOCUS_CONDITION_CHANGE", LControl::kHasFocus},
    {"NID_CONTAINS_FOCUS_CONDITION_CHANGE", LControl::kContainsFocus},
    {"NID_HOVER_CONDITION_CHANGE", LControl::kHoverForNotification},
    {"NID_CAPTURE_CONDITION_CHANGE", LControl::kCaptured},
    {"NID_LEFT_DRAG_CONDITION_CHANGE", LControl::kLeftPressed | LControl::kLeftDragging},
    {"NID_MIDDLE_DRAG_CONDITION_CHANGE", LControl::kMiddlePressed | LControl::kMiddleDragging},
    {"NID_RIGHT_DRAG_CONDITION_CHANGE", LControl::kRightPressed | LControl::kRightDragging},
    {"NID_ENABLED_CONDITION_CHANGE", LControl::kEnabled},
    {"NID_VISIBLITY_CONDITION_CHANGE", LControl::kVisible},
};

} // namespace

IControlRootWindow* LControl::FindRootWindow() const
{
    const LControl* c = this;
    while (c->mParentRCPtr)
        c = c->mParentRCPtr.Get();
    return dynamic_cast<IControlRootWindow*>(c->mRootWindowRCPtr.Get());
}

// ---------------------------------------------------------------------------
// Conditions

uint32_t LControl::GetConditions() const
{
    uint32_t word = mInputFlags & 0x3FFu;
    if (IsEnabled(true))
        word |= kEnabled;
    if (IsVisible(true))
        word |= kVisible;
    if ((mInputFlags & kHover) || mForcedHover)
        word |= kHoverForNotification;
    return word;
}

bool LControl::IsEnabled(bool checkParents) const
{
    for (const LControl* c = this; c; c = checkParents ? c->mParentRCPtr.Get() : nullptr)
        if (!c->mLayoutDescriptorRCPtr || !c->mLayoutDescriptorRCPtr->mIsEnabled)
            return false;
    return true;
}

bool LControl::IsVisible(bool checkParents) const
{
    for (const LControl* c = this; c; c = checkParents ? c->mParentRCPtr.Get() : nullptr)
        if (!c->IsVisible() || !(c->mRect.width > 0.0) || !(c->mRect.height > 0.0))
            return false;
    return true;
}

void LControl::UpdateConditions()
{
    const RCPtr<LConditionsParam> param = mConditionsParamRCPtr;
    const uint32_t now = GetConditions();
    const uint32_t old = param->mConditions;
    if (now == old)
        return;
    // Listeners may drop the last outside reference to this control.
    const RCPtr<LControl> self(this);
    param->mPreviousConditions = old;
    param->mConditions = now;
    param->mPoint = mPressPoint;
    const uint32_t changed = now ^ old;

    if (!mCursor.IsEmpty()) {
        IControlRootWindow* window = FindRootWindow();
        const bool captured = (now & kCaptured) != 0;
        const bool hovered = (now & kHover) != 0;
        if (window && (changed & kHover) && hovered && !captured && !mCursorApplied) {
            mReplacedCursor = window->SetCursor(mCursor);
            mCursorApplied = true;
        } else if (window && mCursorApplied &&
                   (((changed & kHover) && !hovered && !captured) || ((changed & kCaptured) && !captured && !hovered))) {
            window->SetCursor(mReplacedCursor);
            mCursorApplied = false;
        }
    }
    if (mDragMode != 0 && (old & kLeftDragging) && !(now & kLeftDragging))
        OnDragEnd();
    ProcessConditionChange(param);

    const RCPtr<LRefCountedObject> payload(param.Get());
    SendNotification("NID_CONDITION_CHANGE", payload);
    for (const ConditionNotification& n : kConditionNotifications)
        if (changed & n.bits)
            SendNotification(n.name, payload);

    if (mDragMode != 0 && !(old & kLeftDragging) && (now & kLeftDragging))
        OnDragStart();

    const bool lostVisibility = (now & kHover) && (changed & kVisible) && !IsVisible(true) && !(now & kCaptured);
    const bool lostCapture = (old & kCaptured) && !(now & kCaptured) && !(now & kHover);
    if (lostVisibility || lostCapture) {
        if (IControlRootWindow* window = FindRootWindow())
            window->RedoHitTest();
    }
    if (changed & (kEnabled | kVisible)) {
        for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
            const RCPtr<LControl> child = mChildren.GetAt(i, kCreationOrder);
            child->UpdateConditions();
        }
    }
}

void LControl::SetForcedHover(bool forced)
{
    if (mForcedHover == forced)
        return;
    mForcedHover = forced;
    UpdateConditions();
}

void LControl::SetEnabled(bool enabled)
{
    if (mLayoutDescriptorRCPtr->mIsEnabled == enabled)
        return;
    const RCPtr<LControl> self(this);
    mLayoutDescriptorRCPtr->mIsEnabled = enabled;
    if (!enabled && HasOrContainsFocus() && mParentRCPtr)
        mParentRCPtr->SetFocus(true);
    if (mParentRCPtr && mParentRCPtr->HasFocus() && CanFocus())
        SetFocus(true);
    UpdateConditions();
    Invalidate();
    InvalidateFloatingDescendants();
}

NXRESULT LControl::SetVisible(bool visible)
{
    if (mLayoutDescriptorRCPtr->mIsVisible == visible)
        return 1;
    const RCPtr<LControl> self(this);
    if (!visible) {
        Invalidate();
        InvalidateFloatingDescendants();
    }
    mLayoutDescriptorRCPtr->mIsVisible = visible;
    if (visible && mParentRCPtr && mParentRCPtr->HasFocus() && CanFocus())
        SetFocus(true);
    if (visible) {
        Invalidate();
        InvalidateFloatingDescendants();
    }
    if (!visible && HasOrContainsFocus() && mParentRCPtr)
        mParentRCPtr->SetFocus(true);
    UpdateConditions();
    return NX_OK;
}

// ---------------------------------------------------------------------------
// Invalidation

NXRESULT LControl::Invalidate()
{
    if (!mLayoutDescriptorRCPtr)
        return 1;
    return InvalidateRect(RectT<double>(0.0, 0.0, mRect.width, mRect.height), mLayoutDescriptorRCPtr->mClipToParent);
}

NXRESULT LControl::InvalidateRect(const RectT<double>& rect, bool clip)
{
    return InvalidateGlobalRect(LocalToGlobal(rect), clip, rect);
}

NXRESULT LControl::InvalidateGlobalRect(const RectT<double>& globalRect, bool clip, const RectT<double>& localRect)
{
    if (!IsVisible(false))
        return 1;
    RectT<double> local = localRect;
    const bool clipping = clip && mLayoutDescriptorRCPtr->mClipToParent;
    if (clipping) {
        RectT<double> bounds(0.0, 0.0, mRect.width, mRect.height);
        if (mParentRCPtr) {
            const PointT<double> origin = GetPositionInParent();
            bounds = RectT<double>(-origin.x, -origin.y, mParentRCPtr->mRect.width, mParentRCPtr->mRect.height);
        }
        if (!IntersectRect(local, local, bounds))
            return 1;
    }
    if (mParentRCPtr) {
        const PointT<double> origin = GetPositionInParent();
        const RectT<double> moved(local.x + origin.x, local.y + origin.y, local.width, local.height);
        return mParentRCPtr->InvalidateGlobalRect(globalRect, clipping, moved);
    }
    IControlRootWindow* window = FindRootWindow();
    if (!window)
        return NX_OK;
    RectT<double> reported = globalRect;
    if (clipping && !IntersectRect(reported, reported, local))
        return 1;
    const int32_t left = MathUtils::RoundToInt(reported.x);
    const int32_t top = MathUtils::RoundToInt(reported.y);
    window->InvalidateRect(IntPoint{left, top}, IntPoint{MathUtils::RoundToInt(reported.Right()) - left,
                                                        MathUtils::RoundToInt(reported.Bottom()) - top});
    return NX_OK;
}

uint32_t LControl::CollectFloating(const LControl* control, ControlArray& out, bool visibleOnly, bool includeSelf)
{
    const bool shown = control->IsVisible(false);
    if (visibleOnly && !shown)
        return 0;
    uint32_t count = 0;
    if (includeSelf && !control->mLayoutDescriptorRCPtr->mClipToParent) {
        out.Add(RCPtr<LControl>(const_cast<LControl*>(control)));
        ++count;
    }
    for (uint32_t i = 0; i < control->mChildren.GetCount(); ++i)
        count += CollectFloating(control->mChildren.GetAt(i, kZOrder).Get(), out, visibleOnly, true);
    return count;
}

void LControl::InvalidateFloatingDescendants()
{
    if (mFloatingDescendantCount == 0) {
        if (!mLayoutDescriptorRCPtr->mClipToParent)
            Invalidate();
        return;
    }
    ControlArray floating;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        CollectFloating(mChildren.GetAt(i, kZOrder).Get(), floating, true, true);
    for (uint32_t i = floating.GetCount(); i-- > 0;)
        (*floating.GetAt(i))->Invalidate();
}

// ---------------------------------------------------------------------------
// Focus

bool LControl::IsNotFocusable(bool checkParents) const
{
    for (const LControl* c = this; c; c = c->mParentRCPtr.Get()) {
        if (c->mNotFocusable)
            return true;
        if (!checkParents || c->mFocusIsolated)
            break;
    }
    return false;
}

NXRESULT LControl::SetNotFocusable(bool notFocusable)
{
    int32_t& tabStop = mLayoutDescriptorRCPtr->mTabStop;
    const bool signAgrees = (tabStop < 0) == notFocusable;
    if (mNotFocusable == notFocusable && signAgrees)
        return NX_OK;
    mNotFocusable = notFocusable;
    if (!signAgrees)
        tabStop = tabStop == 0 ? -1 : -tabStop;
    BumpParentGeneration();
    if (!mCreated)
        return NX_OK;
    const RCPtr<LControl> self(this);
    if (!notFocusable && mParentRCPtr && mParentRCPtr->HasFocus() && CanFocus())
        SetFocus(true);
    else if (notFocusable && HasFocus() && mParentRCPtr)
        mParentRCPtr->SetFocus(true);
    return NX_OK;
}

bool LControl::HasFocusableChild()
{
    if (!IsInputEnabled() || mNotFocusable)
        return false;
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        if (mChildren.GetAt(i, kCreationOrder)->CanFocus())
            return true;
    return false;
}

bool LControl::CanFocusSelf()
{
    return IsInputEnabled() && !HasFocusableChild() && !IsNotFocusable(true);
}

RCPtr<LControl> LControl::GetFocusedChild() const
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
        if (child->HasOrContainsFocus())
            return child;
    }
    return RCPtr<LControl>();
}

RCPtr<LControl> LControl::GetFirstFocusableChild() const
{
    const uint32_t count = mChildren.GetCount();
    if (count == 0)
        return RCPtr<LControl>();
    const RCPtr<LControl> start = mChildren.GetAt(0, kTabOrder);
    RCPtr<LControl> c = start;
    for (uint32_t steps = 0; steps < count; ++steps) {
        if (c->CanFocus())
            return c;
        c = GetNextTabChild(c, false);
        if (!c)
            break;
    }
    return RCPtr<LControl>();
}

RCPtr<LControl> LControl::GetLastFocusableChild() const
{
    const uint32_t count = mChildren.GetCount();
    if (count == 0)
        return RCPtr<LControl>();
    RCPtr<LControl> c = mChildren.GetAt(count - 1, kTabOrder);
    for (uint32_t steps = 0; steps < count; ++steps) {
        if (c->CanFocus())
            return c;
        c = GetNextTabChild(c, true);
        if (!c)
            break;
    }
    return RCPtr<LControl>();
}

NXRESULT LControl::SetFocus(bool forward)
{
    const RCPtr<LControl> self(this);
    if (HasFocus() && CanFocusSelf())
        return NX_OK;
    if (!HasFocus()) {
        IControlRootWindow* window = FindRootWindow();
        if (!window) {
            LogAssertion(kInputSource, 2854);
        } else if (LControl* owner = window->GetFocusedControl()) {
            const RCPtr<LControl> ownerRef(owner);
            if (!owner->CanReleaseFocus(forward))
                return NX_E_FAIL;
            if (HasFocus() && CanFocusSelf())
                return NX_OK;
        }
    }
    if (HasFocusableChild()) {
        RCPtr<LControl> target;
        if (ContainsFocus()) {
            const RCPtr<LControl> focused = GetFocusedChild();
            if (!focused) {
                LogAssertion(kInputSource, 2872);
                return NX_E_FAIL;
            }
            target = focused->CanFocus() ? focused : (forward ? GetFirstFocusableChild() : GetLastFocusableChild());
            if (!target) {
                LogAssertion(kInputSource, 2894);
                return NX_E_FAIL;
            }
        } else {
            target = forward ? GetFirstFocusableChild() : GetLastFocusableChild();
            if (!target) {
                LogAssertion(kInputSource, 2921);
                return NX_E_FAIL;
            }
        }
        return target->SetFocus(forward);
    }
    if (CanFocusSelf()) {
        NXRESULT result = NX_OK;
        if (ContainsFocus()) {
            mInputFlags = (mInputFlags | kHasFocus) & ~kContainsFocus;
            const RCPtr<LControl> previous = GetFocusedChild();
            if (previous) {
                result = previous->ReleaseFocus();
            } else {
                LogAssertion(kInputSource, 2938);
                result = NX_E_FAIL;
            }
        } else {
            mInputFlags |= kHasFocus;
            if (mParentRCPtr)
                result = mParentRCPtr->SetContainsFocus(self);
        }
        if (IControlRootWindow* window = FindRootWindow())
            window->SetFocusedControl(this);
        UpdateConditions();
        return result;
    }
    if (!HasFocus()) {
        const RCPtr<LControl> root = GetRootControl();
        if (root.Get() != this && root->HasOrContainsFocus())
            return root->SetFocus(true);
        return 1;
    }
    LogAssertion(kInputSource, 2978);
    return NX_E_FAIL;
}

NXRESULT LControl::SetContainsFocus(const RCPtr<LControl>& child)
{
    const RCPtr<LControl> self(this);
    if (ContainsFocus()) {
        for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
            const RCPtr<LControl> other = mChildren.GetAt(i, kCreationOrder);
            if (other.Get() != child.Get() && other->HasOrContainsFocus()) {
                other->ReleaseFocus();
                return 1;
            }
        }
        LogAssertion(kInputSource, 3045);
        return NX_OK;
    }
    mInputFlags |= kContainsFocus;
    NXRESULT result = 1;
    if (HasFocus()) {
        mInputFlags &= ~kHasFocus;
    } else if (mParentRCPtr && NX_FAILED(mParentRCPtr->SetContainsFocus(self))) {
        LogAssertion(kInputSource, 3045);
        result = NX_OK;
    }
    UpdateConditions();
    return result;
}

NXRESULT LControl::ReleaseFocus()
{
    const RCPtr<LControl> self(this);
    if (HasFocus()) {
        mInputFlags &= ~kHasFocus;
        UpdateConditions();
        if (IControlRootWindow* window = FindRootWindow())
            window->OnControlUnfocused(this);
        return 1;
    }
    if (!ContainsFocus())
        LogAssertion(kInputSource, 3064);
    mInputFlags &= ~kContainsFocus;
    const RCPtr<LControl> focused = GetFocusedChild();
    NXRESULT result = NX_E_FAIL;
    if (focused)
        result = focused->ReleaseFocus();
    else
        LogAssertion(kInputSource, 3069);
    UpdateConditions();
    if (NX_FAILED(result)) {
        LogAssertion(kInputSource, 3084);
        return NX_OK;
    }
    return 1;
}

NXRESULT LControl::OnChildFocusRequest(const RCPtr<LControl>& /*child*/)
{
    if (IsNotFocusable(true)) {
        if (mParentRCPtr)
            mParentRCPtr->OnChildFocusRequest(RCPtr<LControl>(this));
    } else {
        SetFocus(true);
    }
    return NX_OK;
}

// ---------------------------------------------------------------------------
// Pointer input

NXRESULT LControl::OnMouseEnter()
{
    if (mInputFlags & kHover)
        LogAssertion(kInputSource, 1044);
    mInputFlags |= kHover;
    UpdateConditions();
    return NX_OK;
}

NXRESULT LControl::OnMouseLeave()
{
    if (!(mInputFlags & kHover))
        LogAssertion(kInputSource, 1053);
    mInputFlags &= ~kHover;
    UpdateConditions();
    return NX_OK;
}

NXRESULT LControl::ProcessMouseDown(const RCPtr<LMouseButtonParam>& param)
{
    if (!param) {
        LogAssertion(kInputSource, 915);
        return NX_E_INVALIDARG;
    }
    if (!IsInputButton(param->mButton)) {
        LogAssertion(kInputSource, 920);
        return NX_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    const bool wasCaptured = IsCaptured();
    if (!wasCaptured) {
        if (!IsInputEnabled())
            return 1;
        if (IsNotFocusable(true)) {
            if (mParentRCPtr)
                mParentRCPtr->OnChildFocusRequest(self);
            else
                LogAssertion(kInputSource, 936);
        } else {
            SetFocus(true);
        }
    }
    switch (param->mButton) {
    case 2:
        OnMiddleMouseDown(param);
        break;
    case 4:
        OnRightMouseDown(param);
        break;
    default:
        mLastLeftDownRCPtr = param;
        OnLeftMouseDown(param);
        break;
    }
    SendNotification("NID_MOUSE_DOWN", RCPtr<LRefCountedObject>(param.Get()));
    if (wasCaptured)
        return NX_OK;
    SetCapture(param->mButton, param->mPoint);
    return NX_OK;
}

NXRESULT LControl::SetCapture(int32_t button, const IntPoint& point)
{
    if (!IsInputEnabled() || IsCaptured())
        return 1;
    IControlRootWindow* window = FindRootWindow();
    if (button != 0) {
        if (!IsInputButton(button)) {
            LogAssertion(kInputRootWindowHeader, 222);
            return 1;
        }
        if (!window || (window->GetButtonsDown() & static_cast<uint32_t>(button)) == 0)
            return 1;
    }
    if (mInputFlags & (kPressedMask | kDraggingMask))
        LogAssertion(kInputSource, 2031);
    const RCPtr<LControl> self(this);
    if (button != 0) {
        mPressPoint = DoublePoint{mRect.x + point.x, mRect.y + point.y};
        mDragPoint = PointT<double>();
    }
    mInputFlags |= kCaptured;
    const uint64_t now = window ? window->GetApplicationTimeMs() : 0;
    mLastEventTime = mPreviousEventTime = mPressTime = now;
    if (window)
        window->OnControlCaptured(this);
    uint32_t pressed = 0;
    uint32_t dragging = 0;
    // A press on content still coasting from a flick catches it and drags at once.
    bool catchesFlick = false;
    switch (button) {
    case 1:
        pressed = kLeftPressed;
        dragging = kLeftDragging;
        mDragMode = 0;
        mDragVelocity[0] = mDragVelocity[1] = 0.0;
        catchesFlick = StopKineticScroll();
        if (mDelaysChildPress && !mChildPressIdle) {
            mChildPressIdle = true;
            RequestIdle();
        }
        break;
    case 2:
        pressed = kMiddlePressed;
        dragging = kMiddleDragging;
        break;
    case 4:
        pressed = kRightPressed;
        dragging = kRightDragging;
        break;
    case 0:
        break;
    default:
        LogAssertion(kInputSource, 2082);
        break;
    }
    mInputFlags |= pressed;
    UpdateConditions();
    if (pressed != 0 && (mDragThreshold == 0 || catchesFlick) && (mInputFlags & pressed)) {
        mInputFlags = (mInputFlags & ~pressed) | dragging;
        UpdateConditions();
        if ((mInputFlags & kLeftDragging) && mDragMode != 0)
            ProcessDrag(point);
    }
    return NX_OK;
}

NXRESULT LControl::ProcessMouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    IControlRootWindow* window = FindRootWindow();
    if (window)
        mLastEventTime = window->GetApplicationTimeMs();
    if (!param) {
        LogAssertion(kInputSource, 1094);
        return NX_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    if (mInputFlags & kPressedMask) {
        const IntPoint press{MathUtils::RoundToInt(mPressPoint.x - mRect.x), MathUtils::RoundToInt(mPressPoint.y - mRect.y)};
        const int32_t distance = std::max(std::abs(param->mPoint.x - press.x), std::abs(param->mPoint.y - press.y));
        if (distance >= mDragThreshold) {
            ProcessMouseMove(RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(press, param->mModifiers, 0)));
            uint32_t dragging = kRightDragging;
            if (mInputFlags & kLeftPressed)
                dragging = kLeftDragging;
            else if (mInputFlags & kMiddlePressed)
                dragging = kMiddleDragging;
            mInputFlags = (mInputFlags & ~kPressedMask) | dragging;
            UpdateConditions();
        }
    }
    OnMouseMove(param);
    SendNotification("NID_MOUSE_MOVE", RCPtr<LRefCountedObject>(param.Get()));
    if ((mInputFlags & kLeftDragging) && mDragMode != 0)
        ProcessDrag(param->mPoint);
    mPreviousEventTime = mLastEventTime;
    return NX_OK;
}

NXRESULT LControl::ProcessMouseUp(const RCPtr<LMouseButtonParam>& param)
{
    if (!param) {
        LogAssertion(kInputSource, 972);
        return NX_E_INVALIDARG;
    }
    if (!IsInputButton(param->mButton)) {
        LogAssertion(kInputSource, 977);
        return NX_E_INVALIDARG;
    }
    if (!IsInputEnabled() && !IsCaptured())
        return 1;
    const RCPtr<LControl> self(this);
    const bool hovered = (mInputFlags & kHover) != 0;
    const bool dragFree = mDragMode == 0;
    bool clickDue = false;
    switch (param->mButton) {
    case 2:
        OnMiddleMouseUp(param);
        clickDue = hovered && ((mInputFlags & kMiddlePressed) || ((mInputFlags & kMiddleDragging) && dragFree));
        break;
    case 4:
        OnRightMouseUp(param);
        clickDue = hovered && ((mInputFlags & kRightPressed) || ((mInputFlags & kRightDragging) && dragFree));
        break;
    default:
        OnLeftMouseUp(param);
        clickDue = hovered && ((mInputFlags & kLeftPressed) || ((mInputFlags & kLeftDragging) && dragFree));
        break;
    }
    SendNotification("NID_MOUSE_UP", RCPtr<LRefCountedObject>(param.Get()));
    const bool wasLeftDragging = (mInputFlags & kLeftDragging) != 0;
    if (IsCaptured() && param->mButtonsHeld == 0)
        ReleaseCapture();
    if (param->mButton == 1)
        NoteRelease(wasLeftDragging);
    if (clickDue && IsEnabled(true))
        ProcessClick(param);
    return NX_OK;
}

NXRESULT LControl::ReleaseCapture()
{
    if (!IsCaptured()) {
        LogAssertion(kInputSource, 2131);
        return 1;
    }
    const RCPtr<LControl> self(this);
    mInputFlags &= ~(kCaptured | kPressedMask | kDraggingMask);
    DropChildPressIdle();
    NXRESULT result = NX_OK;
    if (IControlRootWindow* window = FindRootWindow())
        result = window->OnControlReleasedCapture(this);
    UpdateConditions();
    mLastLeftDownRCPtr = nullptr;
    return result;
}

NXRESULT LControl::ProcessClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param) {
        LogAssertion(kInputSource, 1192);
        return NX_E_INVALIDARG;
    }
    switch (param->mButton) {
    case 1:
        return ProcessLeftClick(param);
    case 2:
        return ProcessMiddleClick(param);
    case 4:
        return ProcessRightClick(param);
    default:
        LogAssertion(kInputSource, 1208);
        return NX_E_INVALIDARG;
    }
}

NXRESULT LControl::ProcessLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param) {
        LogAssertion(kInputSource, 1215);
        return NX_E_INVALIDARG;
    }
    OnLeftClick(param);
    SendNotification("NID_LEFT_CLICK", RCPtr<LRefCountedObject>(param.Get()));
    return NX_OK;
}

NXRESULT LControl::ProcessMiddleClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param) {
        LogAssertion(kInputSource, 1229);
        return NX_E_INVALIDARG;
    }
    OnMiddleClick(param);
    SendNotification("NID_MIDDLE_CLICK", RCPtr<LRefCountedObject>(param.Get()));
    return NX_OK;
}

NXRESULT LControl::ProcessRightClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param) {
        LogAssertion(kInputSource, 1242);
        return NX_E_INVALIDARG;
    }
    OnRightClick(param);
    SendNotification("NID_RIGHT_CLICK", RCPtr<LRefCountedObject>(param.Get()));
    if (const RCPtr<LMenuDescriptor> menu = GetContextMenu())
        ShowContextMenu(menu);
    return NX_OK;
}

NXRESULT LControl::SetDragThreshold(int32_t pixels)
{
    if (pixels < 0)
        return NX_E_INVALIDARG;
    mDragThreshold = pixels;
    return NX_OK;
}

void LControl::SetCursor(const String& cursor)
{
    if (mCursor == cursor)
        return;
    mCursor = cursor;
    if (!(mInputFlags & kHover))
        return;
    IControlRootWindow* window = FindRootWindow();
    if (!window)
        return;
    const String replaced = window->SetCursor(cursor);
    if (!mCursorApplied) {
        mReplacedCursor = replaced;
        mCursorApplied = true;
    }
}

// ---------------------------------------------------------------------------
// Value

double LControl::NormalizedToValue(double p) const
{
    if (mValueScale == 1)
        return mValueMin * std::pow(mValueMax / mValueMin, p);
    if (mValueScale != 0)
        LogAssertion(kInputSource, 4852);
    return mValueMin + (mValueMax - mValueMin) * p;
}

double LControl::ValueToNormalized(double v) const
{
    v = std::clamp(v, std::min(mValueMin, mValueMax), std::max(mValueMin, mValueMax));
    if (mValueMin == mValueMax)
        return 0.0;
    if (mValueScale == 1)
        return std::log(v / mValueMin) / std::log(mValueMax / mValueMin);
    if (mValueScale != 0)
        LogAssertion(kInputSource, 4878);
    return (v - mValueMin) / (mValueMax - mValueMin);
}

double LControl::SetValue(double value)
{
    // NaN compares false both ways and would slip past the range check.
    if (std::isnan(value)) {
        LogAssertion(kInputSource, 517);
        return mValue;
    }
    if (value < 0.0 || value > 1.0) {
        LogAssertion(kInputSource, 517);
        value = std::clamp(value, 0.0, 1.0);
    }
    if (value == mValue)
        return mValue;
    const RCPtr<LControl> self(this);
    mValue = value;
    OnValueChange();
    SendNotification("NID_VALUE_CHANGE", RCPtr<LRefCountedObject>(new LValueParam(value, NormalizedToValue(value))));
    return mValue;
}

NXRESULT LControl::SetValueRange(int32_t scale, double minimum, double maximum)
{
    if (scale == 0 || (scale == 1 && minimum > 0.0 && maximum > 0.0)) {
        mValueScale = scale;
        mValueMin = minimum;
        mValueMax = maximum;
        return NX_OK;
    }
    LogAssertion(kInputHeader, 216);
    return NX_E_INVALIDARG;
}

NXRESULT LControl::LinkValue(const RCPtr<LNotificationDistributor>& sender, const char* notificationName)
{
    if (!sender) {
        LogAssertion(kInputSource, 4887);
        return NX_E_INVALIDARG;
    }
    if (!mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
    if (NX_FAILED(mNotificationHandlerRCPtr->AddHandler(&LControl::OnLinkedValue, sender, notificationName, 0))) {
        LogAssertion(kInputSource, 4892);
        return NX_OK;
    }
    return 1;
}

NXRESULT LControl::UnlinkValue(const RCPtr<LNotificationDistributor>& sender, const char* notificationName)
{
    if (!sender) {
        LogAssertion(kInputSource, 4897);
        return NX_E_INVALIDARG;
    }
    if (!mNotificationHandlerRCPtr ||
        mNotificationHandlerRCPtr->UnregisterHandler(sender, notificationName) != NX_OK) {
        LogAssertion(kInputSource, 4902);
        return NX_OK;
    }
    return 1;
}

NotificationHandlerResultCode LControl::OnLinkedValue(const RCPtr<LNotificationDistributor>& /*sender*/,
                                                      const ConstRCPtr<LNotification>& notification)
{
    const auto* param = notification ? dynamic_cast<const LValueParam*>(notification->GetParameter().Get()) : nullptr;
    if (!param) {
        LogAssertion(kInputSource, 4908);
        return 1;
    }
    SetValue(param->mValue);
    return 1;
}

// ---------------------------------------------------------------------------
// Idle

namespace {

RCPtr<LNotificationDistributor> IdleSourceOf(const LControl& control)
{
    const LControl* c = &control;
    while (c->GetParent())
        c = c->GetParent().Get();
    return RCPtr<LNotificationDistributor>(c->GetRootWindow());
}

} // namespace

NXRESULT LControl::RequestIdle()
{
    if (mIdleRequestCount++ != 0)
        return NX_OK;
    const RCPtr<LNotificationDistributor> source = IdleSourceOf(*this);
    if (!source)
        return NX_OK;
    if (!mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
    const NXRESULT result = mNotificationHandlerRCPtr->AddHandler(&LControl::OnIdle, source, "NID_IDLE", 0);
    if (NX_FAILED(result)) {
        LogAssertion(kInputSource, 5374);
        mIdleRequestCount = 0;
    }
    return result;
}

NXRESULT LControl::ReleaseIdle()
{
    if (mIdleRequestCount <= 0)
        return NX_OK;
    if (--mIdleRequestCount != 0)
        return NX_OK;
    const RCPtr<LNotificationDistributor> source = IdleSourceOf(*this);
    if (!source || !mNotificationHandlerRCPtr)
        return NX_OK;
    const NXRESULT result = mNotificationHandlerRCPtr->UnregisterHandler(source, "NID_IDLE");
    if (result != NX_OK) {
        IControlRootWindow* window = FindRootWindow();
        if (!window || !window->IsReleasing())
            LogAssertion(kInputSource, 5397);
    }
    return result;
}

void LControl::ProcessRootWindowAquired()
{
    if (mIdleRequestCount > 0) {
        const RCPtr<LNotificationDistributor> source = IdleSourceOf(*this);
        if (source) {
            if (!mNotificationHandlerRCPtr)
                mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
            if (NX_FAILED(mNotificationHandlerRCPtr->AddHandler(&LControl::OnIdle, source, "NID_IDLE", 0))) {
                LogAssertion(kInputHeader, 832);
                mIdleRequestCount = 0;
            }
        }
    }
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl> child = mChildren.GetAt(i, kCreationOrder);
        child->ProcessRootWindowAquired();
    }
}

} // namespace NX
