// Pages drawn through the renderer into an offscreen context, compared with
// golden PNGs (tests/golden). A mismatch leaves <name>.actual.png beside the
// golden file; NX_UPDATE_GOLDEN=1 rewrites the golden files.
#include "Renderer/JUCE/JUCERenderer.h"
#include "Renderer/JUCE/tests/GoldenImage.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace {

using NX::LBitmap;
using NX::PointT;
using NX::RCPtr;
using NX::RectT;
using NX::SizeT;

const Color kBackground(0.1f, 0.1f, 0.15f, 1.0f);
const Color kWhite(1, 1, 1, 1);

class GoldenPage : public ::testing::Test {
protected:
    void Begin(int width, int height)
    {
        RCPtr<NX::LRenderContextInfo> base;
        ASSERT_EQ(renderer->CreateRenderContext(RectT<int>(0, 0, width, height), nullptr, true, base), 0);
        context = RCPtr<NX::LJUCERenderContextInfo>(dynamic_cast<NX::LJUCERenderContextInfo*>(base.Get()));
        renderer->RenderStart(base);
        renderer->FillRect(RectT<int>(0, 0, width, height), kBackground, true);
    }
    std::string Finish(const char* name)
    {
        renderer->RenderFinish(RCPtr<NX::LRenderContextInfo>(context.Get()));
        return NX::testing::CompareWithGolden(*context->GetImage(), name);
    }

    RCPtr<NX::LJUCERenderer> renderer{new NX::LJUCERenderer()};
    RCPtr<NX::LJUCERenderContextInfo> context;
};

// A 10 x 10 picture with four coloured quarters and a white corner pixel,
// so scaling, tiling and centring all show.
RCPtr<LBitmap> Quarters()
{
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::red);
    g.fillRect(0, 0, 5, 5);
    g.setColour(juce::Colours::lime);
    g.fillRect(5, 0, 5, 5);
    g.setColour(juce::Colours::blue);
    g.fillRect(0, 5, 5, 5);
    g.setColour(juce::Colours::yellow);
    g.fillRect(5, 5, 5, 5);
    image.setPixelAt(0, 0, juce::Colours::white);
    return LBitmap::FromImage(image);
}

TEST_F(GoldenPage, Text)
{
    Begin(220, 90);
    RCPtr<const NX::LFont> regular(NX::LFont::Get("DejaVu Sans", 0, 12.0f).Get());
    RCPtr<const NX::LFont> bold(NX::LFont::Get("DejaVu Sans", 1, 16.0f).Get());
    renderer->DrawText("Tessarin 0123", bold, PointT<int>(6, 4), kWhite);
    renderer->DrawText("first line\nsecond line", regular, PointT<int>(6, 30), Color(1, 0.8f, 0.2f, 1));
    const RectT<float> size = renderer->MeasureText("Tessarin 0123", bold);
    renderer->DrawRect(RectT<int>(6, 4, static_cast<int>(size.width), static_cast<int>(size.height)), Color(0, 1, 1, 1), 1.0f);
    EXPECT_EQ(Finish("text"), "");
}

TEST_F(GoldenPage, BitmapsStretchedTiledAndCentred)
{
    Begin(230, 110);
    RCPtr<LBitmap> quarters = Quarters();
    renderer->DrawBitmap(quarters, RectT<int>(5, 5, 40, 30), NX::kResizeStretch);
    renderer->DrawBitmap(quarters, RectT<int>(55, 5, 25, 25), NX::kResizeTile);   // 3 x 3 copies, cut
    renderer->DrawBitmap(quarters, RectT<int>(90, 5, 100, 20), NX::kResizeTile);  // the tiled fill
    renderer->DrawBitmap(quarters, RectT<int>(5, 45, 30, 30), NX::kResizeCenter);
    renderer->DrawBitmap(quarters, RectT<int>(45, 45, 6, 6), NX::kResizeCenter);  // centred and cut
    RCPtr<LBitmap> corner = LBitmap::CreateSubBitmap(quarters, RectT<int>(5, 5, 5, 5));
    renderer->DrawBitmap(corner, RectT<int>(60, 45, 20, 20), NX::kResizeStretch);
    renderer->DrawBitmap(quarters, RectT<int>(90, 45, 10, 10), NX::kResizeStretch); // natural size
    EXPECT_EQ(Finish("bitmaps"), "");
}

