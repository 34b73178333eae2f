#include "Analyzer/BeatTracker.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrune {

namespace {

constexpr int kTrackerWindowFrames = 1024;
constexpr int kTrackerHopFrames = 512;
// Resolution of the attack search: about 1.5 ms at 44.1 kHz.
constexpr int kOnsetHopFrames = 64;
// A stretch of constant tempo needs this many beats before a change of tempo
// is believed; fewer are absorbed into the neighbouring stretch.
constexpr std::size_t kMinSegmentBeats = 16;
// Below this spread of the beats around one line (seconds) the tempo is
// taken as constant.
constexpr double kConstantTempoRmsSeconds = 0.004;
constexpr int kBeatsPerBar = 4;

struct Line {
    double origin = 0.0;
    double period = 0.0;
    double sse = 0.0;
};

// Least squares t = origin + period * k over points [first, last).
struct LineSums {
    std::vector<double> k, t, kk, kt, tt;

    explicit LineSums(const std::vector<int64_t>& index, const std::vector<double>& time)
    {
        const std::size_t n = index.size();
        k.assign(n + 1, 0.0);
        t = kk = kt = tt = k;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = double(index[i]);
            const double y = time[i];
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
        line.origin = (st - line.period * sk) / n;
        line.sse = std::max(0.0, stt - line.origin * st - line.period * skt);
        return line;
    }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

} // namespace

struct BeatTracker::Aubio {
    aubio_tempo_t* tempo = nullptr;
    fvec_t* input = nullptr;
    fvec_t* output = nullptr;
    uint_t fill = 0;

    explicit Aubio(double sampleRate)
    {
        tempo = new_aubio_tempo("default", kTrackerWindowFrames, kTrackerHopFrames, uint_t(std::lround(sampleRate)));
        input = new_fvec(kTrackerHopFrames);
        output = new_fvec(1);
    }
    ~Aubio()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (input)
            del_fvec(input);
        if (output)
            del_fvec(output);
    }
};

