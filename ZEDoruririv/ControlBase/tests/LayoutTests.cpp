#include "ControlBase/CalcRectangle.h"
#include "ControlBase/Control.h"
#include "ControlBase/Look.h"
#include "ControlBase/VisualPart.h"
#include "Utilities/Graphics/Colorizer.h"
#include "Debug/Assert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using NX::LControl;
using NX::LControlDescriptor;
using NX::LLayoutDescriptor;
using NX::RCPtr;
using Rect = NX::RectT<double>;
using Point = NX::PointT<double>;
using Size = NX::SizeT<double>;
using Layout = std::function<void(LLayoutDescriptor&)>;

RCPtr<LControlDescriptor> Desc(const char* name, const Layout& layout = {})
{
    RCPtr<LControlDescriptor> d = LControlDescriptor::Create(NX::String("Test.Plain"), NX::String(name), nullptr);
    if (layout)
        layout(*d->mLayout);
    return d;
}

RCPtr<LControl> Make(const RCPtr<LControl>& parent, const char* name, const Layout& layout = {})
{
    return LControl::Create<LControl>(parent, Desc(name, layout));
}

// A top-level control of 200 x 100; top-level controls are sized by their root window.
RCPtr<LControl> Page()
{
    RCPtr<LControl> page = Make(nullptr, "page");
    page->SetRect(Point(0, 0), Size(200, 100));
    return page;
}

std::string Text(const Rect& r)
{
    return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + "x"
         + std::to_string(int(r.height));
}

