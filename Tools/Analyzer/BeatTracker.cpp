#include "Analyzer/BeatTracker.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace kestrune {

namespace {

// Flux: a 46 ms window every 5.8 ms at the decimated rate.
constexpr int kFluxWindow = 1024;
constexpr int kFluxHop = 128;
// Chroma: 186 ms windows (5 Hz bins) every 46 ms.
constexpr int kChromaWindow = 4096;
constexpr int kChromaHop = 1024;
constexpr double kBassBandHz = 150.0;
constexpr double kChromaLowestHz = 100.0;
constexpr double kChromaHighestHz = 2000.0;
// Resolution of the attack search: about 1.5 ms at 44.1 kHz.
constexpr int kOnsetHopFrames = 64;
constexpr int kBeatsPerBar = 4;
// The bar line's accents stand out by at least this share, or the bar
// begins where the music does.
constexpr double kClearAccent = 0.05;

// The level the beats are tracked at: between these tempos, nearest to the
// centre when the music repeats at several.
constexpr double kTrackingSlowest = 60.0;
constexpr double kTrackingFastest = 200.0;
constexpr double kTrackingCentre = 115.0;
// Tempo changes the tracker follows from beat to beat: a gap between two
// beats may be this much shorter or longer than the period; the cost of a
// gap grows with the square of its log ratio to the period.
constexpr double kTrackerShortest = 0.8;
constexpr double kTrackerLongest = 1.25;
constexpr double kTrackerTightness = 100.0;
// An attack weaker than this share of the typical beat's is no beat.
constexpr float kWeakestBeatShare = 0.25f;
// An attack climbs to its strongest hop over at most this many hops, each at
// least this share of the strongest.
constexpr std::ptrdiff_t kMaxClimbHops = 8;
constexpr float kClimbShare = 0.25f;
// Of the attacks near a beat, the first at least this share of the strongest.
// A swell reaches its loudest within this time of its attack.
constexpr float kFirstAttackShare = 0.5f;
constexpr double kSwellSeconds = 0.06;
// Counting beats across gaps: an attack within this (in beats) of a whole
// number of beats after the last is counted by it; the period is the median
// over this many recent gaps of at most this many beats.
constexpr double kCountTolerance = 0.25;
constexpr std::size_t kCountRecentBeats = 8;
constexpr int64_t kCountNearBeats = 4;
// The tracker may slip only across a gap of at least this many beats.
constexpr int64_t kCountGapBeats = 8;
// Attacks halfway between beats this strong against those on the beats make
// the halves beats, when the requested range allows both.
constexpr double kEqualHalfBeats = 0.8;
// A stretch of constant tempo holds at least this many beats.
constexpr int64_t kMinSegmentBeats = 16;
// A change of tempo is believed when one line per side explains the attacks
// this much better than one line through both (an F ratio), and the tempo
// differs by at least this share.
constexpr double kSplitEvidence = 200.0;
constexpr double kSmallestTempoChange = 0.004;
// Attacks further than this from the fitted line (in beats) are not the beat.
constexpr double kBeatReach = 1.0 / 8.0;
constexpr int kFitPasses = 4;
// Attacks kept by the fit: within this many median distances of the line,
// but never closer than this many seconds.
constexpr double kOutlierSpread = 4.0;
constexpr double kOutlierFloorSeconds = 0.008;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int64_t floorMod(int64_t a, int64_t b)
{
    return a - floorDiv(a, b) * b;
}

struct Attack {
    int64_t beat;
    double at;
};

// The beat indexes and positions of attacks, as two lists.
void unzip(const std::vector<Attack>& attacks, std::vector<int64_t>& beats, std::vector<double>& positions)
{
    beats.clear();
    positions.clear();
    for (const Attack& a : attacks) {
        beats.push_back(a.beat);
        positions.push_back(a.at);
    }
}

// Least squares t = origin + period * k over points [first, last). Sums run
// relative to the first point: squares of frame counts of an hour-long mix
// would leave the residual sum to rounding.
struct LineSums {
    std::vector<double> k, t, kk, kt, tt;
    double k0 = 0.0, t0 = 0.0;

    struct Line {
        double origin = 0.0;
        double period = 0.0;
        double sse = 0.0;
    };

    LineSums(const std::vector<int64_t>& index, const std::vector<double>& time)
    {
        const std::size_t n = index.size();
        if (n > 0) {
            k0 = double(index[0]);
            t0 = time[0];
        }
        k.assign(n + 1, 0.0);
        t = kk = kt = tt = k;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = double(index[i]) - k0;
            const double y = time[i] - t0;
            k[i + 1] = k[i] + x;
            t[i + 1] = t[i] + y;
            kk[i + 1] = kk[i] + x * x;
            kt[i + 1] = kt[i] + x * y;
            tt[i + 1] = tt[i] + y * y;
        }
    }

    Line fit(std::size_t first, std::size_t last) const
    {
        Line line;
        const double n = double(last - first);
        const double sk = k[last] - k[first], st = t[last] - t[first];
        const double skk = kk[last] - kk[first], skt = kt[last] - kt[first], stt = tt[last] - tt[first];
        const double d = n * skk - sk * sk;
        if (n < 2.0 || d <= 0.0)
            return line;
        line.period = (n * skt - sk * st) / d;
        const double origin = (st - line.period * sk) / n;
        line.sse = std::max(0.0, stt - origin * st - line.period * skt);
        line.origin = origin + t0 - line.period * k0;
        return line;
    }
};

// Solves the small symmetric system a x = b in place (Gaussian elimination
// with partial pivoting); false when it is singular.
bool solve(std::vector<double>& a, std::vector<double>& b, std::size_t n)
{
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r) {
            if (std::abs(a[r * n + c]) > std::abs(a[pivot * n + c]))
                pivot = r;
        }
        if (!(std::abs(a[pivot * n + c]) > 1e-12))
            return false;
        if (pivot != c) {
            for (std::size_t j = 0; j < n; ++j)
                std::swap(a[c * n + j], a[pivot * n + j]);
            std::swap(b[c], b[pivot]);
        }
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            for (std::size_t j = c; j < n; ++j)
                a[r * n + j] -= f * a[c * n + j];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t c = n; c-- > 0;) {
        double s = b[c];
        for (std::size_t j = c + 1; j < n; ++j)
            s -= a[c * n + j] * b[j];
        b[c] = s / a[c * n + c];
    }
    return true;
}

