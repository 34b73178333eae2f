#pragma once
// The root window as the frame and its OS window see it: the control core's
// root window behind the frame's interface. It remembers the modifier keys
// and the pointer of the last input, drains the page's status bar on every
// pending-work pass and hands that status bar to the frame.

#include "Application/FrameworkApp.h"
#include "Application/StatusBar.h"
#include "ControlBase/RootWindow.h"

namespace NX {

class LFrameworkRootWindow : public IRootWindow {
public:
    explicit LFrameworkRootWindow(const RCPtr<LRenderer>& renderer);
    ~LFrameworkRootWindow() override;

    const RCPtr<LRootWindow>& GetRootWindow() const { return mRoot; }
    // The first status bar of the page, in creation order; null without one.
    RCPtr<LStatusBar> FindStatusBar() const;

    bool ProcessPendingWork(bool idle) override;
    void Render(const RgnLight& region) override { mRoot->Draw(region); }
    void TakeInvalidRegion(RgnLight& out) override { mRoot->TakeDirtyRegion(out); }
    void InvalidateAll() override { mRoot->InvalidateAll(); }
    void RequestClose(int result) override { mRoot->RequestClose(result); }
    SizeT<int> GetClientSize() const override;
    void SetSize(const SizeT<int>& size) override { mRoot->OnResized(size); }
    RCPtr<LRenderer> GetRenderer() const override { return mRoot->GetRenderer(); }
    OSWindow* GetOSWindow() const override { return mWindow; }
    void SetOSWindow(OSWindow* window) override;

    void ProcessMouseMove(const PointT<int>& position, int keyFlags, int source) override;
    void ProcessMouseButton(int kind, int button, int keyFlags, const PointT<int>& position, int source) override;
    void ProcessKey(const RCPtr<LWindowKeyParam>& key) override;
    bool HasFocusedControl() const override { return mRoot->GetFocusedControl() != nullptr; }
    int GetModifierState() const override { return mModifierState; }
    PointT<int> GetMousePosition() const override { return mMousePosition; }
    void PrepareSkinChange() override { mRoot->PrepareForSkinChange(); }
    void RestoreFocusAfterSkinChange() override { mRoot->RestoreFocusAfterSkinChange(); }
    NXRESULT ReapplySkin(LControlFactory& factory) override;
    RCPtr<IStatusBar> GetStatusBar() const override;

private:
    void Remember(const PointT<int>& position, int keyFlags);

    RCPtr<LRootWindow> mRoot;
    OSWindow* mWindow = nullptr;
    int mModifierState = 0;
    PointT<int> mMousePosition;
};

} // namespace NX
