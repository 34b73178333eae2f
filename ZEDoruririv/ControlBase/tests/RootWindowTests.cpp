// A root window without a display: an OS window stand-in records what the
// window asks of it, controls record what reaches them. Input, focus, keys
// posted from another thread, the close protocol, invalidation and the
// order in which floating controls are drawn.
#include "ControlBase/RootWindow.h"
#include "ControlBase/tests/FakeWindowServices.h"
#include "Renderer/JUCE/JUCERenderContextInfo.h"
#include "Renderer/JUCE/JUCERenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using NX::IntPoint;
using NX::LControl;
using NX::LRootWindow;
using NX::PointT;
using NX::RCPtr;
using NX::RectT;
using NX::RgnLight;
using NX::SizeT;
using String = NX::StringT<char, unsigned short>;

// Tells the test what reached it, in order, by name.
class Probe : public LControl {
public:
    Probe(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

    NX::NXRESULT ProcessMouseDown(const RCPtr<NX::LMouseButtonParam>& p) override
    {
        Log("down" + Flag(p));
        return LControl::ProcessMouseDown(p);
    }
    NX::NXRESULT ProcessMouseUp(const RCPtr<NX::LMouseButtonParam>& p) override
    {
        Log("up" + Flag(p));
        return LControl::ProcessMouseUp(p);
    }
    NX::NXRESULT OnMouseEnter() override
    {
        Log("enter");
        return LControl::OnMouseEnter();
    }
    NX::NXRESULT OnMouseLeave() override
    {
        Log("leave");
        return LControl::OnMouseLeave();
    }
    NX::NXRESULT ProcessKey(const RCPtr<NX::LKeyParam>& key) override
    {
        keys.push_back(key->mKey.GetCharacter());
        return NX::NX_OK;
    }
    void ShowToolTip(bool show) override { Log(show ? "tip on" : "tip off"); }
    NX::NXRESULT Draw(const RCPtr<NX::LRenderer>& renderer, const RgnLight& region, NX::ControlArray& floating,
                      bool asFloating) override
    {
        Log("draw");
        return LControl::Draw(renderer, region, floating, asFloating);
    }
    NX::NotificationHandlerResultCode OnIdle(const RCPtr<NX::LNotificationDistributor>&,
                                             const NX::ConstRCPtr<NX::LNotification>&) override
    {
        ++idles;
        return 1;
    }

    static std::string Flag(const RCPtr<NX::LMouseButtonParam>& p) { return p->mDoubleClick ? "+dbl" : ""; }
    void Log(const std::string& what) { journal->push_back(std::string(GetName().GetCStr()) + " " + what); }

    std::vector<std::string>* journal = nullptr;
    std::vector<uint32_t> keys;
    int idles = 0;
};

class RootWindowTest : public ::testing::Test {
protected:
    RCPtr<Probe> Make(const RCPtr<LControl>& parent, const char* name, double x, double y, double w, double h,
                      int32_t zOrder = 0)
    {
        RCPtr<NX::LControlDescriptor> descriptor = NX::LControlDescriptor::Create(String("Test"), String(name), nullptr);
        descriptor->mLayout->mXPositionAbs = x;
        descriptor->mLayout->mYPositionAbs = y;
        descriptor->mLayout->mXSizeAbs = w;
        descriptor->mLayout->mYSizeAbs = h;
        descriptor->mLayout->mZOrder = zOrder;
        descriptor->SetCreateParam("NOT_FOCUSABLE", "false");
        RCPtr<Probe> probe(dynamic_cast<Probe*>(LControl::Create<Probe>(parent, descriptor).Get()));
        probe->journal = &journal;
        // Controls without looks are never hit; these answer everywhere.
        probe->AddLook(NX::LLook::Create(OpaqueLook(), false));
        probe->SetLook(0);
        probe->UpdateLayout();
        return probe;
    }

    static RCPtr<NX::LLookDescriptor> OpaqueLook()
    {
        static RCPtr<NX::LLookDescriptor> look;
        if (!look) {
            RCPtr<NX::LColorizer> colour(new NX::LColorizer());
            colour->color1 = Color(0.2f, 0.3f, 0.4f, 1.0f);
            look = new NX::LLookDescriptor(String("opaque"));
            NX::LDockRecord all;
            all.mEdges = NX::LDockedPart::kAllEdges;
            look->mClientPart = new NX::LDockedPart(
                new NX::LVisualPartDescriptor(String("fill"), NX::ImageRef(), 0, colour, 1, 1, NX::ImageRef(), 1.0f), all);
        }
        return look;
    }

