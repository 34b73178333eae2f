#include "Debug/Assert.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Color.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using NX::PointT;
using NX::PolylineT;

TEST(NXColor, TextsSetOnlyTheChannelsTheirLengthNames)
{
    const Color start(0.25f, 0.5f, 0.75f, 0.5f);
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {
        {"0x80FF0000", Color(1.0f, 0.0f, 0.0f, 128.0f / 255.0f)},
        {"FF", Color(0.25f, 0.5f, 0.75f, 1.0f)},
        {"00FF00", Color(0.0f, 1.0f, 0.0f, 0.5f)},
        {"0X00ff00", Color(0.0f, 1.0f, 0.0f, 0.5f)},
        {"12345", start},
        {"", start},
        {"zz", Color(0.25f, 0.5f, 0.75f, 0.0f)}, // unreadable digits read as 0
    };
    for (const Case& c : cases) {
        Color colour = start;
        colour.FromString(c.text);
        EXPECT_NEAR(colour.red, c.expected.red, 1e-6f) << c.text;
        EXPECT_NEAR(colour.green, c.expected.green, 1e-6f) << c.text;
        EXPECT_NEAR(colour.blue, c.expected.blue, 1e-6f) << c.text;
        EXPECT_NEAR(colour.alpha, c.expected.alpha, 1e-6f) << c.text;
    }
    Color unchanged = start;
    unchanged.FromString(nullptr);
    EXPECT_EQ(unchanged, start);
}

TEST(NXColor, ArgbWordsRoundClampAndRoundTrip)
{
    EXPECT_EQ(Color(1.2f, -0.1f, 0.5f, 1.0f).ToARGB(), 0xFFFF0080u);
    EXPECT_EQ(Color(1, 0, 0, 1).ToString(), "0xffff0000");
    for (uint32_t word : {0x00000000u, 0xFFFFFFFFu, 0x80402010u, 0x7F01FE33u})
        EXPECT_EQ(Color::FromARGB(word).ToARGB(), word);
    // Out-of-range channels print their truncated products unclamped.
    EXPECT_EQ(Color(2.0f, 0, 0, 1).ToString(), "0xff1fe0000");
    EXPECT_EQ(Color(-1.0f, 0, 0, 1).ToString().size(), 2u + 2 + 8 + 2 + 2);
}

TEST(NXPolyline, NearDuplicatesAreSkippedOnlyWhenAsked)
{
    PolylineT<float> line;
    line.AddPoint(10.0f, 5.3f, 0);
    ASSERT_TRUE(line.TakeChanged());
    line.AddPoint(10.2f, 5.0f, 1);
    EXPECT_EQ(line.GetCount(), 1u);
    EXPECT_FALSE(line.TakeChanged());
    line.AddPoint(10.2f, 5.0f, 0);
    EXPECT_EQ(line.GetCount(), 2u);
    EXPECT_TRUE(line.TakeChanged());
    line.AddPoint(10.2f, 5.7f, 1); // 0.7 away on y: a new point
    EXPECT_EQ(line.GetCount(), 3u);
}

TEST(NXPolyline, CloseBoundsAndReset)
{
    PolylineT<double> line;
    line.Close();
    EXPECT_EQ(line.GetCount(), 0u);
    EXPECT_EQ(line.GetBounds(), NX::RectT<double>());

    line.AddPoint(3, 4, 0);
    EXPECT_EQ(line.GetBounds(), NX::RectT<double>(3, 4, 0, 0));

    line.AddPoint(-2, 10, 0);
    line.Close();
    ASSERT_EQ(line.GetCount(), 3u);
    EXPECT_EQ(line.GetPoint(2), PointT<double>(3, 4));
    EXPECT_EQ(line.GetBounds(), NX::RectT<double>(-2, 4, 5, 6));

    line.SetLineThickness(2.5f);
    line.TakeChanged();
    EXPECT_EQ(line.RemoveAll(), NX::NX_OK);
    EXPECT_EQ(line.GetCount(), 0u);
    EXPECT_EQ(line.GetLineThickness(), 1.0f);
    EXPECT_TRUE(line.TakeChanged());
}

