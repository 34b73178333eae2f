// The tool tip's life (wait, show, hide itself, leave its parent) on the
// application clock, and where it lands in a root window without a display.
#include "Controls/ToolTip.h"

#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/RootWindow.h"
#include "ControlBase/tests/FakeWindowServices.h"
#include "Notification/Notification.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace NX;

RCPtr<LControlDescriptor> Placed(const char* className, const char* name, double x, double y, double w, double h)
{
    RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(String(className), String(name), nullptr);
    descriptor->mLayout->mXPositionAbs = x;
    descriptor->mLayout->mYPositionAbs = y;
    descriptor->mLayout->mXSizeAbs = w;
    descriptor->mLayout->mYSizeAbs = h;
    return descriptor;
}

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LRootWindow::ApplicationHooks hooks;
        hooks.now = [this] { return now; };
        LRootWindow::SetApplicationHooks(hooks);
        LToolTip::ResetLastTipHideTime();
        services.active = true;
        window = LRootWindow::Create(LRenderer::Create(LRenderer::kJuceRenderer), &services);
        window->OnResized(SizeT<int>(300, 200));
        page = LControl::Create<LControl>(RCPtr<LControl>(), Placed("Page", "page", 0, 0, 300, 200));
        window->SetRootControl(page);
        owner = LControl::Create<LControl>(page, Placed("Test", "owner", 50, 40, 100, 30));
    }
    void TearDown() override
    {
        owner = page = RCPtr<LControl>();
        window = RCPtr<LRootWindow>();
        LRootWindow::SetApplicationHooks(LRootWindow::ApplicationHooks());
    }

    // What the owner does to show its tip: make it, give it the text, show it.
    RCPtr<LToolTip> Show(double width = 60, double height = 20)
    {
        const RCPtr<LControl> made = LControl::Create<LToolTip>(owner, Placed("Framework.ToolTip", "toolTip", 0, 0, width, height));
        RCPtr<LToolTip> tip(dynamic_cast<LToolTip*>(made.Get()));
        tip->SetText(String("Gain of the left channel"));
        tip->SetVisible(true);
        return tip;
    }

    void IdleAt(uint64_t ms)
    {
        now = ms;
        static_cast<LNotificationDistributor&>(*window).SendNotification(
            LNotification::Create("NID_IDLE", RCPtr<LRefCountedObject>()));
    }

    uint64_t now = 1000;
    nxtest::FakeWindowServices services;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> page;
    RCPtr<LControl> owner;
};

TEST_F(ToolTipTest, WaitsShowsAndHidesItselfOnTheClock)
{
    now = 1000;
    const RCPtr<LToolTip> tip = Show();
    EXPECT_TRUE(tip->IsNotFocusable());
    struct Step {
        uint64_t ms;
        int state;
        bool visible, attached;
    };
    const Step steps[] = {
        {1500, LToolTip::kWaiting, false, true}, // the delay is not over at 500 ms
        {1501, LToolTip::kShown, true, true},
        {6501, LToolTip::kShown, true, true},
        {6502, LToolTip::kHidden, false, false}, // five seconds after it appeared
        {9000, LToolTip::kHidden, false, false},
    };
    for (const Step& s : steps) {
        IdleAt(s.ms);
        EXPECT_EQ(tip->GetTipState(), s.state) << s.ms;
        EXPECT_EQ(tip->IsVisible(), s.visible) << s.ms;
        EXPECT_EQ(tip->GetParent().Get() == owner.Get(), s.attached) << s.ms;
    }
    EXPECT_EQ(LToolTip::GetLastTipHideTime(), 6502);
    EXPECT_EQ(tip->GetIdleRequestCount(), 0);
}

TEST_F(ToolTipTest, ATipRightAfterAnotherWentAwayAppearsAtOnce)
{
    struct Case {
        const char* what;
        bool firstShown; // the first tip was on screen when it went away
        uint64_t gap;    // from its end to the next tip
        int nextState;
    };
    const Case cases[] = {
        {"49 ms after a shown tip", true, 49, LToolTip::kShown},
        {"50 ms after", true, 50, LToolTip::kWaiting},
        {"a tip that only waited leaves no trace", false, 10, LToolTip::kWaiting},
    };
    for (const Case& c : cases) {
        LToolTip::ResetLastTipHideTime();
        now = 10000;
        const RCPtr<LToolTip> first = Show();
        if (c.firstShown)
            IdleAt(10600);
        const uint64_t end = now;
        // What the owner does when the pointer leaves it.
        first->SetVisible(false);
        first->SetParent(RCPtr<LControl>());
        now = end + c.gap;
        const RCPtr<LToolTip> next = Show();
        EXPECT_EQ(next->GetTipState(), c.nextState) << c.what;
        EXPECT_EQ(next->IsVisible(), c.nextState == LToolTip::kShown) << c.what;
        EXPECT_EQ(first->GetIdleRequestCount(), 0) << c.what;
        next->HideTip();
    }
}

TEST_F(ToolTipTest, AppearsBelowThePointerInsideTheWindow)
{
    struct Case {
        const char* what;
        PointT<int> pointer;
        double width, height;
        RectT<double> expected; // in window coordinates
    };
    const Case cases[] = {
        {"below the pointer", {70, 50}, 60, 20, {70, 70, 60, 20}},
        {"shifted left to end at the right edge", {280, 50}, 60, 20, {240, 70, 60, 20}},
        {"moved up from the bottom edge", {70, 190}, 60, 20, {70, 180, 60, 20}},
        {"never wider than the window less its margin", {100, 50}, 400, 20, {8, 70, 292, 20}},
    };
    for (const Case& c : cases) {
        services.cursor = c.pointer;
        LToolTip::ResetLastTipHideTime();
        now = 20000;
        const RCPtr<LToolTip> tip = Show(c.width, c.height);
        IdleAt(20501);
        ASSERT_EQ(tip->GetTipState(), LToolTip::kShown) << c.what;
        const RectT<double> placed = tip->LocalToGlobal(RectT<double>(0, 0, tip->GetRect().width, tip->GetRect().height));
        EXPECT_EQ(placed, c.expected) << c.what << ": " << placed.x << "," << placed.y << " " << placed.width << "x"
                                      << placed.height;
        tip->HideTip();
        EXPECT_FALSE(tip->GetParent()) << c.what;
    }
}

} // namespace