TEST(Layout, RectangleRules)
{
    const struct {
        const char* name;
        Layout sibling; // an optional first child named "a"
        Layout layout;  // the child under test
        Point scroll;
        const char* expected;
    } cases[] = {
        {"defaults", {}, [](LLayoutDescriptor&) {}, {}, "0,0 16x40"},
        {"stretched to the parent's edge",
         {},
         [](LLayoutDescriptor& l) {
             l.mXSizeToControl = 0;
             l.mXSizeRel = 1;
             l.mXSizeAbs = -10;
             l.mXPositionAbs = 10;
         },
         {}, "10,0 180x40"},
        {"centre anchor", {}, [](LLayoutDescriptor& l) {
             l.mXPlacementAnchor = 0.5f;
             l.mXSizeAbs = 50;
             l.mXPositionAbs = 100;
         },
         {}, "75,0 50x40"},
        {"trailing anchor does not grow towards its far edge", {}, [](LLayoutDescriptor& l) {
             l.mXPlacementAnchor = 1;
             l.mXSizeToControl = 0;
             l.mXSizeRel = 1;
             l.mXPositionAbs = 10;
         },
         {}, "10,0 0x40"},
        {"trailing anchor stretches back to an edge before it", {}, [](LLayoutDescriptor& l) {
             l.mXPlacementAnchor = 1;
             l.mXSizeToControl = 1;
             l.mXSizeAbs = 20;
             l.mXPositionAbs = 150;
         },
         {}, "20,0 130x40"},
        {"relative to the parent and the client", {}, [](LLayoutDescriptor& l) {
             l.mXPositionToControl = 0;
             l.mXPositionRel = 0.5f;
             l.mYPositionToControl = 1;
             l.mYPositionRel = 0.25f;
         },
         {}, "100,25 16x40"},
        {"missing sibling leaves the absolute value", {}, [](LLayoutDescriptor& l) {
             l.mXPositionToControl = 2;
             l.mXPositionControlName = NX::String("ghost");
             l.mXPositionRel = 1;
             l.mXPositionAbs = 7;
         },
         {}, "7,0 16x40"},
        {"after a sibling",
         [](LLayoutDescriptor& l) {
             l.mXPositionAbs = 20;
             l.mXSizeAbs = 30;
         },
         [](LLayoutDescriptor& l) {
             l.mXPositionToControl = 2;
             l.mXPositionControlName = NX::String("a");
             l.mXPositionRel = 1;
             l.mXPositionAbs = 5;
             l.mYSizeToControl = 3;
             l.mYSizeControlName = NX::String("a");
             l.mYSizeRel = 1;
             l.mYSizeAbs = 0;
         },
         {}, "55,0 16x40"},
        {"docked control follows the scroll, a sibling does not see it",
         [](LLayoutDescriptor& l) { l.mYIsDocked = true; },
         [](LLayoutDescriptor& l) {
             l.mYPositionToControl = 2;
             l.mYPositionControlName = NX::String("a");
         },
         {0, 30}, "0,0 16x40"},
        {"docked control itself", {}, [](LLayoutDescriptor& l) { l.mYIsDocked = true; }, {0, 30}, "0,30 16x40"},
        {"maximum 0 never limits", {}, [](LLayoutDescriptor& l) { l.mXSizeAbs = 500; }, {}, "0,0 500x40"},
        {"maximum wins over a larger minimum", {}, [](LLayoutDescriptor& l) {
             l.mXMinSizeAbs = 100;
             l.mXMaxSizeAbs = 50;
         },
         {}, "0,0 50x40"},
        {"minimum grows against the anchor", {}, [](LLayoutDescriptor& l) {
             l.mXPlacementAnchor = 1;
             l.mXPositionAbs = 100;
             l.mXSizeAbs = 20;
             l.mXMinSizeAbs = 40;
         },
         {}, "60,0 40x40"},
        {"maximum cuts towards the anchor", {}, [](LLayoutDescriptor& l) {
             l.mXPlacementAnchor = 0.5f;
             l.mXPositionAbs = 100;
             l.mXSizeAbs = 60;
             l.mXMaxSizeAbs = 20;
         },
         {}, "90,0 20x40"},
        {"halves round away from zero", {}, [](LLayoutDescriptor& l) {
             l.mXPositionAbs = 10.5;
             l.mXSizeAbs = 10.4;
             l.mYPositionAbs = -10.5;
         },
         {}, "11,-11 10x41"},
        {"negative self size counts as 0", {}, [](LLayoutDescriptor& l) { l.mXSizeAbs = -5; }, {}, "0,0 0x40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LControl> page = Page();
        page->SetScrollOffset(c.scroll);
        if (c.sibling) {
            RCPtr<LControl> a = Make(page, "a", c.sibling);
            a->UpdateLayout();
        }
        RCPtr<LControl> child = Make(page, "child", c.layout);
        EXPECT_NE(child->UpdateLayout(), NX::NX_E_FAIL);
        EXPECT_EQ(Text(child->GetRect()), c.expected);
    }
}

TEST(Layout, RoundingAndArguments)
{
    const struct {
        double in;
        double out;
    } cases[] = {{0.5, 1}, {-0.5, -1}, {1.49, 1}, {-1.5, -2}, {20.9, 21}, {1e300, 1e300}};
    for (const auto& c : cases)
        EXPECT_EQ(NX::LayoutRound(c.in), c.out) << c.in;

    Rect out(1, 2, 3, 4);
    EXPECT_EQ(NX::CalcRectangle(RCPtr<LLayoutDescriptor>(), RCPtr<LControl>(), Rect(), Size(), Point(), out),
              NX::NX_E_INVALIDARG);
    EXPECT_EQ(Text(out), "1,2 3x4");

    // Without a parent: the screen is the parent, the fallback origin stands in for siblings.
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    layout->mXPositionToControl = 0;
    layout->mXPositionRel = 1;
    layout->mXPlacementAnchor = 1;
    layout->mYPositionToControl = 2;
    layout->mYPositionControlName = NX::String("pointer");
    ASSERT_EQ(NX::CalcRectangle(layout, RCPtr<LControl>(), Rect(-100, -50, 800, 600), Size(300, 200), Point(40, 60),
                                out),
              NX::NX_OK);
    EXPECT_EQ(Text(out), "684,60 16x40");
}

TEST(Layout, ChangesPropagateToParentsAndLaterSiblings)
{
    RCPtr<LControl> page = Page();
    // A box that fits its children, and a label placed after the box.
    RCPtr<LControl> box = Make(page, "box", [](LLayoutDescriptor& l) {
        l.mXMinSizeToControl = 1;
        l.mXMinSizeControlName = NX::String("Children");
        l.mXMinSizeRel = 1;
        l.mXSizeAbs = 0;
    });
    RCPtr<LControl> label = Make(page, "label", [](LLayoutDescriptor& l) {
        l.mXPositionToControl = 2;
        l.mXPositionControlName = NX::String("box");
        l.mXPositionRel = 1;
    });
    RCPtr<LControl> first = Make(box, "c1", [](LLayoutDescriptor& l) { l.mXSizeAbs = 50; });
    RCPtr<LControl> second = Make(box, "c2", [](LLayoutDescriptor& l) {
        l.mXPositionAbs = 70;
        l.mXSizeAbs = 30;
    });
    // The box's first pass lays out its children, grows to fit them and
    // moves the label after it.
    box->UpdateLayout();
    EXPECT_EQ(Text(first->GetRect()), "0,0 50x40");
    EXPECT_EQ(Text(second->GetRect()), "70,0 30x40");
    EXPECT_EQ(Text(box->GetRect()), "0,0 100x40");
    EXPECT_EQ(Text(label->GetRect()), "100,0 16x40");
    EXPECT_EQ(label->UpdateLayout(), 1);

    // A child that moves at run time grows the box and moves the label again.
    second->GetLayoutDescriptor()->mXPositionAbs = 120;
    EXPECT_EQ(second->UpdateLayout(), NX::NX_OK);
    EXPECT_EQ(Text(box->GetRect()), "0,0 150x40");
    EXPECT_EQ(Text(label->GetRect()), "150,0 16x40");
}

TEST(Layout, RulesThatFeedEachOtherEnd)
{
    RCPtr<LControl> page = Page();
    RCPtr<LControl> box = Make(page, "box", [](LLayoutDescriptor& l) {
        l.mXMinSizeToControl = 1;
        l.mXMinSizeControlName = NX::String("Children");
        l.mXMinSizeRel = 1;
    });
    // Always 10 wider than its parent, which always fits it.
    RCPtr<LControl> greedy = Make(box, "greedy", [](LLayoutDescriptor& l) {
        l.mXSizeToControl = 1;
        l.mXSizeRel = 1;
        l.mXSizeAbs = 10;
    });
    RCPtr<LControl> a = Make(page, "a", [](LLayoutDescriptor& l) {
        l.mXPositionToControl = 2;
        l.mXPositionControlName = NX::String("b");
        l.mXPositionRel = 1;
    });
    RCPtr<LControl> b = Make(page, "b", [](LLayoutDescriptor& l) {
        l.mXPositionToControl = 2;
        l.mXPositionControlName = NX::String("a");
        l.mXPositionRel = 1;
    });
    greedy->UpdateLayout();
    a->UpdateLayout();
    b->UpdateLayout();
    EXPECT_GT(box->GetRect().width, 16.0);
    EXPECT_GE(greedy->GetRect().width, box->GetRect().width);
    EXPECT_EQ(b->GetRect().x, a->GetRect().x + 16);
}

TEST(Layout, ChildrenBoundsLeaveDockedChildrenOut)
{
    RCPtr<LControl> page = Page();
    EXPECT_EQ(page->GetChildrenBounds(), Rect());
    RCPtr<LControl> bar = Make(page, "bar", [](LLayoutDescriptor& l) {
        l.mYIsDocked = true;
        l.mXSizeAbs = 200;
    });
    bar->UpdateLayout();
    EXPECT_EQ(page->GetChildrenBounds(), Rect()) << "docked children alone give no bounds";
    RCPtr<LControl> a = Make(page, "a", [](LLayoutDescriptor& l) {
        l.mXPositionAbs = 10;
        l.mYPositionAbs = 20;
        l.mXSizeAbs = 30;
        l.mYSizeAbs = 5;
    });
    RCPtr<LControl> b = Make(page, "b", [](LLayoutDescriptor& l) {
        l.mXPositionAbs = 50;
        l.mYPositionAbs = 5;
        l.mXSizeAbs = 20;
        l.mYSizeAbs = 10;
    });
    a->UpdateLayout();
    b->UpdateLayout();
    EXPECT_EQ(Text(page->GetChildrenBounds()), "10,5 60x20");
}

TEST(Layout, SwappingChildrenLaysOutTheLaterSiblingsAgain)
{
    RCPtr<LControl> page = Page();
    RCPtr<LControl> a = Make(page, "a", [](LLayoutDescriptor& l) { l.mXSizeAbs = 50; });
    RCPtr<LControl> b = Make(page, "b", [](LLayoutDescriptor& l) { l.mXSizeAbs = 30; });
    RCPtr<LControl> c = Make(page, "c", [](LLayoutDescriptor& l) {
        l.mXPositionToControl = 2;
        l.mXPositionControlName = NX::String("b");
        l.mXPositionRel = 1;
    });
    for (const RCPtr<LControl>& child : {a, b, c})
        child->UpdateLayout();
    EXPECT_EQ(c->GetRect().x, 30);
    // The names change places with the children: "b" is now the wider one.
    EXPECT_EQ(page->SwapChildren(0, 1, 0), NX::NX_OK);
    EXPECT_EQ(c->GetRect().x, 50);
    EXPECT_EQ(page->SwapChildren(1, 3, 0), NX::NX_E_INVALIDARG);
}

TEST(Layout, RuleChangesAtRunTimeReadBackAndLayOut)
{
    RCPtr<LControl> page = Page();
    RCPtr<LControl> a = Make(page, "a");
    RCPtr<LControl> b = Make(page, "b");
    a->UpdateLayout();
    NX::LPositionRule position;
    NX::LSizeRule size;
    ASSERT_EQ(a->GetLayoutAxis(0, position, size), NX::NX_OK);
    position.mAbs = 30;
    position.mDocked = true;
    size.mAbs = 70;
    EXPECT_EQ(a->SetLayoutAxis(0, position, size), NX::NX_OK);
    EXPECT_EQ(Text(a->GetRect()), "30,0 70x40");
    EXPECT_EQ(page->GetChildren().GetAt(1, LControl::kZOrder).Get(), a.Get()) << "docking moves a up in Z order";

    NX::LPositionRule yPosition;
    NX::LSizeRule ySize;
    a->GetLayoutAxis(1, yPosition, ySize);
    yPosition.mAbs = 5;
    ySize.mAbs = 10;
    position.mDocked = false;
    EXPECT_EQ(a->SetLayoutPosition(position, size, yPosition, ySize), NX::NX_OK);
    EXPECT_EQ(Text(a->GetRect()), "30,5 70x10");
    EXPECT_EQ(page->GetChildren().GetAt(0, LControl::kZOrder).Get(), a.Get());

    NX::LMinMaxRule minimum, maximum;
    ASSERT_EQ(a->GetMinMaxSize(1, minimum, maximum), NX::NX_OK);
    minimum.mAbs = 25;
    EXPECT_EQ(a->SetMinMaxSize(1, minimum, maximum), NX::NX_OK);
    EXPECT_EQ(Text(a->GetRect()), "30,5 70x25") << "the minimum wins over the size rule";

    const auto asserts = NX::GetAssertionCount();
    EXPECT_EQ(a->GetLayoutAxis(2, position, size), NX::NX_E_INVALIDARG);
    EXPECT_EQ(a->SetLayoutAxis(2, position, size), NX::NX_E_INVALIDARG);
    EXPECT_EQ(a->GetMinMaxSize(-1, minimum, maximum), NX::NX_E_INVALIDARG);
    EXPECT_EQ(a->SetMinMaxSize(2, minimum, maximum), NX::NX_E_INVALIDARG);
    EXPECT_EQ(NX::GetAssertionCount(), asserts + 4);
    EXPECT_EQ(Text(a->GetRect()), "30,5 70x25");
}

TEST(Layout, NaturalAndMaximumSizes)
{
    RCPtr<LControl> page = Page();
    RCPtr<LControl> box = Make(page, "box", [](LLayoutDescriptor& l) {
        l.mXSizeAbs = 150;
        l.mXMinSizeToControl = 1;
        l.mXMinSizeControlName = NX::String("Children");
        l.mXMinSizeRel = 1;
        l.mXMaxSizeAbs = 300;
        l.mYMaxSizeToControl = 1;
    });
    Make(box, "c1", [](LLayoutDescriptor& l) { l.mXSizeAbs = 50; });
    Make(box, "c2", [](LLayoutDescriptor& l) {
        l.mXPositionAbs = 70;
        l.mXSizeAbs = 30;
    });
    box->UpdateLayout();
    EXPECT_EQ(box->GetRect().width, 150);
    const Size natural = box->GetNaturalSize();
    EXPECT_EQ(natural.width, 100) << "the children decide once the size rule is out of the way";
    EXPECT_EQ(natural.height, 0);
    EXPECT_EQ(Text(box->GetRect()), "0,0 150x40") << "the rules are back afterwards";

    const auto asserts = NX::GetAssertionCount();
    const Size maximum = box->GetMaxSize();
    EXPECT_EQ(maximum.width, 300);
    EXPECT_EQ(maximum.height, 0) << "a maximum that follows another control has no absolute value";
    EXPECT_EQ(NX::GetAssertionCount(), asserts + 1);
}

// Records the rectangle it has when its children are about to be made, that
// is, right after its descriptor was applied.
class RectProbe : public LControl {
public:
    RectProbe(const RCPtr<LControl>& parent, const NX::String& name) : LControl(parent, name) {}
    NX::NXRESULT CreateChildren(const RCPtr<LControlDescriptor>& descriptor) override
    {
        seenBeforeChildren = GetRect();
        return LControl::CreateChildren(descriptor);
    }
    Rect seenBeforeChildren{-1, -1, -1, -1};
};

TEST(Layout, TheFirstDescriptorLaysTheControlOutBeforeItsChildrenAreMade)
{
    const struct {
        const char* name;
        Layout layout;
        const char* expected;
    } cases[] = {
        {"defaults", [](LLayoutDescriptor&) {}, "0,0 16x40"},
        {"absolute", [](LLayoutDescriptor& l) {
             l.mXPositionAbs = 12;
             l.mYPositionAbs = 7;
             l.mXSizeAbs = 30;
             l.mYSizeAbs = 9;
         },
         "12,7 30x9"},
        {"stretched to the parent's edge", [](LLayoutDescriptor& l) {
             l.mXSizeToControl = 0;
             l.mXSizeRel = 1;
             l.mXSizeAbs = -10;
             l.mXPositionAbs = 10;
         },
         "10,0 180x40"},
    };
    for (const auto& c : cases) {
        RCPtr<LControl> page = Page();
        const RCPtr<LControl> made = LControl::Create<RectProbe>(page, Desc("probe", c.layout));
        const auto* probe = dynamic_cast<const RectProbe*>(made.Get());
        ASSERT_TRUE(probe) << c.name;
        EXPECT_EQ(Text(probe->seenBeforeChildren), c.expected) << c.name;
    }
}

RCPtr<NX::LLook> FramedLook(int left, int top, int right, int bottom)
{
    RCPtr<NX::LColorizer> colour(new NX::LColorizer());
    RCPtr<NX::LLookDescriptor> look(new NX::LLookDescriptor(NX::String("framed")));
    NX::LDockRecord inset;
    inset.mEdges = NX::LDockedPart::kAllEdges;
    inset.mOffsetLeft = left;
    inset.mOffsetTop = top;
    inset.mOffsetRight = right;
    inset.mOffsetBottom = bottom;
    look->mClientPart = new NX::LDockedPart(
        new NX::LVisualPartDescriptor(NX::String("fill"), NX::ImageRef(), 0, colour, 1, 1, NX::ImageRef(), 1.0f),
        inset);
    return NX::LLook::Create(look, false);
}

TEST(Layout, SizesTakenFromTheChildrenMakeRoomForTheLookBorder)
{
    // A box framed by a border; its one child is 60 x 20 at the client origin.
    const struct {
        const char* name;
        bool minimum; // else the maximum follows the children
        int left, top, right, bottom;
        const char* expected;
    } cases[] = {
        {"minimum, no border", true, 0, 0, 0, 0, "60x20"},
        {"minimum, border on both axes", true, 4, 3, -6, -5, "70x28"},
        {"minimum, border on one side", true, 0, 2, 0, 0, "60x22"},
        {"maximum, no border", false, 0, 0, 0, 0, "60x20"},
        {"maximum, border on both axes", false, 4, 3, -6, -5, "70x28"},
    };
    for (const auto& c : cases) {
        RCPtr<LControl> page = Page();
        RCPtr<LControl> box = Make(page, "box", [&c](LLayoutDescriptor& l) {
            for (int axis = 0; axis < 2; ++axis) {
                const bool x = axis == 0;
                (x ? l.mXSizeAbs : l.mYSizeAbs) = c.minimum ? 0 : 180;
                (c.minimum ? (x ? l.mXMinSizeToControl : l.mYMinSizeToControl)
                           : (x ? l.mXMaxSizeToControl : l.mYMaxSizeToControl)) = 1;
                (c.minimum ? (x ? l.mXMinSizeControlName : l.mYMinSizeControlName)
                           : (x ? l.mXMaxSizeControlName : l.mYMaxSizeControlName)) = NX::String("Children");
                (c.minimum ? (x ? l.mXMinSizeRel : l.mYMinSizeRel) : (x ? l.mXMaxSizeRel : l.mYMaxSizeRel)) = 1;
            }
        });
        box->AddLook(FramedLook(c.left, c.top, c.right, c.bottom));
        box->SetLook(0);
        RCPtr<LControl> child = Make(box, "child", [](LLayoutDescriptor& l) {
            l.mXSizeAbs = 60;
            l.mYSizeAbs = 20;
        });
        // Twice: the border is measured from the size the box already has, so
        // a second pass must land on the same size instead of growing again.
        for (int pass = 0; pass < 2; ++pass) {
            box->UpdateLayout();
            const Rect r = box->GetRect();
            EXPECT_EQ(std::to_string(int(r.width)) + "x" + std::to_string(int(r.height)), c.expected)
                << c.name << ", pass " << pass;
        }
    }

    // Without a look there is no border to measure: reported, nothing added.
    RCPtr<LControl> page = Page();
    RCPtr<LControl> bare = Make(page, "bare", [](LLayoutDescriptor& l) {
        l.mXSizeAbs = 0;
        l.mXMinSizeToControl = 1;
        l.mXMinSizeControlName = NX::String("Children");
        l.mXMinSizeRel = 1;
    });
    Make(bare, "child", [](LLayoutDescriptor& l) { l.mXSizeAbs = 60; });
    const auto asserts = NX::GetAssertionCount();
    bare->UpdateLayout();
    EXPECT_EQ(bare->GetRect().width, 60);
    EXPECT_GT(NX::GetAssertionCount(), asserts);
}

} // namespace
