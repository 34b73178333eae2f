#include "Analyzer/Loudness.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr double kSubBlockSeconds = 0.1;
constexpr int kSubBlocksPerBlock = 4; // 400 ms blocks, stepped by 100 ms
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;

double lufsOf(double meanSquare)
{
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : -INFINITY;
}

} // namespace

LoudnessMeter::LoudnessMeter(double sampleRate)
    : m_subBlockFrames(std::max(1, static_cast<int>(std::lround(sampleRate * kSubBlockSeconds))))
{
    // The two stages of the K-weighting filter, from their analogue
    // prototypes so any sample rate gets the same curve as 48 kHz.
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(M_PI * f0 / sampleRate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        Biquad shelf;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
        m_shelf.fill(shelf);
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(M_PI * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        Biquad highPass;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
        m_highPass.fill(highPass);
    }
}

void LoudnessMeter::process(const float* const* channels, int channelCount, int frames)
{
    const int used = std::clamp(channelCount, 1, 2);
    for (int i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < used; ++c) {
            const float x = channels[c][i];
            m_peak = std::max(m_peak, std::abs(x));
            const double y = m_highPass[c].run(m_shelf[c].run(double(x)));
            sum += y * y;
        }
        // A mono track plays on both sides: it counts twice, as it sounds.
        m_subBlockSum += used == 1 ? 2.0 * sum : sum;
        if (++m_subBlockFill == m_subBlockFrames) {
            m_subBlocks.push_back(m_subBlockSum / m_subBlockFrames);
            m_subBlockSum = 0.0;
            m_subBlockFill = 0;
        }
    }
}

double LoudnessMeter::integratedLoudness() const
{
    if (m_subBlocks.size() < kSubBlocksPerBlock)
        return kAbsoluteGateLufs;
    std::vector<double> blocks;
    for (std::size_t i = 0; i + kSubBlocksPerBlock <= m_subBlocks.size(); ++i) {
        double sum = 0.0;
        for (int j = 0; j < kSubBlocksPerBlock; ++j)
            sum += m_subBlocks[i + j];
        const double meanSquare = sum / kSubBlocksPerBlock;
        if (lufsOf(meanSquare) > kAbsoluteGateLufs)
            blocks.push_back(meanSquare);
    }
    if (blocks.empty())
        return kAbsoluteGateLufs;
    double mean = 0.0;
    for (double b : blocks)
        mean += b;
    mean /= double(blocks.size());
    const double gate = lufsOf(mean) + kRelativeGateLu;
    double gated = 0.0;
    std::size_t count = 0;
    for (double b : blocks) {
        if (lufsOf(b) > gate) {
            gated += b;
            ++count;
        }
    }
    return count > 0 ? std::max(kAbsoluteGateLufs, lufsOf(gated / double(count))) : kAbsoluteGateLufs;
}

} // namespace kestrune
