#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/ControlRootLink.h"
#include "ControlBase/KeyParams.h"
#include "Debug/Assert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using NX::ConstRCPtr;
using NX::IntPoint;
using NX::LControl;
using NX::LControlDescriptor;
using NX::LMouseButtonParam;
using NX::LNotification;
using NX::LNotificationDistributor;
using NX::LPointWithModifiersParam;
using NX::NXRESULT;
using NX::RCPtr;
using NX::String;
using Strings = std::vector<std::string>;

// The window side of a tree, without a display: it records what the
// controls tell it and answers with whatever the test set.
class FakeWindow : public LNotificationDistributor, public NX::IControlRootWindow {
public:
    LControl* GetFocusedControl() const override { return focused; }
    void SetFocusedControl(LControl* control) override { focused = control; }
    void OnControlUnfocused(LControl* control) override
    {
        if (focused == control)
            focused = nullptr;
    }
    uint32_t GetButtonsDown() const override { return buttons; }
    void OnControlCaptured(LControl* control) override { captor = control; }
    NXRESULT OnControlReleasedCapture(LControl* control) override
    {
        if (captor != control)
            return 1;
        captor = nullptr;
        return NX::NX_OK;
    }
    String SetCursor(const String& c) override
    {
        const String old = cursor;
        cursor = c;
        return old;
    }
    void RedoHitTest() override { ++hitTests; }
    uint64_t GetApplicationTimeMs() const override { return now; }
    bool IsReleasing() const override { return false; }
    NXRESULT ProcessTabKey(const RCPtr<NX::LKeyParam>&) override
    {
        ++tabsAtTop;
        return 1;
    }
    NXRESULT ProcessHotKey(const RCPtr<NX::LKeyParam>&) override
    {
        ++hotKeysAtTop;
        return 1;
    }
    RCPtr<LControl> HitTestAt(const IntPoint& p) override
    {
        NX::PointT<int32_t> out;
        int32_t priority = INT32_MIN;
        return top ? top->HitTest(NX::PointT<int32_t>(p.x, p.y), true, out, priority) : RCPtr<LControl>();
    }

    void InvalidateRect(const IntPoint& o, const IntPoint& size) override
    {
        dirty.push_back(std::to_string(o.x) + "," + std::to_string(o.y) + " " + std::to_string(size.x) + "x" +
                        std::to_string(size.y));
    }

    Strings dirty;
    LControl* top = nullptr;
    int tabsAtTop = 0;
    int hotKeysAtTop = 0;

    LControl* focused = nullptr;
    LControl* captor = nullptr;
    uint32_t buttons = 0;
    String cursor;
    int hitTests = 0;
    uint64_t now = 1000;
};

// Notes "sender:NID_..." for every notification it is registered for.
class Listener : public NX::LNotificationClient {
public:
    NX::NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                          const ConstRCPtr<LNotification>& n) override
    {
        const auto* control = dynamic_cast<const LControl*>(sender.Get());
        log.push_back(std::string(control ? control->GetName().GetCStr() : "?") + ":" + n->GetID());
        return 1;
    }
    void Listen(const RCPtr<LControl>& c, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            RegisterForNotification(RCPtr<LNotificationDistributor>(c.Get()), name, 0);
    }
    Strings Take()
    {
        Strings out;
        out.swap(log);
        return out;
    }
    Strings log;
};

const std::initializer_list<const char*> kConditionNames = {
    "NID_CONDITION_CHANGE",           "NID_HAS_FOCUS_CONDITION_CHANGE", "NID_CONTAINS_FOCUS_CONDITION_CHANGE",
    "NID_HOVER_CONDITION_CHANGE",     "NID_CAPTURE_CONDITION_CHANGE",   "NID_LEFT_DRAG_CONDITION_CHANGE",
    "NID_MIDDLE_DRAG_CONDITION_CHANGE", "NID_RIGHT_DRAG_CONDITION_CHANGE", "NID_ENABLED_CONDITION_CHANGE",
    "NID_VISIBLITY_CONDITION_CHANGE"};
const std::initializer_list<const char*> kPointerNames = {"NID_MOUSE_DOWN", "NID_MOUSE_UP", "NID_LEFT_CLICK",
                                                          "NID_MIDDLE_CLICK", "NID_RIGHT_CLICK"};

