#include "Application/FrameworkApp.h"

#include "Application/FrameworkRootWindow.h"
#include "Application/OSWindowJuce.h"
#include "System/WaitCursor.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Notification/Notification.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace NX {

namespace {
LFrameworkApp* gRunning = nullptr;
}

LFrameworkApp::LFrameworkApp(const StringT<char, unsigned short>& commandLine)
    : LFrameworkApp(RCPtr<LControlFactory>(), RCPtr<LStringTable>(), commandLine)
{
}

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& factory, const RCPtr<LStringTable>& frameworkStrings,
                             const StringT<char, unsigned short>& commandLine)
    : mControlFactory(factory), mCommandLine(commandLine), mFrameworkStrings(frameworkStrings)
{
    gRunning = this;
    // Controls build their children through the process's factory.
    if (mControlFactory)
        LControlFactory::Install(mControlFactory);
    RCPtr<LNotificationReceiver> receiver(LNotificationCenterManager::GetDefaultCenter()->GetPostingReceiver().Get());
    mGlobalHotKeys = RCPtr<LGlobalHotKeyManager>(new LGlobalHotKeyManager(receiver));
    mClipboard = LClipboard::Create(this);
    if (mControlFactory)
        mApplicationStrings = mControlFactory->GetApplicationStringTable();
    SetMeasurementRendererSource([] {
        LFrameworkApp* app = GetRunning();
        return app ? RCPtr<LMeasurementRenderer>(app->GetMeasurementRenderer()) : RCPtr<LMeasurementRenderer>();
    });
}

LFrameworkApp::~LFrameworkApp()
{
    UnregisterAll();
    if (mControlFactory)
        LControlFactory::Install(RCPtr<LControlFactory>());
    RCPtr<LNotificationCenterManager> manager = std::move(LNotificationCenterManager::GetInstance());
    manager = nullptr;
    LNotification::EnablePool(false);
    SetMeasurementRendererSource(nullptr);
    if (gRunning == this) {
        // The hooks call into this frame: no root window may reach it once it is gone.
        LRootWindow::SetApplicationHooks(LRootWindow::ApplicationHooks());
        LControl::SetApplicationHotKeyManager(RCPtr<LGlobalHotKeyManager>());
        gRunning = nullptr;
    }
}

LFrameworkApp* LFrameworkApp::GetRunning() { return gRunning; }

void LFrameworkApp::InstallRootWindowHooks()
{
    LRootWindow::ApplicationHooks hooks;
    hooks.screenPointer = [this] { return GetMouseScreenPosition(); };
    hooks.buttonsHeld = [this] { return static_cast<uint32_t>(GetModifierKeys() & 7); };
    hooks.isKeyDown = [this](int keyCode) {
        bool pressed = false;
        return NX_SUCCEEDED(IsKeyDown(keyCode, pressed)) && pressed;
    };
    hooks.now = [this] { return static_cast<uint64_t>(GetTickCount()); };
    hooks.hotKey = [this](const RCPtr<LKeyParam>& key) -> NXRESULT {
        return key && mGlobalHotKeys && mGlobalHotKeys->HandleKey(key->mKey) == 0 ? NX_OK : 1;
    };
    hooks.activateNext = [this](LRootWindow* from, bool backward) { return ActivateNextRootWindow(from, backward); };
    LRootWindow::SetApplicationHooks(hooks);
    // Context-menu commands no window binds fall back on the application's table.
    LControl::SetApplicationHotKeyManager(mGlobalHotKeys);
}

bool LFrameworkApp::ActivateNextRootWindow(LRootWindow* from, bool backward)
{
    // Only root windows of the control core take part; the others have no
    // tab order to enter.
    std::vector<LFrameworkRootWindow*> windows;
    int current = -1;
    for (uint32_t i = 0; i < mRootWindows.GetCount(); ++i) {
        auto* window = dynamic_cast<LFrameworkRootWindow*>(mRootWindows.GetAt(i)->Get());
        if (!window)
            continue;
        if (window->GetRootWindow().Get() == from)
            current = static_cast<int>(windows.size());
        windows.push_back(window);
    }
    if (current < 0 || windows.size() < 2)
        return false;
    const int count = static_cast<int>(windows.size());
    const int next = (current + (backward ? count - 1 : 1)) % count;
    const RCPtr<LRootWindow>& target = windows[static_cast<size_t>(next)]->GetRootWindow();
    if (NX_FAILED(target->Activate()))
        return false;
    if (const RCPtr<LControl>& control = target->GetRootControl()) {
        control->ReleaseFocus();
        control->SetFocus(!backward);
    }
    return true;
}

