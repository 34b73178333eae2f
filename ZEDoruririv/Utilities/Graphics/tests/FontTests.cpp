#include "Utilities/Graphics/Font.h"
#include "Utilities/Graphics/MeasurementRenderer.h"

#include <gtest/gtest.h>

namespace {

using NX::LFont;
using NX::RCPtr;

struct CountingMeasurer : public NX::LMeasurementRenderer {
    int calls = 0;
    int GetFontMetrics(const RCPtr<const LFont>& font, int* height, int* ascent, int* descent) override
    {
        ++calls;
        *height = static_cast<int>(font->GetSize());
        *ascent = -9;
        *descent = 3;
        return 0;
    }
    NX::RectT<float> MeasureText(const LFont::String&, const RCPtr<const LFont>&) override { return {}; }
};

TEST(NXFont, RegistrySharesFontsByCaselessNameSizeAndStyle)
{
    RCPtr<LFont> a = LFont::Get("Arial", 0, 12.0f);
    RCPtr<LFont> b = LFont::Get("ARIAL", 0, 12.0f);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_STREQ(b->GetName().GetCStr(), "Arial");
    RCPtr<LFont> c = LFont::Get("Arial", 0, 12.5f);
    RCPtr<LFont> d = LFont::Get("Arial", 1, 12.0f);
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_NE(d.Get(), a.Get());
    EXPECT_NE(c.Get(), d.Get());
    EXPECT_EQ(d->GetId(), c->GetId() + 1);
    EXPECT_EQ(LFont::FindById(c->GetId()).Get(), c.Get());
    EXPECT_FALSE(LFont::FindById(-5));
    EXPECT_GE(LFont::Find("arial", 1, 12.0f), 0);
    EXPECT_EQ(LFont::Find("Arial", 4, 12.0f), -1);
}

TEST(NXFont, MetricsAreMeasuredOnceOnFirstUse)
{
    RCPtr<CountingMeasurer> measurer(new CountingMeasurer);
    NX::SetMeasurementRendererSource([measurer] { return RCPtr<NX::LMeasurementRenderer>(measurer.Get()); });
    RCPtr<LFont> font = LFont::Get("Measured", 0, 14.0f);
    EXPECT_EQ(measurer->calls, 0);
    EXPECT_EQ(font->GetHeight(), 14);
    EXPECT_EQ(font->GetAscent(), -9);
    EXPECT_EQ(font->GetDescent(), 3);
    EXPECT_EQ(measurer->calls, 1);
    NX::SetMeasurementRendererSource(nullptr);

    // Without an application object the font stays unmeasured and says so.
    RCPtr<LFont> orphan = LFont::Get("Orphan", 0, 9.0f);
    EXPECT_LT(orphan->GetHeight(), 0);
}

} // namespace