class MenuControl : public LControl {
public:
    using LControl::LControl;
    RCPtr<NX::LMenuDescriptor> GetContextMenu() override { return menu; }
    NXRESULT ShowContextMenu(const RCPtr<NX::LMenuDescriptor>&) override
    {
        ++menusShown;
        return NX::NX_OK;
    }
    NXRESULT CanReleaseFocus(bool) override { return refuseRelease ? 0 : 1; }
    bool IsTransparentAt(const NX::PointT<int32_t>&) override { return false; }
    NXRESULT OnCreate() override
    {
        const NXRESULT result = LControl::OnCreate();
        for (const char* name : {"NID_SAVE", "NID_CANCEL"})
            GetNotificationHandler()->AddDirectHandler(
                static_cast<NX::LNotificationHandler<LControl>::Handler>(&MenuControl::OnCommand), name);
        return result;
    }
    NX::NotificationHandlerResultCode OnCommand(const RCPtr<LNotificationDistributor>&,
                                                const ConstRCPtr<LNotification>& n)
    {
        gCommands.push_back(std::string(GetName().GetCStr()) + ":" + n->GetID());
        return 1;
    }
    NXRESULT ProcessKey(const RCPtr<NX::LKeyParam>&) override
    {
        gCommands.push_back(std::string(GetName().GetCStr()) + ":key");
        return takesKeys ? NX::NX_OK : 1;
    }
    NXRESULT OnVerticalWheel(const RCPtr<NX::LMouseWheelParam>&) override
    {
        gCommands.push_back(std::string(GetName().GetCStr()) + ":wheel");
        return takesWheel ? NX::NX_OK : 1;
    }
    static Strings gCommands;
    bool takesKeys = false;
    bool takesWheel = false;
    RCPtr<NX::LMenuDescriptor> menu;
    int menusShown = 0;
    bool refuseRelease = false;
};

RCPtr<LControl> Make(const RCPtr<LControl>& parent, const char* name, double x, double y, double w, double h,
                     bool focusable = true, bool floating = false)
{
    RCPtr<LControlDescriptor> d = LControlDescriptor::Create(String("Test.Input"), String(name), nullptr);
    d->mLayout->mClipToParent = !floating;
    d->mLayout->mXPositionAbs = x;
    d->mLayout->mYPositionAbs = y;
    d->mLayout->mXSizeAbs = w;
    d->mLayout->mYSizeAbs = h;
    d->mLayout->mTabStop = focusable ? 0 : -1;
    RCPtr<LControl> c = LControl::Create<MenuControl>(parent, d);
    if (parent)
        c->UpdateLayout();
    else
        c->SetRect(NX::PointT<double>(x, y), NX::SizeT<double>(w, h));
    return c;
}

Strings MenuControl::gCommands;

MenuControl& M(const RCPtr<LControl>& c)
{
    return dynamic_cast<MenuControl&>(*c);
}

RCPtr<LMouseButtonParam> Button(int button, int x, int y, uint32_t held)
{
    return RCPtr<LMouseButtonParam>(new LMouseButtonParam(button, IntPoint{x, y}, 0, false, held, 0));
}

RCPtr<LPointWithModifiersParam> Move(int x, int y)
{
    return RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(IntPoint{x, y}, 0, 0));
}

// page (200 x 100) holding a panel with two focusable
// fields and a focusable button beside the panel.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new FakeWindow;
        page = Make(nullptr, "page", 0, 0, 200, 100);
        page->SetRootWindow(RCPtr<NX::LRefCountedObject>(window.Get()));
        window->top = page.Get();
        panel = Make(page, "panel", 0, 0, 100, 100);
        first = Make(panel, "first", 0, 0, 50, 20);
        second = Make(panel, "second", 0, 30, 50, 20);
        button = Make(page, "button", 120, 10, 60, 20);
    }
    void TearDown() override
    {
        listener->UnregisterAll();
        page->RemoveContainedReferences();
    }
    RCPtr<FakeWindow> window;
    RCPtr<LControl> page, panel, first, second, button;
    RCPtr<Listener> listener = new Listener;
};

