#include "Rovuve/Audio/Dsp/Fader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace djfx {

namespace {

// Trim knob in dB per position; position 0 is silence.
constexpr float kTrimDb[TrimCurveProvider::kPositions] = {
    0.0f,    -77,     -74,     -72,     -70,     -67,     -64,     -62,     -60,      -57,     -54,
    -52,     -50,     -48,     -46,     -43,     -40,     -38,     -36,     -33,      -30,     -29,
    -28,     -26,     -24,     -23,     -22,     -20.5f,  -19,     -18.5f,  -18,      -17,     -16,
    -15,     -14,     -13,     -12,     -11.5f,  -11,     -10.5f,  -10,     -9.5f,    -9,      -8.5f,
    -8,      -7.5f,   -7,      -6.5f,   -6,      -5.5f,   -5,      -4.5f,   -4,       -3.75f,  -3.5f,
    -3.25f,  -3,      -2.5f,   -2,      -1.75f,  -1.5f,   -1,      -0.5f,   -0.1667f, 0.0625f, 0.1875f,
    0.3125f, 0.4375f, 0.5625f, 0.6875f, 0.8125f, 0.9375f, 1.0625f, 1.1875f, 1.3125f,  1.4375f, 1.625f,
    1.875f,  2.125f,  2.375f,  2.5625f, 2.6875f, 2.875f,  3.125f,  3.375f,  3.625f,   3.8125f, 3.9375f,
    4.125f,  4.375f,  4.625f,  4.875f,  5.125f,  5.375f,  5.625f,  5.875f,  6.125f,   6.375f,  6.625f,
    6.875f,  7.125f,  7.375f,  7.625f,  7.875f,  8.1875f, 8.5625f, 8.8125f, 8.9375f,  9.625f,  9.875f,
    10.25f,  10.75f,  11.25f,  11.75f,  12.25f,  12.75f,  13.25f,  13.75f,  14.25f,   14.75f,  15.25f,
    15.75f,  16.25f,  16.75f,  17.25f,  17.75f,  18.5f,   19.5f};

struct TrimTable
{
    float gains[TrimCurveProvider::kPositions];
    TrimTable()
    {
        gains[0] = 0.0f;
        for (int i = 1; i < TrimCurveProvider::kPositions; ++i)
            gains[i] = static_cast<float>(std::pow(10.0, kTrimDb[i] / 20.0));
    }
};

const TrimTable kTrimTable; // built before main; the audio thread only reads it

// ---------------------------------------------------------------------------
// The fader curves are fixed by a few measured rows (levels in dB at some
// positions, the last knot being the first position at unity). Between the
// knots a row follows the monotone cubic (Fritsch-Carlson) through them, so
// it never falls; below the first knot it continues the first segment's
// slope. The rows between two measured rows are blends of their neighbours.

struct Knot
{
    double position;
    double db;
};

class MeasuredRow
{
public:
    explicit MeasuredRow(std::vector<Knot> knots)
        : m_knots(std::move(knots))
    {
        const size_t n = m_knots.size();
        std::vector<double> h(n - 1), m(n - 1);
        for (size_t k = 0; k + 1 < n; ++k) {
            h[k] = m_knots[k + 1].position - m_knots[k].position;
            m[k] = (m_knots[k + 1].db - m_knots[k].db) / h[k];
        }
        m_slopes.assign(n, 0.0);
        for (size_t k = 1; k + 1 < n; ++k) {
            if (m[k - 1] * m[k] <= 0.0)
                continue;
            const double w1 = 2.0 * h[k] + h[k - 1];
            const double w2 = h[k] + 2.0 * h[k - 1];
            m_slopes[k] = (w1 + w2) / (w1 / m[k - 1] + w2 / m[k]);
        }
        m_slopes[0] = edgeSlope(h[0], h.size() > 1 ? h[1] : h[0], m[0], m.size() > 1 ? m[1] : m[0]);
        m_slopes[n - 1] =
            edgeSlope(h[n - 2], n > 2 ? h[n - 3] : h[n - 2], m[n - 2], n > 2 ? m[n - 3] : m[n - 2]);
        m_firstSlope = m[0];
    }

