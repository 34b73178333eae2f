#include "ControlBase/Control.h"
#include "Debug/Assert.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

using NX::LControl;
using NX::LControlDescriptor;
using NX::LLayoutDescriptor;
using NX::RCPtr;
using Point = NX::PointT<double>;
using IPoint = NX::PointT<int32_t>;
using Rect = NX::RectT<double>;
using Size = NX::SizeT<double>;
using Layout = std::function<void(LLayoutDescriptor&)>;

// Opaque everywhere but an optional hole, as a control whose look has a
// transparent cut-out would be.
class Solid : public LControl {
public:
    Solid(const RCPtr<LControl>& parent, const NX::String& name) : LControl(parent, name) {}
    bool IsTransparentAt(const IPoint& p) override
    {
        return p.x >= hole.x && p.x < hole.Right() && p.y >= hole.y && p.y < hole.Bottom();
    }
    void DelayChildPresses() { mDelaysChildPress = true; }
    Rect hole;
};

Layout At(double x, double y, double w, double h, const Layout& more = {})
{
    return [=](LLayoutDescriptor& l) {
        l.mXPositionAbs = x;
        l.mYPositionAbs = y;
        l.mXSizeAbs = w;
        l.mYSizeAbs = h;
        if (more)
            more(l);
    };
}

RCPtr<LControl> MakeSolid(const RCPtr<LControl>& parent, const char* name, const Layout& layout)
{
    RCPtr<LControlDescriptor> d = LControlDescriptor::Create(NX::String("Test.Solid"), NX::String(name), nullptr);
    layout(*d->mLayout);
    RCPtr<LControl> c = LControl::Create<Solid>(parent, d);
    if (parent)
        c->UpdateLayout();
    return c;
}

Solid& S(const RCPtr<LControl>& c)
{
    return dynamic_cast<Solid&>(*c);
}

std::string Hit(const RCPtr<LControl>& root, int x, int y, IPoint* where = nullptr)
{
    IPoint out;
    int32_t priority = INT_MIN;
    const RCPtr<LControl> hit = root->HitTest(IPoint(x, y), true, out, priority);
    if (where)
        *where = out;
    return hit ? std::string(hit->GetName().GetCStr()) : "none";
}

const Layout kFloating = [](LLayoutDescriptor& l) { l.mClipToParent = false; };

// A 200 x 100 page with two overlapping panels a (10,10 50x50) and b
// (40,40 50x50, created later, so above a at equal Z order).
class HitTesting : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = MakeSolid(nullptr, "page", At(0, 0, 0, 0));
        page->SetRect(Point(0, 0), Size(200, 100));
        a = MakeSolid(page, "a", At(10, 10, 50, 50));
        b = MakeSolid(page, "b", At(40, 40, 50, 50));
    }
    void TearDown() override { page->RemoveContainedReferences(); }
    RCPtr<LControl> page, a, b;
};

TEST_F(HitTesting, TheUppermostOpaqueControlUnderThePointWins)
{
    IPoint where;
    EXPECT_EQ(Hit(page, 15, 15, &where), "a");
    EXPECT_EQ(where, IPoint(5, 5)) << "the point comes back in the hit control's coordinates";
    EXPECT_EQ(Hit(page, 45, 45), "b");
    EXPECT_EQ(Hit(page, 150, 90), "page");
    EXPECT_EQ(Hit(page, 200, 50), "none") << "the right edge is outside";

    S(b).hole = Rect(0, 0, 10, 10);
    EXPECT_EQ(Hit(page, 45, 45), "a") << "a transparent spot shows the control beneath";
    b->SetZOrder(-1);
    S(b).hole = Rect();
    EXPECT_EQ(Hit(page, 45, 45), "a") << "a lower Z order puts b beneath a";
    a->SetExcludedFromHitTest(true);
    EXPECT_EQ(Hit(page, 45, 45), "b");
    b->SetVisible(false);
    EXPECT_EQ(Hit(page, 45, 45), "page");
}

TEST_F(HitTesting, ClippedChildrenEndAtTheirParentFloatingOnesDoNot)
{
    RCPtr<LControl> clipped = MakeSolid(a, "clipped", At(40, 0, 30, 10));
    EXPECT_EQ(Hit(page, 55, 15), "clipped");
    EXPECT_EQ(Hit(page, 65, 15), "page") << "the part outside a is cut off";

    RCPtr<LControl> floating = MakeSolid(a, "floating", At(60, 0, 30, 10, kFloating));
    EXPECT_EQ(a->GetFloatingDescendantCount(), 1);
    EXPECT_EQ(Hit(page, 75, 15), "floating");

    // Two floating controls under different parents: the greater floating
    // priority wins over the order of their parents.
    floating->SetZOrder(5);
    RCPtr<LControl> other = MakeSolid(b, "other", At(30, -30, 30, 10, kFloating));
    other->SetZOrder(2);
    EXPECT_EQ(Hit(page, 75, 15), "floating");
    floating->SetZOrder(1);
    EXPECT_EQ(Hit(page, 75, 15), "other");
}