TEST_F(Input, ConditionWordFollowsStateAndAncestors)
{
    EXPECT_EQ(first->GetConditions(), LControl::kEnabled | LControl::kVisible);
    panel->SetEnabled(false);
    EXPECT_EQ(first->GetConditions(), LControl::kVisible) << "enabled needs every ancestor enabled";
    EXPECT_FALSE(first->IsInputEnabled());
    panel->SetEnabled(true);
    first->GetLayoutDescriptor()->mYSizeAbs = 0;
    first->UpdateLayout();
    EXPECT_EQ(first->GetConditions(), LControl::kEnabled) << "an empty control is not visible";
    EXPECT_EQ(first->GetConditionsParam()->mConditions, LControl::kEnabled) << "a size change refreshes the word";
}

struct ConditionCase {
    const char* what;
    bool forcedFirst;
    Strings expected;
};

TEST_F(Input, ConditionNotificationsFollowTheChangedBits)
{
    const ConditionCase cases[] = {
        {"hover",
         false,
         {"first:NID_CONDITION_CHANGE", "first:NID_HOVER_CONDITION_CHANGE"}},
        {"hover under forced hover changes bit 0x4 alone",
         true,
         {"first:NID_CONDITION_CHANGE"}},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(c.what);
        first->SetForcedHover(c.forcedFirst);
        listener->Listen(first, kConditionNames);
        first->OnMouseEnter();
        EXPECT_EQ(listener->Take(), c.expected);
        first->OnMouseLeave();
        first->SetForcedHover(false);
        listener->UnregisterAll();
        listener->Take();
    }
    listener->Listen(first, kConditionNames);
    first->SetForcedHover(true);
    EXPECT_EQ(listener->Take(), (Strings{"first:NID_CONDITION_CHANGE", "first:NID_HOVER_CONDITION_CHANGE"}))
        << "forced hover reports hover without the pointer";
    EXPECT_TRUE(first->GetConditions() & LControl::kHoverForNotification);
    first->SetForcedHover(true);
    EXPECT_TRUE(listener->Take().empty()) << "no change, no notification";
}

TEST_F(Input, DisablingAnAncestorTellsEveryDescendant)
{
    for (const auto& c : {panel, first, second})
        listener->Listen(c, {"NID_ENABLED_CONDITION_CHANGE"});
    page->SetEnabled(false);
    EXPECT_EQ(listener->Take(), (Strings{"panel:NID_ENABLED_CONDITION_CHANGE", "second:NID_ENABLED_CONDITION_CHANGE",
                                         "first:NID_ENABLED_CONDITION_CHANGE"}));
    for (const auto& c : {panel, first, second})
        EXPECT_FALSE(c->GetConditions() & LControl::kEnabled);
}

TEST_F(Input, FocusMarksTheOwnerAndItsAncestors)
{
    ASSERT_EQ(second->SetFocus(true), 1);
    EXPECT_TRUE(second->HasFocus());
    EXPECT_TRUE(panel->ContainsFocus());
    EXPECT_TRUE(page->ContainsFocus());
    EXPECT_EQ(window->focused, second.Get());

    listener->Listen(second, {"NID_HAS_FOCUS_CONDITION_CHANGE"});
    listener->Listen(panel, {"NID_CONTAINS_FOCUS_CONDITION_CHANGE"});
    button->SetFocus(true);
    EXPECT_TRUE(button->HasFocus());
    EXPECT_FALSE(second->HasFocus());
    EXPECT_FALSE(panel->HasOrContainsFocus());
    EXPECT_EQ(window->focused, button.Get());
    EXPECT_EQ(listener->Take(),
              (Strings{"second:NID_HAS_FOCUS_CONDITION_CHANGE", "panel:NID_CONTAINS_FOCUS_CONDITION_CHANGE"}));

    // Focusing a container goes to its first (or last) focusable child.
    panel->SetFocus(false);
    EXPECT_TRUE(second->HasFocus());
    panel->SetFocus(true);
    EXPECT_TRUE(second->HasFocus()) << "a container that holds the focus keeps it where it is";
    button->SetFocus(true);
    panel->SetFocus(true);
    EXPECT_TRUE(first->HasFocus());
}

