#include "Utilities/Graphics/FontText.h"
#include "Utilities/Graphics/MeasurementRenderer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using NX::LFontText;
using NX::RCPtr;
using NX::RectT;

// Ten pixels a character unless the text has a width of its own; lines are
// 20 pixels high.
struct FixedWidths : public NX::LMeasurementRenderer {
    std::map<std::string, float> widths;
    int GetFontMetrics(const RCPtr<const NX::LFont>&, int* height, int* ascent, int* descent) override
    {
        *height = 20;
        *ascent = -15;
        *descent = 5;
        return 0;
    }
    RectT<float> MeasureText(const LFontText::String& text, const RCPtr<const NX::LFont>&) override
    {
        if (text.IsEmpty())
            return {};
        const auto found = widths.find(text.GetCStr());
        const float w = found != widths.end() ? found->second : 10.0f * static_cast<float>(text.GetLength());
        return RectT<float>(0, -15, w, 20);
    }
};

class FontTextLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        NX::SetMeasurementRendererSource([this] { return RCPtr<NX::LMeasurementRenderer>(measurer.Get()); });
    }
    void TearDown() override { NX::SetMeasurementRendererSource(nullptr); }

    std::vector<std::string> Lines(const char* text, bool wrap, int width)
    {
        LFontText layout(text, font);
        layout.wordWrap = wrap;
        layout.width = width;
        std::vector<std::string> out;
        const int n = layout.GetLineCount();
        for (int i = 0; i < n; ++i)
            out.push_back(layout.GetLine(i).GetCStr());
        return out;
    }

    RCPtr<FixedWidths> measurer{new FixedWidths};
    RCPtr<NX::LFont> font = NX::LFont::Get("Layout", 0, 15.0f);
};

using Strings = std::vector<std::string>;

TEST_F(FontTextLayout, LinesSplitAndWrap)
{
    struct Case {
        const char* text;
        bool wrap;
        int width;
        Strings lines;
    } cases[] = {
        {"a\n\nb", false, 0, {"a", "", "b"}},
        {"a\n", false, 0, {"a"}},
        {"", false, 0, {""}},
        {"alpha beta gamma", true, 120, {"alpha beta", "gamma"}},
        {"alpha beta", true, 100, {"alpha", "beta"}}, // exactly as wide: still broken
        {"extraordinary", true, 50, {"extraordinary"}},
        {"well-known", true, 60, {"well-", "known"}},
        {"one two\nthree", true, 45, {"one", "two", "three"}},
        {"ab   ", true, 30, {"ab ", "  "}}, // a rest of only blanks is a line of its own
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.wrap, c.width), c.lines) << c.text;
}

TEST_F(FontTextLayout, AlignmentPlacesLinesInTheBox)
{
    LFontText centred("abcd", font);
    centred.width = 100;
    centred.height = 100;
    centred.horizontalAlignment = 0.5f;
    ASSERT_EQ(centred.GetLineCount(), 1);
    EXPECT_EQ(centred.GetLineRect(0), RectT<float>(30, 0, 40, 20));
    EXPECT_EQ(centred.GetTextSize(), NX::SizeT<int>(70, 20));

    LFontText bottom("a\nb", font);
    bottom.width = 100;
    bottom.height = 100;
    bottom.verticalAlignment = 1.0f;
    ASSERT_EQ(bottom.GetLineCount(), 2);
    EXPECT_EQ(bottom.GetLineRect(0).y, 60.0f);
    EXPECT_EQ(bottom.GetLineRect(1).y, 80.0f);
    EXPECT_EQ(bottom.GetLineRect(5), RectT<float>());
    EXPECT_STREQ(bottom.GetLine(5).GetCStr(), "");

    // Settings take effect only after Invalidate.
    bottom.verticalAlignment = 0.0f;
    EXPECT_EQ(bottom.GetLineRect(0).y, 60.0f);
    bottom.Invalidate();
    EXPECT_EQ(bottom.GetLineRect(0).y, 0.0f);
}

TEST_F(FontTextLayout, NaturalWidthAndWrappedHeight)
{
    measurer->widths["wide"] = 10.2f;
    measurer->widths["narrow"] = 7.0f;
    measurer->widths["exact"] = 10.0f;
    LFontText two("wide\nnarrow", font);
    EXPECT_EQ(two.GetMaxLineWidth(), 11);
    LFontText one("exact", font);
    EXPECT_EQ(one.GetMaxLineWidth(), 10);

    LFontText wrapped("alpha beta gamma", font);
    wrapped.wordWrap = true;
    EXPECT_EQ(wrapped.GetWrappedHeight(120), 40);
    EXPECT_EQ(wrapped.GetWrappedHeight(1000), 20);
    wrapped.wordWrap = false;
    EXPECT_EQ(wrapped.GetWrappedHeight(10), 20);
}

} // namespace