TEST_F(HitTesting, ScrollOffsetsAndContainersThatDelayPresses)
{
    RCPtr<LControl> inner = MakeSolid(a, "inner", At(0, 20, 50, 10));
    a->SetScrollOffset(Point(0, 20));
    IPoint where;
    EXPECT_EQ(Hit(page, 12, 12, &where), "inner");
    EXPECT_EQ(where, IPoint(2, 2));
    EXPECT_EQ(inner->GetGlobalOrigin(), Point(10, 10));

    S(a).DelayChildPresses();
    EXPECT_EQ(Hit(page, 12, 12), "a") << "the container answers itself";
    EXPECT_EQ(a->GetPressedChild().Get(), inner.Get());
    EXPECT_EQ(Hit(page, 150, 90), "page");
    EXPECT_FALSE(a->GetPressedChild()) << "another test forgets the pressed child";
}

TEST_F(HitTesting, CoordinatesBetweenRelatives)
{
    RCPtr<LControl> inner = MakeSolid(a, "inner", At(3, 4, 10, 10));
    a->SetScrollOffset(Point(0, 5));
    EXPECT_EQ(a->GetPositionInParent(), Point(10, 10));
    EXPECT_EQ(inner->GetPositionInParent(), Point(3, -1));
    EXPECT_EQ(inner->GetGlobalOrigin(), Point(13, 9));
    EXPECT_EQ(inner->LocalToGlobal(Rect(1, 1, 2, 2)), Rect(14, 10, 2, 2));
    EXPECT_EQ(inner->GlobalToLocal(Rect(14, 10, 2, 2)), Rect(1, 1, 2, 2));
    Point p(13, 9);
    inner->ConvertPointFrom(*page, p);
    EXPECT_EQ(p, Point(0, 0));
    p = Point(0, 0);
    b->ConvertPointFrom(*inner, p);
    EXPECT_EQ(p, Point(-27, -31));
    EXPECT_TRUE(inner->ContainsPoint(IPoint(9, 9)));
    EXPECT_FALSE(inner->ContainsPoint(IPoint(10, 0)));
    EXPECT_FALSE(inner->ContainsPoint(IPoint(-1, 0)));
    EXPECT_EQ(page->ChildAtPoint(IPoint(45, 45)).Get(), b.Get());
    S(b).hole = Rect(0, 0, 100, 100);
    EXPECT_EQ(page->ChildAtPoint(IPoint(45, 45)).Get(), a.Get());
    S(a).hole = Rect(0, 0, 100, 100);
    EXPECT_FALSE(page->ChildAtPoint(IPoint(45, 45)));
}

TEST_F(HitTesting, FrontAndBackRenumberAGroupAtTheEndOfTheRange)
{
    RCPtr<LControl> c = MakeSolid(page, "c", At(0, 0, 5, 5));
    const auto z = [](const RCPtr<LControl>& x) { return x->GetLayoutDescriptor()->mZOrder; };
    EXPECT_EQ(page->BringToFront(), 1) << "a top-level control has no siblings";
    EXPECT_EQ(a->SetZOrder(0), 1);

    b->SetZOrder(5);
    EXPECT_EQ(a->BringToFront(), NX::NX_OK);
    EXPECT_EQ(z(a), 6);
    EXPECT_EQ(c->SendToBack(), NX::NX_OK);
    EXPECT_EQ(z(c), -1);

    // a at the top of the range: the group becomes 0..2 in Z order (c, b, a)
    // and b goes above them all.
    a->SetZOrder(INT_MAX);
    EXPECT_EQ(b->BringToFront(), NX::NX_OK);
    EXPECT_EQ(z(c), 0);
    EXPECT_EQ(z(a), 2);
    EXPECT_EQ(z(b), 3);
    EXPECT_EQ(page->GetChildren().GetAt(2, LControl::kZOrder).Get(), b.Get());

    c->SetZOrder(INT_MIN);
    EXPECT_EQ(a->SendToBack(), NX::NX_OK);
    EXPECT_EQ(z(c), 1);
    EXPECT_EQ(z(a), 0);
    EXPECT_EQ(z(b), 3);
    EXPECT_EQ(page->GetChildren().GetAt(0, LControl::kZOrder).Get(), a.Get());
}

TEST_F(HitTesting, DockingKindsAndFloatingPriority)
{
    const struct {
        bool x, y;
        bool kinds[5];
    } cases[] = {
        {false, false, {false, false, false, false, false}},
        {true, false, {true, false, true, false, true}},
        {false, true, {false, true, true, false, true}},
        {true, true, {true, true, false, true, true}},
    };
    for (const auto& c : cases) {
        a->SetDocked(0, c.x);
        a->SetDocked(1, c.y);
        for (int kind = 0; kind < 5; ++kind)
            EXPECT_EQ(a->IsDocked(kind), c.kinds[kind]) << c.x << c.y << " kind " << kind;
    }
    const auto asserts = NX::GetAssertionCount();
    EXPECT_FALSE(a->IsDocked(5));
    EXPECT_EQ(NX::GetAssertionCount(), asserts + 1);

    RCPtr<LControl> floating = MakeSolid(a, "floating", At(0, 0, 5, 5, kFloating));
    RCPtr<LControl> below = MakeSolid(floating, "below", At(0, 0, 5, 5));
    EXPECT_EQ(a->GetFloatingPriority(), INT_MIN);
    floating->SetZOrder(3);
    EXPECT_EQ(floating->GetFloatingPriority(), 3);
    EXPECT_EQ(below->GetFloatingPriority(), 3) << "a clipped child floats with its floating ancestor";
    below->SetZOrder(9);
    EXPECT_EQ(below->GetFloatingPriority(), 3);
}

} // namespace