TEST_F(Input, TheOwnerMayRefuseToLetTheFocusGo)
{
    first->SetFocus(true);
    M(first).refuseRelease = true;
    EXPECT_EQ(button->SetFocus(true), NX::NX_E_FAIL);
    EXPECT_TRUE(first->HasFocus());
    EXPECT_FALSE(button->HasFocus());
}

TEST_F(Input, HidingOrDisablingTheFocusedControlHandsTheFocusUp)
{
    second->SetNotFocusable(true);
    first->SetFocus(true);
    first->SetVisible(false);
    EXPECT_TRUE(panel->HasFocus()) << "the panel has no focusable child left";
    EXPECT_FALSE(first->HasOrContainsFocus());
    first->SetVisible(true);
    EXPECT_TRUE(first->HasFocus()) << "shown again under a focused parent, it takes the focus";
    first->SetEnabled(false);
    EXPECT_TRUE(panel->HasFocus());
    first->SetEnabled(true);
    second->SetNotFocusable(false);
    EXPECT_EQ(second->GetLayoutDescriptor()->mTabStop, 1) << "the tab stop is negated back";
    EXPECT_FALSE(panel->HasFocus());
}

TEST_F(Input, NotFocusableAncestorsStopAtAFocusIsolatedControl)
{
    panel->SetNotFocusable(true);
    EXPECT_TRUE(first->IsNotFocusable(true));
    EXPECT_FALSE(first->IsNotFocusable(false));
    EXPECT_FALSE(first->CanFocus());
    first->SetFocusIsolated(true);
    EXPECT_FALSE(first->IsNotFocusable(true));
}

TEST_F(Input, PressAndReleaseOverTheControlClicks)
{
    listener->Listen(first, kPointerNames);
    listener->Listen(first, {"NID_CAPTURE_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE"});
    first->OnMouseEnter();
    window->buttons = 1;
    ASSERT_EQ(first->ProcessMouseDown(Button(1, 5, 5, 1)), NX::NX_OK);
    EXPECT_TRUE(first->HasFocus()) << "a press focuses";
    EXPECT_EQ(window->captor, first.Get());
    EXPECT_EQ(first->GetPressPoint(), (NX::DoublePoint{5, 5}));
    window->buttons = 0;
    ASSERT_EQ(first->ProcessMouseUp(Button(1, 6, 5, 0)), NX::NX_OK);
    EXPECT_EQ(window->captor, nullptr);
    EXPECT_EQ(listener->Take(), (Strings{"first:NID_MOUSE_DOWN", "first:NID_CAPTURE_CONDITION_CHANGE",
                                         "first:NID_LEFT_DRAG_CONDITION_CHANGE", "first:NID_MOUSE_UP",
                                         "first:NID_CAPTURE_CONDITION_CHANGE", "first:NID_LEFT_DRAG_CONDITION_CHANGE",
                                         "first:NID_LEFT_CLICK"}));
}

struct ClickCase {
    const char* what;
    int button;
    bool hoveredAtRelease;
    Strings expected;
    int menus;
};

TEST_F(Input, ClicksNeedTheReleaseOverTheControl)
{
    M(second).menu = NX::LMenuDescriptor::FromPairs({{"NID_SAVE", "Save"}});
    const ClickCase cases[] = {
        {"left inside", 1, true, {"second:NID_MOUSE_DOWN", "second:NID_MOUSE_UP", "second:NID_LEFT_CLICK"}, 0},
        {"left outside", 1, false, {"second:NID_MOUSE_DOWN", "second:NID_MOUSE_UP"}, 0},
        {"middle inside", 2, true, {"second:NID_MOUSE_DOWN", "second:NID_MOUSE_UP", "second:NID_MIDDLE_CLICK"}, 0},
        {"right inside", 4, true, {"second:NID_MOUSE_DOWN", "second:NID_MOUSE_UP", "second:NID_RIGHT_CLICK"}, 1},
        {"right outside: no click, no menu", 4, false, {"second:NID_MOUSE_DOWN", "second:NID_MOUSE_UP"}, 0},
    };
    listener->Listen(second, kPointerNames);
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        M(second).menusShown = 0;
        second->OnMouseEnter();
        window->buttons = static_cast<uint32_t>(c.button);
        second->ProcessMouseDown(Button(c.button, 5, 5, window->buttons));
        if (!c.hoveredAtRelease)
            second->OnMouseLeave();
        window->buttons = 0;
        second->ProcessMouseUp(Button(c.button, 5, 5, 0));
        if (c.hoveredAtRelease)
            second->OnMouseLeave();
        EXPECT_EQ(listener->Take(), c.expected);
        EXPECT_EQ(M(second).menusShown, c.menus);
        EXPECT_FALSE(second->IsCaptured());
    }
}

