#pragma once
// The framework's application object: one per process, reachable everywhere
// as the running framework application. It keeps the root windows (one per
// OS window), drains the notification centres on every idle tick, handles
// the exit request and runs the message loop inside the top-level exception
// handler. The platform half (message loop, message box, main window) comes
// from the derived application. Message thread only.
//
// The control core (control factory, skins, looks, status bar) is not part
// of this frame: root windows are reached through IRootWindow, which the
// control core's root window implements.

#include "Application/WindowInput.h"
#include "Notification/NotificationCenter.h"
#include "Notification/NotificationDistributor.h"
#include "Renderer/Renderer.h"
#include "Utilities/Storage/RCPtrArray.h"

namespace NX {

class OSWindow;

// What the frame needs of a root window.
class IRootWindow : public virtual LRefCountedObject {
public:
    // Queued work, notifications and a pending close; true while work remains.
    virtual bool ProcessPendingWork(bool idle) = 0;
    // Draws the invalid area into the open render pass.
    virtual void Render(const RgnLight& region) = 0;
    // Moves the accumulated invalid area into out.
    virtual void TakeInvalidRegion(RgnLight& out) = 0;
    virtual void InvalidateAll() = 0;
    virtual void RequestClose(int result) = 0;
    virtual SizeT<int> GetClientSize() const = 0;
    virtual void SetSize(const SizeT<int>& size) = 0;
    virtual RCPtr<LRenderer> GetRenderer() const = 0;
    virtual OSWindow* GetOSWindow() const = 0;
    virtual void SetOSWindow(OSWindow* window) = 0;

    // Input from the OS window, positions in window coordinates, source the
    // touch slot (0 for a pointer). The OS window forwards every event; the
    // root window acts only while its OS window is active.
    virtual void ProcessMouseMove(const PointT<int>& /*position*/, int /*keyFlags*/, int /*source*/) {}
    virtual void ProcessMouseButton(int /*kind*/, int /*button*/, int /*keyFlags*/, const PointT<int>& /*position*/,
                                    int /*source*/)
    {
    }
    virtual void ProcessKey(const RCPtr<LKeyParam>& /*key*/) {}
    virtual bool HasFocusedControl() const { return false; }
};

class LFrameworkApp : public LNotificationClient, public virtual LRefCountedObject {
public:
    explicit LFrameworkApp(const StringT<char, unsigned short>& commandLine);
    ~LFrameworkApp() override;

    static LFrameworkApp* GetRunning();

    NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const ConstRCPtr<LNotification>& notification) override;

    virtual int OnPreStartup(const StringT<char, unsigned short>&) { return 0; }
    virtual int OnPostStartup(const StringT<char, unsigned short>&) { return 0; }
    // Pooling on; the derived application extends it.
    virtual int RunApplicationStartup();
    virtual void OnBeforeRun() {}
    virtual int RunMessageLoop() = 0;
    virtual int MessageBox(const char* text, const char* caption, int flags) = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual void OnPowerButtonPressed() {}

    int Run();
    bool IsExitRequested() const { return mExitRequested; }
    bool ProcessPendingNotifications(bool idle);

    int AddRootWindow(const RCPtr<IRootWindow>& window);
    int RemoveRootWindow(const RCPtr<IRootWindow>& window);
    const RCPtr<IRootWindow>& GetRootWindow(uint32_t index) const;
    uint32_t GetRootWindowCount() const { return mRootWindows.GetCount(); }
    // The measuring renderer of root window 0; empty without one.
    RCPtr<LRenderer> GetMeasurementRenderer() const;

    virtual int ReleaseResources() { return 0; }

private:
    StringT<char, unsigned short> mCommandLine;
    RCPtrArray<IRootWindow, 1u, 0u> mRootWindows;
    bool mExitRequested = false;
};

} // namespace NX
