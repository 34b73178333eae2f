#pragma once
// What a control asks of the root window at the top of its tree: who owns the
// focus, the pointer capture, the buttons held down, the cursor, a new hit test
// and the application's clock. The root window implements it beside its
// counted-object base; a control finds it by walking to the top of its tree.

#include "ControlBase/NotificationParams.h"
#include "Debug/Exception.h"
#include "Renderer/Renderer.h"
#include "Utilities/Storage/StringT.h"

#include <cstdint>

namespace NX {

class LControl;
class LGlobalHotKeyManager;
class LKeyParam;

class IControlRootWindow {
public:
    virtual LControl* GetFocusedControl() const = 0;
    virtual void SetFocusedControl(LControl* control) = 0;
    virtual void OnControlUnfocused(LControl* control) = 0;
    // Bits 1 left, 2 middle, 4 right.
    virtual uint32_t GetButtonsDown() const = 0;
    virtual void OnControlCaptured(LControl* control) = 0;
    virtual NXRESULT OnControlReleasedCapture(LControl* control) = 0;
    // Returns the cursor it replaced; an empty name is the window's default.
    virtual String SetCursor(const String& cursor) = 0;
    // Hover moves to whatever lies under the pointer now.
    virtual void RedoHitTest() = 0;
    virtual uint64_t GetApplicationTimeMs() const = 0;
    // True once the window has let go of its contained references.
    virtual bool IsReleasing() const = 0;
    // A Tab key that left the top-level control.
    virtual NXRESULT ProcessTabKey(const RCPtr<LKeyParam>& param) = 0;
    // The window's hot-key table, then the application's; 1 when neither binds the key.
    virtual NXRESULT ProcessHotKey(const RCPtr<LKeyParam>& param) = 0;
    // A dirty rectangle in top-level coordinates, rounded to whole pixels.
    virtual void InvalidateRect(const IntPoint& origin, const IntPoint& size) = 0;
    // Top-level coordinates; null when nothing is hit.
    virtual RCPtr<LControl> HitTestAt(const IntPoint& point) = 0;
    // The client size a top-level control is laid out in; negative while the
    // window does not lay its control out.
    virtual IntPoint GetLayoutClientSize() const { return IntPoint{-1, -1}; }
    // The renderer the window draws with; offscreen surfaces come from it.
    virtual RCPtr<LRenderer> GetRenderer() const { return RCPtr<LRenderer>(); }
    // Where the pointer is, in top-level coordinates.
    virtual IntPoint GetPointerPosition() const { return IntPoint{0, 0}; }
    // Hover moves to the control without a new hit test.
    virtual void MakeHoverControl(const RCPtr<LControl>& /*control*/) {}
    // The window's own hot-key table; null when it has none.
    virtual LGlobalHotKeyManager* GetWindowHotKeyManager() const { return nullptr; }
    // The top-level control's text is the OS window's title.
    virtual void SetWindowTitle(const String& /*title*/) {}

protected:
    ~IControlRootWindow() = default;
};

} // namespace NX
