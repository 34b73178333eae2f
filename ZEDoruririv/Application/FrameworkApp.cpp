#include "Application/FrameworkApp.h"

#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Notification/Notification.h"

#include <cstring>
#include <exception>

namespace NX {

namespace {
LFrameworkApp* gRunning = nullptr;
}

LFrameworkApp::LFrameworkApp(const StringT<char, unsigned short>& commandLine) : mCommandLine(commandLine)
{
    gRunning = this;
    SetMeasurementRendererSource([] {
        LFrameworkApp* app = GetRunning();
        return app ? RCPtr<LMeasurementRenderer>(app->GetMeasurementRenderer()) : RCPtr<LMeasurementRenderer>();
    });
}

LFrameworkApp::~LFrameworkApp()
{
    UnregisterAll();
    RCPtr<LNotificationCenterManager> manager = std::move(LNotificationCenterManager::GetInstance());
    manager = nullptr;
    LNotification::EnablePool(false);
    SetMeasurementRendererSource(nullptr);
    if (gRunning == this)
        gRunning = nullptr;
}

LFrameworkApp* LFrameworkApp::GetRunning() { return gRunning; }

int LFrameworkApp::RunApplicationStartup()
{
    LNotification::EnablePool(true);
    return 0;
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