struct DragCase {
    const char* what;
    int32_t threshold;
    int moveBy;
    bool dragging;
};

TEST_F(Input, APressBecomesADragPastTheThreshold)
{
    const DragCase cases[] = {
        {"no move", 1, 0, false},
        {"one pixel", 1, 1, true},
        {"below a larger threshold", 5, 4, false},
        {"at a larger threshold", 5, 5, true},
        {"threshold 0 drags at once", 0, 0, true},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(first->SetDragThreshold(c.threshold), NX::NX_OK);
        window->buttons = 1;
        first->OnMouseEnter();
        first->ProcessMouseDown(Button(1, 10, 10, 1));
        first->ProcessMouseMove(Move(10 + c.moveBy, 10));
        EXPECT_EQ((first->GetConditions() & LControl::kLeftDragging) != 0, c.dragging);
        EXPECT_EQ((first->GetConditions() & LControl::kLeftPressed) != 0, !c.dragging);
        window->buttons = 0;
        first->ProcessMouseUp(Button(1, 10, 10, 0));
        first->OnMouseLeave();
        EXPECT_EQ(first->GetConditions() & (LControl::kPressedMask | LControl::kDraggingMask), 0u);
    }
    EXPECT_EQ(first->SetDragThreshold(-1), NX::NX_E_INVALIDARG);
}

TEST_F(Input, DisabledControlsIgnoreNewPressesButFinishACapture)
{
    window->buttons = 1;
    first->OnMouseEnter();
    first->ProcessMouseDown(Button(1, 5, 5, 1));
    first->SetEnabled(false);
    window->buttons = 0;
    listener->Listen(first, kPointerNames);
    EXPECT_EQ(first->ProcessMouseUp(Button(1, 5, 5, 0)), NX::NX_OK);
    EXPECT_FALSE(first->IsCaptured());
    EXPECT_EQ(listener->Take(), (Strings{"first:NID_MOUSE_UP"})) << "no click on a disabled control";

    window->buttons = 1;
    EXPECT_EQ(first->ProcessMouseDown(Button(1, 5, 5, 1)), 1);
    EXPECT_EQ(first->ProcessMouseUp(Button(1, 5, 5, 0)), 1);
    EXPECT_FALSE(first->IsCaptured());
    EXPECT_TRUE(listener->Take().empty());
}

TEST_F(Input, BadPointerParametersAreRefused)
{
    const auto asserts = NX::GetAssertionCount();
    EXPECT_EQ(first->ProcessMouseDown(nullptr), NX::NX_E_INVALIDARG);
    EXPECT_EQ(first->ProcessMouseDown(Button(3, 0, 0, 3)), NX::NX_E_INVALIDARG);
    EXPECT_EQ(first->ProcessMouseUp(nullptr), NX::NX_E_INVALIDARG);
    EXPECT_EQ(first->ProcessMouseUp(Button(8, 0, 0, 0)), NX::NX_E_INVALIDARG);
    EXPECT_EQ(first->ProcessClick(Button(3, 0, 0, 0)), NX::NX_E_INVALIDARG);
    EXPECT_EQ(NX::GetAssertionCount(), asserts + 5);
    window->buttons = 0;
    EXPECT_EQ(first->SetCapture(1, IntPoint{}), 1) << "a button capture needs that button held";
    EXPECT_EQ(first->SetCapture(0, IntPoint{}), NX::NX_OK);
    EXPECT_EQ(first->SetCapture(0, IntPoint{}), 1) << "already captured";
    EXPECT_EQ(first->ReleaseCapture(), NX::NX_OK);
}

TEST_F(Input, LosingCaptureAwayFromThePointerRedoesTheHitTest)
{
    window->buttons = 1;
    first->OnMouseEnter();
    first->ProcessMouseDown(Button(1, 5, 5, 1));
    first->OnMouseLeave();
    const int before = window->hitTests;
    window->buttons = 0;
    first->ProcessMouseUp(Button(1, 5, 5, 0));
    EXPECT_EQ(window->hitTests, before + 1);
}