// A tempo curve: beat k lies at start + the periods of the stretches up to k.
// knots[s] is the first beat of stretch s; stretch 0 reaches back before its
// knot and the last one on after the track.
struct Curve {
    std::vector<int64_t> knots;
    std::vector<double> periods;
    double start = 0.0; // position of beat knots[0]

    double positionOf(double k) const
    {
        double p = start;
        std::size_t s = 0;
        while (s + 1 < knots.size() && k > double(knots[s + 1])) {
            p += periods[s] * double(knots[s + 1] - knots[s]);
            ++s;
        }
        return p + periods[s] * (k - double(knots[s]));
    }

    std::size_t segmentOf(int64_t k) const
    {
        std::size_t s = 0;
        while (s + 1 < knots.size() && k >= knots[s + 1])
            ++s;
        return s;
    }

    // The coefficients of (start, periods...) that give beat k's position.
    void basis(int64_t k, std::vector<double>& x) const
    {
        x.assign(knots.size() + 1, 0.0);
        x[0] = 1.0;
        const std::size_t s = segmentOf(k);
        for (std::size_t j = 0; j < s; ++j)
            x[j + 1] = double(knots[j + 1] - knots[j]);
        x[s + 1] = double(k - knots[s]);
    }
};

} // namespace

double BeatFit::positionOf(double beat) const
{
    if (segments.empty())
        return 0.0;
    std::size_t s = 0;
    while (s + 1 < segments.size() && beat > double(segments[s].lastBeat))
        ++s;
    return segments[s].positionOf(beat);
}

namespace frontend {

// ln(1 + x) for x >= 0 within 1e-4, from the float's exponent and a
// polynomial of its mantissa: the flux takes one for every bin of every
// frame, and the library's log1p costs more than the FFT.
inline float logOnePlus(float x)
{
    const float y = 1.0f + x;
    uint32_t bits = 0;
    std::memcpy(&bits, &y, sizeof bits);
    const int exponent = int((bits >> 23) & 0xffu) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa = 0.0f;
    std::memcpy(&mantissa, &bits, sizeof mantissa);
    const float t = mantissa - 1.0f;
    const float log2Mantissa = t * (1.44253315f + t * (-0.71610563f + t * (0.43954082f + t * (-0.22509012f + t * 0.05923847f))));
    return (float(exponent) + log2Mantissa) * 0.69314718f;
}

// A short-time spectrum over aubio's FFT: the magnitudes of a Hann-windowed
// frame every hop. (aubio's phase vocoder works out the phases as well,
// which nothing here needs and which cost a third of the analysis.)
class Spectrum
{
public:
    Spectrum(int window, int hop)
        : m_window(window)
        , m_hop(hop)
        , m_fft(new_aubio_fft(uint_t(window)))
        , m_input(new_fvec(uint_t(window)))
        , m_output(new_fvec(uint_t(window)))
        , m_shape(std::size_t(window))
        , m_history(std::size_t(window), 0.0f)
        , m_magnitudes(std::size_t(window / 2 + 1), 0.0f)
    {
        for (int i = 0; i < window; ++i)
            m_shape[std::size_t(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / window));
    }
    ~Spectrum()
    {
        del_aubio_fft(m_fft);
        del_fvec(m_input);
        del_fvec(m_output);
    }
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // True when the sample completed a hop: magnitudes() is then the new frame.
    bool push(float sample)
    {
        m_history[std::size_t(m_fill++)] = sample;
        if (m_fill < m_window)
            return false;
        for (int i = 0; i < m_window; ++i)
            m_input->data[i] = m_history[std::size_t(i)] * m_shape[std::size_t(i)];
        aubio_fft_do_complex(m_fft, m_input, m_output);
        // Real parts first, then the imaginary parts backwards.
        const int half = m_window / 2;
        m_magnitudes[0] = std::abs(m_output->data[0]);
        for (int i = 1; i < half; ++i) {
            const float re = m_output->data[i], im = m_output->data[m_window - i];
            m_magnitudes[std::size_t(i)] = std::sqrt(re * re + im * im);
        }
        m_magnitudes[std::size_t(half)] = std::abs(m_output->data[half]);
        std::copy(m_history.begin() + m_hop, m_history.end(), m_history.begin());
        m_fill = m_window - m_hop;
        return true;
    }
    const std::vector<float>& magnitudes() const { return m_magnitudes; }

private:
    int m_window;
    int m_hop;
    aubio_fft_t* m_fft;
    fvec_t* m_input;
    fvec_t* m_output;
    std::vector<float> m_shape;
    std::vector<float> m_history;
    std::vector<float> m_magnitudes;
    // Silence before the track: the first frame comes after one hop, and
    // frame n ends where hop n + 1 ends.
    int m_fill = m_window - m_hop;
};

} // namespace frontend

// The front end hears the audio at half the rate when that is 32 kHz or
// more: beats and harmony need no more than 11 kHz of bandwidth.
struct BeatTracker::Front {
    int decimation = 1;
    double rate = 0.0;
    float pairSum = 0.0f;
    int pairFill = 0;

    frontend::Spectrum flux{kFluxWindow, kFluxHop};
    std::vector<float> previous; // log magnitude of the last flux frame
    std::size_t lowBins = 0;

    frontend::Spectrum chroma{kChromaWindow, kChromaHop};
    std::vector<int> pitchClass; // per chroma bin; -1 outside the range