TEST_F(GoldenPage, Polylines)
{
    Begin(220, 120);
    NX::PolylineT<float> zigzag;
    for (int i = 0; i < 6; ++i)
        zigzag.AddPoint(10.0f + 15.0f * i, i % 2 ? 40.0f : 10.0f, 0);
    renderer->DrawPolyline(zigzag, Color(1, 0.5f, 0, 1), PointT<float>(0, 0), PointT<float>(1, 1), true);

    NX::PolylineT<float> triangle;
    triangle.AddPoint(120, 10, 0);
    triangle.AddPoint(160, 45, 0);
    triangle.AddPoint(110, 45, 0);
    renderer->FillPolygon(triangle, Color(0.2f, 0.6f, 1, 1), PointT<float>(0, 0), PointT<float>(1, 1), true);
    renderer->DrawPolygon(triangle, kWhite, PointT<float>(0, 0), PointT<float>(1, 1), false);

    NX::PolylineT<float> segments;
    segments.SetLineThickness(3.0f);
    for (float x : {10.0f, 40.0f, 50.0f, 80.0f, 90.0f})
        segments.AddPoint(x, 60.0f + x / 4, 0); // 5 points: 2 segments
    renderer->DrawLineSegments(segments, Color(0, 1, 0, 1), PointT<float>(0, 0), PointT<float>(1, 1), true);

    NX::PolylineT<float> rounded;
    rounded.AddRoundedRect(0, 0, 30, 20, 6);
    renderer->DrawPolygon(rounded, Color(1, 0, 1, 1), PointT<float>(120, 60), PointT<float>(2, 2), true);
    renderer->DrawLine(PointT<float>(5, 110), PointT<float>(210, 95), Color(1, 1, 0, 1), 2.0f);
    EXPECT_EQ(Finish("polylines"), "");
}

TEST_F(GoldenPage, ClipAndOriginStacks)
{
    Begin(200, 120);
    const RCPtr<NX::LRenderer> r(renderer.Get());
    renderer->PushState();
    {
        // A panel at (20, 10) clipped to 150 x 100; everything inside draws
        // in the panel's coordinates and is cut at its edge.
        NX::PushClip panel(r, RectT<double>(20, 10, 150, 100), RectT<double>(0, 0, 1000, 1000), RCPtr<NX::LStencil>(), true);
        renderer->FillRect(RectT<int>(-50, -50, 400, 400), Color(0.3f, 0.3f, 0.35f, 1), true);
        {
            NX::PushClip child(r, RectT<double>(10, 10, 60, 40), RectT<double>(0, 0, 1000, 1000), RCPtr<NX::LStencil>(), true);
            renderer->FillRect(RectT<int>(-5, -5, 100, 100), Color(0.8f, 0.2f, 0.2f, 1), true);
            {
                NX::PushClip grandchild(r, RectT<double>(40, 20, 60, 60), RectT<double>(0, 0, 1000, 1000), RCPtr<NX::LStencil>(), true);
                renderer->FillRect(RectT<int>(0, 0, 100, 100), Color(0.2f, 0.8f, 0.2f, 1), true); // cut by both parents
            }
            renderer->DrawRect(RectT<int>(0, 0, 60, 40), kWhite, 1.0f);
        }
        NX::ClipDescription moved;
        moved.flavour = 2;
        moved.offset = PointT<double>(90.4, 60.6);
        {
            NX::PushClip origin(r, moved);
            renderer->FillRect(RectT<int>(0, 0, 30, 20), Color(0.2f, 0.4f, 1, 1), true);
        }
        // The panel draws again after its children: still in its own
        // coordinates and clip.
        renderer->DrawRect(RectT<int>(0, 0, 150, 100), Color(1, 1, 0, 1), 2.0f);
        renderer->FillRect(RectT<int>(140, 90, 30, 30), Color(1, 0.5f, 0, 1), true);
    }
    renderer->PopClip();
    renderer->FillRect(RectT<int>(180, 0, 20, 20), Color(0, 1, 1, 1), true);
    EXPECT_EQ(Finish("clip-origin"), "");
}

} // namespace
