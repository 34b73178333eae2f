// Integrated loudness of a track as ITU-R BS.1770 measures it: K-weighted
// mean square over 400 ms blocks (75 % overlap), an absolute gate at -70 LUFS
// and a relative gate 10 LU below the mean of the blocks that pass it.
//
// Threads: one analysis thread. Owner: the analysis.
#pragma once

#include <array>
#include <vector>

namespace kestrune {

class LoudnessMeter
{
public:
    explicit LoudnessMeter(double sampleRate);

    // Planar blocks of one or two channels.
    void process(const float* const* channels, int channelCount, int frames);

    // LUFS; -70 for silence or a track shorter than one block.
    double integratedLoudness() const;
    float peak() const { return m_peak; }

private:
    struct Biquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
        double run(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    std::array<Biquad, 2> m_shelf;
    std::array<Biquad, 2> m_highPass;
    int m_subBlockFrames;
    int m_subBlockFill = 0;
    double m_subBlockSum = 0.0;
    std::vector<double> m_subBlocks; // mean square of each 100 ms
    float m_peak = 0.0f;
};

} // namespace kestrune