BeatTracker::BeatTracker(double sampleRate)
    : m_aubio(std::make_unique<Aubio>(sampleRate))
    , m_sampleRate(sampleRate)
{
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::process(const float* mono, int frames)
{
    Aubio& a = *m_aubio;
    for (int i = 0; i < frames; ++i) {
        const float x = mono[i];
        m_energyAccumulator += double(x) * x;
        if (++m_energyFill == kOnsetHopFrames) {
            m_onsetEnergy.push_back(static_cast<float>(m_energyAccumulator));
            m_energyAccumulator = 0.0;
            m_energyFill = 0;
        }
        if (!a.tempo)
            continue;
        a.input->data[a.fill++] = x;
        if (a.fill == kTrackerHopFrames) {
            a.fill = 0;
            aubio_tempo_do(a.tempo, a.input, a.output);
            if (a.output->data[0] != 0.0f)
                m_trackerBeats.push_back(double(aubio_tempo_get_last(a.tempo)));
        }
    }
}

BeatFit BeatTracker::finish(int minTempo, int maxTempo)
{
    BeatFit fit;
    if (m_energyFill > 0)
        m_onsetEnergy.push_back(static_cast<float>(m_energyAccumulator));
    const std::size_t hops = m_onsetEnergy.size();
    if (m_trackerBeats.size() < 4 || hops < 4)
        return fit;

    // Rise of energy per onset hop; the first hop rises from the silence before the track.
    std::vector<float> rise(hops);
    rise[0] = m_onsetEnergy[0];
    for (std::size_t i = 1; i < hops; ++i)
        rise[i] = std::max(0.0f, m_onsetEnergy[i] - m_onsetEnergy[i - 1]);
    // Strongest rise within [from, to) frames: (hop index, strength).
    auto strongest = [&](double from, double to) {
        const auto first = static_cast<std::ptrdiff_t>(std::max(0.0, std::ceil(from / kOnsetHopFrames)));
        const auto last = std::min(static_cast<std::ptrdiff_t>(hops),
                                   static_cast<std::ptrdiff_t>(std::ceil(to / kOnsetHopFrames)));
        std::ptrdiff_t best = -1;
        float strength = 0.0f;
        for (std::ptrdiff_t i = first; i < last; ++i) {
            if (rise[std::size_t(i)] > strength) {
                strength = rise[std::size_t(i)];
                best = i;
            }
        }
        return std::make_pair(best, strength);
    };

    std::vector<double> intervals;
    for (std::size_t i = 1; i < m_trackerBeats.size(); ++i)
        intervals.push_back(m_trackerBeats[i] - m_trackerBeats[i - 1]);
    double period = median(intervals);
    if (period <= 0.0)
        return fit;

    // Each tracker beat moves onto the strongest attack within a quarter beat.
    std::vector<double> attacks;
    std::vector<float> strengths;
    for (double beat : m_trackerBeats) {
        const auto [hop, strength] = strongest(beat - period / 4.0, beat + period / 4.0);
        if (hop < 0)
            continue;
        const double at = double(hop) * kOnsetHopFrames;
        if (!attacks.empty() && at - attacks.back() < period / 2.0) {
            if (strength > strengths.back()) {
                attacks.back() = at;
                strengths.back() = strength;
            }
            continue;
        }
        attacks.push_back(at);
        strengths.push_back(strength);
    }
    if (attacks.size() < 4)
        return fit;
    const float typicalStrength = static_cast<float>(median(std::vector<double>(strengths.begin(), strengths.end())));

    // Beat indexes: a gap of several periods keeps the count of the beats missed.
    std::vector<int64_t> index(attacks.size(), 0);
    for (std::size_t i = 1; i < attacks.size(); ++i)
        index[i] = index[i - 1] + std::max<int64_t>(1, std::llround((attacks[i] - attacks[i - 1]) / period));

    // Attacks far off the line of their neighbours (a fill, a missed beat
    // that caught an off-beat) are dropped before the tempo is split.
    {
        const LineSums sums(index, attacks);
        const Line all = sums.fit(0, attacks.size());
        std::vector<int64_t> keptIndex;
        std::vector<double> kept;
        const std::size_t window = kMinSegmentBeats;
        for (std::size_t i = 0; i < attacks.size(); ++i) {
            const std::size_t from = i >= window ? i - window : 0;
            const std::size_t to = std::min(attacks.size(), i + window + 1);
            const Line local = to - from >= 4 ? sums.fit(from, to) : all;
            const double expected = local.origin + local.period * double(index[i]);
            if (std::abs(attacks[i] - expected) < period / 8.0) {
                keptIndex.push_back(index[i]);
                kept.push_back(attacks[i]);
            }
        }
        if (kept.size() < 4)
            return fit;
        index.swap(keptIndex);
        attacks.swap(kept);
    }

    // Split into stretches of constant tempo where one line does not hold.
    const LineSums sums(index, attacks);
    const double constantSse = std::pow(kConstantTempoRmsSeconds * m_sampleRate, 2.0);
    std::vector<std::pair<std::size_t, std::size_t>> pending{{0, attacks.size()}};
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    while (!pending.empty()) {
        const auto [first, last] = pending.back();
        pending.pop_back();
        const Line whole = sums.fit(first, last);
        const double n = double(last - first);
        if (whole.sse <= constantSse * n || last - first < 2 * kMinSegmentBeats) {
            stretches.emplace_back(first, last);
            continue;
        }
        std::size_t bestSplit = 0;
        double bestSse = whole.sse;
        for (std::size_t split = first + kMinSegmentBeats; split + kMinSegmentBeats <= last; ++split) {
            const double sse = sums.fit(first, split).sse + sums.fit(split, last).sse;
            if (sse < bestSse) {
                bestSse = sse;
                bestSplit = split;
            }
        }
        if (bestSplit == 0 || bestSse > 0.5 * whole.sse) {
            stretches.emplace_back(first, last);
            continue;
        }
        pending.emplace_back(first, bestSplit);
        pending.emplace_back(bestSplit, last);
    }
    std::sort(stretches.begin(), stretches.end());

    for (const auto& [first, last] : stretches) {
        const Line line = sums.fit(first, last);
        if (line.period <= 0.0)
            continue;
        TempoSegment segment;
        segment.firstBeat = index[first];
        segment.lastBeat = index[last - 1];
        segment.origin = line.origin;
        segment.period = line.period;
        fit.segments.push_back(segment);
    }
    if (fit.segments.empty())
        return fit;

    // Where two stretches meet, the later one takes over at its first beat.
    // Tempo folding: the tracker may lock onto half or double the tempo.
    const double beatCount = double(fit.segments.back().lastBeat - fit.segments.front().firstBeat);
    const double span = fit.segments.back().positionOf(double(fit.segments.back().lastBeat))
                        - fit.segments.front().positionOf(double(fit.segments.front().firstBeat));
    double bpm = beatCount > 0.0 && span > 0.0 ? beatCount / span * m_sampleRate * 60.0 : 0.0;
    if (bpm <= 0.0)
        return BeatFit();
    int factorUp = 1, factorDown = 1;
    while (bpm * factorUp / factorDown < minTempo && factorUp < 8)
        factorUp *= 2;
    while (bpm * factorUp / factorDown > maxTempo && factorDown < 8)
        factorDown *= 2;
    if (factorUp == 1 && factorDown == 1 && bpm * 2.0 <= maxTempo) {
        // Equal attacks halfway between the beats: the tracker counted every other beat.
        double onBeats = 0.0, between = 0.0;
        int count = 0;
        for (const TempoSegment& segment : fit.segments) {
            for (int64_t k = segment.firstBeat; k < segment.lastBeat; ++k) {
                const double p = segment.positionOf(double(k));
                const double q = p + segment.period / 2.0;
                onBeats += strongest(p - segment.period / 16.0, p + segment.period / 16.0).second;
                between += strongest(q - segment.period / 16.0, q + segment.period / 16.0).second;
                ++count;
            }
        }
        if (count > 0 && between >= 0.6 * onBeats)
            factorUp = 2;
    }
    if (factorUp > 1 || factorDown > 1) {
        for (TempoSegment& segment : fit.segments) {
            segment.period = segment.period * factorDown / factorUp;
            segment.firstBeat = segment.firstBeat * factorUp / factorDown;
            segment.lastBeat = segment.lastBeat * factorUp / factorDown;
        }
        bpm = bpm * factorUp / factorDown;
    }
    fit.averageBpm = bpm;

    // The downbeat: the first beat of the first stretch, counted back to the
    // start of the track, that carries an attack of the music.
    const TempoSegment& opening = fit.segments.front();
    int64_t k = opening.firstBeat - static_cast<int64_t>(std::floor(opening.positionOf(double(opening.firstBeat)) / opening.period));
    while (opening.positionOf(double(k)) < -opening.period / 8.0)
        ++k;
    fit.downbeat = opening.firstBeat;
    for (; k <= opening.firstBeat; ++k) {
        const double p = opening.positionOf(double(k));
        const float strength = strongest(p - opening.period / 8.0, p + opening.period / 8.0).second;
        if (strength >= 0.25f * typicalStrength) {
            fit.downbeat = k;
            break;
        }
    }
    fit.beats = attacks;
    return fit;
}

kiv::refptr<BeatGrid> buildBeatGrid(const BeatFit& fit, double sampleRate, double lengthInFrames)
{
    if (fit.empty() || lengthInFrames <= 0.0)
        return {};
    const TempoSegment& opening = fit.segments.front();
    const double bar = opening.period * kBeatsPerBar;
    double downbeat = opening.positionOf(double(fit.downbeat));
    // A fit that puts the first attack a hair before the start keeps it as bar line 0.
    if (downbeat < 0.0 && downbeat > -opening.period / 8.0)
        downbeat = 0.0;

    auto grid = kiv::makeRef<BeatGrid>();
    grid->sampleRate = sampleRate;
    grid->lengthInSamples = lengthInFrames;
    grid->isValid = true;
    grid->source = 0;
    grid->sampleOffset = 0.0;
    grid->hasSampleOffset = true;
    BeatAnchorCollection& c = grid->collection;

    if (fit.segments.size() == 1) {
        c.setConstantTempo(60.0 * sampleRate / opening.period, lengthInFrames, sampleRate, 0.0);
        c.alignToDownbeat(downbeat, lengthInFrames, 0.0);
        c.originalAnchors = c.anchors;
        return grid;
    }

    // Beat numbers: the bar line at or after the start of the track is beat 0.
    const int64_t barsBefore = static_cast<int64_t>(std::floor(downbeat / bar));
    const int64_t zero = fit.downbeat - barsBefore * kBeatsPerBar; // fit index of beat 0
    std::vector<BeatAnchor> anchors;
    auto add = [&](int64_t fitIndex, double position) {
        BeatAnchor anchor;
        anchor.samplePosition = position;
        anchor.beatNumber = fitIndex - zero;
        if (!anchors.empty())
            anchors.back().beatsToNextAnchor = uint32_t(anchor.beatNumber - anchors.back().beatNumber);
        anchors.push_back(anchor);
    };
    add(zero - kBeatsPerBar, opening.positionOf(double(zero - kBeatsPerBar)));
    for (std::size_t s = 1; s < fit.segments.size(); ++s) {
        const TempoSegment& segment = fit.segments[s];
        if (segment.firstBeat <= anchors.back().beatNumber + zero)
            continue;
        add(segment.firstBeat, segment.positionOf(double(segment.firstBeat)));
    }
    const TempoSegment& closing = fit.segments.back();
    const int64_t lastBeat = std::max<int64_t>(anchors.back().beatNumber + zero + 1,
                                               static_cast<int64_t>(std::ceil((lengthInFrames - closing.origin) / closing.period)));
    add(lastBeat, closing.positionOf(double(lastBeat)));
    c.anchors = std::move(anchors);
    c.fitEndTo(lengthInFrames, 0.0);
    c.originalAnchors = c.anchors;
    return grid;
}

} // namespace kestrune
