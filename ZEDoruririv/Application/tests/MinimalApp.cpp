// The smallest NX application: the frame, one OS window whose root window
// paints a page through the renderer, the idle timer, and the exit sequence.
// NX_SCREENSHOT=<path> saves the window's surface as <path>.png after the
// first paint and then presses the close button; the program must then exit
// with status 0. NX_BACKEND=framebuffer with NX_FB_ROOT=<folder> runs it on
// the framebuffer back-end over the fake KMS and saves the panel as
// <path>.panel.png as well.
#include "Application/FrameworkRootWindow.h"
#include "Application/IdleTimer.h"
#include "Application/OSWindowJuce.h"
#include "JuceBackend/FbBackend.h"
#include "JuceBackend/LinuxFbComponentPeer.h"
#include "JuceBackend/fakes/MemoryKms.h"
#include "Renderer/JUCE/JUCERenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace {

using namespace NX;

constexpr const char* kTitle = "Tessarin Minimal";

// The page: a top-level control that paints its own background and title
// band, so the root window's redraw pass is what reaches the screen.
class PageControl : public LControl {
public:
    using LControl::LControl;
    void DrawContent(const RCPtr<LRenderer>& renderer) override
    {
        const RectT<double> client = GetClientRect();
        const int width = static_cast<int>(client.width), height = static_cast<int>(client.height);
        renderer->FillRect(RectT<int>(0, 0, width, height), Color(0.1f, 0.2f, 0.4f, 1), true);
        renderer->FillRect(RectT<int>(0, 0, width, 30), Color(0.95f, 0.6f, 0.1f, 1), true);
        renderer->DrawText("Tessarin", RCPtr<const LFont>(LFont::Get("DejaVu Sans", 1, 12.0f).Get()), PointT<int>(8, 6),
                           Color(0, 0, 0, 1));
    }
};

class MinimalFrame : public LFrameworkApp {
public:
    MinimalFrame() : LFrameworkApp("") {}
    int RunMessageLoop() override
    {
        juce::MessageManager::getInstance()->runDispatchLoop();
        return 0;
    }
    int MessageBox(const char* text, const char* caption, int) override
    {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return 0;
    }
    uint32_t GetTickCount() override { return juce::Time::getMillisecondCounter(); }
    NXRESULT IsKeyDown(int keyCode, bool& pressed) override
    {
        bool known = false;
        pressed = IsModifierKeyCodeDown(keyCode, juce::ModifierKeys::getCurrentModifiersRealtime().getRawFlags(), known);
        if (!known)
            pressed = juce::KeyPress::isKeyCurrentlyDown(keyCode);
        return NX_OK;
    }
    NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const ConstRCPtr<LNotification>& notification) override
    {
        LFrameworkApp::ProcessNotification(sender, notification);
        if (IsExitRequested() && !mQuitting) {
            // The application base's part: close the main window, then quit.
            mQuitting = true;
            if (const RCPtr<IRootWindow>& main = GetRootWindow(0))
                main->RequestClose(0);
            ProcessPendingNotifications(false);
            juce::JUCEApplicationBase::quit();
        }
        return 0;
    }

private:
    bool mQuitting = false;
};

class MinimalApplication : public juce::JUCEApplication, private juce::Timer {
public:
    const juce::String getApplicationName() override { return "NXMinimalApp"; }
    const juce::String getApplicationVersion() override { return "1_0_0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        if (juce::FbWindow::IsFramebufferSelected()) {
            // The unit's devices, or the fakes below a root folder.
            const char* root = std::getenv("NX_FB_ROOT");
            juce::FbPlatform platform = root ? mFakes.platform(root, [](juce::MemoryKms& kms) {
                kms.addOutput(1, juce::kDrmConnectorDsi, 320, 240);
            }, true)
                                             : juce::FbPlatform::real();
            if (!juce::FbBackend::start(std::move(platform), root ? std::make_unique<juce::ScriptedInputSource>() : nullptr)) {
                setApplicationReturnValue(3);
                quit();
                return;
            }
        }
        mFrame = new MinimalFrame();
        mFrame->RunApplicationStartup();
        mFrame->RegisterForNotification(RCPtr<LNotificationDistributor>(LNotificationCenterManager::GetDefaultCenter().Get()),
                                        "NID_APP_EXIT_REQ", 0);
        mRoot = new LFrameworkRootWindow(LRenderer::Create(LRenderer::kJuceRenderer));
        mFrame->AddRootWindow(RCPtr<IRootWindow>(mRoot.Get()));
        mWindow = std::make_unique<OSWindow>(RCPtr<IRootWindow>(mRoot.Get()), "NX", SizeT<int>(320, 200));
        const RCPtr<LControl> page = LControl::Create<PageControl>(
            RCPtr<LControl>(), LControlDescriptor::Create(String("Page"), String("page"), nullptr));
        page->SetText(String(kTitle));
        mRoot->GetRootWindow()->SetRootControl(page);
        mWindow->setVisible(true);
        mIdle = std::make_unique<IdleTimer>(*mFrame);
        mIdle->Start();
        startTimer(10);
        juce::MessageManager::callAsync([this] { mFrame->Run(); });
    }

    void shutdown() override
    {
        stopTimer();
        mIdle.reset();
        mWindow.reset();
        if (mFrame) {
            mFrame->RemoveRootWindow(RCPtr<IRootWindow>(mRoot.Get()));
            mFrame->ReleaseResources();
        }
        mRoot = nullptr;
        mFrame = nullptr;
        juce::FbBackend::stop();
    }

    void systemRequestedQuit() override { mWindow->closeButtonPressed(); }

private:
    void timerCallback() override
    {
        if (!mFrame || mFrame->IsExitRequested()) {
            stopTimer();
            return;
        }
        const char* shot = std::getenv("NX_SCREENSHOT");
        if (shot && !mShot && mWindow && mWindow->GetPaintCount() > 0 && PanelShown()) {
            mShot = true;
            // The page's text reached the OS window as its title.
            if (mWindow->getName() != kTitle)
                juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue(4);
            mWindow->GetRenderContext()->SaveToFile(shot);
            if (auto* display = juce::LinuxFbDisplay::getInstanceWithoutCreating(); display && mFakes.kms) {
                juce::File file(juce::String(shot) + ".panel.png");
                file.deleteFile();
                juce::FileOutputStream out(file);
                juce::PNGImageFormat().writeImageToStream(mFakes.kms->scanoutImage(50), out);
            }
            mWindow->closeButtonPressed();
        }
    }

    bool PanelShown() const
    {
        auto* display = juce::LinuxFbDisplay::getInstanceWithoutCreating();
        if (!display || !display->getFirstScreen())
            return true;
        return mFakes.kms && mFakes.kms->getSetCrtcCount() > 0 && !display->getFirstScreen()->isFlipPending();
    }

    juce::FakeDisplayDevices mFakes;
    RCPtr<MinimalFrame> mFrame;
    RCPtr<LFrameworkRootWindow> mRoot;
    std::unique_ptr<OSWindow> mWindow;
    std::unique_ptr<IdleTimer> mIdle;
    bool mShot = false;
};

} // namespace

START_JUCE_APPLICATION(MinimalApplication)
