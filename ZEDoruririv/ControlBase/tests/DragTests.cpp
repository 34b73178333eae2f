// Dragging on a tree without a display: pointer input goes straight to the
// controls on a clock the test sets, and idle passes come from the window's
// "NID_IDLE", so only animations that hold an idle request move.
#include "ControlBase/Control.h"
#include "ControlBase/tests/FakeRootWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NX::IntPoint;
using NX::LControl;
using NX::LControlDescriptor;
using NX::PointT;
using NX::RCPtr;
using NX::RectT;
using NX::String;
using Strings = std::vector<std::string>;

Strings gJournal;

class Draggable : public LControl {
public:
    Draggable(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
    void ProcessConditionChange(const RCPtr<NX::LConditionsParam>& p) override
    {
        if ((p->mConditions & kLeftPressed) && !(p->mPreviousConditions & kLeftPressed) && mode != 0)
            SetDragMode(mode, flags);
    }
    bool IsTransparentAt(const PointT<int32_t>&) override { return false; }
    RectT<double> GetScrollRange() const override { return range; }
    bool AcceptsDrop(const RCPtr<LControl>&) override { return accepts; }
    void OnDragEnter(const RCPtr<LControl>&) override { Log("enter"); }
    void OnDragOver(const RCPtr<LControl>&, const IntPoint& p) override
    {
        Log("over " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnDragLeave(const RCPtr<LControl>&) override { Log("leave"); }
    NX::NXRESULT OnDrop(const RCPtr<LControl>&) override
    {
        Log("drop");
        return NX::NX_OK;
    }
    NX::NXRESULT ProcessMouseDown(const RCPtr<NX::LMouseButtonParam>& p) override
    {
        Log("down " + std::to_string(p->mPoint.x) + "," + std::to_string(p->mPoint.y));
        return LControl::ProcessMouseDown(p);
    }
    void DelayChildPresses() { mDelaysChildPress = true; }
    void Log(const std::string& what) { gJournal.push_back(std::string(GetName().GetCStr()) + " " + what); }

    int32_t mode = 0;
    uint32_t flags = 0;
    bool accepts = false;
    RectT<double> range{0, 0, 4503599627370496.0, 4503599627370496.0};
};

Draggable& D(const RCPtr<LControl>& c)
{
    return dynamic_cast<Draggable&>(*c);
}

// page 400 x 300 holds area (0, 0, 200, 100) with knob (10, 10, 20, 20).
class Drag : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new nxtest::FakeRootWindow;
        page = Make(nullptr, "page", 0, 0, 400, 300);
        page->SetRootWindow(RCPtr<NX::LRefCountedObject>(window.Get()));
        window->top = page.Get();
        area = Make(page, "area", 0, 0, 200, 100);
        knob = Make(area, "knob", 10, 10, 20, 20);
        gJournal.clear();
    }
    void TearDown() override { page->RemoveContainedReferences(); }

    static RCPtr<LControl> Make(const RCPtr<LControl>& parent, const char* name, double x, double y, double w,
                                double h)
    {
        RCPtr<LControlDescriptor> d = LControlDescriptor::Create(String("Test.Drag"), String(name), nullptr);
        d->mLayout->mXPositionAbs = x;
        d->mLayout->mYPositionAbs = y;
        d->mLayout->mXSizeAbs = w;
        d->mLayout->mYSizeAbs = h;
        RCPtr<LControl> c = LControl::Create<Draggable>(parent, d);
        if (parent)
            c->UpdateLayout();
        else
            c->SetRect(PointT<double>(x, y), NX::SizeT<double>(w, h));
        return c;
    }

    // Points in the control's parent's content coordinates, as a finger sees them.
    static IntPoint Local(const RCPtr<LControl>& c, int x, int y)
    {
        return IntPoint{x - static_cast<int>(c->GetRect().x), y - static_cast<int>(c->GetRect().y)};
    }
    void Press(const RCPtr<LControl>& c, int x, int y, uint64_t at)
    {
        window->now = at;
        window->buttons = 1;
        c->ProcessMouseDown(RCPtr<NX::LMouseButtonParam>(new NX::LMouseButtonParam(1, Local(c, x, y), 0, false, 1, 0)));
    }
    void MoveTo(const RCPtr<LControl>& c, int x, int y, uint64_t at)
    {
        window->now = at;
        const PointT<double> origin = c->GetParent() ? c->GetParent()->GetGlobalOrigin() : PointT<double>();
        window->pointer = IntPoint{x + static_cast<int>(origin.x), y + static_cast<int>(origin.y)};
        c->ProcessMouseMove(RCPtr<NX::LPointWithModifiersParam>(new NX::LPointWithModifiersParam(Local(c, x, y), 0, 0)));
    }
    void Release(const RCPtr<LControl>& c, int x, int y, uint64_t at)
    {
        window->now = at;
        window->buttons = 0;
        c->ProcessMouseUp(RCPtr<NX::LMouseButtonParam>(new NX::LMouseButtonParam(1, Local(c, x, y), 0, false, 0, 0)));
    }
    void Idle(uint64_t at)
    {
        window->now = at;
        window->SendNotification(NX::LNotification::Create("NID_IDLE"));
    }

    RCPtr<nxtest::FakeRootWindow> window;
    RCPtr<LControl> page, area, knob;
};

struct MoveCase {
    const char* what;
    int32_t mode;
    uint32_t flags;
    IntPoint press;
    IntPoint to;
    RectT<double> expected;
};

TEST_F(Drag, MovesAndResizesStayInsideTheParentsVisibleArea)
{
    const MoveCase cases[] = {
        {"move, horizontal only", 2, 1, {15, 15}, {55, 35}, {50, 10, 20, 20}},
        {"move both ways", 2, 3, {15, 15}, {55, 35}, {50, 30, 20, 20}},
        {"move stops with the press point at the right edge", 2, 3, {15, 15}, {500, 15}, {195, 10, 20, 20}},
        {"move stops at the top edge", 2, 2, {15, 15}, {15, -40}, {10, -5, 20, 20}},
        {"right edge grows the width", 4, 4, {29, 15}, {59, 15}, {10, 10, 50, 20}},
        {"right edge dragged far left keeps a width of 1", 4, 4, {29, 15}, {-300, 15}, {10, 10, 1, 20}},
        {"left edge dragged far right keeps a width of 1", 4, 8, {10, 15}, {300, 15}, {29, 10, 1, 20}},
        {"bottom edge", 4, 0x20, {15, 29}, {15, 49}, {10, 10, 20, 40}},
        {"top edge moves and shrinks", 4, 0x10, {15, 10}, {15, 25}, {10, 25, 20, 5}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        knob->SetLayoutPosition({0.0f, 1, String(), 0.0f, 10.0, false}, {2, String(), 0.0f, 20.0},
                                {0.0f, 1, String(), 0.0f, 10.0, false}, {2, String(), 0.0f, 20.0});
        D(knob).mode = c.mode;
        D(knob).flags = c.flags;
        Press(knob, c.press.x, c.press.y, 1000);
        MoveTo(knob, c.to.x, c.to.y, 1010);
        EXPECT_EQ(knob->GetRect(), c.expected);
        Release(knob, c.to.x, c.to.y, 1020);
        EXPECT_EQ(knob->GetRect(), c.expected) << "the release keeps the place";
    }
}

// Near the parent's edge the parent scrolls by itself at 15 pixels per
// second for every pixel past the start of the 30-pixel zone, plus one.
TEST_F(Drag, AMoveNearTheParentsEdgeScrollsItAndTheDraggedControlFollows)
{
    D(area).range = RectT<double>(0, 0, 300, 0);
    D(knob).mode = 3;
    D(knob).flags = 3;
    Press(knob, 15, 15, 1000);
    MoveTo(knob, 190, 50, 1010); // 20 pixels into the right zone, vertically in the middle
    EXPECT_EQ(knob->GetRect(), RectT<double>(185, 45, 20, 20));
    ASSERT_TRUE(area->IsScrollAnimated(0));
    EXPECT_EQ(area->GetScrollVelocity(0), 315.0);
    EXPECT_FALSE(area->IsScrollAnimated(1));

    Idle(1210);
    EXPECT_EQ(area->GetScrollOffset().x, 63.0);
    EXPECT_EQ(knob->GetRect().x, 248.0) << "the dragged control keeps up with the scrolled content";
    EXPECT_EQ(knob->GetGlobalOrigin().x, 185.0) << "and stays under the finger";

    Release(knob, 190, 50, 1220);
    EXPECT_FALSE(area->IsScrollAnimated(0));
    EXPECT_EQ(area->GetIdleRequestCount(), 0);
}

struct FlickTick {
    uint64_t at;
    double offset;
    double velocity;
    bool animated;
};

// The content of area scrolls vertically by dragging: three moves of 15
// pixels 10 ms apart are 1500 pixels per second.
class Flick : public Drag {
protected:
    void Fling(uint32_t flags, int step, uint64_t releaseAfter)
    {
        D(area).mode = 6;
        D(area).flags = flags;
        Press(area, 50, 80, 1000);
        for (int i = 1; i <= 3; ++i)
            MoveTo(area, 50, 80 - i * step, 1000 + 10 * static_cast<uint64_t>(i));
        Release(area, 50, 80 - 3 * step, 1030 + releaseAfter);
    }
};

TEST_F(Flick, AFlickCoastsForASecondThenSlowsByTheDeceleration)
{
    Fling(2, 15, 10);
    EXPECT_EQ(area->GetScrollOffset().y, 45.0) << "the content followed the finger";
    const FlickTick ticks[] = {
        {1140, 195, 1500, true},  // 0.1 s at 1500
        {2040, 1545, 1500, true}, // one second after the release: no slowing yet
        {2140, 1695, 1400, true}, // 150 more, then 0.1 s of 1000 px/s² off the speed
        {3140, 3095, 400, true},
        {3640, 3295, 0, false},   // the drop of 500 is more than the 400 left: stopped
        {4000, 3295, 0, false},
    };
    for (const FlickTick& t : ticks) {
        SCOPED_TRACE(t.at);
        Idle(t.at);
        EXPECT_EQ(area->GetScrollOffset().y, t.offset);
        EXPECT_EQ(area->IsScrollAnimated(1), t.animated);
        if (t.animated) {
            EXPECT_EQ(area->GetScrollVelocity(1), t.velocity);
        }
    }
    EXPECT_EQ(area->GetScrollOffset().x, 0.0);
    EXPECT_EQ(area->GetIdleRequestCount(), 0) << "a finished flick holds no idle request";
}

struct FlickCase {
    const char* what;
    uint32_t flags;
    int step;
    uint64_t releaseAfter;
    double rangeHeight;
    double offsetAfterRelease;
    uint64_t idleAt; // 0.9 s after the release, before any slowing
    double offsetAtIdle;
    bool coasts;
};

TEST_F(Flick, OnlyAQuickReleaseOfAFastDragCoastsAndTheRangeEndStopsIt)
{
    const FlickCase cases[] = {
        {"slow release", 2, 15, 100, 100000, 45, 2030, 45, false},
        {"release just quick enough", 2, 15, 99, 100000, 45, 2029, 45 + 1350, true},
        {"too slow a drag", 2, 5, 10, 100000, 15, 1940, 15, false},
        {"horizontal only: nothing scrolls", 1, 15, 10, 100000, 0, 1940, 0, false},
        {"both axes", 3, 15, 10, 100000, 45, 1940, 45 + 1350, true},
        {"the range ends at 500", 2, 15, 10, 500, 45, 1940, 500, false},
    };
    for (const FlickCase& c : cases) {
        SCOPED_TRACE(c.what);
        area->SetScrollOffset(PointT<double>(0, 0));
        D(area).range = RectT<double>(0, 0, 0, c.rangeHeight);
        Fling(c.flags, c.step, c.releaseAfter);
        EXPECT_EQ(area->GetScrollOffset().y, c.offsetAfterRelease);
        Idle(c.idleAt);
        EXPECT_EQ(area->GetScrollOffset().y, c.offsetAtIdle);
        EXPECT_EQ(area->GetScrollOffset().x, 0.0);
        EXPECT_EQ(area->IsScrollAnimated(1), c.coasts);
        EXPECT_FALSE(area->IsScrollAnimated(0));
        area->StopScrollAnimation(1);
        EXPECT_EQ(area->GetIdleRequestCount(), 0);
    }
}

TEST_F(Flick, APressDuringAFlickCatchesItAndDragsAtOnce)
{
    Fling(2, 15, 10);
    Idle(1140);
    ASSERT_TRUE(area->IsScrollAnimated(1));
    Press(area, 50, 50, 1150);
    EXPECT_FALSE(area->IsScrollAnimated(1));
    EXPECT_TRUE(area->GetConditions() & LControl::kLeftDragging) << "no drag threshold after a caught flick";
    MoveTo(area, 50, 40, 1160);
    EXPECT_EQ(area->GetScrollOffset().y, 205.0);
    Release(area, 50, 40, 1300);
    EXPECT_EQ(area->GetIdleRequestCount(), 0);
}

// tray (accepts drops) holds bin (does not) at the page's right; chip is dragged out of area.
TEST_F(Drag, ADropTargetIsTheNearestAncestorThatAcceptsAndSeesEnterOverDropLeave)
{
    const RCPtr<LControl> tray = Make(page, "tray", 250, 0, 150, 150);
    const RCPtr<LControl> bin = Make(tray, "bin", 10, 10, 50, 50);
    D(tray).accepts = true;
    D(knob).mode = 1;
    D(knob).flags = 3;
    Press(knob, 15, 15, 1000);
    gJournal.clear();
    MoveTo(knob, 100, 60, 1010); // over area: no target
    MoveTo(knob, 275, 25, 1020); // over bin, inside tray
    MoveTo(knob, 280, 30, 1030);
    EXPECT_TRUE(knob->GetDropTarget().Get() == tray.Get());
    Release(knob, 280, 30, 1040);
    EXPECT_EQ(gJournal, (Strings{"tray enter", "tray over 25,25", "tray over 30,30", "tray drop", "tray leave"}));
    EXPECT_EQ(window->cursors,
              (Strings{"UI_CURSOR_NO_DROP", "UI_CURSOR_DROP_MOVE", "UI_CURSOR_ARROW"}));
    EXPECT_FALSE(knob->GetDropTarget());
    // Back in its parent's rules: not docked, clipped, where it was let go.
    EXPECT_FALSE(knob->IsDocked(LControl::kDockedAny));
    EXPECT_TRUE(knob->GetLayoutDescriptor()->mClipToParent);
    EXPECT_EQ(knob->GetRect(), RectT<double>(275, 25, 20, 20));
}

TEST_F(Drag, AFloatingControlIsLookedBehindForATarget)
{
    const RCPtr<LControl> tray = Make(page, "tray", 250, 0, 150, 150);
    D(tray).accepts = true;
    const RCPtr<LControl> popup = Make(page, "popup", 260, 10, 40, 40);
    popup->SetClipToParent(false);
    popup->BringToFront();
    EXPECT_TRUE(popup->FindDropTarget(knob, IntPoint{5, 5}).Get() == tray.Get())
        << "behind the floating popup lies the tray";
    D(tray).accepts = false;
    EXPECT_FALSE(popup->FindDropTarget(knob, IntPoint{5, 5}));
}

struct GrowCase {
    const char* what;
    double maximum;
    NX::NXRESULT started;
    Strings widths; // after idle passes 10 ms apart
};

TEST_F(Drag, GrowingRunsAPixelAMillisecondUpToTheMaximum)
{
    const GrowCase cases[] = {
        {"no maximum: refused", 0, NX::NX_E_FAIL, {"20", "20"}},
        {"up to 45", 45, NX::NX_OK, {"30", "40", "45", "45"}},
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        knob->SetLayoutPosition({0.0f, 1, String(), 0.0f, 10.0, false}, {2, String(), 0.0f, 20.0},
                                {0.0f, 1, String(), 0.0f, 10.0, false}, {2, String(), 0.0f, 20.0});
        NX::LMinMaxRule minimum;
        NX::LMinMaxRule maximum;
        maximum.mAbs = c.maximum;
        knob->SetMinMaxSize(0, minimum, maximum);
        window->now = 1000;
        EXPECT_EQ(knob->StartGrow(0), c.started);
        Strings widths;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            Idle(1010 + 10 * i);
            widths.push_back(std::to_string(static_cast<int>(knob->GetRect().width)));
        }
        EXPECT_EQ(widths, c.widths);
        EXPECT_FALSE(knob->IsResizeAnimated(0));
        EXPECT_EQ(knob->GetIdleRequestCount(), 0);
    }
}

TEST_F(Drag, ShrinkingAndMovingStopWhereTheLayoutStopsChanging)
{
    NX::LMinMaxRule minimum;
    NX::LMinMaxRule maximum;
    minimum.mAbs = 12;
    knob->SetMinMaxSize(1, minimum, maximum);
    window->now = 1000;
    ASSERT_EQ(knob->StartShrink(1), NX::NX_OK);
    EXPECT_EQ(knob->StartShrink(1), 1);
    ASSERT_EQ(knob->StartMoveBy(PointT<double>(15, -4)), NX::NX_OK);
    EXPECT_EQ(knob->StartMoveBy(PointT<double>(1, 1)), NX::NX_E_FAIL) << "one move at a time";
    Idle(1005);
    EXPECT_EQ(knob->GetRect(), RectT<double>(15, 6, 20, 15));
    Idle(1010);
    EXPECT_EQ(knob->GetRect(), RectT<double>(20, 6, 20, 12));
    Idle(1020);
    Idle(1030);
    EXPECT_EQ(knob->GetRect(), RectT<double>(25, 6, 20, 12));
    EXPECT_FALSE(knob->IsResizeAnimated(1));
    EXPECT_FALSE(knob->IsMoveAnimated());
    EXPECT_EQ(knob->GetIdleRequestCount(), 0);
}

// area holds its presses back from knob for 100 ms so that a drag can scroll it.
TEST_F(Drag, AHeldPressReachesTheChildButADragScrollsTheContainer)
{
    D(area).DelayChildPresses();
    D(area).mode = 6;
    D(area).flags = 2;
    struct Case {
        const char* what;
        uint64_t idleAt;
        int moveTo; // 0: no move
        Strings journal;
        double offset;
    };
    const Case cases[] = {
        {"held for more than 100 ms", 1101, 0, {"area down 15,15", "knob down 5,5"}, 0},
        {"held exactly 100 ms: not yet", 1100, 0, {"area down 15,15"}, 0},
        {"dragged within 100 ms", 1101, 5, {"area down 15,15"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        area->SetScrollOffset(PointT<double>(0, 0));
        gJournal.clear();
        IntPoint hitPoint{0, 0};
        NX::PointT<int32_t> out;
        int32_t priority = INT32_MIN;
        const RCPtr<LControl> hit = page->HitTest(NX::PointT<int32_t>(15, 15), true, out, priority);
        ASSERT_TRUE(hit.Get() == area.Get());
        hitPoint = IntPoint{out.x, out.y};
        Press(area, hitPoint.x, hitPoint.y, 1000);
        if (c.moveTo)
            MoveTo(area, 15, c.moveTo, 1050);
        Idle(c.idleAt);
        EXPECT_EQ(gJournal, c.journal);
        EXPECT_EQ(area->GetScrollOffset().y, c.offset);
        if (c.journal.size() == 2) {
            EXPECT_TRUE(window->hovered == knob.Get());
        }
        for (const RCPtr<LControl>& c2 : {area, knob})
            if (c2->IsCaptured())
                Release(c2, 15, 15, 1200);
        EXPECT_EQ(area->GetIdleRequestCount(), 0);
    }
}

} // namespace
