// Control trees from a fixture skin drawn into offscreen render contexts:
// the page is compared with a golden PNG (a mismatch leaves
// <name>.actual.png beside it; NX_UPDATE_GOLDEN=1 rewrites it), and a list
// drawn through its offscreen surface must equal the list drawn directly,
// before and after it scrolls.
#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "Renderer/JUCE/JUCERenderContextInfo.h"
#include "Renderer/JUCE/JUCERenderer.h"
#include "Renderer/JUCE/tests/GoldenImage.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using NX::ControlArray;
using NX::IntPoint;
using NX::LControl;
using NX::LControlFactory;
using NX::PointT;
using NX::RCPtr;
using NX::RectT;
using NX::RgnLight;
using NX::SizeT;
using String = NX::StringT<char, unsigned short>;

// The window side without a display: it collects what the tree reports
// dirty and lends its renderer for offscreen surfaces.
class FakeWindow : public NX::LNotificationDistributor, public NX::IControlRootWindow {
public:
    explicit FakeWindow(const RCPtr<NX::LRenderer>& renderer) : mRenderer(renderer) {}

    LControl* GetFocusedControl() const override { return nullptr; }
    void SetFocusedControl(LControl*) override {}
    void OnControlUnfocused(LControl*) override {}
    uint32_t GetButtonsDown() const override { return 0; }
    void OnControlCaptured(LControl*) override {}
    NX::NXRESULT OnControlReleasedCapture(LControl*) override { return 1; }
    String SetCursor(const String&) override { return String(); }
    void RedoHitTest() override {}
    uint64_t GetApplicationTimeMs() const override { return 0; }
    bool IsReleasing() const override { return false; }
    NX::NXRESULT ProcessTabKey(const RCPtr<NX::LKeyParam>&) override { return 1; }
    NX::NXRESULT ProcessHotKey(const RCPtr<NX::LKeyParam>&) override { return 1; }
    void InvalidateRect(const IntPoint& origin, const IntPoint& size) override
    {
        if (size.x > 0 && size.y > 0)
            dirty.AddRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y);
    }
    RCPtr<LControl> HitTestAt(const IntPoint&) override { return RCPtr<LControl>(); }
    RCPtr<NX::LRenderer> GetRenderer() const override { return mRenderer; }

    RgnLight dirty;

private:
    RCPtr<NX::LRenderer> mRenderer;
};

class DrawnTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        factory = new LControlFactory(String("DrawBench"));
        LControlFactory::Install(factory);
        factory->RegisterCreator("Test.Page", &LControl::Create<LControl>);
        LControl::SetDefaultFont(NX::LFont::Get(String("DejaVu Sans"), 0, 11.0f));
        ASSERT_EQ(factory->LoadResources(String(NX_DRAW_RESOURCES_DIR), 9), NX::NX_OK);
    }
    static void TearDownTestSuite()
    {
        LControlFactory::Install(RCPtr<LControlFactory>());
        factory = RCPtr<LControlFactory>();
        LControl::SetDefaultFont(RCPtr<NX::LFont>());
    }

    // A top-level control of the skin with its own window, sized by hand as
    // its root window would size it.
    RCPtr<LControl> Create(const char* name, RCPtr<FakeWindow>& window, int width, int height)
    {
        window = new FakeWindow(RCPtr<NX::LRenderer>(renderer.Get()));
        RCPtr<LControl> control = factory->CreateControl(String(name), RCPtr<NX::LRefCountedObject>(window.Get()));
        if (control)
            control->SetRect(PointT<double>(0, 0), SizeT<double>(width, height));
        window->dirty.Clear();
        return control;
    }

    RCPtr<NX::LJUCERenderContextInfo> Context(int width, int height)
    {
        RCPtr<NX::LRenderContextInfo> base;
        renderer->CreateRenderContext(RectT<int>(0, 0, width, height), nullptr, true, base);
        return RCPtr<NX::LJUCERenderContextInfo>(dynamic_cast<NX::LJUCERenderContextInfo*>(base.Get()));
    }

    static RgnLight Whole(int width, int height)
    {
        RgnLight region;
        region.AddRect(0, 0, width, height);
        return region;
    }

    void Draw(const RCPtr<LControl>& top, const RCPtr<NX::LJUCERenderContextInfo>& context, const RgnLight& region)
    {
        renderer->RenderStart(RCPtr<NX::LRenderContextInfo>(context.Get()));
        ControlArray floating;
        EXPECT_EQ(top->Draw(RCPtr<NX::LRenderer>(renderer.Get()), region, floating, false), NX::NX_OK);
        renderer->RenderFinish(RCPtr<NX::LRenderContextInfo>(context.Get()));
    }

    static std::string FirstDifference(const juce::Image& a, const juce::Image& b, int width, int height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return "differs at (" + std::to_string(x) + ", " + std::to_string(y) + "): "
                         + a.getPixelAt(x, y).toString().toStdString() + " against "
                         + b.getPixelAt(x, y).toString().toStdString();
        return "";
    }

    static RCPtr<LControlFactory> factory;
    RCPtr<NX::LJUCERenderer> renderer{new NX::LJUCERenderer()};
};