int LFrameworkApp::RunApplicationStartup()
{
    LNotification::EnablePool(true);
    InstallRootWindowHooks();
    if (mControlFactory)
        RegisterFrameworkCreators(*mControlFactory, GetFrameworkCreators());
    if (mApplicationStrings) {
        StringTableEntries entries;
        for (const auto& [key, text] : mApplicationStrings->GetMap())
            entries.Insert(entries.GetCount(), StringTableEntry{String(key.c_str()), String(text.c_str())});
        LoadHotKeysFromStringTable(mGlobalHotKeys->GetTable(), &entries, String("GHK"));
    }
    mClipboard->Initialize();
    if (mControlFactory) {
        const int last = static_cast<int>(mControlFactory->GetSkinRoots().size()) - 1;
        LoadSkin(std::min(GetCurrentSkinIndex(), last));
    }
    return 0;
}

int LFrameworkApp::GetCurrentSkinIndex()
{
    IIniFileManager* settings = GetSettings();
    const IniFileHandle handle = GetSettingsHandle(1);
    if (!settings || !handle)
        return 0;
    int index = 0;
    if (NX_FAILED(settings->GetInt(handle, String("CurrentSkinIndex"), 0, index))) {
        NX_JASSERTFALSE;
        index = 0;
    }
    return index;
}

int LFrameworkApp::LoadSkin(int index)
{
    String name;
    float size = 0.0f;
    int style = 0;
    const NXRESULT fontResult = GetDefaultFont(name, size, style);
    if (NX_FAILED(fontResult))
        ThrowFailedResult(fontResult, "ZEDoruririv/Application/FrameworkApp", 233);
    // An index naming no skin (a damaged settings file, or a factory without
    // skins) keeps the default font rather than reading past the skin list.
    if (mControlFactory) {
        mControlFactory->SetCurrentSkin(index);
        if (index >= 0 && index < static_cast<int>(mControlFactory->GetSkinRoots().size()))
            mControlFactory->GetSkinFont(&name, &size, &style);
    }
    mDefaultFont = LFont::Get(name, style, size);

    for (uint32_t i = 0; i < mRootWindows.GetCount(); ++i) {
        const RCPtr<IRootWindow> window = *mRootWindows.GetAt(i);
        if (!window)
            continue;
        LWaitCursor busy("Loading Skin...");
        const bool active = window->GetOSWindow() && window->GetOSWindow()->IsActive();
        if (active)
            window->PrepareSkinChange();
        if (mControlFactory && NX_FAILED(window->ReapplySkin(*mControlFactory)))
            NX_JASSERTFALSE;
        window->InvalidateAll();
        if (active)
            window->RestoreFocusAfterSkinChange();
    }

    IIniFileManager* settings = GetSettings();
    const IniFileHandle handle = GetSettingsHandle(1);
    if (settings && handle && NX_FAILED(settings->SetInt(handle, String("CurrentSkinIndex"), index)))
        NX_JASSERTFALSE;
    return 0;
}

int LFrameworkApp::ReleaseResources()
{
    if (mControlFactory)
        LControlFactory::Install(RCPtr<LControlFactory>());
    mControlFactory = nullptr;
    mGlobalHotKeys = nullptr;
    mClipboard = nullptr;
    return 0;
}

const RCPtr<IRootWindow>& LFrameworkApp::GetActiveRootWindow() const
{
    for (int i = static_cast<int>(mRootWindows.GetCount()) - 1; i >= 0; --i) {
        const RCPtr<IRootWindow>& window = *mRootWindows.GetAt(static_cast<uint32_t>(i));
        if (window && window->GetOSWindow() && window->GetOSWindow()->IsActive())
            return window;
    }
    return EmptyRCPtr<IRootWindow>();
}

PointT<int> LFrameworkApp::GetMouseScreenPosition()
{
    const RCPtr<IRootWindow>& window = GetActiveRootWindow();
    if (window)
        return window->GetOSWindow()->ClientToScreen(window->GetMousePosition());
    return GetDesktopMousePosition();
}

PointT<int> LFrameworkApp::GetDesktopMousePosition() const
{
    const juce::Point<int> position = juce::Desktop::getMousePosition();
    return PointT<int>(position.x, position.y);
}

int LFrameworkApp::GetModifierKeys()
{
    if (const RCPtr<IRootWindow>& window = GetActiveRootWindow())
        return window->GetModifierState();
    // Key code 4 is the middle button and 2 the right one; the flags put the
    // middle button before the right one.
    static constexpr struct {
        int keyCode, flag;
    } kButtons[] = {{1, 1}, {4, 2}, {2, 4}};
    int flags = 0;
    for (const auto& button : kButtons) {
        bool pressed = false;
        if (NX_SUCCEEDED(IsKeyDown(button.keyCode, pressed)) && pressed)
            flags |= button.flag;
    }
    return flags;
}

