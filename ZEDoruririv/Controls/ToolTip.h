#pragma once
// LToolTip, the "Framework.ToolTip" control: the pop-up with a control's
// tool-tip text. The control under the pointer makes it as its child
// "toolTip" and shows it; the tip then waits half a second (no wait when
// another tip went away a moment ago), appears below the pointer inside the
// root window, and after five seconds hides itself and leaves its parent.
// Hiding it from outside ends it at once. Message thread only.

#include "ControlBase/Control.h"

namespace NX {

class LToolTip : public LControl {
public:
    enum TipState { kHidden = 0, kWaiting = 1, kShown = 2 };
    static constexpr int32_t kAppearDelayMs = 500;
    static constexpr int32_t kImmediateAfterHideMs = 49;
    static constexpr int32_t kDisplayMs = 5000;
    static constexpr int32_t kPointerGap = 20;
    static constexpr int32_t kWindowMargin = 8;

    LToolTip(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
    ~LToolTip() override;

    // Starts the tip's life; the text is set before.
    NXRESULT ShowTip();
    // Ends it and takes it from its parent.
    NXRESULT HideTip();
    int32_t GetTipState() const { return mTipState; }
    // The time the last shown tip of the process went away.
    static int32_t GetLastTipHideTime() { return sLastTipHideTime; }
    static void ResetLastTipHideTime() { sLastTipHideTime = 0; }

    // Made visible by its owner, the tip waits for its delay; made
    // invisible, it ends.
    NXRESULT SetVisible(bool visible) override;
    NXRESULT ProcessCreateParams() override;
    NXRESULT OnCreate() override;
    bool IsTransparentAt(const PointT<int32_t>& /*point*/) override { return false; }
    NotificationHandlerResultCode OnIdle(const RCPtr<LNotificationDistributor>& sender,
                                         const ConstRCPtr<LNotification>& notification) override;

private:
    int32_t Now() const;
    void Appear();
    // Leaves the waiting or shown state; true when the tip was on screen.
    bool EndState();
    void PlaceTip();

    int32_t mTipState = kHidden;
    int32_t mTipStateTime = 0;
    static int32_t sLastTipHideTime;
};

} // namespace NX
