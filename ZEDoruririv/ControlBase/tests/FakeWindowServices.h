#pragma once
// The OS window behind a root window, without a display, for the root window,
// tool tip and frame tests: it answers from fields the test sets and records
// what the window asks of it. It starts inactive and without the focus, its
// client area at the screen's top left.

#include "ControlBase/WindowOSServices.h"

#include <string>
#include <vector>

namespace nxtest {

class FakeWindowServices : public NX::IWindowOSServices {
public:
    void SetWindowText(const NX::String& text) override { titles.push_back(text.Narrow()); }
    void Invalidate() override {}
    void InvalidateRect(const NX::RectT<int>& area) override { repaints.push_back(area); }
    NX::RectT<int> GetClientRect() override { return NX::RectT<int>(0, 0, size.width, size.height); }
    NX::PointT<int> ScreenToClient(const NX::PointT<int>& p) const override
    {
        return NX::PointT<int>(p.x - origin.x, p.y - origin.y);
    }
    NX::PointT<int> ClientToScreen(const NX::PointT<int>& p) const override
    {
        return NX::PointT<int>(p.x + origin.x, p.y + origin.y);
    }
    void MoveWindow(const NX::RectT<int>&) override {}
    void ShowWindow(unsigned) override {}
    void UpdateWindow() override {}
    void Activate() override { ++activations; }
    void BringToFront(bool) override {}
    int RunModalLoop() override { return 0; }
    bool IsModal() const override { return false; }
    bool IsActive() const override { return active; }
    bool HasFocus() const override { return focused; }
    void SetFocus() override {}
    NX::PointT<int> GetCursorPos() override { return cursor; }
    int GetMouseButtons() override { return buttons; }
    void* GetNativeHandle() const override { return nullptr; }
    void CloseWindow(int result) override { closes.push_back(result); }

    NX::SizeT<int> size{300, 200};
    NX::PointT<int> origin; // the client area's top left on the screen
    bool active = false;
    bool focused = false;
    NX::PointT<int> cursor;
    int buttons = 0;

    std::vector<std::string> titles;
    std::vector<NX::RectT<int>> repaints;
    int activations = 0;
    std::vector<int> closes;
};

} // namespace nxtest
