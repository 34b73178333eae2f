#include "Debug/Assert.h"
#include "Renderer/JUCE/JUCERenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using NX::LBitmap;
using NX::LJUCERenderContextInfo;
using NX::LJUCERenderer;
using NX::PointT;
using NX::RCPtr;
using NX::RectT;
using NX::SizeT;

uint32_t gNow = 1000;
uint32_t FakeTicks() { return gNow; }

// JUCE's font and image singletons are released once, after all tests.
class JuceShutdown : public ::testing::Environment {
public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};
const auto* const gShutdown = ::testing::AddGlobalTestEnvironment(new JuceShutdown);

class JuceRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNow = 1000;
        LJUCERenderer::SetTickSource(&FakeTicks);
        renderer = new LJUCERenderer();
    }
    void TearDown() override { LJUCERenderer::SetTickSource(nullptr); }

    RCPtr<LJUCERenderContextInfo> Offscreen(int width, int height)
    {
        RCPtr<NX::LRenderContextInfo> context;
        EXPECT_EQ(renderer->CreateRenderContext(RectT<int>(0, 0, width, height), nullptr, true, context), 0);
        return RCPtr<LJUCERenderContextInfo>(dynamic_cast<LJUCERenderContextInfo*>(context.Get()));
    }

    RCPtr<LJUCERenderer> renderer;
};

uint32_t Pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }

TEST_F(JuceRenderer, CreatesOnlyTheJuceType)
{
    EXPECT_EQ(NX::LRenderer::Create(3)->GetRendererType(), 3);
    EXPECT_THROW(NX::LRenderer::Create(1), std::domain_error);
}

TEST_F(JuceRenderer, SurfacesGrowButNeverShrink)
{
    RCPtr<LJUCERenderContextInfo> context = Offscreen(800, 480);
    EXPECT_EQ(context->GetFrontSurface()->GetSize(), SizeT<int>(800, 480));
    EXPECT_EQ(context->GetBackSurface()->GetSize(), SizeT<int>(800, 480));
    EXPECT_EQ(context->GetMaxSize(), SizeT<int>(4096, 4096));
    context->bounds = RectT<int>(0, 0, 1024, 600);
    renderer->RenderStart(context);
    renderer->RenderFinish(context);
    EXPECT_EQ(context->GetFrontSurface()->GetSize(), SizeT<int>(1024, 600));
    EXPECT_EQ(context->GetBackSurface()->GetSize(), SizeT<int>(1024, 600));
    context->bounds = RectT<int>(0, 0, 640, 480);
    renderer->RenderStart(context);
    renderer->RenderFinish(context);
    EXPECT_EQ(context->GetFrontSurface()->GetSize(), SizeT<int>(1024, 600));
}

