// The button's clicks, values, radio groups, looks, simulated clicks and
// auto-repeat, on a control tree under a window without a display whose
// clock the test moves.
#include "Controls/Button.h"

#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/ControlRootLink.h"
#include "ControlBase/KeyParams.h"
#include "ControlBase/Look.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace NX;
using Strings = std::vector<std::string>;

class FakeWindow : public LNotificationDistributor, public IControlRootWindow {
public:
    LControl* GetFocusedControl() const override { return focused; }
    void SetFocusedControl(LControl* control) override { focused = control; }
    void OnControlUnfocused(LControl* control) override
    {
        if (focused == control)
            focused = nullptr;
    }
    uint32_t GetButtonsDown() const override { return 0; }
    void OnControlCaptured(LControl*) override {}
    NXRESULT OnControlReleasedCapture(LControl*) override { return NX_OK; }
    String SetCursor(const String&) override { return String(); }
    void RedoHitTest() override {}
    uint64_t GetApplicationTimeMs() const override { return now; }
    bool IsReleasing() const override { return false; }
    NXRESULT ProcessTabKey(const RCPtr<LKeyParam>&) override { return 1; }
    NXRESULT ProcessHotKey(const RCPtr<LKeyParam>&) override { return 1; }
    RCPtr<LControl> HitTestAt(const IntPoint&) override { return RCPtr<LControl>(); }
    void InvalidateRect(const IntPoint&, const IntPoint&) override {}

    // One idle pass at the given time.
    void IdleAt(uint64_t ms)
    {
        now = ms;
        SendNotification(LNotification::Create("NID_IDLE", RCPtr<LRefCountedObject>()));
    }

    LControl* focused = nullptr;
    uint64_t now = 1000;
};

// Notes "name:NID_..." for every notification of the buttons it listens to.
class Listener : public LNotificationClient {
public:
    NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const ConstRCPtr<LNotification>& n) override
    {
        const auto* control = dynamic_cast<const LControl*>(sender.Get());
        log.push_back(std::string(control ? control->GetName().GetCStr() : "?") + ":" + n->GetID());
        return 1;
    }
    void Listen(const RCPtr<LControl>& c)
    {
        for (const char* name : {"NID_LEFT_CLICK", "NID_VALUE_CHANGE", "NID_BUTTON_AUTOREPEAT"})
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

struct Fixture {
    Fixture()
    {
        page = LControl::Create<LControl>(RCPtr<LControl>(), LControlDescriptor::Create(String("Page"), String("page"), nullptr));
        page->SetRootWindow(RCPtr<LRefCountedObject>(static_cast<LNotificationDistributor*>(window.Get())));
        page->SetNotFocusable(false);
        page->SetVisible(true);
        page->SetRect(PointT<double>(0.0, 0.0), SizeT<double>(100.0, 100.0));
    }
    ~Fixture()
    {
        page->RemoveContainedReferences();
        window->RemoveAllClients();
    }

    // A button with the create parameters given as "KEY=value" pairs and
    // lookCount looks.
    RCPtr<LButton> Add(const char* name, std::initializer_list<std::pair<const char*, const char*>> params = {},
                       int lookCount = 14)
    {
        const RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(String("Framework.Button"), String(name), nullptr);
        for (const auto& [key, value] : params)
            descriptor->SetCreateParam(key, value);
        const RCPtr<LControl> made = LControl::Create<LButton>(page, descriptor);
        RCPtr<LButton> button(dynamic_cast<LButton*>(made.Get()));
        button->SetNotFocusable(false);
        button->SetVisible(true);
        button->SetRect(PointT<double>(0.0, 0.0), SizeT<double>(10.0, 10.0));
        for (int i = 0; i < lookCount; ++i)
            button->AddLook(LLook::Create(RCPtr<LLookDescriptor>(new LLookDescriptor(String("look"))), false));
        button->UpdateLook();
        listener->Listen(made);
        return button;
    }

    RCPtr<FakeWindow> window{new FakeWindow};
    RCPtr<Listener> listener{new Listener};
    RCPtr<LControl> page;
};

RCPtr<LKeyParam> Key(uint32_t code)
{
    KeyCode key;
    key.code = code;
    return RCPtr<LKeyParam>(new LKeyParam(key, true));
}

RCPtr<LMouseButtonParam> LeftClick() { return RCPtr<LMouseButtonParam>(new LMouseButtonParam(1, IntPoint{2, 2}, 0, false, 0, 0)); }

TEST(NXButton, ClicksChangeTheValueAsTheCreateParametersSay)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<const char*, const char*>> params;
        std::vector<double> valuesAfterClicks;
        int valueChanges;
    };
    const Case cases[] = {
        {"push button", {}, {0, 0, 0}, 0},
        {"toggle", {{"AUTO_VALUE_SET", "true"}}, {1, 0, 1}, 3},
        {"only lower-case true counts", {{"AUTO_VALUE_SET", "True"}}, {0, 0, 0}, 0},
        {"\"1\" is not true either", {{"AUTO_VALUE_SET", "1"}}, {0, 0, 0}, 0},
        {"radio stays on", {{"AUTO_VALUE_SET", "true"}, {"IS_RADIO", "true"}}, {1, 1, 1}, 1},
        {"radio without auto value is a push button", {{"IS_RADIO", "true"}}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        const RCPtr<LButton> button = f.Add("b", c.params);
        for (size_t i = 0; i < c.valuesAfterClicks.size(); ++i) {
            button->ProcessLeftClick(LeftClick());
            EXPECT_EQ(button->GetValue(), c.valuesAfterClicks[i]) << c.what << " click " << i;
        }
        int clicks = 0, changes = 0;
        for (const std::string& line : f.listener->Take()) {
            clicks += line == "b:NID_LEFT_CLICK";
            changes += line == "b:NID_VALUE_CHANGE";
        }
        EXPECT_EQ(clicks, static_cast<int>(c.valuesAfterClicks.size())) << c.what;
        EXPECT_EQ(changes, c.valueChanges) << c.what;
    }
}

