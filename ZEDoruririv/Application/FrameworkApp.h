#pragma once
// The framework's application object: one per process, reachable everywhere
// as the running framework application. It keeps the root windows (one per
// OS window), drains the notification centres on every idle tick, handles
// the exit request and runs the message loop inside the top-level exception
// handler. The platform half (message loop, message box, main window) comes
// from the derived application. Message thread only.
//
// Root windows are reached through IRootWindow, which the control core's
// root window implements. The frame owns the control factory (installed as
// the process's factory while the frame holds it), the global hot keys and
// the clipboard, and selects the skin stored in the user settings.

#include "Application/FrameworkControls.h"
#include "Application/WindowInput.h"
#include "Settings/IniFileManager.h"
#include "System/ClipBoard.h"
#include "System/HotKeys.h"
#include "Utilities/Graphics/Font.h"
#include "Notification/NotificationCenter.h"
#include "Notification/NotificationDistributor.h"
#include "Renderer/Renderer.h"
#include "Utilities/Storage/RCPtrArray.h"

namespace NX {

class OSWindow;
class LRootWindow;

// The status line of the main root window. The queued form goes through the
// bar's own notification queue and shows on its next pending-work pass; the
// immediate form drains that queue and repaints the bar at once.
class IStatusBar : public virtual LRefCountedObject {
public:
    virtual NXRESULT PostStatusText(const String& text) = 0;
    virtual NXRESULT ShowStatusText(const String& text) = 0;
    // The bar's own text, shown again after a busy indicator.
    virtual String GetStoredText() const = 0;
};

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
    virtual void ProcessKey(const RCPtr<LWindowKeyParam>& /*key*/) {}
    virtual bool HasFocusedControl() const { return false; }
    // Mouse key flags of the last input (1 left, 2 middle, 4 right, 0x08
    // shift, 0x01 control, 0x40 alt) and the mouse position in window
    // coordinates.
    virtual int GetModifierState() const { return 0; }
    virtual PointT<int> GetMousePosition() const { return PointT<int>(); }
    // The edit target of the focused control; null when it edits nothing.
    virtual IEditTarget* GetFocusedEditTarget() { return nullptr; }
    // Around a skin change of an active window: the focus is put aside first
    // and given back after the looks were applied again.
    virtual void PrepareSkinChange() {}
    virtual void RestoreFocusAfterSkinChange() {}
    // Looks of the control tree again after the factory's skin changed.
    virtual NXRESULT ReapplySkin(LControlFactory& /*factory*/) { return NX_OK; }
    // The page's status line; null when the page has none.
    virtual RCPtr<IStatusBar> GetStatusBar() const { return RCPtr<IStatusBar>(); }
};