TEST_F(JuceRenderer, AWindowPassCopiesExactlyItsRegion)
{
    RCPtr<NX::LRenderContextInfo> base;
    renderer->CreateRenderContext(RectT<int>(0, 0, 40, 20), nullptr, false, base);
    auto* window = dynamic_cast<LJUCERenderContextInfo*>(base.Get());
    juce::Image screen(juce::Image::ARGB, 40, 20, true);
    juce::Graphics paint(screen);
    window->region.AddRect(0, 0, 10, 10);
    window->region.AddRect(30, 10, 40, 20);
    window->SetGraphics(&paint);
    renderer->RenderStart(base);
    renderer->FillRect(RectT<int>(0, 0, 40, 20), Color(1, 0, 0, 1), true);
    renderer->RenderFinish(base);
    window->SetGraphics(nullptr);
    EXPECT_EQ(Pixel(screen, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(screen, 35, 15), 0xFFFF0000u);
    EXPECT_EQ(Pixel(screen, 20, 5), 0u);
    EXPECT_EQ(Pixel(screen, 35, 5), 0u);

    // An offscreen pass draws only into its own image.
    RCPtr<LJUCERenderContextInfo> offscreen = Offscreen(10, 10);
    renderer->RenderStart(offscreen);
    renderer->FillRect(RectT<int>(0, 0, 10, 10), Color(0, 1, 0, 1), true);
    renderer->RenderFinish(offscreen);
    EXPECT_EQ(Pixel(*offscreen->GetImage(), 3, 3), 0xFF00FF00u);
}

TEST_F(JuceRenderer, OffscreenContextsCopyScrollAndSave)
{
    RCPtr<LJUCERenderContextInfo> source = Offscreen(20, 20);
    renderer->RenderStart(source);
    renderer->FillRect(RectT<int>(0, 0, 10, 10), Color(0, 0, 1, 1), true);
    renderer->RenderFinish(source);

    RCPtr<LJUCERenderContextInfo> target = Offscreen(40, 40);
    renderer->RenderStart(target);
    EXPECT_EQ(renderer->DrawRenderContext(source, PointT<int>(25, 25), RectT<int>(0, 0, 10, 10)), 0);
    RCPtr<NX::LRenderContextInfo> window;
    renderer->CreateRenderContext(RectT<int>(0, 0, 5, 5), nullptr, false, window);
    EXPECT_EQ(renderer->DrawRenderContext(window, PointT<int>(0, 0), RectT<int>(0, 0, 5, 5)), static_cast<int>(0x80000003u));
    EXPECT_EQ(renderer->ScrollRenderContext(window, PointT<int>(1, 1)), static_cast<int>(0x80000003u));
    renderer->RenderFinish(target);
    EXPECT_EQ(Pixel(*target->GetImage(), 30, 30), 0xFF0000FFu);
    EXPECT_EQ(Pixel(*target->GetImage(), 20, 20), 0u);

    juce::Image* before = source->GetImage();
    EXPECT_EQ(renderer->ScrollRenderContext(source, PointT<int>(5, 0)), 0);
    EXPECT_EQ(source->GetBackSurface()->GetImage(), before); // the old image survives in the back surface
    EXPECT_EQ(Pixel(*source->GetImage(), 2, 2), 0u);
    EXPECT_EQ(Pixel(*source->GetImage(), 12, 2), 0xFF0000FFu);

    const auto dir = std::filesystem::temp_directory_path() / ("nx-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "shot.png").string()) << "old contents";
    source->SaveToFile((dir / "shot").string().c_str());
    juce::Image saved = juce::ImageFileFormat::loadFrom(juce::File((dir / "shot.png").string()));
    ASSERT_TRUE(saved.isValid());
    EXPECT_EQ(Pixel(saved, 12, 2), 0xFF0000FFu);
    source->SaveToFile((dir / "missing-folder" / "shot").string().c_str()); // fails quietly
    std::filesystem::remove_all(dir);
}

TEST_F(JuceRenderer, BitmapsAreScaledOncePerDestinationSize)
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateSolid(SizeT<int>(10, 10), Color(1, 0, 0, 1));
    RCPtr<LJUCERenderContextInfo> context = Offscreen(100, 100);
    renderer->RenderStart(context);
    renderer->DrawBitmap(bitmap, RectT<int>(0, 0, 25, 25), NX::kResizeTile);
    renderer->DrawBitmap(bitmap, RectT<int>(50, 50, 25, 25), NX::kResizeTile);
    EXPECT_EQ(renderer->GetBitmapCache().GetKeyCount(), 1);
    renderer->DrawBitmap(bitmap, RectT<int>(0, 0, 10, 10), 77); // own size: the type does not matter
    EXPECT_THROW(renderer->DrawBitmap(bitmap, RectT<int>(0, 0, 11, 10), 77), std::invalid_argument);
    renderer->RenderFinish(context);
    EXPECT_EQ(Pixel(*context->GetImage(), 74, 74), 0xFFFF0000u);
    EXPECT_EQ(Pixel(*context->GetImage(), 75, 75), 0u);
    EXPECT_THROW(renderer->DrawBitmap(bitmap, RectT<int>(0, 0, 10, 10), 0), std::runtime_error);

    // Five minutes later an image unused since the previous purge is dropped.
    gNow += 300001;
    renderer->RenderStart(context);
    renderer->RenderFinish(context);
    gNow += 300001;
    renderer->RenderStart(context);
    renderer->RenderFinish(context);
    EXPECT_FALSE(renderer->GetBitmapCache().GetSlot(0).object);
    EXPECT_EQ(renderer->GetBitmapCache().GetKeyCount(), 3); // the refused size keeps its key, without an image
}

TEST_F(JuceRenderer, PathsAreRebuiltOnlyWhenThePolylineChangesOrIsNotKept)
{
    RCPtr<LJUCERenderContextInfo> context = Offscreen(50, 50);
    NX::PolylineT<float> line;
    line.AddPoint(1, 1, 0);
    line.AddPoint(40, 1, 0);
    line.AddPoint(40, 40, 0);
    const PointT<float> none(0, 0), unit(1, 1);
    renderer->RenderStart(context);
    renderer->DrawPolyline(line, Color(1, 1, 1, 1), none, unit, true);
    renderer->DrawPolyline(line, Color(1, 1, 1, 1), none, unit, true);
    EXPECT_EQ(renderer->GetPathBuildCount(), 1);
    line.AddPoint(1, 40, 0);
    renderer->DrawPolygon(line, Color(1, 1, 1, 1), none, unit, true);
    EXPECT_EQ(renderer->GetPathBuildCount(), 2);
    renderer->FillPolygon(line, Color(1, 1, 1, 1), none, unit, false);
    renderer->FillPolygon(line, Color(1, 1, 1, 1), none, unit, false);
    EXPECT_EQ(renderer->GetPathBuildCount(), 3);
    const PointT<double> origin = context->state.origin;
    renderer->RenderFinish(context);
    EXPECT_EQ(origin, PointT<double>(0, 0)); // the offsets were taken back

    // Without a pass nothing is drawn and nothing is built.
    const auto before = NX::GetAssertionCount();
    renderer->DrawPolyline(line, Color(1, 1, 1, 1), none, unit, true);
    renderer->FillRect(RectT<int>(0, 0, 5, 5), Color(1, 1, 1, 1), true);
    EXPECT_EQ(NX::GetAssertionCount(), before + 2);
    EXPECT_EQ(renderer->GetPathBuildCount(), 3);
}

TEST_F(JuceRenderer, TextMetricsRoundUpAndEmptyTextMeasuresNothing)
{
    RCPtr<NX::LFont> font = NX::LFont::Get("DejaVu Sans", 0, 12.0f);
    EXPECT_EQ(renderer->MeasureText("", RCPtr<const NX::LFont>(font.Get())), RectT<float>(0, 0, 0, 0));
    int height = 0, ascent = 0, descent = 0;
    EXPECT_EQ(renderer->GetFontMetrics(RCPtr<const NX::LFont>(font.Get()), &height, &ascent, &descent), 0);
    const juce::Font juceFont("DejaVu Sans", 16.0f, 0);
    EXPECT_EQ(height, static_cast<int>(std::ceil(juceFont.getHeight() - 0.001f)));
    EXPECT_EQ(ascent, -static_cast<int>(std::ceil(juceFont.getAscent() - 0.001f)));
    EXPECT_EQ(descent, static_cast<int>(std::ceil(juceFont.getDescent() - 0.001f)));
    const RectT<float> size = renderer->MeasureText("Tessarin", RCPtr<const NX::LFont>(font.Get()));
    EXPECT_EQ(size.y, static_cast<float>(ascent));
    EXPECT_GT(size.width, 40.0f);
    EXPECT_EQ(size.height, static_cast<float>(height));
}

} // namespace
