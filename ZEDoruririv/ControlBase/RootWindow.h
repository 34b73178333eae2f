#pragma once
// NX::LRootWindow: the top of one control tree, one per OS window. It owns
// the root control, keeps the window's input state (focus, hover, tooltip,
// capture, the buttons each pointer holds), routes the OS window's mouse,
// wheel and key input into the tree, queues keys posted from any thread,
// collects the dirty region and runs the redraw pass. Everything but PostKey
// and the dirty region runs on the message thread without locks.
//
// The window's own contained references: one from its notification queue,
// one for the queue's delivery through the window itself, one while a root
// control holds it back; RemoveContainedReferences lets go of all three.

#include "ControlBase/Control.h"
#include "ControlBase/KeyParams.h"
#include "ControlBase/WindowOSServices.h"
#include "Notification/NotificationCenter.h"
#include "ObjectBase/Mutex.h"
#include "Renderer/Renderer.h"
#include "System/HotKeys.h"
#include "Utilities/Storage/RCPtrQueue.h"

#include <functional>

namespace NX {

class LRootWindow : public LNotificationDistributor, public LNotificationQueue, public IControlRootWindow {
public:
    // What a root window asks of the application around it.
    struct ApplicationHooks {
        // Screen position of the pointer when the window is not active.
        std::function<PointT<int>()> screenPointer;
        // Buttons held when the window is not active (1 left, 2 middle, 4 right).
        std::function<uint32_t()> buttonsHeld;
        // Whether a key of the key-state table is down (0x10 Shift, 0x11 Ctrl, 0x12 Alt).
        std::function<bool(int)> isKeyDown;
        // The application's clock in milliseconds.
        std::function<uint64_t()> now;
        // The application's hot keys; 1 when none binds the key.
        std::function<NXRESULT(const RCPtr<LKeyParam>&)> hotKey;
        // Tab past the last control: the next (previous) root window; false
        // when there is only this one.
        std::function<bool(LRootWindow*, bool backward)> activateNext;
    };

    // The window delivers its own queue: it is always held through an RCPtr.
    static RCPtr<LRootWindow> Create(const RCPtr<LRenderer>& renderer, IWindowOSServices* services);
    ~LRootWindow() override;
    NXRESULT RemoveContainedReferences() override;

    static void SetApplicationHooks(const ApplicationHooks& hooks);

    // Root control.
    NXRESULT SetRootControl(const RCPtr<LControl>& control);
    NXRESULT SetRootControlByName(const String& name);
    const RCPtr<LControl>& GetRootControl() const { return mRootControlRCPtr; }

    // One pass of the event loop: posted keys, queued notifications, idle,
    // then a requested close. 1 while notifications are still queued.
    int ProcessEvents(int idle);
    // Carried out by the next ProcessEvents; 0x80000008 without an OS window.
    NXRESULT RequestClose(int32_t result);
    void OnCloseButton() { RequestClose(0); }
    bool IsClosePending() const { return mClosePending; }
    int32_t GetCloseResult() const { return mCloseResult; }
    // The OS window is gone: every request to it is skipped from now on.
    void DetachOSServices() { mOSServices = nullptr; }
    // The OS window behind the window, when it comes after the window.
    void SetOSServices(IWindowOSServices* services);

    // Geometry.
    bool IsActive() const;
    RectT<int> GetBounds();
    SizeT<int> GetClientSize();
    void SetBounds(const RectT<int>& rect);
    void OnResized(const SizeT<int>& size);
    // The size the root control's rules allow for a proposed size; true when it changed.
    bool ConstrainSize(SizeT<int>& size);
    NXRESULT Activate();
    void PrepareForSkinChange();
    void RestoreFocusAfterSkinChange();

    // Input from the OS window, in window coordinates.
    void OnMouseButton(int kind, uint32_t button, uint32_t modifiers, const IntPoint& point, uint32_t pointerIndex);
    void OnMouseMove(const IntPoint& point, uint32_t modifiers, uint32_t pointerIndex);
    void OnMouseWheel(const IntPoint& point, uint32_t modifiers, uint32_t direction);
    void DispatchKey(const RCPtr<LKeyParam>& key);
    // Any thread; dispatched by the next ProcessEvents.
    void PostKey(const RCPtr<LKeyParam>& key);
    int GetQueuedKeyCount() const { return mKeyQueue.GetCount(); }