    double unityPosition() const { return m_knots.back().position; }

    // Level in dB at any position; 0 from the last knot on.
    double db(double x) const
    {
        if (x >= m_knots.back().position)
            return 0.0;
        if (x <= m_knots.front().position)
            return m_knots.front().db + (x - m_knots.front().position) * m_firstSlope;
        size_t k = 0;
        while (x > m_knots[k + 1].position)
            ++k;
        const double h = m_knots[k + 1].position - m_knots[k].position;
        const double t = (x - m_knots[k].position) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * m_knots[k].db + (t3 - 2 * t2 + t) * h * m_slopes[k] +
               (-2 * t3 + 3 * t2) * m_knots[k + 1].db + (t3 - t2) * h * m_slopes[k + 1];
    }

private:
    static double sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }
    static double edgeSlope(double h0, double h1, double m0, double m1)
    {
        double d = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
        if (sign(d) != sign(m0))
            d = 0.0;
        else if (sign(m0) != sign(m1) && std::fabs(d) > 3.0 * std::fabs(m0))
            d = 3.0 * m0;
        return d;
    }

    std::vector<Knot> m_knots;
    std::vector<double> m_slopes;
    double m_firstSlope = 0.0;
};

float dbToGain(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// Positions below this one are silent on every crossfader row.
constexpr int kCrossfaderFirstAudible = 3;
constexpr int kCrossfaderUnity[kFaderCurveRows] = {127, 117, 115, 113, 109, 102, 93, 73, 60,
                                                   58,  58,  56,  54,  51,  46,  37, 3};

struct CrossfaderTable : FaderCurveTable
{
    CrossfaderTable()
    {
        const MeasuredRow slow({{3, -80.0},
                                {16, -39.25},
                                {32, -19.63},
                                {64, -5.91},
                                {96, -1.97},
                                {112, -0.97},
                                {124, -0.22},
                                {127, 0.0}});
        const MeasuredRow middle({{3, -69.40}, {16, -18.65}, {32, -5.27}, {60, 0.0}});
        const MeasuredRow fast({{3, -8.15}, {16, -1.81}, {32, -0.13}, {37, 0.0}});
        struct Span
        {
            int first, last;
            const MeasuredRow* lower;
            const MeasuredRow* upper;
        } spans[] = {{0, 8, &slow, &middle}, {8, 15, &middle, &fast}};

        for (int r = 0; r < kFaderCurveRows; ++r) {
            for (int p = 0; p < kFaderPositions; ++p) {
                double db;
                if (r == 0)
                    db = slow.db(p);
                else if (r == 8)
                    db = middle.db(p);
                else if (r == 15)
                    db = fast.db(p);
                else if (r == 16)
                    db = 0.0;
                else {
                    // Each neighbour is stretched so that its unity point falls
                    // on this row's, then the two are blended in dB and kept
                    // between the neighbours themselves.
                    const Span& s = r < 8 ? spans[0] : spans[1];
                    const double w = double(r - s.first) / double(s.last - s.first);
                    const double u = kCrossfaderUnity[r];
                    const double a = s.lower->db(p * s.lower->unityPosition() / u);
                    const double b = s.upper->db(p * s.upper->unityPosition() / u);
                    db = std::clamp((1.0 - w) * a + w * b, s.lower->db(p), s.upper->db(p));
                }
                float g = p < kCrossfaderFirstAudible ? 0.0f : dbToGain(db);
                if (p >= kCrossfaderUnity[r])
                    g = 1.0f;
                curves[r][p] = g;
            }
        }
    }
};

constexpr int kChannelRow0Unity = 125;
constexpr int kChannelRow16Unity = 3;

struct ChannelFaderTable : FaderCurveMap
{
    ChannelFaderTable()
    {
        const MeasuredRow row8({{3, -105.38},
                                {16, -73.14},
                                {32, -51.68},
                                {64, -27.12},
                                {96, -11.02},
                                {112, -5.18},
                                {124, -1.04},
                                {127, 0.0}});
        const MeasuredRow row10({{3, -98.55},
                                 {16, -56.88},
                                 {32, -33.22},
                                 {64, -14.39},
                                 {96, -4.71},
                                 {112, -1.98},
                                 {124, -0.40},
                                 {127, 0.0}});
        const MeasuredRow row15({{3, -41.63}, {16, -5.72}, {32, -1.14}, {50, 0.0}});
        for (int p = 0; p < kFaderPositions; ++p) {
            curves[0][p] = p >= kChannelRow0Unity ? 1.0f : 0.0f;
            curves[8][p] = p == 0 ? 0.0f : dbToGain(row8.db(p));
            curves[10][p] = p == 0 ? 0.0f : dbToGain(row10.db(p));
            curves[15][p] = p == 0 ? 0.0f : dbToGain(row15.db(p));
            curves[16][p] = p >= kChannelRow16Unity ? 1.0f : 0.0f;
        }
        // The rows between are blends of their neighbours in linear gain,
        // which keeps them between the two and never falling.
        struct Span
        {
            int lower, upper;
        } spans[] = {{0, 8}, {8, 10}, {10, 15}};
        for (const Span& s : spans)
            for (int r = s.lower + 1; r < s.upper; ++r) {
                const float w = float(r - s.lower) / float(s.upper - s.lower);
                for (int p = 0; p < kFaderPositions; ++p)
                    curves[r][p] = (1.0f - w) * curves[s.lower][p] + w * curves[s.upper][p];
            }
        for (float(&row)[kFaderPositions] : curves)
            row[kFaderPositions - 1] = 1.0f;
    }
};

const CrossfaderTable kCrossfaderTable;
const ChannelFaderTable kChannelFaderTable;

} // namespace

