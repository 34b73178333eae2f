#include "Controls/ToolTip.h"

#include "ControlBase/ControlRootLink.h"
#include "Debug/Assert.h"

#include <cmath>

namespace NX {

int32_t LToolTip::sLastTipHideTime = 0;

LToolTip::~LToolTip() = default;

int32_t LToolTip::Now() const
{
    const IControlRootWindow* window = FindRootWindow();
    return window ? static_cast<int32_t>(window->GetApplicationTimeMs()) : 0;
}

NXRESULT LToolTip::ProcessCreateParams()
{
    // A tip never takes the focus; it reads none of the base's parameters.
    SetNotFocusable(true);
    return NX_OK;
}

NXRESULT LToolTip::OnCreate()
{
    const NXRESULT result = LControl::OnCreate();
    LControl::SetVisible(false);
    return result;
}

NXRESULT LToolTip::SetVisible(bool visible)
{
    if (!IsCreated())
        return LControl::SetVisible(visible);
    if (visible)
        return mTipState == kHidden ? ShowTip() : NX_OK;
    EndState();
    return LControl::SetVisible(false);
}

NXRESULT LToolTip::ShowTip()
{
    if (const IControlRootWindow* window = FindRootWindow()) {
        LMinMaxRule minimum, maximum;
        GetMinMaxSize(0, minimum, maximum);
        maximum.mKind = 0;
        maximum.mAbs = window->GetLayoutClientSize().x - kWindowMargin;
        SetMinMaxSize(0, minimum, maximum);
    }
    const bool wasIdle = mTipState != kHidden;
    mTipStateTime = Now();
    if (mTipStateTime - sLastTipHideTime > kImmediateAfterHideMs)
        mTipState = kWaiting;
    else
        Appear();
    if (!wasIdle)
        RequestIdle();
    return NX_OK;
}

void LToolTip::Appear()
{
    mTipState = kShown;
    PlaceTip();
    LControl::SetVisible(true);
}

bool LToolTip::EndState()
{
    if (mTipState == kHidden)
        return false;
    const bool shown = IsVisible();
    mTipState = kHidden;
    ReleaseIdle();
    if (shown)
        sLastTipHideTime = Now();
    return shown;
}

NXRESULT LToolTip::HideTip()
{
    const RCPtr<LControl> self(this);
    EndState();
    if (!GetParent()) {
        NX_JASSERTFALSE;
        return NX_OK;
    }
    if (IsCaptured())
        ReleaseCapture();
    LControl::SetVisible(false);
    SetParent(RCPtr<LControl>());
    return NX_OK;
}

NotificationHandlerResultCode LToolTip::OnIdle(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    const int32_t now = Now();
    if (mTipState == kWaiting && now - mTipStateTime > kAppearDelayMs) {
        mTipStateTime = now;
        Appear();
    } else if (mTipState == kShown && now - mTipStateTime > kDisplayMs) {
        HideTip();
    }
    return 1;
}

void LToolTip::PlaceTip()
{
    IControlRootWindow* window = FindRootWindow();
    const RCPtr<LControl>& parent = GetParent();
    if (!window || !parent) {
        NX_JASSERTFALSE;
        return;
    }
    const IntPoint pointer = window->GetPointerPosition();
    const IntPoint windowSize = window->GetLayoutClientSize();
    const PointT<double> origin = parent->GetGlobalOrigin();
    const PointT<double>& scroll = parent->GetScrollOffset();
    for (int axis = 0; axis < 2; ++axis) {
        const double tipSize = axis == 0 ? GetRect().width : GetRect().height;
        const double room = axis == 0 ? windowSize.x : windowSize.y;
        double wanted = axis == 0 ? pointer.x : pointer.y + kPointerGap;
        if (wanted + tipSize > room)
            wanted = room - tipSize;
        if (wanted < 0)
            wanted = 0;
        const double parentOrigin = std::round(axis == 0 ? origin.x : origin.y) - std::round(axis == 0 ? scroll.x : scroll.y);
        LPositionRule position;
        LSizeRule size;
        GetLayoutAxis(axis, position, size);
        position.mRel = 0.0f;
        position.mAnchor = 0.0f;
        position.mAbs = wanted - parentOrigin;
        SetLayoutAxis(axis, position, size);
    }
}

} // namespace NX