    explicit Front(double sampleRate)
        : decimation(sampleRate >= 32000.0 ? 2 : 1)
        , rate(sampleRate / (sampleRate >= 32000.0 ? 2 : 1))
    {
        previous.assign(kFluxWindow / 2 + 1, 0.0f);
        lowBins = std::size_t(std::max(1.0, std::floor(kBassBandHz * kFluxWindow / rate)));
        pitchClass.assign(kChromaWindow / 2 + 1, -1);
        for (int i = 1; i <= kChromaWindow / 2; ++i) {
            const double hz = double(i) * rate / kChromaWindow;
            if (hz < kChromaLowestHz || hz > kChromaHighestHz)
                continue;
            const double note = 69.0 + 12.0 * std::log2(hz / 440.0);
            const double nearest = std::round(note);
            // Energy between two semitones belongs to neither.
            if (std::abs(note - nearest) < 0.3)
                pitchClass[std::size_t(i)] = static_cast<int>(((long(nearest) % 12) + 12) % 12);
        }
    }
};

BeatTracker::BeatTracker(double sampleRate)
    : m_front(std::make_unique<Front>(sampleRate))
    , m_sampleRate(sampleRate)
{
}

BeatTracker::~BeatTracker() = default;

std::size_t BeatTracker::heldBytes() const
{
    return (m_flux.capacity() + m_lowFlux.capacity() + m_onsetEnergy.capacity()) * sizeof(float)
           + m_chroma.capacity() * sizeof(std::array<float, 12>);
}

void BeatTracker::process(const float* mono, int frames)
{
    Front& f = *m_front;
    for (int i = 0; i < frames; ++i) {
        const float x = mono[i];
        // The attacks' envelope hears the audio through a first difference:
        // the click of a kick, the edge of a chord, lifted above the slow
        // swell of bass and pads, whose loudest moment comes late.
        const float edge = x - m_previousSample;
        m_previousSample = x;
        m_energyAccumulator += double(edge) * edge;
        if (++m_energyFill == kOnsetHopFrames) {
            m_onsetEnergy.push_back(static_cast<float>(m_energyAccumulator));
            m_energyAccumulator = 0.0;
            m_energyFill = 0;
        }
        f.pairSum += x;
        if (++f.pairFill < f.decimation)
            continue;
        const float sample = f.pairSum / float(f.decimation);
        f.pairSum = 0.0f;
        f.pairFill = 0;

        if (f.flux.push(sample)) {
            // The rise of the log magnitudes: a quiet attack counts as much
            // as a loud one, and the bass does not drown the hats.
            const std::vector<float>& magnitudes = f.flux.magnitudes();
            double all = 0.0, low = 0.0;
            for (std::size_t j = 1; j < magnitudes.size(); ++j) {
                const float level = frontend::logOnePlus(10.0f * magnitudes[j]);
                const float rise = level - f.previous[j];
                f.previous[j] = level;
                if (rise > 0.0f) {
                    all += rise;
                    if (j <= f.lowBins)
                        low += rise;
                }
            }
            m_flux.push_back(static_cast<float>(all));
            m_lowFlux.push_back(static_cast<float>(low));
        }
        if (f.chroma.push(sample)) {
            const std::vector<float>& magnitudes = f.chroma.magnitudes();
            std::array<float, 12> c{};
            for (std::size_t j = 1; j < magnitudes.size(); ++j) {
                const int pc = f.pitchClass[j];
                if (pc >= 0)
                    c[std::size_t(pc)] += magnitudes[j];
            }
            m_chroma.push_back(c);
        }
    }
}

