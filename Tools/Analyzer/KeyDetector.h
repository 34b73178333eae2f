// The musical key of a track: a chroma vector (the spectral peaks folded
// onto the twelve pitch classes, 55 Hz to 2 kHz) summed over the whole track
// and correlated with major and minor key profiles (Krumhansl-Kessler and
// Temperley together) in all twelve transpositions; the best of the 24 wins.
//
// Threads: one analysis thread. Owner: the analysis.
#pragma once

#include <array>
#include <memory>
#include <vector>

namespace kestrune {

class KeyDetector
{
public:
    explicit KeyDetector(double sampleRate);
    ~KeyDetector();
    KeyDetector(const KeyDetector&) = delete;
    KeyDetector& operator=(const KeyDetector&) = delete;

    void process(const float* mono, int frames);

    // Key index 0..23 (even: major, odd: its relative minor, along the circle
    // of fifths from C), -1 when the track holds no pitched energy.
    int finish();

    const std::array<double, 12>& chroma() const { return m_chroma; }

private:
    void analyseFrame();

    struct Fft;
    std::unique_ptr<Fft> m_fft;
    std::vector<float> m_frame;
    int m_fill = 0;
    std::vector<int> m_binPitchClass; // -1: bin outside the analysed range
    std::vector<float> m_binWeight;
    std::vector<float> m_magnitudes;
    std::array<double, 12> m_chroma{};
};

// The key index of a major or minor key whose tonic is the pitch class
// (0 = C .. 11 = B).
int keyIndexOf(int tonicPitchClass, bool minor);

} // namespace kestrune