TEST_F(Input, OwnCursorShowsWhileHovered)
{
    window->cursor = String("UI_CURSOR_ARROW");
    first->SetCursor(String("UI_CURSOR_HAND"));
    EXPECT_TRUE(window->cursor == "UI_CURSOR_ARROW");
    first->OnMouseEnter();
    EXPECT_TRUE(window->cursor == "UI_CURSOR_HAND");
    first->SetCursor(String("UI_CURSOR_SIZE_WE"));
    EXPECT_TRUE(window->cursor == "UI_CURSOR_SIZE_WE") << "a change while hovered shows at once";
    first->OnMouseLeave();
    EXPECT_TRUE(window->cursor == "UI_CURSOR_ARROW");
}

struct ValueCase {
    const char* what;
    double set;
    double stored;
    bool asserts;
    bool notifies;
};

TEST_F(Input, SetValueClampsAndSendsOnlyChanges)
{
    const ValueCase cases[] = {
        {"in range", 0.25, 0.25, false, true},
        {"same value", 0.25, 0.25, false, false},
        {"above", 1.5, 1.0, true, true},
        {"below", -2.0, 0.0, true, true},
        {"not a number", std::nan(""), 0.0, true, false},
    };
    listener->Listen(first, {"NID_VALUE_CHANGE"});
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto asserts = NX::GetAssertionCount();
        EXPECT_EQ(first->SetValue(c.set), c.stored);
        EXPECT_EQ(NX::GetAssertionCount() > asserts, c.asserts);
        EXPECT_EQ(listener->Take().size(), c.notifies ? 1u : 0u);
    }
}

TEST_F(Input, ValueRangesMapBothWays)
{
    EXPECT_EQ(first->SetValueRange(1, 0.0, 10.0), NX::NX_E_INVALIDARG) << "a logarithmic range needs a positive minimum";
    EXPECT_EQ(first->SetValueRange(2, 1.0, 10.0), NX::NX_E_INVALIDARG);
    ASSERT_EQ(first->SetValueRange(0, 5.0, 5.0), NX::NX_OK);
    EXPECT_EQ(first->ValueToNormalized(5.0), 0.0);
    ASSERT_EQ(first->SetValueRange(0, 10.0, -10.0), NX::NX_OK);
    EXPECT_EQ(first->ValueToNormalized(-20.0), 1.0) << "a reversed range clamps into [max, min]";
    EXPECT_EQ(first->NormalizedToValue(0.25), 5.0);
    ASSERT_EQ(first->SetValueRange(1, 10.0, 1000.0), NX::NX_OK);
    EXPECT_NEAR(first->NormalizedToValue(0.5), 100.0, 1e-9);
    EXPECT_NEAR(first->ValueToNormalized(100.0), 0.5, 1e-12);
    EXPECT_NEAR(first->ValueToNormalized(1.0), 0.0, 1e-12);
}

TEST_F(Input, LinkedValuesFollowTheirSender)
{
    EXPECT_EQ(second->LinkValue(RCPtr<LNotificationDistributor>(first.Get()), "NID_VALUE_CHANGE"), 1);
    first->SetValue(0.75);
    EXPECT_EQ(second->GetValue(), 0.75);
    EXPECT_EQ(second->UnlinkValue(RCPtr<LNotificationDistributor>(first.Get()), "NID_VALUE_CHANGE"), 1);
    first->SetValue(0.5);
    EXPECT_EQ(second->GetValue(), 0.75);
    EXPECT_EQ(second->LinkValue(nullptr, "NID_VALUE_CHANGE"), NX::NX_E_INVALIDARG);
}

TEST_F(Input, IdleRequestsAreCounted)
{
    const RCPtr<LNotificationDistributor> source(window.Get());
    first->RequestIdle();
    first->RequestIdle();
    first->ReleaseIdle();
    ASSERT_TRUE(first->GetNotificationHandler());
    EXPECT_TRUE(first->GetNotificationHandler()->HasHandler(source, "NID_IDLE"));
    first->ReleaseIdle();
    EXPECT_FALSE(first->GetNotificationHandler()->HasHandler(source, "NID_IDLE"));
}

