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
    int throwWhat = 0;
    std::vector<std::string> boxes;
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

} // namespace
