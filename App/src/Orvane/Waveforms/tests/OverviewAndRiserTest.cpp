// The overview's texels and its track-data signals, and the riser curve's
// factors and animation.
#include "Orvane/Waveforms/OrvaneTextureFactory.h"
#include "Orvane/Waveforms/RiserCurveItem.h"
#include "Orvane/Waveforms/WaveformOverviewItem.h"

#include "Rovuve/TrackData/tests/StubTrackData.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace overview_riser_test {

// The texel as the texture receives it: red = low, green = mid, blue = high
// (the image holds them as blue, green and red of its 32-bit pixels).
struct Texel
{
    int low;
    int mid;
    int high;
};

Texel texelOf(uint32_t pixel)
{
    return {int(pixel & 0xff), int((pixel >> 8) & 0xff), int((pixel >> 16) & 0xff)};
}

TEST(WaveformOverviewItem, TexelsHoldTheNormalisedAndShapedBands)
{
    kivInOutCurves::NormExponentialPair curves(0.116f, 0.854f, 0.214f, 2.006f);
    struct Case
    {
        const char* name;
        std::array<uint8_t, 3> entry;
        std::array<float, 3> factors;
        Texel texel;
    };
    // With maxima (200, 100, 50): factors 1.275, 2.55, 5.1.
    const Case cases[] = {
        {"at the maxima every band is full", {200, 100, 50}, {1.275f, 2.55f, 5.1f}, {255, 255, 255}},
        // mid 0.5 reads mid-curve entry 49 (0.364 by the curve's formula),
        // high 0.5 reads high-curve entry 49 (0.238); low is linear.
        {"half of every band", {100, 50, 25}, {1.275f, 2.55f, 5.1f}, {128, 93, 61}},
        {"nothing", {0, 0, 0}, {1.0f, 1.0f, 1.0f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t pixel = WaveformOverviewItem::texelFor(c.entry.data(), c.factors.data(), curves);
        const Texel t = texelOf(pixel);
        EXPECT_NEAR(t.low, c.texel.low, 1);
        EXPECT_NEAR(t.mid, c.texel.mid, 1);
        EXPECT_NEAR(t.high, c.texel.high, 1);
        EXPECT_EQ(pixel >> 24, 0u) << "alpha 0";
    }
}

// A track that tells how many receivers its signals have.
class ListenedTrack : public kiv::testing::StubTrackData
{
public:
    int chunkReceivers() { return receivers(SIGNAL(overviewWaveUpdated(QByteArray))); }
    int finishReceivers() { return receivers(SIGNAL(detectionFinished(double))); }
};

TEST(WaveformOverviewItem, FollowsChunksOnlyUntilTheAnalysisFinishes)
{
    auto track = kiv::makeRef<ListenedTrack>();
    WaveformOverviewItem item;
    QSignalSpy trackChanged(&item, &WaveformOverviewItem::trackDataChanged);
    item.setTrackData(track.get());
    item.setTrackData(track.get());
    EXPECT_EQ(trackChanged.count(), 1) << "the same track data again does nothing";
    EXPECT_EQ(item.displayType(), WaveformOverviewItem::Butterfly);
    EXPECT_FALSE(item.hasValidData());

    QSignalSpy songPosition(&item, &WaveformOverviewItem::songPositionChanged);
    item.setSongPosition(0.25f);
    item.setSongPosition(0.25f);
    EXPECT_EQ(songPosition.count(), 1);

    EXPECT_EQ(track->chunkReceivers(), 1);
    emit track->detectionFinished(120.0);
    EXPECT_EQ(track->chunkReceivers(), 0) << "after the analysis the overview no longer follows chunks";
    EXPECT_EQ(track->finishReceivers(), 1) << "the track data stays bound";
    auto other = kiv::makeRef<ListenedTrack>();
    item.setTrackData(other.get());
    EXPECT_EQ(other->chunkReceivers(), 1);
    EXPECT_EQ(track->finishReceivers(), 0);
}

TEST(RiserCurveItem, CurveFactorsRunTheCurveFromStartToEnd)
{
    struct Case
    {
        float curve;
        float a;
    };
    const Case cases[] = {{0.5f, 0.2f}, {0.505f, 10.2f}, {0.6f, 0.2f + 80000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        RiserCurveMaterial material;
        RiserCurveItem::curveFactors(c.curve, material);
        EXPECT_NEAR(material.a, c.a, 1e-3f * c.a);
        EXPECT_NEAR(material.maxi, std::log(c.a + 1.0f), 1e-4f);
        EXPECT_NEAR(material.inverted, 0.5f - c.curve, 1e-6f);
    }
    // The material starts as a curve value of 0.505 gives.
    RiserCurveMaterial fresh;
    EXPECT_NEAR(fresh.a, 10.2f, 1e-3f);
    EXPECT_NEAR(fresh.maxi, std::log(11.2f), 1e-4f);
    EXPECT_TRUE(std::isnan(fresh.maxiInv)) << "ln of a negative number";
}

TEST(RiserCurveItem, TheHighlightBouncesBetweenZeroAndOneWhileShown)
{
    RiserCurveItem item;
    EXPECT_FALSE(item.isAnimating());
    item.setShow(1);
    EXPECT_TRUE(item.isAnimating());
    float lowest = 1.0f;
    float highest = 0.0f;
    std::vector<float> times;
    for (int i = 0; i < 250; ++i) {
        item.changeAnimation();
        times.push_back(item.time());
        lowest = std::min(lowest, item.time());
        highest = std::max(highest, item.time());
    }
    EXPECT_EQ(highest, 1.0f);
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_NEAR(times[49], 0.5f, 1e-4f);
    item.setShow(0);
    EXPECT_FALSE(item.isAnimating());
    const float stopped = item.time();
    item.setShow(1);
    EXPECT_EQ(item.time(), stopped) << "the sweep goes on from where it stopped";

    QSignalSpy seconds(&item, &RiserCurveItem::amountOfSecondsVisibleChanged);
    item.setAmountOfSecondsVisible(item.amountOfSecondsVisible());
    EXPECT_EQ(seconds.count(), 1) << "signalled also with the same value";
}

TEST(OrvaneTextureFactory, CountsThreeBytesPerPixelOfTheSizeItReports)
{
    const QImage image(40, 20, QImage::Format_ARGB32);
    struct Case
    {
        QSize requested;
        QSize reported;
    };
    const Case cases[] = {{QSize(-1, -1), QSize(40, 20)}, {QSize(10, -1), QSize(40, 20)}, {QSize(10, 8), QSize(10, 8)}};
    for (const Case& c : cases) {
        OrvaneTextureFactory factory(image, c.requested);
        EXPECT_EQ(factory.textureSize(), c.reported);
        EXPECT_EQ(factory.textureByteCount(), c.reported.width() * c.reported.height() * 3);
        EXPECT_EQ(factory.image().size(), image.size()) << "the image itself stays as it was";
    }
}

} // namespace overview_riser_test