TEST(InputWithoutWindow, IdleRequestedBeforeTheWindowTakesEffectWithIt)
{
    const RCPtr<LControl> top = Make(nullptr, "top", 0, 0, 10, 10);
    const RCPtr<LControl> child = Make(top, "child", 0, 0, 5, 5);
    EXPECT_EQ(child->RequestIdle(), NX::NX_OK);
    const RCPtr<FakeWindow> window = new FakeWindow;
    top->SetRootWindow(RCPtr<NX::LRefCountedObject>(window.Get()));
    const RCPtr<LNotificationDistributor> source(window.Get());
    ASSERT_TRUE(child->GetNotificationHandler());
    EXPECT_TRUE(child->GetNotificationHandler()->HasHandler(source, "NID_IDLE"));
    child->ReleaseIdle();
    top->RemoveContainedReferences();
}

RCPtr<NX::LKeyParam> Key(const NX::KeyCode& key)
{
    return RCPtr<NX::LKeyParam>(new NX::LKeyParam(key, true));
}

const NX::KeyCode kSaveKey = NX::KeyCode::Virtual(13, NX::kModCtrl);
const NX::KeyCode kEscape = NX::KeyCode::Virtual(27, 0);
const NX::KeyCode kTab = NX::KeyCode::Virtual(9, 0);

// The input tree with hot keys from a string table: first binds Ctrl+Return
// to NID_SAVE, second binds Escape to NID_CANCEL.
class Keys : public Input {
protected:
    void SetUp() override
    {
        RCPtr<NX::LControlFactory> factory(new NX::LControlFactory(String("Bench")));
        factory->BeginStringParse(9);
        const std::string xml = "<Root>"
                                "<StringTable ID='Test.Input|first'><String ID='LHK.NID_SAVE'>"
                                "<Locale LCID='9'>Ctrl+VKEY_RETURN</Locale></String></StringTable>"
                                "<StringTable ID='Test.Input|second'><String ID='LHK.NID_CANCEL'>"
                                "<Locale LCID='9'>VKEY_ESCAPE</Locale></String></StringTable></Root>";
        ASSERT_EQ(factory->Parse(xml.c_str(), static_cast<uint32_t>(xml.size())), NX::NX_OK);
        NX::LControlFactory::Install(factory);
        Input::SetUp();
        MenuControl::gCommands.clear();
    }
    void TearDown() override
    {
        Input::TearDown();
        NX::LControlFactory::Install(nullptr);
    }
};

TEST_F(Keys, HotKeysComeFromTheStringTable)
{
    EXPECT_TRUE(first->HasHotKeyFor("NID_SAVE"));
    EXPECT_FALSE(first->HasHotKeyFor("NID_CANCEL"));
    EXPECT_TRUE(first->GetFirstKeyFor("NID_SAVE") == kSaveKey);
    EXPECT_EQ(first->GetFirstKeyFor("NID_CANCEL").code, NX::kKeyInvalidBit);
}

TEST_F(Keys, AKeyGoesToOwnHotKeysThenProcessKeyThenSiblingsThenTheWindow)
{
    M(first).takesKeys = true;
    first->DispatchKey(Key(kSaveKey));
    EXPECT_EQ(MenuControl::gCommands, (Strings{"first:NID_SAVE"})) << "the hot key is tried before ProcessKey";
    MenuControl::gCommands.clear();

    M(first).takesKeys = false;
    first->DispatchKey(Key(kEscape));
    EXPECT_EQ(MenuControl::gCommands, (Strings{"first:key", "second:NID_CANCEL"}))
        << "a sibling's hot key takes what the focused control left";
    EXPECT_EQ(window->hotKeysAtTop, 0);
    MenuControl::gCommands.clear();

    first->DispatchKey(Key(NX::KeyCode::Virtual(27, NX::kModAlt)));
    EXPECT_EQ(MenuControl::gCommands, (Strings{"first:key"}));
    EXPECT_EQ(window->hotKeysAtTop, 1) << "nobody in the tree took it";
    second->SetEnabled(false);
    first->DispatchKey(Key(kEscape));
    EXPECT_EQ(window->hotKeysAtTop, 2) << "a disabled sibling's hot keys are off";
}