TEST(NXButton, ARadioButtonTurnedOnSwitchesItsRadioSiblingsOff)
{
    Fixture f;
    const auto radio = std::initializer_list<std::pair<const char*, const char*>>{{"AUTO_VALUE_SET", "true"}, {"IS_RADIO", "true"}};
    const RCPtr<LButton> a = f.Add("a", radio), b = f.Add("b", radio), c = f.Add("c", radio);
    const RCPtr<LButton> plain = f.Add("plain", {{"AUTO_VALUE_SET", "true"}});
    plain->SetChecked(true);
    f.listener->Take();

    struct Step {
        const char* what;
        int action; // 0 SetChecked(true) on target, 1 click on target, 2 SetValue(0.7) on target
        LButton* target;
        const char* on; // which of a, b, c is on afterwards
        Strings notes;
    };
    const Step steps[] = {
        {"checked through the program", 0, a.Get(), "a", {"a:NID_VALUE_CHANGE"}},
        {"clicked", 1, c.Get(), "c", {"a:NID_VALUE_CHANGE", "c:NID_VALUE_CHANGE", "c:NID_LEFT_CLICK"}},
        {"clicking the one that is on changes nothing", 1, c.Get(), "c", {"c:NID_LEFT_CLICK"}},
        {"any value from one half up is on", 2, b.Get(), "b", {"c:NID_VALUE_CHANGE", "b:NID_VALUE_CHANGE"}},
    };
    for (const Step& s : steps) {
        if (s.action == 0)
            s.target->SetChecked(true);
        else if (s.action == 1)
            s.target->ProcessLeftClick(LeftClick());
        else
            s.target->SetValue(0.7);
        std::string on;
        for (const auto* button : {a.Get(), b.Get(), c.Get()})
            if (button->IsOn())
                on += button->GetName().Narrow();
        EXPECT_EQ(on, s.on) << s.what;
        EXPECT_EQ(f.listener->Take(), s.notes) << s.what;
        EXPECT_TRUE(plain->IsOn()) << s.what << ": not a radio button, not in the group";
    }
    // Turned off, a group may have none on.
    EXPECT_FALSE(b->SetChecked(false));
    EXPECT_FALSE(a->IsOn() || b->IsOn() || c->IsOn());
}

TEST(NXButton, TheLookFollowsValueFocusHoverAndEnabling)
{
    struct Case {
        const char* what;
        bool on, focus, hover, disabled, passive;
        int look;
    };
    const Case cases[] = {
        {"normal", false, false, false, false, false, 0},
        {"hover", false, false, true, false, false, 1},
        {"focus", false, true, false, false, false, 3},
        {"focus and hover", false, true, true, false, false, 4},
        {"disabled", false, false, true, true, false, 6},
        {"on", true, false, false, false, false, 7},
        {"on, hover", true, false, true, false, false, 8},
        {"on, focus, hover", true, true, true, false, false, 11},
        {"on, disabled", true, true, false, true, false, 13},
        {"passive keeps its owner's look", true, true, true, false, true, 5},
    };
    for (const Case& c : cases) {
        Fixture f;
        const RCPtr<LButton> button = f.Add("b");
        f.Add("other"); // somewhere for the focus to be when the button has none
        if (c.passive) {
            button->SetLook(5);
            button->mPassive = true;
        }
        button->SetChecked(c.on);
        if (c.focus)
            button->SetFocus(true);
        if (c.hover)
            button->OnMouseEnter();
        if (c.disabled)
            button->SetEnabled(false);
        EXPECT_EQ(button->GetCurrentLookIndex(), c.look) << c.what;
        EXPECT_EQ(button->ContainsPoint(PointT<int32_t>(2, 2)), !c.passive) << c.what;
    }
}

