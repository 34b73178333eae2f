// Visual parts, docked parts and looks on their own, and the looks as a
// control uses them: weights, hit testing through transparent looks and the
// text-truncation query.
#include "ControlBase/Control.h"
#include "ControlBase/Look.h"
#include "ControlBase/VisualPart.h"
#include "Renderer/JUCE/JUCERenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace {

using NX::LBitmap;
using NX::LControl;
using NX::LDockedPart;
using NX::LLook;
using NX::LLookDescriptor;
using NX::LVisualPart;
using NX::LVisualPartDescriptor;
using NX::PointT;
using NX::RCPtr;
using NX::RectT;
using NX::SizeT;
using String = NX::StringT<char, unsigned short>;

constexpr uint32_t kNoHit = 0x00FFFFFFu;

// Text is laid out with the JUCE renderer's measurements, as in the application.
class MeasuringEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        RCPtr<NX::LMeasurementRenderer> measurer(new NX::LJUCERenderer());
        NX::SetMeasurementRendererSource([measurer] { return measurer; });
    }
    void TearDown() override { NX::SetMeasurementRendererSource(nullptr); }
};
const ::testing::Environment* const gMeasuring = ::testing::AddGlobalTestEnvironment(new MeasuringEnvironment);

// Every pixel tells where it is: opaque, red = x, green = y; one column and
// one row are fully transparent so the hit rules can miss.
RCPtr<LBitmap> CoordinateBitmap(int width, int height, int clearColumn, int clearRow)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x != clearColumn && y != clearRow)
                image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x), static_cast<juce::uint8>(y), 7, 1.0f));
    return LBitmap::FromImage(image);
}

uint32_t At(int x, int y) { return 0xFF000000u | (uint32_t(x) << 16) | (uint32_t(y) << 8) | 7u; }

RCPtr<LVisualPart> ImagePart(const RCPtr<LBitmap>& bitmap, int resizeType)
{
    return RCPtr<LVisualPart>(new LVisualPart(String("p"), bitmap, resizeType, 1.0f, RCPtr<NX::LColorizer>(),
                                              SizeT<int32_t>(bitmap->GetWidth(), bitmap->GetHeight()),
                                              RCPtr<LBitmap>()));
}

RCPtr<NX::LColorizer> Solid(uint32_t argb)
{
    RCPtr<NX::LColorizer> colorizer(new NX::LColorizer());
    colorizer->color1 = Color::FromARGB(argb);
    return colorizer;
}

