#include "Application/FrameworkApp.h"
#include "Application/IdleTimer.h"
#include "Debug/Assert.h"
#include "Notification/Notification.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace NX;

class RecordingRoot : public IRootWindow {
public:
    explicit RecordingRoot(std::vector<int>* closes, int id) : mCloses(closes), mId(id) {}
    bool ProcessPendingWork(bool idle) override
    {
        passes.push_back(idle);
        return busyPasses > 0 && busyPasses-- > 0;
    }
    void Render(const RgnLight&) override {}
    void TakeInvalidRegion(RgnLight& out) override { out.Clear(); }
    void InvalidateAll() override { ++invalidations; }
    void RequestClose(int) override { mCloses->push_back(mId); }
    SizeT<int> GetClientSize() const override { return {}; }
    void SetSize(const SizeT<int>&) override {}
    RCPtr<LRenderer> GetRenderer() const override { return {}; }
    OSWindow* GetOSWindow() const override { return nullptr; }
    void SetOSWindow(OSWindow*) override {}
    int invalidations = 0;
    int busyPasses = 0;
    std::vector<bool> passes;

private:
    std::vector<int>* mCloses;
    int mId;
};

class TestFrame : public LFrameworkApp {
public:
    TestFrame() : LFrameworkApp("--test") {}
    int RunMessageLoop() override
    {
        if (throwWhat == 1)
            throw std::runtime_error("loop broke");
        if (throwWhat == 2)
            throw 42;
        return 0;
    }
    int MessageBox(const char* text, const char* caption, int flags) override
    {
        boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(flags));
        return 0;
    }
    uint32_t GetTickCount() override { return 0; }
    NXRESULT IsKeyDown(int keyCode, bool& pressed) override
    {
        pressed = (heldKeyCodes & keyCode) != 0;
        return keyStateFails ? NX_E_FAIL : NX_OK;
    }
    RCPtr<IStatusBar> GetStatusBar() const override { return statusBar; }
    PointT<int> GetDesktopMousePosition() const override { return desktopMouse; }
    int throwWhat = 0;
    std::vector<std::string> boxes;
    int heldKeyCodes = 0;
    bool keyStateFails = false;
    RCPtr<IStatusBar> statusBar;
    PointT<int> desktopMouse;
};

class RecordingStatusBar : public IStatusBar {
public:
    NXRESULT PostStatusText(const String& text) override
    {
        calls.push_back("post " + text.Narrow());
        return 3; // the post's own result is handed back
    }
    NXRESULT ShowStatusText(const String& text) override
    {
        calls.push_back("show " + text.Narrow());
        return NX_OK;
    }
    String GetStoredText() const override { return String("Ready"); }
    std::vector<std::string> calls;
};

TEST(NXFrameworkApp, RootWindowsAreKeptOnceEachInOrder)
{
    std::vector<int> closes;
    RCPtr<TestFrame> frame(new TestFrame);
    EXPECT_EQ(LFrameworkApp::GetRunning(), frame.Get());
    RCPtr<IRootWindow> a(new RecordingRoot(&closes, 0)), b(new RecordingRoot(&closes, 1));
    EXPECT_EQ(frame->AddRootWindow(a), 0);
    EXPECT_EQ(frame->AddRootWindow(b), 1);
    EXPECT_EQ(frame->AddRootWindow(a), 0);
    EXPECT_EQ(frame->GetRootWindowCount(), 2u);
    RCPtr<IRootWindow> stranger(new RecordingRoot(&closes, 9));
    EXPECT_LT(frame->RemoveRootWindow(stranger), 0);
    EXPECT_EQ(frame->RemoveRootWindow(a), 1);
    EXPECT_EQ(frame->GetRootWindow(0).Get(), b.Get());
    EXPECT_FALSE(frame->GetRootWindow(5));
    frame->RemoveRootWindow(b);
    frame = nullptr;
    EXPECT_EQ(LFrameworkApp::GetRunning(), nullptr);
}

