#pragma once
// LButton, the "Framework.Button" control: push button, toggle, radio button
// and check box in one. Two create parameters choose what a click does
// ("AUTO_VALUE_SET" toggles the value, with "IS_RADIO" it sets it and
// switches the radio siblings off); the owning widgets switch on auto-repeat,
// passive and keep-pressed-look by setting the fields directly. The button
// is on while its value is at least 0.5. It shows fourteen looks: normal,
// hover, pressed, each again with focus, and disabled, first off (0..6)
// then on (7..13). Message thread only.

#include "ControlBase/Control.h"

namespace NX {

class LButton : public LControl {
public:
    enum LookRow { kNormal = 0, kHover = 1, kPressed = 2, kFocusOffset = 3, kDisabled = 6, kOnOffset = 7 };

    LButton(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
    ~LButton() override;

    virtual void SetAutoValueSet(bool autoValueSet) { mAutoValueSet = autoValueSet; }
    virtual void SetIsRadio(bool isRadio) { mIsRadio = isRadio; }
    // True when the button is on afterwards.
    virtual bool SetChecked(bool checked);
    virtual NXRESULT UpdateLook();
    // A click with visible feedback but without the mouse: the pressed look
    // now, the click itself on the first idle pass after the click duration.
    virtual void SimulateClick();

    bool IsOn() const { return GetValue() >= 0.5; }
    bool IsAutoValueSet() const { return mAutoValueSet; }
    bool IsRadio() const { return mIsRadio; }
    bool IsRepeating() const { return mRepeating; }
    bool IsClickInProgress() const { return mClickInProgress; }

    NXRESULT OnCreate() override;
    void OnValueChange() override;
    void ProcessConditionChange(const RCPtr<LConditionsParam>& param) override;
    void SetEnabled(bool enabled) override;
    NXRESULT OnLeftClick(const RCPtr<LMouseButtonParam>& param) override;
    bool ContainsPoint(const PointT<int32_t>& point) const override;
    NXRESULT ProcessKey(const RCPtr<LKeyParam>& param) override;
    NotificationHandlerResultCode OnIdle(const RCPtr<LNotificationDistributor>& sender,
                                         const ConstRCPtr<LNotification>& notification) override;
    NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const ConstRCPtr<LNotification>& notification) override;
    NXRESULT RemoveNotificationHandler(const RCPtr<LNotificationDistributor>& sender, const char* name) override;
    String GetToolTipText() const override;

    // Set by the owning widget.
    bool mAutoRepeat = false;
    bool mPassive = false;
    bool mKeepPressedLook = false;

private:
    NotificationHandlerResultCode OnSimulateClick(const RCPtr<LNotificationDistributor>& sender,
                                                  const ConstRCPtr<LNotification>& notification);
    void DeliverClick();
    void SendAutoRepeat();
    // Application time in seconds.
    double Now() const;

    RCPtr<LNotificationHandler<LButton>> mNotificationHandler;
    bool mAutoValueSet = false;
    bool mIsRadio = false;
    bool mRepeating = false;
    double mRepeatInterval = 0.1;
    double mRepeatDelay = 0.3;
    double mLastRepeatTick = 0.0;
    double mTimeToNextRepeat = 0.0;
    double mClickDuration = 0.15;
    double mClickStartTime = 0.0;
    bool mClickInProgress = false;
};

} // namespace NX