TEST(VisualPart, HitTestFollowsTheResizeType)
{
    const RCPtr<LBitmap> big = CoordinateBitmap(100, 100, 20, -1);
    const RCPtr<LBitmap> tile = CoordinateBitmap(10, 4, -1, -1);
    const RCPtr<LBitmap> small = CoordinateBitmap(6, 6, -1, -1);
    struct Case {
        const char* what;
        RCPtr<LBitmap> bitmap;
        int resizeType;
        PointT<float> point;
        SizeT<float> size;
        uint32_t expected;
    };
    const Case cases[] = {
        {"natural size reads the pixel itself", small, LVisualPartDescriptor::kStretch, {2.4f, 3.6f}, {6, 6}, At(2, 4)},
        {"natural size outside", small, LVisualPartDescriptor::kStretch, {6.0f, 0.0f}, {6, 6}, kNoHit},
        {"outside the drawn size", big, LVisualPartDescriptor::kStretch, {-0.5f, 3.0f}, {50, 50}, kNoHit},
        {"tile wraps to column 5", tile, LVisualPartDescriptor::kTile, {25.4f, 3.0f}, {40, 8}, At(5, 3)},
        {"tile wraps rows too", tile, LVisualPartDescriptor::kTile, {1.0f, 5.2f}, {40, 8}, At(1, 1)},
        {"centre shifts by half the slack", small, LVisualPartDescriptor::kCenter, {12.0f, 7.0f}, {20, 20}, At(5, 0)},
        {"centre beside the picture", small, LVisualPartDescriptor::kCenter, {2.0f, 2.0f}, {20, 20}, kNoHit},
        {"stretched up scales down", small, LVisualPartDescriptor::kStretch, {11.0f, 23.9f}, {12, 24}, At(5, 5)},
        // Shrunk to half: a 2 x 2 block from (20, 20); column 20 is clear, so
        // the first opaque one is (21, 20).
        {"shrunk reads the first opaque of its block", big, LVisualPartDescriptor::kStretch, {10, 10}, {50, 50},
         At(21, 20)},
        {"shrunk elsewhere", big, LVisualPartDescriptor::kStretch, {30, 5}, {50, 50}, At(60, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePart(c.bitmap, c.resizeType)->HitTest(c.point, c.size), c.expected) << c.what;
    EXPECT_THROW(ImagePart(small, 7)->HitTest({1, 1}, {3, 3}), std::runtime_error);
}

TEST(VisualPart, ColourPartsAnswerTheirColourAndRefuseWhatTheyCannotDraw)
{
    // Alpha 0x80 at half strength: 0x40.
    LVisualPart faded(String("c"), RCPtr<LBitmap>(), LVisualPartDescriptor::kStretch, 0.5f, Solid(0x80102030u),
                      SizeT<int32_t>(4, 4), RCPtr<LBitmap>());
    EXPECT_EQ(faded.GetPixel(1, 1) >> 24, 0x40u);
    EXPECT_EQ(faded.GetPixel(1, 1) & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(faded.GetPixel(4, 0), kNoHit);

    LVisualPart invisible(String("c"), RCPtr<LBitmap>(), LVisualPartDescriptor::kStretch, 0.0f, Solid(0xFF102030u),
                          SizeT<int32_t>(4, 4), RCPtr<LBitmap>());
    EXPECT_LE(invisible.GetPixel(0, 0), 0xFFFFFFu); // its colour, never a hit

    LVisualPart bare(String("c"), RCPtr<LBitmap>(), LVisualPartDescriptor::kStretch, 1.0f, RCPtr<NX::LColorizer>(),
                     SizeT<int32_t>(4, 4), RCPtr<LBitmap>());
    EXPECT_THROW(bare.GetPixel(0, 0), std::runtime_error);

    // A gradient would be baked into a bitmap, which the graphics layer does
    // not make: the part cannot be built, and its descriptor gives none.
    RCPtr<NX::LColorizer> gradient = Solid(0xFF0000FFu);
    gradient->kind = NX::LColorizer::kLinearGradient;
    gradient->color2 = Color::FromARGB(0xFFFF0000u);
    EXPECT_THROW(LVisualPart(String("g"), RCPtr<LBitmap>(), LVisualPartDescriptor::kStretch, 1.0f, gradient,
                             SizeT<int32_t>(8, 2), RCPtr<LBitmap>()),
                 std::domain_error);
    const RCPtr<LVisualPartDescriptor> shaded(
        new LVisualPartDescriptor(String("g"), NX::ImageRef(), 0, gradient, 8, 2, NX::ImageRef(), 1.0f));
    EXPECT_FALSE(shaded->GetVisualPart());
}

TEST(VisualPart, DockedPlacement)
{
    struct Case {
        const char* what;
        int edges;
        int left, top, right, bottom;
        bool hasWidth;
        int width;
        RectT<int32_t> expected;
    };
    // The part's own size is 20 x 10 unless a width is given.
    const Case cases[] = {
        {"client part fills inside its offsets", 15, 2, 3, -4, -5, false, 0, {2, 3, 95, 42}},
        {"right edge only hugs the right", 4, 0, 0, -5, 0, false, 0, {76, 20, 20, 10}},
        {"no edge centres with integer division", 0, 0, 0, 0, 0, false, 0, {40, 20, 20, 10}},
        {"left edge only at its own width", 1, 3, 0, 0, 0, true, 7, {3, 20, 7, 10}},
        {"left and right stretch between them", 1 | 4 | 2, 6, 1, -6, 0, false, 0, {6, 1, 89, 10}},
        {"bottom edge only", 8, 0, 0, 0, -2, false, 0, {40, 38, 20, 10}},
    };
    const RCPtr<LVisualPartDescriptor> part(new LVisualPartDescriptor(
        String("p"), NX::ImageRef(), 0, Solid(0xFFFFFFFFu), 20, 10, NX::ImageRef(), 1.0f));
    for (const Case& c : cases) {
        NX::LDockRecord record;
        record.mEdges = c.edges;
        record.mOffsetLeft = c.left;
        record.mOffsetTop = c.top;
        record.mOffsetRight = c.right;
        record.mOffsetBottom = c.bottom;
        record.mHasWidth = c.hasWidth;
        record.mWidth = c.width;
        const LDockedPart docked(part, record);
        EXPECT_EQ(NX::PlaceDockedPart(docked, 101, 50), c.expected) << c.what;
    }
}

TEST(VisualPart, TheDescriptorSharesOnePartWhileAnythingHoldsIt)
{
    const RCPtr<LVisualPartDescriptor> descriptor(new LVisualPartDescriptor(
        String("p"), NX::ImageRef(), 0, Solid(0xFF00FF00u), 2, 2, NX::ImageRef(), 1.0f));
    RCPtr<LVisualPart> first = descriptor->GetVisualPart();
    RCPtr<LVisualPart> second = descriptor->GetVisualPart();
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(descriptor->GetRefCount(), 2); // held back by its part
    first = RCPtr<LVisualPart>();
    EXPECT_TRUE(descriptor->HasVisualPart());
    second = RCPtr<LVisualPart>();
    // The last outside holder gone, the pair came apart: no leak, no cache.
    EXPECT_FALSE(descriptor->HasVisualPart());
    EXPECT_EQ(descriptor->GetRefCount(), 1);

    // A picture that cannot be read leaves nothing to draw.
    NX::ImageRef missing;
    missing.mPath = String("/nonexistent/part.png");
    missing.mWidth = missing.mHeight = 2;
    const RCPtr<LVisualPartDescriptor> broken(new LVisualPartDescriptor(String("b"), missing, 0, RCPtr<NX::LColorizer>(),
                                                                        2, 2, NX::ImageRef(), 1.0f));
    EXPECT_FALSE(broken->GetVisualPart());
}

RCPtr<LLookDescriptor> LookWith(int left, int top, int right, int bottom, bool text)
{
    RCPtr<LLookDescriptor> look(new LLookDescriptor(String("l")));
    const RCPtr<LVisualPartDescriptor> fill(new LVisualPartDescriptor(String("f"), NX::ImageRef(), 0,
                                                                      Solid(0xFF336699u), 1, 1, NX::ImageRef(), 1.0f));
    NX::LDockRecord record;
    record.mEdges = LDockedPart::kAllEdges;
    record.mOffsetLeft = left;
    record.mOffsetTop = top;
    record.mOffsetRight = right;
    record.mOffsetBottom = bottom;
    look->mClientPart = new LDockedPart(fill, record);
    if (text) {
        look->mHasTextProperties = true;
        look->mTextLeftAbs = 4;
        look->mTextRightRel = 1.0f;
        look->mTextRightAbs = -4;
        look->mTextBottomRel = 1.0f;
        look->mTextForegroundPart = fill;
    }
    return look;
}

TEST(Look, ClientRectangleIsClampedAndTheTextAreaFollowsTheSize)
{
    struct Case {
        int left, top, right, bottom, width, height;
        RectT<int32_t> expected;
    };
    const Case cases[] = {
        {10, 0, -10, 0, 15, 8, {10, 0, 0, 8}},  // never a negative width
        {-3, -3, 0, 0, 20, 10, {0, 0, 20, 10}}, // negative offsets clamp to the edge
        {2, 3, -4, -5, 30, 20, {2, 3, 24, 12}},
        {0, 0, 5, 5, 10, 10, {0, 0, 10, 10}}, // growing past the look is cut
    };
    for (const Case& c : cases) {
        const RCPtr<LLook> look = LLook::Create(LookWith(c.left, c.top, c.right, c.bottom, false), false);
        EXPECT_EQ(look->SetSize(c.width, c.height), 1);
        EXPECT_EQ(look->GetClientRect(), c.expected);
    }

    const RCPtr<LLook> labelled = LLook::Create(LookWith(0, 0, 0, 0, true), true);
    labelled->SetSize(60, 20);
    EXPECT_EQ(labelled->GetTextRect(), RectT<int32_t>(4, 0, 52, 20));
    EXPECT_TRUE(labelled->GetFontText()->wordWrap);
    EXPECT_EQ(labelled->SetText(String("go")), 1);
    EXPECT_EQ(labelled->SetText(String("go")), 0);
    const RCPtr<NX::LFont> font = NX::LFont::Get(String("DejaVu Sans"), 0, 11.0f);
    EXPECT_EQ(labelled->SetFont(font), 1);
    EXPECT_EQ(labelled->SetFont(font), 0);
    NX::RgnLight stencil;
    stencil.AddRect(0, 0, 5, 5);
    labelled->SetStencil(stencil);
    EXPECT_EQ(labelled->SetSize(60, 20), 1); // the same size: nothing moves, the stencil stays
    EXPECT_TRUE(labelled->HasStencil());
    labelled->SetSize(61, 20);
    EXPECT_FALSE(labelled->HasStencil());

    // Without text properties there is no text to hold.
    const RCPtr<LLook> plain = LLook::Create(LookWith(0, 0, 0, 0, false), false);
    EXPECT_EQ(plain->SetText(String("x")), 1);
    EXPECT_EQ(plain->SetFont(font), 1);
    RCPtr<NX::LRenderer> renderer(new NX::LJUCERenderer());
    EXPECT_EQ(plain->DrawText(renderer, NX::RgnLight(), PointT<double>()), 1);
}

TEST(Look, TextForegroundMustBeASolidColour)
{
    RCPtr<NX::LJUCERenderer> renderer(new NX::LJUCERenderer());
    RCPtr<NX::LRenderContextInfo> context;
    ASSERT_EQ(renderer->CreateRenderContext(RectT<int>(0, 0, 40, 20), nullptr, true, context), 0);
    NX::RgnLight everything;
    everything.AddRect(0, 0, 40, 20);
    const RCPtr<NX::LFont> font = NX::LFont::Get(String("DejaVu Sans"), 0, 11.0f);

    // Text drawn with a picture is refused as soon as it meets the dirty region.
    NX::ImageRef tile;
    tile.mPath = String(NX_DRAW_RESOURCES_DIR "/tile.png");
    tile.mWidth = tile.mHeight = 8;
    RCPtr<LLookDescriptor> imaged = LookWith(0, 0, 0, 0, true);
    imaged->mTextForegroundPart =
        new LVisualPartDescriptor(String("ink"), tile, 0, RCPtr<NX::LColorizer>(), 8, 8, NX::ImageRef(), 1.0f);
    const RCPtr<LLook> look = LLook::Create(imaged, false);
    look->SetSize(40, 20);
    look->SetFont(font);
    look->SetText(String("ab"));
    renderer->RenderStart(context);
    EXPECT_EQ(look->DrawText(RCPtr<NX::LRenderer>(renderer.Get()), NX::RgnLight(), PointT<double>()), 0);
    EXPECT_THROW(look->DrawText(RCPtr<NX::LRenderer>(renderer.Get()), everything, PointT<double>()), std::domain_error);
    EXPECT_EQ(context->stateStack.size(), 0u); // the state came back on the way out
    renderer->RenderFinish(context);

    RCPtr<LLookDescriptor> pictured = LookWith(0, 0, 0, 0, true);
    pictured->mTextForegroundPart = new LVisualPartDescriptor(String("ink"), NX::ImageRef(), 0, RCPtr<NX::LColorizer>(), 1,
                                                              1, NX::ImageRef(), 1.0f);
    // A part with neither picture nor colour has no part at all: no text, no error.
    const RCPtr<LLook> inkless = LLook::Create(pictured, false);
    inkless->SetSize(40, 20);
    inkless->SetText(String("ab"));
    renderer->RenderStart(context);
    EXPECT_EQ(inkless->DrawText(RCPtr<NX::LRenderer>(renderer.Get()), everything, PointT<double>()), 0);
    renderer->RenderFinish(context);
}

class LookedControl : public LControl {
public:
    LookedControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
};

TEST(ControlLooks, WeightsPickTheCurrentLookAndHitTestingSeesThroughClearLooks)
{
    const RCPtr<LControl> control(new LookedControl(RCPtr<LControl>(), String("c")));
    RCPtr<NX::LControlDescriptor> descriptor = NX::LControlDescriptor::Create(String("X"), String("c"), nullptr);
    control->ApplyDescriptor(descriptor);
    control->SetRect(PointT<double>(0, 0), SizeT<double>(40, 20));

    // Look 0 is opaque only in its left half; look 1 is clear everywhere.
    RCPtr<LLookDescriptor> leftHalf = LookWith(0, 0, -20, 0, true);
    RCPtr<LLookDescriptor> clear(new LLookDescriptor(String("clear")));
    EXPECT_EQ(control->AddLook(LLook::Create(leftHalf, false)), 0);
    EXPECT_EQ(control->AddLook(LLook::Create(clear, false)), 1);
    control->GetLook(0)->SetSize(40, 20);
    control->GetLook(1)->SetSize(40, 20);
    EXPECT_EQ(control->GetCurrentLookIndex(), -1);

    struct Step {
        int index;
        bool exclusive;
        float weight;
        int current;
        bool transparentAt5;
        bool transparentAt30;
    };
    const Step steps[] = {
        {0, true, 1.0f, 0, false, true},
        {1, false, 0.5f, 0, false, true},  // both shown: look 0 is still the first
        {1, true, 1.0f, 1, true, true},    // only the clear look: nothing to hit
        {0, false, 1.5f, 1, true, true},   // out of range: not stored
        {0, true, 0.25f, 0, false, true},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(control->SetLookWeight(s.index, s.exclusive, s.weight), NX::NX_OK);
        EXPECT_EQ(control->GetCurrentLookIndex(), s.current);
        EXPECT_EQ(control->IsTransparentAt(PointT<int32_t>(5, 5)), s.transparentAt5);
        EXPECT_EQ(control->IsTransparentAt(PointT<int32_t>(30, 5)), s.transparentAt30);
    }
    EXPECT_EQ(control->SetLookWeight(2, true, 1.0f), static_cast<int>(0x80000003u));
    // A clear part in place of the fill: nothing of look 0 can be hit any more.
    const RCPtr<LVisualPart> clearPart(new LVisualPart(String("clear"), RCPtr<LBitmap>(), 0, 1.0f, Solid(0x00000000u),
                                                       SizeT<int32_t>(1, 1), RCPtr<LBitmap>()));
    EXPECT_EQ(control->SetLookVisualPart(RCPtr<LVisualPart>(), 0), static_cast<int>(0x80000003u));
    EXPECT_EQ(control->SetLookVisualPart(clearPart, 5), static_cast<int>(0x80000008u));
    EXPECT_EQ(control->SetLookVisualPart(clearPart, 0), NX::NX_OK);
    EXPECT_TRUE(control->IsTransparentAt(PointT<int32_t>(5, 5)));
    control->SetLookVisualPart(control->GetLook(0)->GetDescriptor()->mClientPart->mPart->GetVisualPart(), 0);
    EXPECT_FALSE(control->IsTransparentAt(PointT<int32_t>(5, 5)));
    EXPECT_EQ(control->GetLookRect(-1), RectT<double>(0, 0, 20, 20));

    // The first line needs more room than the 32-pixel text area.
    control->SetFont(NX::LFont::Get(String("DejaVu Sans"), 0, 11.0f));
    control->SetText(String("ab"));
    EXPECT_FALSE(control->IsTextTruncated());
    control->SetText(String("a much longer label"));
    EXPECT_TRUE(control->IsTextTruncated());
    control->SetLook(1); // no text area to lay it out in: any text counts as cut
    EXPECT_TRUE(control->IsTextTruncated());
}

} // namespace

namespace {

TEST(ControlLooks, AMinimumSizeOfItsOwnFollowsTheText)
{
    const RCPtr<NX::LFont> font = NX::LFont::Get(String("DejaVu Sans"), 0, 11.0f);
    LControl::SetDefaultFont(font);
    const RCPtr<LControl> page(new LookedControl(RCPtr<LControl>(), String("page")));
    page->ApplyDescriptor(NX::LControlDescriptor::Create(String("X"), String("page"), nullptr));
    page->SetRect(PointT<double>(0, 0), SizeT<double>(400, 300));

    // The text area is the look less 4 pixels on each side; a long label
    // measures far more than the 32 pixels a 40-pixel control leaves it.
    const String label("a much longer label than fits");
    RCPtr<NX::LFontText> measure(new NX::LFontText(label, font));
    const int textWidth = measure->GetMaxLineWidth();
    ASSERT_GT(textWidth, 80);

    struct Case {
        const char* what;
        int32_t overflowX, overflowY;
        double maxWidth;
        double width;
        bool wraps;
        int lines; // the height is this many lines of the font, at least 14
    };
    const Case cases[] = {
        {"clip keeps the size", 0, 0, 0, 40, false, 0},
        {"expand widens by the overflow", 1, 0, 0, double(textWidth) + 8, false, 0},
        {"a maximum caps it and the text wraps", 1, 1, 70, 70, true, -1},
        {"wrap keeps the width and grows the height", 2, 1, 0, 40, true, -1},
    };
    for (const Case& c : cases) {
        RCPtr<NX::LControlDescriptor> descriptor = NX::LControlDescriptor::Create(String("X"), String("c"), nullptr);
        descriptor->mSkin = new NX::LSkinDescriptor(String("c"));
        descriptor->mSkin->mLookList = new NX::LLookList(1);
        descriptor->mSkin->mLookList->mSlots[0] = LookWith(0, 0, 0, 0, true);
        descriptor->mLayout->mXSizeAbs = 40;
        descriptor->mLayout->mYSizeAbs = 14;
        descriptor->mLayout->mTextOverflowX = c.overflowX;
        descriptor->mLayout->mTextOverflowY = c.overflowY;
        descriptor->mLayout->mXMaxSizeAbs = c.maxWidth;
        const RCPtr<LControl> control = LControl::Create<LookedControl>(page, descriptor);
        control->UpdateLayout();
        control->SetText(label);
        EXPECT_EQ(control->GetRect().width, c.width) << c.what;
        const RCPtr<NX::LFontText>& text = control->GetLook(0)->GetFontText();
        EXPECT_EQ(text->wordWrap, c.wraps) << c.what;
        if (c.lines < 0) {
            // The label needs several lines in the narrow area, and the height holds them all.
            const int needed = text->GetWrappedHeight(static_cast<int>(c.width) - 8);
            EXPECT_GT(needed, font->GetHeight()) << c.what;
            EXPECT_EQ(control->GetRect().height, double(std::max(14, needed))) << c.what;
        } else {
            EXPECT_EQ(control->GetRect().height, 14.0) << c.what;
        }
        control->SetParent(RCPtr<LControl>());
    }
    LControl::SetDefaultFont(RCPtr<NX::LFont>());
}

} // namespace
