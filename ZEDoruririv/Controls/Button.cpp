#include "Controls/Button.h"

#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/KeyParams.h"
#include "Debug/Assert.h"

namespace NX {

namespace {

// Assertions name the button's source: the unit's logs are read by those lines.
constexpr const char* kButtonSource = "ZEDoruririv/Controls/Button";
enum : int { kNoSimulateClickHandler = 72, kRepeatAlreadyRunning = 90, kRadioWithoutParent = 118 };

constexpr uint32_t kReturnKey = 0x200D0000;
constexpr uint32_t kHoverOrForced = 0x1000;

} // namespace

LButton::~LButton()
{
    mNotificationHandler = nullptr;
}

NXRESULT LButton::OnCreate()
{
    const NXRESULT result = LControl::OnCreate();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LButton>(this);
    if (NX_FAILED(mNotificationHandler->AddDirectHandler(&LButton::OnSimulateClick, "NID_SIMULATE_CLICK"))) {
        LogAssertion(kButtonSource, kNoSimulateClickHandler);
        return result;
    }
    const RCPtr<LControlDescriptor>& descriptor = GetDescriptor();
    if (descriptor && descriptor->HasCreateParams()) {
        // Only the exact text "true" switches a behaviour on.
        String value;
        if (descriptor->GetCreateParam("AUTO_VALUE_SET", value))
            SetAutoValueSet(value == String("true"));
        if (descriptor->GetCreateParam("IS_RADIO", value))
            SetIsRadio(value == String("true"));
    }
    return NX_OK;
}

NotificationHandlerResultCode LButton::ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                           const ConstRCPtr<LNotification>& notification)
{
    if (mNotificationHandler && IsCreated())
        if (const NotificationHandlerResultCode handled = mNotificationHandler->Dispatch(sender, notification))
            return handled;
    return LControl::ProcessNotification(sender, notification);
}

NXRESULT LButton::RemoveNotificationHandler(const RCPtr<LNotificationDistributor>& sender, const char* name)
{
    if (mNotificationHandler)
        mNotificationHandler->EraseHandler(sender, name);
    return LControl::RemoveNotificationHandler(sender, name);
}

NotificationHandlerResultCode LButton::OnSimulateClick(const RCPtr<LNotificationDistributor>&,
                                                       const ConstRCPtr<LNotification>&)
{
    if (IsEnabled(true))
        SimulateClick();
    return 1;
}

bool LButton::SetChecked(bool checked)
{
    SetValue(checked ? 1.0 : 0.0);
    return IsOn();
}

void LButton::OnValueChange()
{
    if (mIsRadio && IsOn()) {
        const RCPtr<LControl>& parent = GetParent();
        if (!parent) {
            LogAssertion(kButtonSource, kRadioWithoutParent);
        } else {
            const ChildControlList& siblings = parent->GetChildren();
            for (uint32_t i = siblings.GetCount(); i-- > 0;) {
                const RCPtr<LControl> sibling = siblings.GetAt(i, kCreationOrder);
                auto* button = dynamic_cast<LButton*>(sibling.Get());
                if (button && button != this && button->mIsRadio)
                    button->SetValue(0.0);
            }
        }
    }
    UpdateLook();
}

NXRESULT LButton::OnLeftClick(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return NX_OK;
    if (mIsRadio)
        SetValue(1.0);
    else
        SetValue(IsOn() ? 0.0 : 1.0);
    return NX_OK;
}

void LButton::SetEnabled(bool enabled)
{
    LControl::SetEnabled(enabled);
    UpdateLook();
}

bool LButton::ContainsPoint(const PointT<int32_t>& point) const
{
    return !mPassive && LControl::ContainsPoint(point);
}

NXRESULT LButton::ProcessKey(const RCPtr<LKeyParam>& param)
{
    if (!param || param->mKey.code != kReturnKey)
        return 1;
    SimulateClick();
    return NX_OK;
}