TEST(NXPolyline, EditsReportTheirFaults)
{
    PolylineT<float> line;
    line.AddPoint(0, 0, 0);
    line.AddPoint(5, 0, 0);

    const auto before = NX::GetAssertionCount();
    line.TakeChanged();
    line.SetPoint(7, PointT<float>(1, 1));
    EXPECT_EQ(NX::GetAssertionCount(), before + 1);
    EXPECT_FALSE(line.TakeChanged());

    PolylineT<float> source;
    source.AddPoint(1, 1, 0);
    source.AddPoint(2, 2, 0);
    line.InsertPoints(9, source, PointT<float>(0, 0)); // past the end: nothing is written
    EXPECT_EQ(line.GetCount(), 2u);
    EXPECT_GT(NX::GetAssertionCount(), before + 1);

    line.InsertPoints(1, source, PointT<float>(10, 20));
    ASSERT_EQ(line.GetCount(), 4u);
    EXPECT_EQ(line.GetPoint(1), PointT<float>(11, 21));
    EXPECT_EQ(line.GetPoint(2), PointT<float>(12, 22));
    EXPECT_EQ(line.GetPoint(3), PointT<float>(5, 0));

    line.InsertPoints(-1, line, PointT<float>(100, 0)); // a copy of itself, appended
    ASSERT_EQ(line.GetCount(), 8u);
    EXPECT_EQ(line.GetPoint(4), PointT<float>(100, 0));
    EXPECT_EQ(line.GetPoint(7), PointT<float>(105, 0));

    EXPECT_THROW(line.GetPoint(8), std::out_of_range);
    PolylineT<float> single;
    single.AddPoint(1, 1, 0);
    EXPECT_THROW(single.GetPointData(), std::out_of_range);
    EXPECT_EQ(line.GetPointData(), line.GetAt(0));
}

TEST(NXPolyline, OffsetAndMirror)
{
    PolylineT<float> line;
    for (float x : {0.0f, 1.0f, 2.0f})
        line.AddPoint(x, x, 0);
    line.Offset(PointT<float>(10, -1), 1);
    EXPECT_EQ(line.GetPoint(0), PointT<float>(0, 0));
    EXPECT_EQ(line.GetPoint(2), PointT<float>(12, 1));

    PolylineT<float> mirrored;
    line.AppendMirrored(mirrored, 0, 5.0f);
    ASSERT_EQ(mirrored.GetCount(), 3u);
    EXPECT_EQ(mirrored.GetPoint(0), PointT<float>(-2, 1));
    EXPECT_EQ(mirrored.GetPoint(2), PointT<float>(10, 0));
    line.AppendMirrored(mirrored, 1, 0.0f);
    EXPECT_EQ(mirrored.GetPoint(3), PointT<float>(12, -1));
}

TEST(NXPolyline, RoundedRectangleStaysInsideItsBoxAndCloses)
{
    PolylineT<float> outline;
    outline.AddRoundedRect(10, 20, 100, 50, 8);
    ASSERT_GT(outline.GetCount(), 20u);
    EXPECT_EQ(outline.GetPoint(0), outline.GetPoint(outline.GetCount() - 1));
    const NX::RectT<float> bounds = outline.GetBounds();
    EXPECT_GE(bounds.x, 10.0f - 0.01f);
    EXPECT_GE(bounds.y, 20.0f - 0.01f);
    // Corner points sit on pixel centres: half a pixel past the last column.
    EXPECT_LE(bounds.Right(), 109.5f + 0.01f);
    EXPECT_LE(bounds.Bottom(), 69.5f + 0.01f);
    // The corner starts near its first point and ends near its second.
    PolylineT<float> corner;
    corner.AddCorner(PointT<float>(0, 8), PointT<float>(8, 0), PointT<float>(0, 0));
    ASSERT_EQ(corner.GetCount(), 7u);
    EXPECT_NEAR(corner.GetPoint(0).x, 0.0f, 1.0f);
    EXPECT_NEAR(corner.GetPoint(0).y, 8.0f, 1.5f);
    EXPECT_NEAR(corner.GetPoint(6).x, 8.0f, 1.5f);
    EXPECT_NEAR(corner.GetPoint(6).y, 0.0f, 1.0f);
}

} // namespace