RCPtr<LControlFactory> DrawnTree::factory;

TEST_F(DrawnTree, FixturePageMatchesItsGolden)
{
    RCPtr<FakeWindow> window;
    const RCPtr<LControl> page = Create("page", window, 200, 120);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetChildren().GetCount(), 5u);
    const RCPtr<LControl> fade = page->FindChild(String("fade"));
    ASSERT_TRUE(fade);
    fade->SetLookWeight(0, false, 0.5f);
    fade->SetLookWeight(1, false, 0.5f);
    page->FindChild(String("dim"))->SetOpacity(0.5f);
    EXPECT_TRUE(page->FindChild(String("clipLabel"))->IsTextTruncated());
    EXPECT_FALSE(page->FindChild(String("wrapLabel"))->IsTextTruncated());

    const RCPtr<NX::LJUCERenderContextInfo> context = Context(200, 120);
    Draw(page, context, Whole(200, 120));
    EXPECT_EQ(NX::testing::CompareWithGolden(*context->GetImage(), "page"), "");
    EXPECT_EQ(fade->GetDrawCount(), 1);
}

TEST_F(DrawnTree, ARedrawTouchesOnlyTheDirtyRegion)
{
    RCPtr<FakeWindow> window;
    const RCPtr<LControl> page = Create("page", window, 200, 120);
    ASSERT_TRUE(page);
    const RCPtr<NX::LJUCERenderContextInfo> context = Context(200, 120);
    Draw(page, context, Whole(200, 120));
    const juce::Image before = context->GetImage()->createCopy();

    // The clipped label changes colour; only its rectangle is reported and
    // only that is drawn again.
    const RCPtr<LControl> label = page->FindChild(String("clipLabel"));
    label->SetOpacity(0.25f);
    RgnLight::Rect bounds;
    ASSERT_TRUE(window->dirty.GetBounds(bounds));
    EXPECT_EQ(bounds, (RgnLight::Rect{100, 8, 190, 26}));
    Draw(page, context, window->dirty);
    const juce::Image& after = *context->GetImage();
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 100 && x < 190 && y >= 8 && y < 26;
            if (before.getPixelAt(x, y) != after.getPixelAt(x, y))
                ++(inside ? changedInside : changedOutside);
        }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 0);
}

TEST_F(DrawnTree, DrawingInTheWrongModeIsRefused)
{
    RCPtr<FakeWindow> window;
    const RCPtr<LControl> page = Create("page", window, 200, 120);
    ASSERT_TRUE(page);
    const RCPtr<NX::LJUCERenderContextInfo> context = Context(200, 120);
    renderer->RenderStart(RCPtr<NX::LRenderContextInfo>(context.Get()));
    ControlArray floating;
    // A clipping control drawn as a floating one.
    EXPECT_EQ(page->Draw(RCPtr<NX::LRenderer>(renderer.Get()), Whole(200, 120), floating, true),
              static_cast<int>(0x80000003u));
    EXPECT_EQ(page->GetDrawCount(), 0);
    // A floating child is left to the window: collected, not drawn.
    const RCPtr<LControl> framed = page->FindChild(String("framed"));
    framed->SetClipToParent(false);
    EXPECT_EQ(page->Draw(RCPtr<NX::LRenderer>(renderer.Get()), Whole(200, 120), floating, false), NX::NX_OK);
    ASSERT_EQ(floating.GetCount(), 1u);
    EXPECT_EQ(floating.GetAt(0)->Get(), framed.Get());
    EXPECT_EQ(framed->GetDrawCount(), 0);
    renderer->RenderFinish(RCPtr<NX::LRenderContextInfo>(context.Get()));
}

