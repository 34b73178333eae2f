#pragma once
// What a root window and the frame ask of the OS window behind a root
// window. Rectangles and points are in window (client) coordinates unless a
// name says screen.

#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

class IWindowOSServices {
public:
    virtual ~IWindowOSServices() = default;
    virtual void SetWindowText(const StringT<char, unsigned short>& text) = 0;
    virtual void Invalidate() = 0;
    // Any thread.
    virtual void InvalidateRect(const RectT<int>& area) = 0;
    virtual RectT<int> GetClientRect() = 0;
    virtual PointT<int> ScreenToClient(const PointT<int>& point) const = 0;
    virtual PointT<int> ClientToScreen(const PointT<int>& point) const = 0;
    virtual void MoveWindow(const RectT<int>& bounds) = 0;
    virtual void ShowWindow(unsigned command) = 0;
    virtual void UpdateWindow() = 0;
    virtual void Activate() = 0;
    virtual void BringToFront(bool takeFocus) = 0;
    virtual int RunModalLoop() = 0;
    virtual bool IsModal() const = 0;
    virtual bool IsActive() const = 0;
    virtual bool HasFocus() const = 0;
    virtual void SetFocus() = 0;
    virtual PointT<int> GetCursorPos() = 0;
    virtual int GetMouseButtons() = 0;
    virtual void* GetNativeHandle() const = 0;
    virtual void SetTextInputState(int, int) {}
    // Ends the window's modal loop with the result, when it runs one, and
    // takes the window off the screen.
    virtual void CloseWindow(int /*result*/) {}
};

} // namespace NX