    void SetUp() override
    {
        services.origin = PointT<int>(100, 50);
        services.active = true;
        services.focused = true;
        window = LRootWindow::Create(RCPtr<NX::LRenderer>(renderer.Get()), &services);
        root = Make(RCPtr<LControl>(), "root", 0, 0, 10, 10);
        ASSERT_EQ(window->SetRootControl(RCPtr<LControl>(root.Get())), NX::NX_OK);
        left = Make(RCPtr<LControl>(root.Get()), "left", 10, 10, 100, 80);
        right = Make(RCPtr<LControl>(root.Get()), "right", 150, 10, 100, 80);
        journal.clear();
    }
    void TearDown() override
    {
        left = right = root = RCPtr<Probe>();
        window = RCPtr<LRootWindow>();
    }

    void Press(int kind, uint32_t button, IntPoint at, uint32_t pointer = 0)
    {
        services.cursor = PointT<int>(at.x, at.y);
        if (kind == 0 || kind == 2)
            services.buttons |= static_cast<int>(button);
        else
            services.buttons &= ~static_cast<int>(button);
        window->OnMouseButton(kind, button, 0, at, pointer);
    }

    nxtest::FakeWindowServices services;
    RCPtr<NX::LJUCERenderer> renderer{new NX::LJUCERenderer()};
    RCPtr<LRootWindow> window;
    RCPtr<Probe> root, left, right;
    std::vector<std::string> journal;
};

TEST_F(RootWindowTest, TheRootControlFillsTheClientAreaAndIsReplacedCleanly)
{
    EXPECT_EQ(root->GetRect(), RectT<double>(0, 0, 300, 200)); // the skin said 10 x 10
    EXPECT_EQ(window->GetBounds(), RectT<int>(100, 50, 300, 200));
    EXPECT_EQ(window->GetFocusedControl(), root.Get());

    Press(0, 1, IntPoint{20, 20});
    EXPECT_EQ(window->GetCaptureControl().Get(), left.Get());
    EXPECT_EQ(window->GetHoverControl().Get(), left.Get());
    journal.clear();

    // A new tree: input state gone without leave or focus notifications.
    const RCPtr<Probe> other = Make(RCPtr<LControl>(), "other", 0, 0, 5, 5);
    EXPECT_EQ(window->SetRootControl(RCPtr<LControl>(other.Get())), NX::NX_OK);
    EXPECT_FALSE(window->GetCaptureControl());
    EXPECT_FALSE(window->GetHoverControl());
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(root->GetRootWindow()); // the old tree was closed
    EXPECT_EQ(other->GetRect(), RectT<double>(0, 0, 300, 200));

    services.size = SizeT<int>(320, 240);
    window->OnResized(SizeT<int>(320, 240));
    EXPECT_EQ(other->GetRect(), RectT<double>(0, 0, 320, 240));
    SizeT<int> proposed(0, 5);
    EXPECT_TRUE(window->ConstrainSize(proposed));
    EXPECT_EQ(proposed, SizeT<int>(1, 5));
}

TEST_F(RootWindowTest, ClicksArriveInOrderWithDoubleClickFlags)
{
    Press(0, 1, IntPoint{20, 20});
    Press(1, 1, IntPoint{20, 20});
    Press(2, 1, IntPoint{20, 20});
    Press(1, 1, IntPoint{20, 20});
    const std::vector<std::string> expected = {"left enter", "left down", "left up", "left down+dbl", "left up+dbl"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(window->GetDoubleClickButtons(), 0u);
    EXPECT_FALSE(window->GetCaptureControl());

    // A press somewhere else moves the pointer there first: hover follows.
    journal.clear();
    Press(0, 1, IntPoint{160, 20});
    Press(1, 1, IntPoint{160, 20});
    const std::vector<std::string> moved = {"left leave", "right enter", "right down", "right up"};
    EXPECT_EQ(journal, moved);

    // While captured, the pointer hovers nothing but the captor.
    journal.clear();
    Press(0, 1, IntPoint{160, 20});
    services.cursor = PointT<int>(20, 20);
    window->OnMouseMove(IntPoint{20, 20}, 0, 0);
    EXPECT_EQ(window->GetHoverControl().Get(), nullptr);
    Press(1, 1, IntPoint{20, 20});
    // The capture over, hover goes to whatever lies under the pointer.
    const std::vector<std::string> captured = {"right down", "right leave", "right up", "left enter"};
    EXPECT_EQ(journal, captured);

    // Inactive windows ignore the pointer.
    services.active = false;
    journal.clear();
    window->OnMouseButton(0, 1, 0, IntPoint{20, 20}, 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(RootWindowTest, PointersAreCountedPerSlot)
{
    struct Step {
        int kind;
        uint32_t button;
        uint32_t pointer;
        int32_t leftHeld;
        int32_t anyHeld;
    };
    const Step steps[] = {
        {0, 1, 0, 1, 10},
        {0, 1, 1, 2, 10},  // a second finger
        {0, 1, 12, 2, 10}, // past the slots: delivered, not counted
        {1, 1, 0, 1, 10},
        {0, 3, 2, 2, 10},  // two buttons at once: recorded (left among them), not delivered
        {1, 1, 1, 1, 10},
    };
    for (const Step& s : steps) {
        Press(s.kind, s.button, IntPoint{20, 20}, s.pointer);
        EXPECT_EQ(window->GetPressedPointerCount(1), s.leftHeld) << s.kind << " " << s.button << " " << s.pointer;
        EXPECT_EQ(window->GetPressedPointerCount(0), s.anyHeld);
    }
    EXPECT_EQ(window->GetPressedPointerCount(3), 1);
    Press(1, 3, IntPoint{20, 20}, 2);
    EXPECT_EQ(window->GetPressedPointerCount(2), 0);
}

TEST_F(RootWindowTest, TooltipsFollowTheHoverUpToAnAncestorThatHasOne)
{
    root->SetToolTipText(String("page help"));
    left->SetToolTipText(String("left help"));
    services.cursor = PointT<int>(20, 20);
    window->OnMouseMove(IntPoint{20, 20}, 0, 0);
    EXPECT_EQ(window->GetToolTipControl().Get(), left.Get());
    window->OnMouseMove(IntPoint{160, 20}, 0, 0);
    // "right" has no text of its own and does not borrow its parent's.
    EXPECT_FALSE(window->GetToolTipControl());
    const std::vector<std::string> expected = {"left tip on", "left enter", "left tip off", "left leave",
                                               "right enter"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(window->SetHoverControl(window->GetHoverControl()), NX::NX_OK);
    EXPECT_EQ(journal.size(), expected.size()); // the same control again: nothing
}

TEST_F(RootWindowTest, KeysPostedFromAnotherThreadAreAllDispatchedInOrder)
{
    left->SetFocus(true);
    ASSERT_EQ(window->GetFocusedControl(), left.Get());
    std::thread poster([this] {
        for (uint32_t i = 0; i < 300; ++i)
            window->PostKey(RCPtr<NX::LKeyParam>(new NX::LKeyParam(NX::KeyCode::Character('a' + i % 26), true)));
    });
    poster.join();
    EXPECT_EQ(window->GetQueuedKeyCount(), 300);
    window->ProcessEvents(0);
    ASSERT_EQ(left->keys.size(), 300u);
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(left->keys[i], 'a' + i % 26) << i;
    EXPECT_EQ(window->GetQueuedKeyCount(), 0);

    // Without a focused control a key goes nowhere.
    left->ReleaseFocus();
    window->DispatchKey(RCPtr<NX::LKeyParam>(new NX::LKeyParam(NX::KeyCode::Character('z'), true)));
    EXPECT_EQ(left->keys.size(), 300u);
    EXPECT_EQ(window->GetLastFocusedControl().Get(), left.Get());
}

TEST_F(RootWindowTest, CloseIsDeferredToTheNextPassAndIdleOnlyOnIdlePasses)
{
    EXPECT_EQ(window->RequestClose(3), NX::NX_OK);
    EXPECT_EQ(window->RequestClose(5), NX::NX_OK);
    EXPECT_TRUE(services.closes.empty());
    left->RequestIdle();
    window->ProcessEvents(0);
    EXPECT_EQ(services.closes, std::vector<int>{5}); // one close, with the later result
    EXPECT_EQ(left->idles, 0);
    window->ProcessEvents(1);
    EXPECT_EQ(services.closes.size(), 1u);
    EXPECT_EQ(left->idles, 1);

    window->DetachOSServices();
    EXPECT_EQ(window->RequestClose(1), static_cast<int>(0x80000008u));
    EXPECT_FALSE(window->IsClosePending());
    EXPECT_EQ(window->Activate(), static_cast<int>(0x80000008u));
    left->ReleaseIdle();
}

TEST_F(RootWindowTest, InvalidationIsClippedToTheClientAreaAndKeptDisjoint)
{
    RgnLight taken;
    window->TakeDirtyRegion(taken);
    services.repaints.clear();
    services.size = SizeT<int>(1024, 768);
    struct Case {
        RectT<int> rect;
        bool repaint;
        RectT<int> clipped;
    };
    const Case cases[] = {
        {{-10, -10, 20, 20}, true, {0, 0, 10, 10}},
        {{5, 5, 0, 10}, false, {}},
        {{1100, 5, 10, 10}, false, {}},
        {{1020, 760, 10, 10}, true, {1020, 760, 4, 8}},
    };
    for (const Case& c : cases) {
        services.repaints.clear();
        window->InvalidateRect(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        ASSERT_EQ(services.repaints.size(), c.repaint ? 1u : 0u);
        if (c.repaint) {
            EXPECT_EQ(services.repaints[0], c.clipped);
        }
    }
    window->TakeDirtyRegion(taken);
    EXPECT_EQ(taken.GetRectCount(), 2);
    window->TakeDirtyRegion(taken);
    EXPECT_TRUE(taken.IsEmpty());

    window->InvalidateRect(0, 0, 100, 100);
    window->InvalidateRect(50, 50, 100, 100);
    window->TakeDirtyRegion(taken);
    EXPECT_EQ(taken.GetRectCount(), 3);
    RgnLight::Rect bounds;
    taken.GetBounds(bounds);
    EXPECT_EQ(bounds, (RgnLight::Rect{0, 0, 150, 150}));
}

TEST_F(RootWindowTest, FloatingControlsAreDrawnAfterTheTreeByZOrder)
{
    const RCPtr<Probe> a = Make(RCPtr<LControl>(left.Get()), "a", 0, 0, 20, 20, 5);
    const RCPtr<Probe> b = Make(RCPtr<LControl>(left.Get()), "b", 30, 0, 20, 20, 1);
    const RCPtr<Probe> c = Make(RCPtr<LControl>(right.Get()), "c", 0, 0, 20, 20, 5);
    const RCPtr<Probe> inner = Make(RCPtr<LControl>(a.Get()), "inner", 2, 2, 5, 5, 0);
    for (const RCPtr<Probe>& floating : {a, b, c, inner})
        floating->SetClipToParent(false);

    RCPtr<NX::LRenderContextInfo> context;
    renderer->CreateRenderContext(RectT<int>(0, 0, 300, 200), nullptr, true, context);
    RgnLight region;
    window->TakeDirtyRegion(region);
    ASSERT_FALSE(region.IsEmpty());
    journal.clear();
    renderer->RenderStart(context);
    window->Draw(region);
    EXPECT_EQ(context->stateStack.size(), 0u);
    renderer->RenderFinish(context);
    const std::vector<std::string> expected = {"root draw", "left draw", "right draw", "b draw",
                                               "a draw",    "inner draw", "c draw"};
    EXPECT_EQ(journal, expected);

    // Nothing dirty, nothing drawn.
    journal.clear();
    renderer->RenderStart(context);
    window->Draw(RgnLight());
    renderer->RenderFinish(context);
    EXPECT_TRUE(journal.empty());
}

TEST_F(RootWindowTest, TabWithOneWindowWrapsInsideItsTree)
{
    left->SetFocus(true);
    const RCPtr<NX::LKeyParam> tab(new NX::LKeyParam(NX::KeyCode::Virtual(9), true));
    window->MoveFocusToNextRootWindow(tab);
    EXPECT_NE(window->GetFocusedControl(), nullptr);
    // With another window to go to, the hook takes it.
    bool backward = false;
    LRootWindow::ApplicationHooks hooks;
    hooks.activateNext = [&backward](LRootWindow*, bool back) {
        backward = back;
        return true;
    };
    LRootWindow::SetApplicationHooks(hooks);
    window->MoveFocusToNextRootWindow(
        RCPtr<NX::LKeyParam>(new NX::LKeyParam(NX::KeyCode::Virtual(9, NX::kModShift), true)));
    EXPECT_TRUE(backward);
    LRootWindow::SetApplicationHooks(LRootWindow::ApplicationHooks());
}

} // namespace