TEST(NXFrameworkApp, TheExitRequestClosesEveryWindowButTheMainOneLastFirst)
{
    std::vector<int> closes;
    RCPtr<TestFrame> frame(new TestFrame);
    std::vector<RCPtr<IRootWindow>> windows;
    for (int i = 0; i < 3; ++i) {
        windows.emplace_back(new RecordingRoot(&closes, i));
        frame->AddRootWindow(windows.back());
    }
    const RCPtr<LNotificationCenter>& centre = LNotificationCenterManager::GetDefaultCenter();
    frame->RegisterForNotification(RCPtr<LNotificationDistributor>(centre.Get()), "NID_APP_EXIT_REQ", 0);
    LNotificationClient::PostNotification("NID_APP_EXIT_REQ", RCPtr<LRefCountedObject>(), centre);
    EXPECT_FALSE(frame->IsExitRequested());
    const auto before = GetAssertionCount();
    frame->ProcessPendingNotifications(true);
    EXPECT_TRUE(frame->IsExitRequested());
    EXPECT_EQ(closes, (std::vector<int>{2, 1}));
    EXPECT_EQ(GetAssertionCount(), before + 2);
    for (auto& w : windows)
        frame->RemoveRootWindow(w);
}

TEST(NXFrameworkApp, AnExceptionFromTheLoopBecomesAMessageAndAnExitRequest)
{
    struct Case {
        int throwWhat;
        std::string box;
    } cases[] = {
        {1, "Exception|loop broke|16"},
        {2, "Exception|Unknown Exception|16"},
        {0, ""},
    };
    for (const Case& c : cases) {
        std::vector<int> closes;
        RCPtr<TestFrame> frame(new TestFrame);
        RCPtr<RecordingRoot> main(new RecordingRoot(&closes, 0));
        frame->AddRootWindow(RCPtr<IRootWindow>(main.Get()));
        frame->RegisterForNotification(RCPtr<LNotificationDistributor>(LNotificationCenterManager::GetDefaultCenter().Get()),
                                       "NID_APP_EXIT_REQ", 0);
        frame->throwWhat = c.throwWhat;
        frame->Run();
        EXPECT_EQ(main->invalidations, 1);
        EXPECT_EQ(frame->boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        // The final pass of Run has already dispatched the posted request.
        EXPECT_EQ(frame->IsExitRequested(), c.throwWhat != 0);
        frame->RemoveRootWindow(RCPtr<IRootWindow>(main.Get()));
    }
}

TEST(NXIdleTimer, QueuedWorkShortensThePeriodAndTheExitRequestEndsTheDraining)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::vector<int> closes;
    RCPtr<TestFrame> frame(new TestFrame);
    RCPtr<RecordingRoot> root(new RecordingRoot(&closes, 0));
    frame->AddRootWindow(RCPtr<IRootWindow>(root.Get()));
    IdleTimer timer(*frame);
    timer.Start();
    EXPECT_EQ(timer.GetPeriod(), IdleTimer::kIdlePeriodMs);

    // Two passes leave work behind: the ticks after them come every
    // millisecond and without the idle notifications.
    root->busyPasses = 2;
    std::vector<int> periods;
    for (int i = 0; i < 4; ++i) {
        timer.Tick();
        periods.push_back(timer.GetPeriod());
    }
    EXPECT_EQ(periods, (std::vector<int>{1, 1, 10, 10}));
    EXPECT_EQ(root->passes, (std::vector<bool>{true, false, false, true}));

    frame->RegisterForNotification(RCPtr<LNotificationDistributor>(LNotificationCenterManager::GetDefaultCenter().Get()),
                                   "NID_APP_EXIT_REQ", 0);
    LNotificationClient::PostNotification("NID_APP_EXIT_REQ", RCPtr<LRefCountedObject>(),
                                          LNotificationCenterManager::GetDefaultCenter());
    timer.Tick(); // handles the request
    ASSERT_TRUE(frame->IsExitRequested());
    const size_t passes = root->passes.size();
    timer.Tick();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(root->passes.size(), passes);
    frame->RemoveRootWindow(RCPtr<IRootWindow>(root.Get()));
}