NXRESULT LButton::UpdateLook()
{
    if (mPassive || mClickInProgress)
        return NX_OK;
    const int on = IsOn() ? kOnOffset : 0;
    // A skin with fewer looks keeps the look it has.
    const auto show = [this](int index) {
        if (HasLook(index))
            SetLook(index);
    };
    if (!IsEnabled(true)) {
        show(on + kDisabled);
        return NX_OK;
    }
    const uint32_t conditions = GetConditions();
    const bool dragging = (conditions & kLeftDragging) != 0;
    int row = kNormal;
    if (IsCaptured()) {
        if (dragging)
            row = (IsHovered() || mKeepPressedLook) ? kPressed : kHover;
    } else if (IsHovered()) {
        row = kHover;
    }
    show(on + row + (HasFocus() ? kFocusOffset : 0));
    return NX_OK;
}

double LButton::Now() const
{
    const IControlRootWindow* window = FindRootWindow();
    return window ? static_cast<double>(window->GetApplicationTimeMs()) / 1000.0 : 0.0;
}

void LButton::SendAutoRepeat()
{
    SendNotification("NID_BUTTON_AUTOREPEAT");
}

void LButton::DeliverClick()
{
    const IControlRootWindow* window = FindRootWindow();
    const uint32_t held = window ? window->GetButtonsDown() : 0;
    ProcessLeftClick(RCPtr<LMouseButtonParam>(new LMouseButtonParam(1, IntPoint{0, 0}, 0, false, held, 0)));
}

void LButton::SimulateClick()
{
    const RCPtr<LControl> self(this);
    const bool heldIdle = mClickInProgress || mRepeating;
    if (mClickInProgress) {
        // The pending click is delivered at once; the new one starts over.
        if (mAutoRepeat)
            SendAutoRepeat();
        DeliverClick();
    }
    mClickInProgress = true;
    SetFocus(true);
    if (!heldIdle)
        RequestIdle();
    mClickStartTime = Now();
    if (HasLook((IsOn() ? kOnOffset : 0) + kPressed))
        SetLook((IsOn() ? kOnOffset : 0) + kPressed);
    Invalidate();
}

NotificationHandlerResultCode LButton::OnIdle(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    const RCPtr<LControl> self(this);
    const double now = Now();
    if (mClickInProgress && now - mClickStartTime >= mClickDuration) {
        mClickInProgress = false;
        if (!mRepeating)
            ReleaseIdle();
        mClickStartTime = 0.0;
        UpdateLook();
        if (mAutoRepeat)
            SendAutoRepeat();
        DeliverClick();
    }
    if (mRepeating && (GetConditions() & kHoverOrForced) != 0 && IsEnabled(true)) {
        mTimeToNextRepeat -= now - mLastRepeatTick;
        mLastRepeatTick = now;
        if (mTimeToNextRepeat <= 0.0) {
            // One step per pass: a late pass does not catch up.
            mTimeToNextRepeat = mRepeatInterval;
            SendAutoRepeat();
        }
    }
    return 1;
}

void LButton::ProcessConditionChange(const RCPtr<LConditionsParam>& param)
{
    const RCPtr<LControl> self(this);
    const uint32_t before = param ? param->mPreviousConditions : 0;
    const uint32_t now = param ? param->mConditions : GetConditions();
    const auto became = [&](uint32_t bit) { return (before & bit) == 0 && (now & bit) != 0; };
    if (mAutoRepeat && became(kHoverOrForced)) {
        // Time spent outside the button does not count.
        mLastRepeatTick = Now();
    } else if (became(kLeftPressed)) {
        if (mAutoRepeat && IsEnabled(true)) {
            if (mRepeating) {
                LogAssertion(kButtonSource, kRepeatAlreadyRunning);
            } else {
                mRepeating = true;
                if (!mClickInProgress)
                    RequestIdle();
                mLastRepeatTick = Now();
                mTimeToNextRepeat = mRepeatDelay;
                SendAutoRepeat();
            }
        }
    } else if ((now & kCaptured) == 0 && (before & kCaptured) != 0 && mAutoRepeat && mRepeating) {
        mRepeating = false;
        if (!mClickInProgress)
            ReleaseIdle();
    }
    UpdateLook();
}

String LButton::GetToolTipText() const
{
    return IsTextTruncated() ? GetText() : LControl::GetToolTipText();
}

} // namespace NX