class LFrameworkApp : public LNotificationClient, public virtual LRefCountedObject, private IEditTargetFinder {
public:
    explicit LFrameworkApp(const StringT<char, unsigned short>& commandLine);
    LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStrings,
                  const StringT<char, unsigned short>& commandLine);
    ~LFrameworkApp() override;

    static LFrameworkApp* GetRunning();

    NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const ConstRCPtr<LNotification>& notification) override;

    virtual int OnPreStartup(const StringT<char, unsigned short>&) { return 0; }
    virtual int OnPostStartup(const StringT<char, unsigned short>&) { return 0; }
    // Pooling on, the framework's control creators, the global hot keys, the
    // clipboard and the stored skin; the derived application extends it.
    virtual int RunApplicationStartup();
    // The creators registered under the "Framework." names.
    virtual FrameworkCreators GetFrameworkCreators() const { return FrameworkCreators(); }
    // The default font before the skin's overrides; negative without one.
    virtual NXRESULT GetDefaultFont(String& /*name*/, float& /*size*/, int& /*style*/) { return NX_E_NOTIMPL; }
    // The settings store and its files: 0 the application's, 1 the user's;
    // a null handle when the file cannot be opened.
    virtual IIniFileManager* GetSettings() { return nullptr; }
    virtual IniFileHandle GetSettingsHandle(int /*index*/) { return nullptr; }
    virtual int GetCurrentSkinIndex();
    virtual int LoadSkin(int index);
    virtual void OnBeforeRun() {}
    virtual int RunMessageLoop() = 0;
    virtual int MessageBox(const char* text, const char* caption, int flags) = 0;
    virtual uint32_t GetTickCount() = 0;
    // Key codes 1, 2 and 4 are the left, right and middle mouse buttons.
    virtual NXRESULT IsKeyDown(int keyCode, bool& pressed) = 0;
    virtual void OnPowerButtonPressed() {}
    // Screen coordinates of the mouse: through the active root window, or
    // the desktop's pointer without one.
    virtual PointT<int> GetMouseScreenPosition();
    // Mouse key flags: the active root window's, or the held mouse buttons.
    virtual int GetModifierKeys();
    // The frame has no status bar of its own.
    // The status bar of root window 0's page; a derived frame may keep its own.
    virtual RCPtr<IStatusBar> GetStatusBar() const;

    RCPtr<IStatusBar> GetStatusBarPtr() const { return GetStatusBar(); }
    // Immediate 0 queues the text, 1 shows it at once; 0x80000008 without
    // root window 0 or a status bar.
    NXRESULT SetStatusText(const String& text, int immediate);
    NXRESULT RestoreStatusText(int immediate);
    String GetStatusText() const;

    int Run();
    bool IsExitRequested() const { return mExitRequested; }
    bool ProcessPendingNotifications(bool idle);

    int AddRootWindow(const RCPtr<IRootWindow>& window);
    int RemoveRootWindow(const RCPtr<IRootWindow>& window);
    const RCPtr<IRootWindow>& GetRootWindow(uint32_t index) const;
    uint32_t GetRootWindowCount() const { return mRootWindows.GetCount(); }
    // The measuring renderer of root window 0; empty without one.
    RCPtr<LRenderer> GetMeasurementRenderer() const;

    virtual int ReleaseResources();

    const RCPtr<LControlFactory>& GetControlFactory() const { return mControlFactory; }
    const RCPtr<LStringTable>& GetFrameworkStrings() const { return mFrameworkStrings; }
    const RCPtr<LStringTable>& GetApplicationStrings() const { return mApplicationStrings; }
    const RCPtr<LFont>& GetDefaultFontObject() const { return mDefaultFont; }
    const RCPtr<LGlobalHotKeyManager>& GetGlobalHotKeys() const { return mGlobalHotKeys; }
    const RCPtr<LClipboard>& GetClipboard() const { return mClipboard; }
    // The last root window whose OS window is active; empty without one.
    const RCPtr<IRootWindow>& GetActiveRootWindow() const;

protected:
    // JUCE's desktop pointer, rounded; tests without a display replace it.
    virtual PointT<int> GetDesktopMousePosition() const;

private:
    // The root windows' view of the application: its pointer, buttons, keys,
    // clock, global hot keys and the tab order across root windows.
    void InstallRootWindowHooks();
    bool ActivateNextRootWindow(LRootWindow* from, bool backward);
    IEditTarget* FindEditTarget() override;
    NXRESULT ApplyStatusText(const String& text, int immediate, int assertionLine);

    RCPtr<LControlFactory> mControlFactory;
    StringT<char, unsigned short> mCommandLine;
    RCPtrArray<IRootWindow, 1u, 0u> mRootWindows;
    RCPtr<LStringTable> mFrameworkStrings;
    RCPtr<LStringTable> mApplicationStrings;
    bool mExitRequested = false;
    RCPtr<LFont> mDefaultFont;
    RCPtr<LGlobalHotKeyManager> mGlobalHotKeys;
    RCPtr<LClipboard> mClipboard;
};

} // namespace NX