struct TabCase {
    const char* what;
    const char* from;
    NX::KeyCode key;
    const char* to;
};

TEST_F(Keys, TabMovesTheFocusInsideItsGroupAndCtrlTabLeavesIt)
{
    const TabCase cases[] = {
        {"forward", "first", kTab, "second"},
        {"forward wraps inside the group", "second", kTab, "first"},
        {"backward wraps", "first", NX::KeyCode::Virtual(9, NX::kModShift), "second"},
        {"Ctrl+Tab goes to the next group", "second", NX::KeyCode::Virtual(9, NX::kModCtrl), "button"},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RCPtr<LControl> from = panel->FindChild(String(c.from));
        ASSERT_TRUE(from);
        from->SetFocus(true);
        from->DispatchKey(Key(c.key));
        ASSERT_TRUE(window->focused);
        EXPECT_EQ(std::string(window->focused->GetName().GetCStr()), c.to);
    }
}

TEST_F(Keys, AControlThatWantsTabKeepsIt)
{
    RCPtr<LControlDescriptor> d = LControlDescriptor::Create(String("Test.Input"), String("editor"), nullptr);
    d->mLayout->mXSizeAbs = 10;
    d->mLayout->mYSizeAbs = 10;
    d->SetCreateParam("WANTS_TAB", "True");
    const RCPtr<LControl> editor = LControl::Create<MenuControl>(page, d);
    editor->UpdateLayout();
    editor->SetFocus(true);
    editor->DispatchKey(Key(kTab));
    EXPECT_EQ(window->focused, editor.Get());
    EXPECT_EQ(window->tabsAtTop, 0);
}

struct DirtyCase {
    const char* what;
    double x, y, w, h;
    bool floating;
    std::string expected;
};

TEST_F(Input, HidingAControlReportsItsAreaClippedByItsAncestors)
{
    const DirtyCase cases[] = {
        {"inside the panel", 10, 40, 20, 10, false, "10,40 20x10"},
        {"past the panel's right edge", 80, 5, 40, 10, false, "80,5 20x10"},
        {"floating, not clipped", 80, 5, 40, 10, true, "80,5 40x10"},
        {"wholly outside", 150, 5, 10, 10, false, ""},
    };
    for (const DirtyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RCPtr<LControl> child = Make(panel, "child", c.x, c.y, c.w, c.h, true, c.floating);
        window->dirty.clear();
        // A floating control is reported once more as its own floating part; the window unites them.
        const auto distinct = [&] {
            Strings d = window->dirty;
            d.erase(std::unique(d.begin(), d.end()), d.end());
            window->dirty.clear();
            return d;
        };
        child->SetVisible(false);
        EXPECT_EQ(distinct(), c.expected.empty() ? Strings{} : Strings{c.expected});
        child->SetVisible(true);
        EXPECT_EQ(distinct(), c.expected.empty() ? Strings{} : Strings{c.expected}) << "showing it reports it again";
        panel->GetChildren().Remove(child);
    }
}

TEST_F(Input, AWheelPastAFloatingPopupReachesWhatIsBehindIt)
{
    // The popup hangs from the panel over the button.
    const RCPtr<LControl> popup = Make(panel, "popup", 90, 0, 100, 60, true, true);
    M(panel).takesWheel = true;
    M(button).takesWheel = true;
    MenuControl::gCommands.clear();
    const RCPtr<NX::LMouseWheelParam> wheel(new NX::LMouseWheelParam(IntPoint{40, 20}, 0, 0));
    EXPECT_EQ(popup->ProcessVerticalWheel(wheel), NX::NX_OK);
    EXPECT_EQ(MenuControl::gCommands, (Strings{"popup:wheel", "button:wheel"}));
    MenuControl::gCommands.clear();
    EXPECT_EQ(second->ProcessVerticalWheel(wheel), NX::NX_OK);
    EXPECT_EQ(MenuControl::gCommands, (Strings{"second:wheel", "panel:wheel"})) << "clipped controls go to their parent";
    EXPECT_EQ(second->ProcessVerticalWheel(nullptr), static_cast<NXRESULT>(-1));
}

} // namespace