BeatFit BeatTracker::finish(int minTempo, int maxTempo)
{
    BeatFit fit;
    if (m_energyFill > 0)
        m_onsetEnergy.push_back(static_cast<float>(m_energyAccumulator));
    const Front& front = *m_front;
    const std::size_t frames = m_flux.size();
    const double hopFrames = double(kFluxHop * front.decimation); // input frames per flux hop
    // A flux frame sees the window that ends at its hop; a rise shows most
    // while the attack is in the window's last quarter.
    const double fluxDelay = double(kFluxWindow) / 4.0 * front.decimation;
    auto fluxTime = [&](double n) { return (n + 1.0) * hopFrames - fluxDelay; };
    auto fluxIndex = [&](double t) { return (t + fluxDelay) / hopFrames - 1.0; };
    const double secondsPerHop = hopFrames / m_sampleRate;
    if (frames < std::size_t(8.0 / secondsPerHop) || m_onsetEnergy.size() < 8)
        return fit;

    // Onset strength: the flux above its local mean, in units of its spread.
    std::vector<float> onset(frames, 0.0f);
    {
        const std::ptrdiff_t half = std::max<std::ptrdiff_t>(4, std::lround(0.15 / secondsPerHop));
        std::vector<double> prefix(frames + 1, 0.0);
        for (std::size_t i = 0; i < frames; ++i)
            prefix[i + 1] = prefix[i] + m_flux[i];
        double sum = 0.0, sumSquares = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto a = std::size_t(std::max<std::ptrdiff_t>(0, std::ptrdiff_t(i) - half));
            const auto b = std::min(frames, i + std::size_t(half) + 1);
            const double mean = (prefix[b] - prefix[a]) / double(b - a);
            const double v = std::max(0.0, double(m_flux[i]) - mean);
            onset[i] = static_cast<float>(v);
            sum += v;
            sumSquares += v * v;
        }
        const double spread = std::sqrt(std::max(0.0, sumSquares / double(frames) - (sum / double(frames)) * (sum / double(frames))));
        if (!(spread > 1e-9))
            return fit;
        for (float& v : onset)
            v = static_cast<float>(v / spread);
    }

    // The period the onsets repeat at: their autocorrelation, each lag
    // counted with its multiples (a beat repeats at two and four beats too),
    // weighted towards tempos near the centre of the tracking range.
    const double hopsPerMinute = 60.0 / secondsPerHop;
    const auto shortestLag = std::size_t(std::floor(hopsPerMinute / kTrackingFastest));
    const auto longestLag = std::size_t(std::ceil(hopsPerMinute / kTrackingSlowest));
    const std::size_t maxLag = std::min(frames - 1, 4 * longestLag + 4);
    // The onsets are smoothed over a few hops first: a period between two
    // whole hops would otherwise lose its peak to the neighbours (a click
    // track's most of all) and the level at twice the period would win.
    std::vector<float> smooth(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double before = i > 0 ? onset[i - 1] : 0.0f, after = i + 1 < frames ? onset[i + 1] : 0.0f;
        smooth[i] = static_cast<float>((before + 2.0 * onset[i] + after) / 4.0);
    }
    std::vector<double> correlation(maxLag + 1, 0.0);
    for (std::size_t lag = shortestLag / 2; lag <= maxLag; ++lag) {
        double s = 0.0;
        for (std::size_t i = lag; i < frames; ++i)
            s += double(smooth[i]) * smooth[i - lag];
        correlation[lag] = s / double(frames - lag);
    }
    auto correlationAt = [&](double lag) {
        const auto i = std::size_t(lag);
        if (i + 1 > maxLag)
            return 0.0;
        const double f = lag - double(i);
        return correlation[i] * (1.0 - f) + correlation[i + 1] * f;
    };
    auto comb = [&](double lag) {
        double s = 0.0;
        for (int m = 1; m <= 4; ++m)
            s += correlationAt(lag * m) / m;
        return s;
    };
    double trackedLag = 0.0;
    {
        double best = -1.0;
        for (std::size_t lag = shortestLag; lag <= std::min(longestLag, maxLag / 4); ++lag) {
            const double bpm = hopsPerMinute / double(lag);
            const double octaves = std::log2(bpm / kTrackingCentre);
            const double score = std::max(0.0, comb(double(lag))) * std::exp(-0.5 * octaves * octaves);
            if (score > best) {
                best = score;
                trackedLag = double(lag);
            }
        }
        if (trackedLag <= 0.0)
            return fit;
        // Between the lags: the vertex of the parabola through the neighbours.
        const double a = comb(trackedLag - 1.0), b = comb(trackedLag), c = comb(trackedLag + 1.0);
        const double denominator = a - 2.0 * b + c;
        if (denominator < 0.0)
            trackedLag += std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5);
    }

    // The beats: the path through the onsets that collects the most onset
    // strength, each step close to the period.
    std::vector<std::size_t> tracked;
    {
        std::vector<float> score(frames, 0.0f);
        std::vector<int32_t> from(frames, -1);
        const auto nearest = std::size_t(std::max(1.0, std::floor(kTrackerShortest * trackedLag)));
        const auto furthest = std::size_t(std::ceil(kTrackerLongest * trackedLag));
        std::vector<float> cost(furthest + 1, 0.0f);
        for (std::size_t d = nearest; d <= furthest; ++d) {
            const double r = std::log(double(d) / trackedLag);
            cost[d] = static_cast<float>(kTrackerTightness * r * r);
        }
        for (std::size_t n = 0; n < frames; ++n) {
            float best = 0.0f;
            int32_t bestFrom = -1;
            if (n >= nearest) {
                const std::size_t lo = n >= furthest ? n - furthest : 0;
                for (std::size_t m = lo; m + nearest <= n; ++m) {
                    const float v = score[m] - cost[n - m];
                    if (bestFrom < 0 || v > best) {
                        best = v;
                        bestFrom = int32_t(m);
                    }
                }
            }
            score[n] = onset[n] + std::max(0.0f, best);
            from[n] = best > 0.0f ? bestFrom : -1;
        }
        std::size_t end = frames - 1;
        const std::size_t tail = frames > furthest ? frames - furthest : 0;
        for (std::size_t n = tail; n < frames; ++n) {
            if (score[n] > score[end])
                end = n;
        }
        for (int64_t n = int64_t(end); n >= 0; n = from[std::size_t(n)])
            tracked.push_back(std::size_t(n));
        std::reverse(tracked.begin(), tracked.end());
    }
    if (tracked.size() < 8)
        return fit;

    // Attack strength per onset hop: the energy of this hop and the next
    // over that of the four hops before. Two hops after against four before
    // ride over the cycles of a bass drum, which a hop-to-hop rise would take
    // for attacks of their own. Before the track lies silence.
    const std::size_t hops = m_onsetEnergy.size();
    std::vector<float> rise(hops);
    auto energy = [&](std::ptrdiff_t h) {
        return h >= 0 && h < static_cast<std::ptrdiff_t>(hops) ? double(m_onsetEnergy[std::size_t(h)]) : 0.0;
    };
    // Against silence any sound is a jump: a floor, a hundredth of the
    // track's typical level, keeps the ratios of quiet passages sane.
    const double energyFloor = [&] {
        std::vector<double> e(m_onsetEnergy.begin(), m_onsetEnergy.end());
        return std::max(1e-12, 0.01 * median(e));
    }();
    {
        for (std::size_t i = 0; i < hops; ++i) {
            const auto h = static_cast<std::ptrdiff_t>(i);
            const double after = energy(h) + energy(h + 1);
            const double before = (energy(h - 1) + energy(h - 2) + energy(h - 3) + energy(h - 4)) / 2.0;
            rise[i] = static_cast<float>(std::max(0.0, after - before));
        }
    }
    // The attack nearest in strength within `within` frames of `at`: its
    // position (the first hop of its climb) and strength, or -1.
    auto attackNear = [&](double at, double within) {
        const auto first = static_cast<std::ptrdiff_t>(std::max(0.0, std::ceil((at - within) / kOnsetHopFrames)));
        const auto last = std::min(static_cast<std::ptrdiff_t>(hops),
                                   static_cast<std::ptrdiff_t>(std::ceil((at + within) / kOnsetHopFrames)));
        std::ptrdiff_t hop = -1;
        float strength = 0.0f;
        for (std::ptrdiff_t i = first; i < last; ++i) {
            // On a tie the later hop: the attack begins in it.
            if (rise[std::size_t(i)] >= strength && rise[std::size_t(i)] > 0.0f) {
                strength = rise[std::size_t(i)];
                hop = i;
            }
        }
        if (hop < 0)
            return std::make_pair(-1.0, 0.0f);
        // The first attack of the beat, not its loudest part: a guitar or a
        // pad that swells after the kick would pull the beat late.
        const auto swell = static_cast<std::ptrdiff_t>(kSwellSeconds * m_sampleRate / kOnsetHopFrames);
        for (std::ptrdiff_t i = std::max(first, hop - swell); i < hop; ++i) {
            if (rise[std::size_t(i)] >= kFirstAttackShare * strength) {
                hop = i;
                while (hop + 1 < last && rise[std::size_t(hop + 1)] >= rise[std::size_t(hop)])
                    ++hop;
                strength = rise[std::size_t(hop)];
                break;
            }
        }
        // The rise peaks where the attack is loudest, which for a swelling
        // sound (a distorted guitar, a pad) comes well after it began. It
        // began where the energy jumped most against what came before: the
        // largest ratio on the climb to the peak.
        std::ptrdiff_t begin = hop;
        double bestRatio = 0.0;
        for (std::ptrdiff_t h = std::max<std::ptrdiff_t>(0, hop - kMaxClimbHops); h <= hop; ++h) {
            if (rise[std::size_t(h)] < kClimbShare * strength)
                continue;
            const double ratio = (energy(h) + energy(h + 1))
                                 / ((energy(h - 1) + energy(h - 2) + energy(h - 3) + energy(h - 4)) / 2.0 + energyFloor);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                begin = h;
            }
        }
        return std::make_pair((double(begin) + 0.5) * kOnsetHopFrames, strength);
    };

    // Each tracked beat on its attack.
    const double trackedPeriod = trackedLag * hopFrames;
    std::vector<Attack> attacks;
    std::vector<float> strengths;
    for (std::size_t i = 0; i < tracked.size(); ++i) {
        const auto [at, strength] = attackNear(fluxTime(double(tracked[i])), trackedPeriod / 5.0);
        if (at >= 0.0) {
            attacks.push_back({int64_t(i), at});
            strengths.push_back(strength);
        }
    }
    if (attacks.size() < 8)
        return fit;
    const double typicalStrength = [&] {
        std::vector<double> s(strengths.begin(), strengths.end());
        return median(s);
    }();
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < attacks.size(); ++i) {
            if (strengths[i] >= kWeakestBeatShare * typicalStrength)
                attacks[kept++] = attacks[i];
        }
        attacks.resize(kept);
    }
    if (attacks.size() < 8)
        return fit;

    // Attacks off the beat (a stretch where the tracker sat on the off-beat,
    // a fill) leave: each is compared with its neighbours' line.
    {
        std::vector<Attack> inliers;
        const int64_t reach = 8;
        std::size_t lo = 0, hi = 0;
        for (std::size_t i = 0; i < attacks.size(); ++i) {
            while (attacks[lo].beat < attacks[i].beat - reach)
                ++lo;
            while (hi < attacks.size() && attacks[hi].beat <= attacks[i].beat + reach)
                ++hi;
            std::vector<double> intercepts;
            for (std::size_t j = lo; j < hi; ++j)
                intercepts.push_back(attacks[j].at - trackedPeriod * double(attacks[j].beat));
            const double residual = attacks[i].at - trackedPeriod * double(attacks[i].beat) - median(intercepts);
            if (std::abs(residual) <= kBeatReach * trackedPeriod)
                inliers.push_back(attacks[i]);
        }
        attacks = std::move(inliers);
    }
    // The count of beats: the tracker may slip by a beat where no attack
    // guides it (a breakdown, a long fill), which would bend the whole fit.
    // After such a gap the count follows the recent beat period.
    {
        std::vector<Attack> counted;
        std::vector<double> recent;
        double period = trackedPeriod;
        int64_t shift = 0;
        for (const Attack& a : attacks) {
            if (counted.empty()) {
                counted.push_back(a);
                continue;
            }
            const Attack& last = counted.back();
            int64_t k = a.beat + shift;
            // Across a gap, an attack a whole number of beats off the count
            // takes the count up; elsewhere the tracker's count stands (the
            // attacks of soft music stray too far to recount by).
            if (k - last.beat >= kCountGapBeats) {
                const double off = (a.at - last.at - double(k - last.beat) * period) / period;
                const double whole = std::round(off);
                if (whole != 0.0 && std::abs(off - whole) <= kCountTolerance && k + int64_t(whole) > last.beat) {
                    shift += int64_t(whole);
                    k += int64_t(whole);
                }
            }
            if (k <= last.beat)
                continue;
            if (k - last.beat <= kCountNearBeats) {
                recent.push_back((a.at - last.at) / double(k - last.beat));
                if (recent.size() > kCountRecentBeats)
                    recent.erase(recent.begin());
                // One gap alone is too rough a period.
                if (recent.size() >= 3)
                    period = median(recent);
            }
            counted.push_back({k, a.at});
        }
        attacks = std::move(counted);
    }
    if (attacks.size() < 8)
        return fit;

    // Stretches of constant tempo: a stretch is split where two lines
    // explain its attacks far better than one and their tempos differ.
    std::vector<int64_t> knots{attacks.front().beat};
    {
        std::vector<int64_t> ks;
        std::vector<double> ts;
        unzip(attacks, ks, ts);
        const LineSums sums(ks, ts);
        // Noise floor of the attack times: half a millisecond.
        const double floorSse = std::pow(0.0005 * m_sampleRate, 2.0);
        std::vector<std::pair<std::size_t, std::size_t>> pending{{0, ks.size()}};
        while (!pending.empty()) {
            const auto [first, last] = pending.back();
            pending.pop_back();
            if (ks[last - 1] - ks[first] < 2 * kMinSegmentBeats)
                continue;
            const LineSums::Line whole = sums.fit(first, last);
            std::size_t bestSplit = 0;
            double bestSse = whole.sse;
            for (std::size_t split = first + 2; split + 2 < last; ++split) {
                if (ks[split] - ks[first] < kMinSegmentBeats || ks[last - 1] - ks[split] < kMinSegmentBeats)
                    continue;
                const double sse = sums.fit(first, split).sse + sums.fit(split, last).sse;
                if (sse < bestSse) {
                    bestSse = sse;
                    bestSplit = split;
                }
            }
            if (bestSplit == 0)
                continue;
            const double n = double(last - first);
            const double evidence = (whole.sse - bestSse) / 2.0 / (std::max(bestSse, floorSse * n) / (n - 4.0));
            const LineSums::Line left = sums.fit(first, bestSplit), right = sums.fit(bestSplit, last);
            const double change = std::abs(left.period - right.period) / std::min(left.period, right.period);
            if (evidence < kSplitEvidence || change < kSmallestTempoChange)
                continue;
            // The stretches meet where their lines cross.
            int64_t knot = ks[bestSplit];
            if (std::abs(left.period - right.period) > 1e-9) {
                const double crossing = (right.origin - left.origin) / (left.period - right.period);
                knot = std::clamp<int64_t>(std::llround(crossing), ks[bestSplit - 1], ks[bestSplit]);
            }
            knots.push_back(knot);
            pending.emplace_back(first, bestSplit);
            pending.emplace_back(bestSplit, last);
        }
        std::sort(knots.begin(), knots.end());
        knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
    }

    // Low-band and overall accent at a position (frames).
    auto accent = [&](double at, double within, const std::vector<float>& envelope) {
        const double c = fluxIndex(at);
        const double w = within / hopFrames;
        const auto a = static_cast<std::ptrdiff_t>(std::max(0.0, std::floor(c - w)));
        const auto b = std::min(static_cast<std::ptrdiff_t>(frames) - 1, static_cast<std::ptrdiff_t>(std::ceil(c + w)));
        float m = 0.0f;
        for (std::ptrdiff_t i = a; i <= b; ++i)
            m = std::max(m, envelope[std::size_t(i)]);
        return double(m);
    };
    // The octave: the tracked level, doubled or halved into the requested
    // range; when several fit, the tracked level or the one nearest it.
    const double trackedBpm = 60.0 * m_sampleRate / trackedPeriod;
    int octave = 0;
    {
        int best = 99;
        for (int j = -3; j <= 3; ++j) {
            const double bpm = trackedBpm * std::pow(2.0, j);
            if (bpm >= minTempo && bpm <= maxTempo && std::abs(j) < std::abs(best))
                best = j;
        }
        if (best == 99) {
            // No octave fits a narrow range: the one nearest it.
            double nearest = 1e9;
            for (int j = -3; j <= 3; ++j) {
                const double bpm = trackedBpm * std::pow(2.0, j);
                const double off = bpm < minTempo ? std::log(minTempo / bpm) : std::log(bpm / maxTempo);
                if (off < nearest) {
                    nearest = off;
                    best = j;
                }
            }
        }
        octave = best;
        // A range that holds several octaves leaves the choice to the music:
        // attacks halfway between the beats as strong as those on them are
        // beats too (the tracker counted every other one).
        auto fits = [&](int j) {
            const double bpm = trackedBpm * std::pow(2.0, j);
            return bpm >= minTempo && bpm <= maxTempo;
        };
        while (octave >= 0 && octave < 3 && fits(octave + 1)) {
            const double period = trackedPeriod / std::pow(2.0, octave);
            double on = 0.0, between = 0.0;
            for (const Attack& a : attacks) {
                for (int m = 0; m < (1 << octave); ++m) {
                    const double p = a.at + m * period;
                    on += 2.0 * accent(p, period / 16.0, m_lowFlux) + accent(p, period / 16.0, m_flux);
                    const double q = p + period / 2.0;
                    between += 2.0 * accent(q, period / 16.0, m_lowFlux) + accent(q, period / 16.0, m_flux);
                }
            }
            if (between < kEqualHalfBeats * on)
                break;
            ++octave;
        }
    }
    // Beat indexes at the chosen level: k = (tracked - phase) * 2^octave.
    int64_t phase = 0;
    if (octave < 0) {
        // Halving keeps every 2nd (4th) tracked beat: the set with the
        // stronger accents, the bass and kick above all.
        const int64_t step = int64_t(1) << (-octave);
        double bestAccent = -1.0;
        for (int64_t p = 0; p < step; ++p) {
            double sum = 0.0;
            for (const Attack& a : attacks) {
                if (floorMod(a.beat - p, step) == 0)
                    sum += 2.0 * accent(a.at, trackedPeriod / 8.0, m_lowFlux) + accent(a.at, trackedPeriod / 8.0, m_flux);
            }
            if (sum > bestAccent) {
                bestAccent = sum;
                phase = p;
            }
        }
    }
    auto toLevel = [&](int64_t k, bool up) {
        if (octave >= 0)
            return k << octave;
        const int64_t step = int64_t(1) << (-octave);
        const int64_t shifted = k - phase;
        return up ? -floorDiv(-shifted, step) : floorDiv(shifted, step);
    };
    const double levelScale = std::pow(2.0, -octave);

    // The first curve: the tracked attacks' lines per stretch.
    Curve curve;
    {
        std::vector<int64_t> ks;
        std::vector<double> ts;
        unzip(attacks, ks, ts);
        const LineSums sums(ks, ts);
        std::size_t from = 0;
        for (std::size_t s = 0; s < knots.size(); ++s) {
            std::size_t to = from;
            const int64_t end = s + 1 < knots.size() ? knots[s + 1] : INT64_MAX;
            while (to < ks.size() && ks[to] < end)
                ++to;
            LineSums::Line line = to - from >= 2 ? sums.fit(from, to) : LineSums::Line();
            if (line.period <= 0.0)
                line.period = trackedPeriod;
            curve.periods.push_back(line.period * levelScale);
            if (s == 0) {
                const int64_t k0 = toLevel(knots[0], true);
                // Beat k0 at the chosen level lies at tracked index phase + k0 / 2^octave.
                curve.start = line.origin + line.period * (double(phase) + double(k0) * levelScale);
            }
            from = to;
        }
        for (int64_t k : knots)
            curve.knots.push_back(toLevel(k, true));
        for (std::size_t s = 1; s < curve.knots.size();) {
            if (curve.knots[s] <= curve.knots[s - 1]) {
                curve.knots.erase(curve.knots.begin() + std::ptrdiff_t(s));
                curve.periods.erase(curve.periods.begin() + std::ptrdiff_t(s));
            } else {
                ++s;
            }
        }
    }

    // Every beat of the track on its attack, and one least-squares fit of the
    // whole curve through them; attacks far off the curve leave.
    const double length = double(hops) * kOnsetHopFrames;
    std::vector<Attack> onBeats;
    auto collect = [&](const Curve& c, std::vector<Attack>& out) {
        out.clear();
        const double p0 = c.periods.front();
        int64_t k = c.knots.front() - static_cast<int64_t>(std::ceil(c.positionOf(double(c.knots.front())) / p0)) - 1;
        for (; ; ++k) {
            const double p = c.positionOf(double(k));
            const double period = c.periods[c.segmentOf(k)];
            // A beat at the very start may be predicted a hair before it.
            if (p > length)
                break;
            if (p < -kBeatReach * period)
                continue;
            const auto [at, strength] = attackNear(p, kBeatReach * period);
            if (at >= 0.0 && strength >= kWeakestBeatShare * typicalStrength)
                out.push_back({k, at});
        }
    };
    // Fits the curve through the points; attacks far off it leave. The cost
    // of a fit, for comparing fits that keep different attacks: each attack
    // of the given ones counts its squared distance from the curve, up to
    // that of the closest outlier there can be.
    auto fitCurve = [&](Curve& c, std::vector<Attack>& points, double& cost) {
        const std::size_t n = c.knots.size() + 1;
        const std::vector<Attack> given = points;
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<double> a(n * n, 0.0), b(n, 0.0), x;
            // Relative to the first point, for the same reason as LineSums.
            const double t0 = points.empty() ? 0.0 : points.front().at;
            for (const Attack& p : points) {
                c.basis(p.beat, x);
                for (std::size_t i = 0; i < n; ++i) {
                    b[i] += x[i] * (p.at - t0);
                    for (std::size_t j = 0; j < n; ++j)
                        a[i * n + j] += x[i] * x[j];
                }
            }
            if (points.size() < n + 2 || !solve(a, b, n))
                return false;
            Curve fitted = c;
            fitted.start = b[0] + t0;
            for (std::size_t s = 0; s + 1 < n; ++s)
                fitted.periods[s] = b[s + 1];
            if (std::any_of(fitted.periods.begin(), fitted.periods.end(), [](double p) { return !(p > 0.0); }))
                return false;
            std::vector<double> residuals;
            for (const Attack& p : points)
                residuals.push_back(std::abs(p.at - fitted.positionOf(double(p.beat))));
            const double reach = kBeatReach * fitted.periods.front();
            const double limit = std::clamp(kOutlierSpread * median(residuals), kOutlierFloorSeconds * m_sampleRate, reach);
            std::vector<Attack> kept;
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (residuals[i] <= limit)
                    kept.push_back(points[i]);
            }
            c = fitted;
            if (kept.size() == points.size())
                break;
            points = std::move(kept);
        }
        const double cap = kOutlierFloorSeconds * m_sampleRate;
        cost = 0.0;
        for (const Attack& p : given) {
            const double r = std::min(cap, std::abs(p.at - c.positionOf(double(p.beat))));
            cost += r * r;
        }
        return true;
    };
    for (int pass = 0; pass < kFitPasses; ++pass) {
        collect(curve, onBeats);
        double cost = 0.0;
        {
            std::vector<Attack> points = onBeats;
            if (!fitCurve(curve, points, cost))
                break;
        }
        // Each change of tempo moves to the beat where the fit is best.
        for (std::size_t s = 1; s < curve.knots.size(); ++s) {
            Curve best = curve;
            double bestCost = cost;
            for (int64_t d = -4; d <= 4; ++d) {
                if (d == 0)
                    continue;
                Curve moved = curve;
                moved.knots[s] += d;
                if (moved.knots[s] <= moved.knots[s - 1] + kMinSegmentBeats / 2
                    || (s + 1 < moved.knots.size() && moved.knots[s] >= moved.knots[s + 1] - kMinSegmentBeats / 2))
                    continue;
                std::vector<Attack> points = onBeats;
                double movedCost = 0.0;
                if (fitCurve(moved, points, movedCost) && movedCost < bestCost) {
                    best = moved;
                    bestCost = movedCost;
                }
            }
            curve = best;
            cost = bestCost;
        }
        // Stretches whose tempos came out the same are one.
        for (std::size_t s = 1; s < curve.knots.size();) {
            const double a = curve.periods[s - 1], b = curve.periods[s];
            if (std::abs(a - b) / std::min(a, b) < kSmallestTempoChange / 2.0) {
                curve.knots.erase(curve.knots.begin() + std::ptrdiff_t(s));
                curve.periods.erase(curve.periods.begin() + std::ptrdiff_t(s));
            } else {
                ++s;
            }
        }
    }
    collect(curve, onBeats);
    {
        double cost = 0.0;
        if (!fitCurve(curve, onBeats, cost))
            return BeatFit();
    }
    if (onBeats.size() < 8)
        return BeatFit();

    // The downbeat: of the four places in the bar, the one where harmony
    // changes, and bass and kick fall, most.
    int64_t firstBeat = onBeats.front().beat, lastBeat = onBeats.back().beat;
    {
        const double chromaHopFrames = double(kChromaHop * front.decimation);
        const double chromaDelay = double(kChromaWindow) / 2.0 * front.decimation;
        auto chromaOver = [&](double from, double to) {
            std::array<double, 12> c{};
            const auto a = static_cast<std::ptrdiff_t>(std::max(0.0, std::ceil((from + chromaDelay) / chromaHopFrames - 1.0)));
            const auto b = std::min(static_cast<std::ptrdiff_t>(m_chroma.size()),
                                    static_cast<std::ptrdiff_t>(std::ceil((to + chromaDelay) / chromaHopFrames - 1.0)));
            for (std::ptrdiff_t i = a; i < b; ++i) {
                for (std::size_t j = 0; j < 12; ++j)
                    c[j] += m_chroma[std::size_t(i)][j];
            }
            double norm = 0.0;
            for (double v : c)
                norm += v * v;
            norm = std::sqrt(norm);
            if (norm > 0.0) {
                for (double& v : c)
                    v /= norm;
            }
            return c;
        };
        std::array<double, 4> harmony{}, low{}, all{};
        std::array<int, 4> counted{};
        for (int64_t k = firstBeat; k <= lastBeat; ++k) {
            const double p = curve.positionOf(double(k));
            const double period = curve.periods[curve.segmentOf(k)];
            const std::array<double, 12> before = chromaOver(p - 2.0 * period, p);
            const std::array<double, 12> after = chromaOver(p, p + 2.0 * period);
            double similarity = 0.0;
            for (std::size_t j = 0; j < 12; ++j)
                similarity += before[j] * after[j];
            const auto place = std::size_t(floorMod(k, kBeatsPerBar));
            harmony[place] += 1.0 - similarity;
            low[place] += accent(p, period / 8.0, m_lowFlux);
            all[place] += accent(p, period / 8.0, m_flux);
            ++counted[place];
        }
        // The change of harmony counts as it is (0 for none, up to 1);
        // bass and overall accents relative to their average over the bar.
        auto average = [&](const std::array<double, 4>& v) {
            std::array<double, 4> out{};
            double total = 0.0;
            for (std::size_t i = 0; i < 4; ++i) {
                out[i] = counted[i] > 0 ? v[i] / counted[i] : 0.0;
                total += out[i];
            }
            return std::make_pair(out, total / 4.0);
        };
        const auto [h, hMean] = average(harmony);
        auto [l, lMean] = average(low);
        auto [a, aMean] = average(all);
        for (std::size_t i = 0; i < 4; ++i) {
            l[i] = lMean > 0.0 ? l[i] / lMean : 1.0;
            a[i] = aMean > 0.0 ? a[i] / aMean : 1.0;
        }
        (void)hMean;
        double best = -1.0, second = -1.0;
        for (int64_t place = 0; place < kBeatsPerBar; ++place) {
            const auto i = std::size_t(place);
            const double score = 4.0 * h[i] + l[i] + 0.5 * a[i];
            if (score > best) {
                second = best;
                best = score;
                fit.downbeat = place;
            } else if (score > second) {
                second = score;
            }
        }
        // Bars that sound alike at every beat (a loop of drums alone, one
        // chord throughout) tell no bar line: music starts on one.
        if (best - second < kClearAccent * best)
            fit.downbeat = firstBeat;
    }

    for (std::size_t s = 0; s < curve.knots.size(); ++s) {
        TempoSegment segment;
        segment.firstBeat = s == 0 ? std::min(firstBeat, curve.knots[0]) : curve.knots[s];
        segment.lastBeat = s + 1 < curve.knots.size() ? curve.knots[s + 1] : std::max(lastBeat, curve.knots[s] + 1);
        segment.period = curve.periods[s];
        segment.origin = curve.positionOf(double(curve.knots[s])) - segment.period * double(curve.knots[s]);
        fit.segments.push_back(segment);
    }
    const double span = curve.positionOf(double(lastBeat)) - curve.positionOf(double(firstBeat));
    fit.averageBpm = lastBeat > firstBeat && span > 0.0 ? double(lastBeat - firstBeat) / span * m_sampleRate * 60.0 : 0.0;
    for (const Attack& a : onBeats)
        fit.beats.push_back(a.at);
    return fit;
}