    virtual RCPtr<LControl> ControlFromPoint(const IntPoint& point, IntPoint& localPoint, bool updateHover);
    NXRESULT SetHoverControl(const RCPtr<LControl>& control);
    NXRESULT SetCaptureControl(const RCPtr<LControl>& control);
    NXRESULT ReleaseCaptureControl(const RCPtr<LControl>& control);
    void MoveFocusToNextRootWindow(const RCPtr<LKeyParam>& key);
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControlRCPtr; }
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControlRCPtr; }
    const RCPtr<LControl>& GetToolTipControl() const { return mToolTipControlRCPtr; }
    const RCPtr<LControl>& GetLastFocusedControl() const { return mLastFocusedControlRCPtr; }

    // Queries; modifiers 1 Ctrl, 8 Shift, 0x40 Alt.
    IntPoint GetMousePosition() const;
    uint32_t GetMouseButtons() const;
    uint32_t GetModifierKeys() const;
    int32_t GetPressedPointerCount(uint32_t buttons) const;
    uint32_t GetDoubleClickButtons() const { return mDoubleClickButtons; }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const { return mHotKeyManagerRCPtr; }

    // Invalidation and redraw.
    void InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void InvalidateAll();
    void TakeDirtyRegion(RgnLight& out);
    // Draws the tree into the renderer's open pass for the region (window coordinates).
    void Draw(const RgnLight& region);

    // IControlRootWindow.
    LControl* GetFocusedControl() const override { return mCurFocusedControlRCPtr.Get(); }
    void SetFocusedControl(LControl* control) override;
    void OnControlUnfocused(LControl* control) override;
    uint32_t GetButtonsDown() const override { return GetMouseButtons(); }
    void OnControlCaptured(LControl* control) override;
    NXRESULT OnControlReleasedCapture(LControl* control) override;
    String SetCursor(const String& cursor) override;
    void RedoHitTest() override;
    uint64_t GetApplicationTimeMs() const override;
    bool IsReleasing() const override { return mReleasing; }
    NXRESULT ProcessTabKey(const RCPtr<LKeyParam>& param) override;
    NXRESULT ProcessHotKey(const RCPtr<LKeyParam>& param) override;
    void InvalidateRect(const IntPoint& origin, const IntPoint& size) override;
    RCPtr<LControl> HitTestAt(const IntPoint& point) override;
    IntPoint GetLayoutClientSize() const override;
    RCPtr<LRenderer> GetRenderer() const override { return mRendererRCPtr; }
    LGlobalHotKeyManager* GetWindowHotKeyManager() const override { return mHotKeyManagerRCPtr.Get(); }
    IntPoint GetPointerPosition() const override { return GetMousePosition(); }
    void MakeHoverControl(const RCPtr<LControl>& control) override { SetHoverControl(control); }
    void SetWindowTitle(const String& title) override;

protected:
    LRootWindow(const RCPtr<LRenderer>& renderer, IWindowOSServices* services);

private:
    void DrawControlTree(const RCPtr<LControl>& control, const RgnLight& region, bool asFloating);
    void DrawFloating(const RCPtr<LControl>& control, const RgnLight& region);
    IntPoint LocalTo(const LControl& control, const IntPoint& point) const;
    void HideToolTip();

    RCPtr<LRenderer> mRendererRCPtr;
    IWindowOSServices* mOSServices;
    RectT<int> mBounds{0, 0, 1024, 768};
    RCPtr<LControl> mRootControlRCPtr;
    RgnLight mDirtyRegion;
    mutable Mutex mDirtyRegionMutex;
    bool mInvalidateAllPending = false;
    uint32_t mDoubleClickButtons = 0;
    RCPtr<LGlobalHotKeyManager> mHotKeyManagerRCPtr;
    RCPtr<LControl> mCurFocusedControlRCPtr;
    RCPtr<LControl> mLastFocusedControlRCPtr;
    RCPtr<LControl> mHoverControlRCPtr;
    RCPtr<LControl> mToolTipControlRCPtr;
    RCPtr<LControl> mCaptureControlRCPtr;
    bool mClosePending = false;
    int32_t mCloseResult = 0;
    mutable Mutex mKeyQueueMutex;
    RCPtrQueue<LKeyParam> mKeyQueue;
    uint32_t mPointerButtons[10] = {};
    String mCursor;
    bool mReleasing = false;
};

} // namespace NX