TEST(NXFrameworkApp, WithoutAnActiveWindowTheModifierKeysComeFromTheHeldButtons)
{
    struct Case {
        int heldKeyCodes;
        bool fails;
        int flags;
    } cases[] = {
        {0, false, 0},
        {1, false, 1}, // left
        {4, false, 2}, // middle
        {2, false, 4}, // right
        {1 | 2 | 4, false, 7},
        {2 | 4, false, 6},
        {1 | 2 | 4, true, 0}, // a failing key-state query counts as not held
    };
    std::vector<int> closes;
    RCPtr<TestFrame> frame(new TestFrame);
    // A root window without an OS window is never the active one.
    RCPtr<IRootWindow> root(new RecordingRoot(&closes, 0));
    frame->AddRootWindow(root);
    frame->desktopMouse = PointT<int>(-3, 41);
    for (const Case& c : cases) {
        frame->heldKeyCodes = c.heldKeyCodes;
        frame->keyStateFails = c.fails;
        EXPECT_EQ(frame->GetModifierKeys(), c.flags) << c.heldKeyCodes << " " << c.fails;
    }
    EXPECT_EQ(frame->GetMouseScreenPosition().x, -3);
    EXPECT_EQ(frame->GetMouseScreenPosition().y, 41);
    frame->RemoveRootWindow(root);
}

TEST(NXFrameworkApp, StatusTextsReachTheStatusBarOfTheMainWindowOnly)
{
    struct Case {
        const char* what;
        bool mainWindow, statusBar;
        bool restore;
        int immediate;
        NXRESULT result;
        std::vector<std::string> calls;
        unsigned long assertions;
    } cases[] = {
        {"queued", true, true, false, 0, 3, {"post Busy"}, 0},
        {"at once", true, true, false, 1, NX_OK, {"show Busy"}, 0},
        {"an unknown mode shows at once", true, true, false, 2, NX_OK, {"show Busy"}, 1},
        {"restore queued", true, true, true, 0, 3, {"post Ready"}, 0},
        {"restore at once", true, true, true, 1, NX_OK, {"show Ready"}, 0},
        {"restore with an unknown mode", true, true, true, -1, NX_OK, {"show Ready"}, 1},
        {"no status bar", true, false, false, 1, NX_E_FAIL, {}, 0},
        {"no status bar, restore", true, false, true, 0, NX_E_FAIL, {}, 0},
        {"no main window", false, true, false, 1, NX_E_FAIL, {}, 0},
        {"no main window, restore", false, true, true, 1, NX_E_FAIL, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> closes;
        RCPtr<TestFrame> frame(new TestFrame);
        RCPtr<IRootWindow> root(new RecordingRoot(&closes, 0));
        if (c.mainWindow)
            frame->AddRootWindow(root);
        RCPtr<RecordingStatusBar> bar(new RecordingStatusBar);
        if (c.statusBar)
            frame->statusBar = RCPtr<IStatusBar>(bar.Get());
        const auto before = GetAssertionCount();
        const NXRESULT result = c.restore ? frame->RestoreStatusText(c.immediate)
                                          : frame->SetStatusText(String("Busy"), c.immediate);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(bar->calls, c.calls) << c.what;
        EXPECT_EQ(GetAssertionCount() - before, c.assertions) << c.what;
        EXPECT_EQ(frame->GetStatusText().Narrow(), std::string(c.mainWindow && c.statusBar ? "Ready" : "")) << c.what;
        EXPECT_EQ(frame->GetStatusBarPtr().Get(), c.statusBar ? static_cast<IStatusBar*>(bar.Get()) : nullptr);
        frame->RemoveRootWindow(root);
    }
}

TEST(NXWindowInput, KeyCodesOfTheKeyStateQueryFromJuceModifiers)
{
    struct Case {
        int keyCode, juce;
        bool known, down;
    } cases[] = {
        {1, 0x10, true, true},  {1, 0x60, true, false}, {2, 0x20, true, true},  {4, 0x40, true, true},
        {4, 0x30, true, false}, {0x10, 0x01, true, true}, {0x11, 0x02, true, true}, {0x12, 0x04, true, true},
        {0x12, 0x03, true, false}, {'A', 0x7F, false, false}, {0, 0x7F, false, false},
    };
    for (const Case& c : cases) {
        bool known = !c.known;
        EXPECT_EQ(IsModifierKeyCodeDown(c.keyCode, c.juce, known), c.down) << c.keyCode << " " << c.juce;
        EXPECT_EQ(known, c.known) << c.keyCode;
    }
}

} // namespace
