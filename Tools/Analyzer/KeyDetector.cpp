#include "Analyzer/KeyDetector.h"

#include "Rovuve/TrackData/KeyNotation.h"

#include <aubio/aubio.h>

#include <cmath>

namespace kestrune {

namespace {

// About 2.7 Hz per bin at 44.1 kHz: a semitone apart even at 55 Hz.
constexpr int kFrameFrames = 16384;
constexpr double kLowestHz = 55.0;
constexpr double kHighestHz = 2000.0;

// Key profiles, tonic first: the sum of the Krumhansl-Kessler probe-tone
// ratings and Temperley's Kostka-Payne profiles, each in units of its own
// spread. Temperley's weigh the third that tells major from minor, which the
// probe-tone ratings alone mistake for the parallel key; the ratings keep
// the tonic on top, so that a single tone still names its own key.
constexpr std::array<double, 12> kKrumhanslMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kKrumhanslMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
constexpr std::array<double, 12> kTemperleyMajor = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
constexpr std::array<double, 12> kTemperleyMinor = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330};

std::array<double, 12> standardised(const std::array<double, 12>& profile)
{
    double mean = 0.0, squares = 0.0;
    for (double v : profile)
        mean += v / 12.0;
    for (double v : profile)
        squares += (v - mean) * (v - mean);
    const double spread = std::sqrt(squares / 12.0);
    std::array<double, 12> out{};
    for (std::size_t i = 0; i < 12; ++i)
        out[i] = (profile[i] - mean) / spread;
    return out;
}

std::array<double, 12> combined(const std::array<double, 12>& a, const std::array<double, 12>& b)
{
    const std::array<double, 12> x = standardised(a), y = standardised(b);
    std::array<double, 12> out{};
    for (std::size_t i = 0; i < 12; ++i)
        out[i] = x[i] + y[i];
    return out;
}

const std::array<double, 12> kMajorProfile = combined(kKrumhanslMajor, kTemperleyMajor);
const std::array<double, 12> kMinorProfile = combined(kKrumhanslMinor, kTemperleyMinor);

double correlation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic)
{
    double meanC = 0.0, meanP = 0.0;
    for (int i = 0; i < 12; ++i) {
        meanC += chroma[i];
        meanP += profile[i];
    }
    meanC /= 12.0;
    meanP /= 12.0;
    double num = 0.0, varC = 0.0, varP = 0.0;
    for (int i = 0; i < 12; ++i) {
        const double c = chroma[(i + tonic) % 12] - meanC;
        const double p = profile[i] - meanP;
        num += c * p;
        varC += c * c;
        varP += p * p;
    }
    return varC > 0.0 && varP > 0.0 ? num / std::sqrt(varC * varP) : 0.0;
}

} // namespace

struct KeyDetector::Fft {
    aubio_fft_t* fft = nullptr;
    fvec_t* input = nullptr;
    fvec_t* spectrum = nullptr; // real parts, then imaginary parts backwards
    std::vector<float> window;

    Fft()
    {
        fft = new_aubio_fft(kFrameFrames);
        input = new_fvec(kFrameFrames);
        spectrum = new_fvec(kFrameFrames);
        window.resize(kFrameFrames);
        for (int i = 0; i < kFrameFrames; ++i)
            window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrameFrames));
    }
    ~Fft()
    {
        if (fft)
            del_aubio_fft(fft);
        if (input)
            del_fvec(input);
        if (spectrum)
            del_fvec(spectrum);
    }
};

int keyIndexOf(int tonicPitchClass, bool minor)
{
    // Numbering 1 is chromatic with 12 added for minor keys.
    return convertKeyNotation(((tonicPitchClass % 12) + 12) % 12 + (minor ? 12 : 0), 1, 2);
}

KeyDetector::KeyDetector(double sampleRate)
    : m_fft(std::make_unique<Fft>())
    , m_frame(kFrameFrames)
{
    const int bins = kFrameFrames / 2 + 1;
    m_binPitchClass.assign(bins, -1);
    m_binWeight.assign(bins, 0.0f);
    for (int i = 1; i < bins; ++i) {
        const double hz = double(i) * sampleRate / kFrameFrames;
        if (hz < kLowestHz || hz > kHighestHz)
            continue;
        const double pitch = 69.0 + 12.0 * std::log2(hz / 440.0);
        const double nearest = std::round(pitch);
        const double off = pitch - nearest;
        // Energy between two semitones belongs to neither.
        const double weight = std::cos(M_PI * off);
        m_binPitchClass[i] = static_cast<int>(((long(nearest) % 12) + 12) % 12);
        m_binWeight[i] = static_cast<float>(weight * weight);
    }
}

KeyDetector::~KeyDetector() = default;

void KeyDetector::process(const float* mono, int frames)
{
    while (frames > 0) {
        const int n = std::min(frames, kFrameFrames - m_fill);
        std::copy(mono, mono + n, m_frame.begin() + m_fill);
        m_fill += n;
        mono += n;
        frames -= n;
        if (m_fill == kFrameFrames) {
            analyseFrame();
            m_fill = 0;
        }
    }
}

void KeyDetector::analyseFrame()
{
    Fft& f = *m_fft;
    for (int i = 0; i < kFrameFrames; ++i)
        f.input->data[i] = m_frame[i] * f.window[i];
    // The complex spectrum only: the magnitudes are all that is needed, and
    // the phases aubio_fft_do would work out cost more than the transform.
    aubio_fft_do_complex(f.fft, f.input, f.spectrum);
    const int bins = kFrameFrames / 2 + 1;
    m_magnitudes.resize(std::size_t(bins));
    for (int i = 1; i < bins - 1; ++i) {
        const float re = f.spectrum->data[i];
        const float im = f.spectrum->data[kFrameFrames - i];
        m_magnitudes[std::size_t(i)] = std::sqrt(re * re + im * im);
    }
    // Only the peaks of the spectrum: tones are peaks, while the noise of
    // drums spreads over every bin and would blur the pitch classes.
    for (int i = 2; i < bins - 2; ++i) {
        const int pc = m_binPitchClass[i];
        const float m = m_magnitudes[std::size_t(i)];
        if (pc < 0 || m < m_magnitudes[std::size_t(i - 1)] || m < m_magnitudes[std::size_t(i + 1)])
            continue;
        m_chroma[pc] += m * m_binWeight[i];
    }
}

int KeyDetector::finish()
{
    if (m_fill > kFrameFrames / 4) {
        std::fill(m_frame.begin() + m_fill, m_frame.end(), 0.0f);
        analyseFrame();
    }
    m_fill = 0;
    double total = 0.0;
    for (double c : m_chroma)
        total += c;
    if (!(total > 1e-6))
        return -1;
    int best = -1;
    double bestScore = -2.0;
    for (int tonic = 0; tonic < 12; ++tonic) {
        const double major = correlation(m_chroma, kMajorProfile, tonic);
        const double minor = correlation(m_chroma, kMinorProfile, tonic);
        if (major > bestScore) {
            bestScore = major;
            best = keyIndexOf(tonic, false);
        }
        if (minor > bestScore) {
            bestScore = minor;
            best = keyIndexOf(tonic, true);
        }
    }
    return best;
}

} // namespace kestrune