NXRESULT LFrameworkApp::ApplyStatusText(const String& text, int immediate, int assertionLine)
{
    const RCPtr<IStatusBar> bar = GetRootWindow(0) ? GetStatusBar() : RCPtr<IStatusBar>();
    if (!bar)
        return NX_E_FAIL;
    if (immediate == 0)
        return bar->PostStatusText(text);
    if (immediate != 1)
        LogAssertion("ZEDoruririv/Application/FrameworkApp", assertionLine);
    return bar->ShowStatusText(text);
}

NXRESULT LFrameworkApp::SetStatusText(const String& text, int immediate)
{
    return ApplyStatusText(text, immediate, 430);
}

NXRESULT LFrameworkApp::RestoreStatusText(int immediate)
{
    const RCPtr<IStatusBar> bar = GetRootWindow(0) ? GetStatusBar() : RCPtr<IStatusBar>();
    if (!bar)
        return NX_E_FAIL;
    return ApplyStatusText(bar->GetStoredText(), immediate, 455);
}

RCPtr<IStatusBar> LFrameworkApp::GetStatusBar() const
{
    const RCPtr<IRootWindow>& main = GetRootWindow(0);
    return main ? main->GetStatusBar() : RCPtr<IStatusBar>();
}

String LFrameworkApp::GetStatusText() const
{
    const RCPtr<IStatusBar> bar = GetRootWindow(0) ? GetStatusBar() : RCPtr<IStatusBar>();
    return bar ? bar->GetStoredText() : String();
}

IEditTarget* LFrameworkApp::FindEditTarget()
{
    const RCPtr<IRootWindow>& window = GetActiveRootWindow();
    return window ? window->GetFocusedEditTarget() : nullptr;
}

NotificationHandlerResultCode LFrameworkApp::ProcessNotification(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>& notification)
{
    const char* exitId = LNotification::GetNotificationID("NID_APP_EXIT_REQ");
    if (!notification || notification->GetID() != exitId)
        return NotificationHandlerResultCode{};
    mExitRequested = true;
    for (int i = static_cast<int>(mRootWindows.GetCount()) - 1; i >= 1; --i) {
        NX_JASSERTFALSE; // only the main window should be left at exit
        if (const RCPtr<IRootWindow>& window = *mRootWindows.GetAt(static_cast<uint32_t>(i)))
            window->RequestClose(0);
    }
    return NotificationHandlerResultCode{};
}

int LFrameworkApp::Run()
{
    if (const RCPtr<IRootWindow>& main = GetRootWindow(0))
        main->InvalidateAll();
    OnBeforeRun();
    ProcessPendingNotifications(true);
    try {
        RunMessageLoop();
    } catch (...) {
        std::string text = "Unknown Exception";
        try {
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        MessageBox(text.c_str(), "Exception", 16);
        LNotificationClient::PostNotification("NID_APP_EXIT_REQ", RCPtr<LRefCountedObject>(),
                                              LNotificationCenterManager::GetDefaultCenter());
    }
    return ProcessPendingNotifications(true) ? 1 : 0;
}

bool LFrameworkApp::ProcessPendingNotifications(bool idle)
{
    bool busy = false;
    if (RCPtr<LNotificationCenterManager>& manager = LNotificationCenterManager::GetInstance())
        busy = manager->ProcessAll(idle);
    for (int i = static_cast<int>(mRootWindows.GetCount()) - 1; i >= 0; --i) {
        const RCPtr<IRootWindow> window = *mRootWindows.GetAt(static_cast<uint32_t>(i));
        if (window && window->ProcessPendingWork(idle))
            busy = true;
    }
    return busy;
}

int LFrameworkApp::AddRootWindow(const RCPtr<IRootWindow>& window)
{
    for (uint32_t i = 0; i < mRootWindows.GetCount(); ++i)
        if (mRootWindows.GetAt(i)->Get() == window.Get())
            return static_cast<int>(i);
    mRootWindows.Add(window);
    return static_cast<int>(mRootWindows.GetCount()) - 1;
}

int LFrameworkApp::RemoveRootWindow(const RCPtr<IRootWindow>& window)
{
    for (uint32_t i = 0; i < mRootWindows.GetCount(); ++i) {
        if (mRootWindows.GetAt(i)->Get() == window.Get()) {
            mRootWindows.RemoveRange(i, 1);
            return static_cast<int>(mRootWindows.GetCount());
        }
    }
    return -1;
}

const RCPtr<IRootWindow>& LFrameworkApp::GetRootWindow(uint32_t index) const
{
    if (index >= mRootWindows.GetCount())
        return EmptyRCPtr<IRootWindow>();
    return *mRootWindows.GetAt(index);
}

RCPtr<LRenderer> LFrameworkApp::GetMeasurementRenderer() const
{
    const RCPtr<IRootWindow>& main = GetRootWindow(0);
    if (!main) {
        NX_JASSERTFALSE;
        return RCPtr<LRenderer>();
    }
    return main->GetRenderer();
}

} // namespace NX
