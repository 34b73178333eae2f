#pragma once
// The window side of a control tree without a display, for the menu and drag
// tests: it records what the controls ask of it, answers hit tests from its
// top control, keeps a hot-key table and runs on a clock the test sets.

#include "ControlBase/Control.h"
#include "ControlBase/ControlRootLink.h"
#include "System/HotKeys.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nxtest {

// Notes the id of every notification that reaches it.
class CommandLog : public NX::LNotificationClient {
public:
    NX::NotificationHandlerResultCode ProcessNotification(const NX::RCPtr<NX::LNotificationDistributor>&,
                                                          const NX::ConstRCPtr<NX::LNotification>& n) override
    {
        ids.push_back(n->GetID());
        return 1;
    }
    std::vector<std::string> ids;
};

class FakeRootWindow : public NX::LNotificationDistributor, public NX::IControlRootWindow {
public:
    FakeRootWindow() : hotKeys(new NX::LGlobalHotKeyManager(NX::RCPtr<NX::LNotificationReceiver>(commands.Get()))) {}

    NX::LControl* GetFocusedControl() const override { return focused; }
    void SetFocusedControl(NX::LControl* control) override { focused = control; }
    void OnControlUnfocused(NX::LControl* control) override
    {
        if (focused == control)
            focused = nullptr;
    }
    uint32_t GetButtonsDown() const override { return buttons; }
    void OnControlCaptured(NX::LControl* control) override { captor = control; }
    NX::NXRESULT OnControlReleasedCapture(NX::LControl* control) override
    {
        if (captor != control)
            return 1;
        captor = nullptr;
        return NX::NX_OK;
    }
    NX::String SetCursor(const NX::String& c) override
    {
        const NX::String old = cursor;
        cursor = c;
        if (!c.IsEmpty())
            cursors.push_back(c.GetCStr());
        return old;
    }
    void RedoHitTest() override {}
    uint64_t GetApplicationTimeMs() const override { return now; }
    bool IsReleasing() const override { return false; }
    NX::NXRESULT ProcessTabKey(const NX::RCPtr<NX::LKeyParam>&) override { return 1; }
    NX::NXRESULT ProcessHotKey(const NX::RCPtr<NX::LKeyParam>&) override { return 1; }
    NX::RCPtr<NX::LControl> HitTestAt(const NX::IntPoint& p) override
    {
        NX::PointT<int32_t> out;
        int32_t priority = INT32_MIN;
        return top ? top->HitTest(NX::PointT<int32_t>(p.x, p.y), true, out, priority) : NX::RCPtr<NX::LControl>();
    }
    void InvalidateRect(const NX::IntPoint&, const NX::IntPoint&) override {}
    NX::LGlobalHotKeyManager* GetWindowHotKeyManager() const override { return hotKeys.Get(); }
    NX::IntPoint GetPointerPosition() const override { return pointer; }
    void MakeHoverControl(const NX::RCPtr<NX::LControl>& control) override { hovered = control.Get(); }

    NX::RCPtr<CommandLog> commands{new CommandLog};
    NX::RCPtr<NX::LGlobalHotKeyManager> hotKeys;
    NX::LControl* top = nullptr;
    NX::LControl* focused = nullptr;
    NX::LControl* captor = nullptr;
    uint32_t buttons = 0;
    NX::String cursor;
    std::vector<std::string> cursors;
    uint64_t now = 1000;
    NX::IntPoint pointer{0, 0};
    NX::LControl* hovered = nullptr;
};

} // namespace nxtest