TEST(NXButton, ReturnShowsThePressedLookAndClicksOnceTheClickDurationPassed)
{
    Fixture f;
    const RCPtr<LButton> button = f.Add("b", {{"AUTO_VALUE_SET", "true"}});
    struct Step {
        const char* what;
        int action; // 0 Return at the time, 1 idle pass at the time, 2 another key
        uint64_t ms;
        int look;
        Strings notes;
    };
    const Step steps[] = {
        {"another key is not taken", 2, 1000, 0, {}},
        {"pressed at once, focused", 0, 1000, 2, {}},
        {"too early", 1, 1149, 2, {}},
        {"after the duration: one click", 1, 1151, 10, {"b:NID_VALUE_CHANGE", "b:NID_LEFT_CLICK"}},
        {"the idle request is gone", 1, 1400, 10, {}},
        {"again, on", 0, 2000, 9, {}},
        {"a second Return delivers the first click", 0, 2050, 2, {"b:NID_VALUE_CHANGE", "b:NID_LEFT_CLICK"}},
        {"", 1, 2150, 2, {}},
        {"and its own after its duration", 1, 2201, 10, {"b:NID_VALUE_CHANGE", "b:NID_LEFT_CLICK"}},
    };
    for (const Step& s : steps) {
        if (s.action == 1) {
            f.window->IdleAt(s.ms);
        } else {
            f.window->now = s.ms;
            EXPECT_EQ(button->ProcessKey(Key(s.action == 0 ? 0x200D0000 : 0x20200000)), s.action == 0 ? NX_OK : 1)
                << s.what;
        }
        EXPECT_EQ(button->GetCurrentLookIndex(), s.look) << s.what;
        EXPECT_EQ(f.listener->Take(), s.notes) << s.what;
    }
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
    EXPECT_TRUE(button->HasFocus());
}

TEST(NXButton, ASimulatedClickNotificationIsIgnoredWhileDisabled)
{
    for (const bool enabled : {true, false}) {
        Fixture f;
        const RCPtr<LButton> button = f.Add("b");
        button->SetEnabled(enabled);
        button->ProcessNotification(RCPtr<LNotificationDistributor>(),
                                    ConstRCPtr<LNotification>(LNotification::Create("NID_SIMULATE_CLICK", RCPtr<LRefCountedObject>())));
        EXPECT_EQ(button->IsClickInProgress(), enabled);
        f.window->IdleAt(2000);
        EXPECT_EQ(f.listener->Take(), enabled ? Strings{"b:NID_LEFT_CLICK"} : Strings{});
        EXPECT_EQ(button->GetCurrentLookIndex(), enabled ? 3 : 6);
    }
}

TEST(NXButton, HoldingAnAutoRepeatButtonStepsAfterTheDelayThenAtTheInterval)
{
    Fixture f;
    const RCPtr<LButton> button = f.Add("b");
    button->mAutoRepeat = true;
    constexpr uint32_t kPressedInside = LControl::kLeftPressed | LControl::kCaptured | LControl::kHoverForNotification;
    constexpr uint32_t kPressedOutside = LControl::kLeftPressed | LControl::kCaptured;
    uint32_t conditions = 0;
    const auto change = [&](uint32_t next) {
        button->ProcessConditionChange(RCPtr<LConditionsParam>(new LConditionsParam(conditions, next, DoublePoint{})));
        conditions = next;
    };
    // The idle pass tests the live hover flag: entering and leaving move it.
    const auto hover = [&](bool inside) {
        if (inside)
            button->OnMouseEnter();
        else
            button->OnMouseLeave();
    };

    struct Step {
        const char* what;
        int action; // 0 press inside, 1 idle, 2 pointer leaves, 3 pointer comes back, 4 release
        uint64_t ms;
        int steps;
    };
    const Step steps[] = {
        {"the press is the first step", 0, 1000, 1},
        {"delay not over", 1, 1200, 0},
        {"after the delay", 1, 1301, 1},
        {"interval not over", 1, 1350, 0},
        {"after the interval", 1, 1402, 1},
        {"a late pass does not catch up", 1, 1750, 1},
        {"outside: paused", 2, 1760, 0},
        {"", 1, 2500, 0},
        {"back inside: no burst", 3, 3000, 0},
        {"", 1, 3040, 0},
        {"", 1, 3101, 1},
        {"released: stopped", 4, 3200, 0},
        {"", 1, 4000, 0},
    };
    for (const Step& s : steps) {
        f.window->now = s.ms;
        switch (s.action) {
        case 0:
            hover(true);
            conditions = LControl::kHoverForNotification;
            change(kPressedInside);
            break;
        case 1:
            f.window->IdleAt(s.ms);
            break;
        case 2:
            hover(false);
            change(kPressedOutside);
            break;
        case 3:
            hover(true);
            change(kPressedInside);
            break;
        case 4:
            change(0);
            break;
        }
        int count = 0;
        for (const std::string& line : f.listener->Take())
            count += line == "b:NID_BUTTON_AUTOREPEAT";
        EXPECT_EQ(count, s.steps) << s.what << " at " << s.ms;
    }
    EXPECT_FALSE(button->IsRepeating());
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
}

TEST(NXButton, AMissingLookLeavesThePreviousOne)
{
    Fixture f;
    const RCPtr<LButton> button = f.Add("b", {}, 7);
    EXPECT_EQ(button->GetCurrentLookIndex(), 0);
    button->SetChecked(true); // look 7 does not exist
    EXPECT_EQ(button->GetCurrentLookIndex(), 0);
    EXPECT_TRUE(button->IsOn());
}

} // namespace