kiv::refptr<BeatGrid> buildBeatGrid(const BeatFit& fit, double sampleRate, double lengthInFrames)
{
    if (fit.empty() || !(lengthInFrames > 0.0) || !(sampleRate > 0.0))
        return {};
    const TempoSegment& opening = fit.segments.front();
    // Beat 0: the first bar line at or after the start of the track (one a
    // hair before the start, as a fit through attacks at the very start
    // may put it, counts as at the start).
    int64_t zero = fit.downbeat;
    while (fit.positionOf(double(zero)) >= -opening.period / 8.0)
        zero -= kBeatsPerBar;
    while (fit.positionOf(double(zero)) < -opening.period / 8.0)
        zero += kBeatsPerBar;

    std::vector<BeatAnchor> anchors;
    auto add = [&](int64_t k) {
        BeatAnchor anchor;
        anchor.samplePosition = fit.positionOf(double(k));
        anchor.beatNumber = k - zero;
        if (!anchors.empty())
            anchors.back().beatsToNextAnchor = uint32_t(anchor.beatNumber - anchors.back().beatNumber);
        anchors.push_back(anchor);
    };
    add(zero - kBeatsPerBar);
    const TempoSegment& closing = fit.segments.back();
    int64_t last = static_cast<int64_t>(std::ceil((lengthInFrames - closing.origin) / closing.period));
    while (fit.positionOf(double(last)) < lengthInFrames)
        ++last;
    for (std::size_t s = 1; s < fit.segments.size(); ++s) {
        const int64_t knot = fit.segments[s].firstBeat;
        if (knot > anchors.back().beatNumber + zero && knot < last)
            add(knot);
    }
    add(std::max(last, anchors.back().beatNumber + zero + 1));

    auto grid = kiv::makeRef<BeatGrid>();
    grid->sampleRate = sampleRate;
    grid->lengthInSamples = lengthInFrames;
    grid->isValid = true;
    grid->source = 0;
    grid->sampleOffset = 0.0;
    grid->hasSampleOffset = true;
    grid->collection.anchors = std::move(anchors);
    grid->collection.originalAnchors = grid->collection.anchors;
    // The deck reads the grid through the blob, which refuses anchors it
    // could not convert with: a grid that would not read back is no grid.
    if (!BeatGrid::fromByteArray(BeatGrid::toByteArray(*grid)))
        return {};
    return grid;
}

} // namespace kestrune