int FaderCurveTable::curveIndex(int curveSetting) const
{
    return static_cast<int>(
        std::lround(double(curveSetting) * double(kFaderCurveRows - 1) / double(maxSetting)));
}

int FaderCurveMap::curveIndex(int curveSetting) const
{
    return static_cast<int>(std::upper_bound(thresholds, thresholds + kFaderCurveRows, curveSetting) -
                            thresholds);
}

const FaderCurveTable& crossfaderCurveTable()
{
    return kCrossfaderTable;
}

const FaderCurveMap& channelFaderCurveMap()
{
    return kChannelFaderTable;
}

const float* TrimCurveProvider::table()
{
    return kTrimTable.gains;
}

float TrimCurveProvider::curve(int, int position)
{
    return kTrimTable.gains[position] * kHeadroom;
}

float ChannelFaderCurveProvider::curve(int curveSetting, int position)
{
    const int row = std::min(kChannelFaderTable.curveIndex(curveSetting), kFaderCurveRows - 1);
    return kChannelFaderTable.gain(row, position);
}

float CrossfaderCurveProvider::curve(int curveSetting, int position)
{
    return kCrossfaderTable.gain(kCrossfaderTable.curveIndex(curveSetting), position);
}

} // namespace djfx

namespace kivInOutCurves {

void NormExponential::setShape(float shape)
{
    const float s = std::clamp(shape, 0.0f, 1.0f);
    curvature = minCurvature + (maxCurvature - minCurvature) * (std::exp(shapeRange * s) - 1.0f) /
                                   (std::exp(shapeRange) - 1.0f);
    update();
}

float NormExponential::map(float x)
{
    return norm * std::exp(curvature * x) - norm;
}

void NormExponential::update()
{
    norm = outputMax / (std::exp(curvature) - 1.0f);
}

NormExponentialPair::NormExponentialPair(float shapeA, float gainDbA, float shapeB, float gainDbB)
{
    first.setShape(shapeA);
    first.outputMax = std::pow(10.0f, gainDbA * 0.05f);
    first.update();
    second.setShape(shapeB);
    second.outputMax = std::pow(10.0f, gainDbB * 0.05f);
    second.update();
}

} // namespace kivInOutCurves