TEST_F(DrawnTree, TheOffscreenSurfaceDrawsWhatDirectDrawingDraws)
{
    RCPtr<FakeWindow> directWindow, cachedWindow;
    const RCPtr<LControl> direct = Create("list", directWindow, 120, 80);
    const RCPtr<LControl> cached = Create("list", cachedWindow, 120, 80);
    ASSERT_TRUE(direct && cached);
    ASSERT_EQ(cached->SetOffscreen(true), NX::NX_OK);
    EXPECT_EQ(cached->SetOffscreen(true), 1);

    const RCPtr<NX::LJUCERenderContextInfo> directContext = Context(120, 80);
    const RCPtr<NX::LJUCERenderContextInfo> cachedContext = Context(120, 80);
    Draw(direct, directContext, Whole(120, 80));
    Draw(cached, cachedContext, Whole(120, 80));
    EXPECT_EQ(FirstDifference(*directContext->GetImage(), *cachedContext->GetImage(), 120, 80), "");

    // Scrolling by 10 pixels leaves a 10-pixel strip of the surface to draw again.
    cachedWindow->dirty.Clear();
    direct->SetScrollOffset(PointT<double>(0, 10));
    cached->SetScrollOffset(PointT<double>(0, 10.4));
    RgnLight::Rect strip;
    ASSERT_TRUE(cached->GetOffscreenDirty().GetBounds(strip));
    EXPECT_EQ(strip, (RgnLight::Rect{0, 80, 120, 90}));
    EXPECT_EQ(cached->GetOffscreenDirty().GetRectCount(), 1);

    const RCPtr<NX::LJUCERenderContextInfo> scrolledContext = Context(120, 80);
    Draw(direct, scrolledContext, Whole(120, 80));
    Draw(cached, cachedContext, cachedWindow->dirty);
    EXPECT_EQ(FirstDifference(*scrolledContext->GetImage(), *cachedContext->GetImage(), 120, 80), "");
    EXPECT_TRUE(cached->GetOffscreenDirty().IsEmpty());

    // A surface larger than the renderer's largest is refused and stays off.
    RCPtr<FakeWindow> hugeWindow;
    const RCPtr<LControl> huge = Create("list", hugeWindow, 5000, 80);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->SetOffscreen(true), static_cast<int>(0x80000008u));
    EXPECT_FALSE(huge->IsOffscreen());
    EXPECT_EQ(cached->SetOffscreen(false), NX::NX_OK);
    EXPECT_EQ(cached->SetOffscreen(false), 1);
}

TEST_F(DrawnTree, OffscreenDebugDumpsAreWrittenOnlyWhenAsked)
{
    const std::filesystem::path base = std::filesystem::path(::testing::TempDir()) / "nx-offscreen-dumps";
    const struct {
        const char* name;
        uint32_t flags;
        bool withFolder;
        std::vector<std::string> expected; // after the first draw, sorted
    } cases[] = {
        {"off by default", 0, true, {}},
        {"switched on without a folder", LControl::kDumpClear | LControl::kDumpChildren, false, {}},
        {"clearing",
         LControl::kDumpClear,
         true,
         {"list__000000__ClearDirtyRegions_0.png", "list__000000__ClearDirtyRegions_2.png"}},
        {"children",
         LControl::kDumpChildren,
         true,
         {"list__000000__DrawChildren_0.png", "list__000000__DrawChildren_1.png"}},
        {"an unknown bit", 2, true, {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        RCPtr<FakeWindow> window;
        const RCPtr<LControl> list = Create("list", window, 120, 80);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->SetOffscreen(true), NX::NX_OK);
        if (c.flags != 0 || !c.withFolder)
            list->SetOffscreenDebugDump(c.flags, c.withFolder ? String(base.string().c_str()) : String());
        Draw(list, Context(120, 80), Whole(120, 80));
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(base)) {
            written.push_back(entry.path().filename().string());
            EXPECT_GT(std::filesystem::file_size(entry.path()), 0u) << c.name << ": " << written.back();
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.expected) << c.name;
    }

    // Dumps are named after the path from the root; a name cannot lead a
    // dump out of its folder.
    RCPtr<FakeWindow> window;
    const RCPtr<LControl> list = Create("list", window, 120, 80);
    ASSERT_TRUE(list);
    const RCPtr<LControl> row = list->FindChild(String("rowB"));
    ASSERT_TRUE(row);
    row->SetOffscreenDebugDump(LControl::kDumpClear, String(base.string().c_str()));
    EXPECT_EQ(std::string(row->GetOffscreenDebugDumpName().GetCStr()), "list_rowB");
    const RCPtr<NX::LControlDescriptor> sneaky =
        NX::LControlDescriptor::Create(String("Test.Page"), String("../up"), nullptr);
    const RCPtr<LControl> escaping = LControl::Create<LControl>(list, sneaky);
    escaping->SetOffscreenDebugDump(LControl::kDumpClear, String(base.string().c_str()));
    EXPECT_EQ(std::string(escaping->GetOffscreenDebugDumpName().GetCStr()), "list_.._up");
    std::filesystem::remove_all(base);
}

} // namespace
