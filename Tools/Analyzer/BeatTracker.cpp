#include "Analyzer/BeatTracker.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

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
// A gap between attacks counts as a whole number of beats within this
// fraction of a beat; the beat period is one that this many gaps fit.
constexpr double kWholeMultipleTolerance = 0.08;
constexpr double kWholeMultipleShare = 0.8;
constexpr double kSnapReach = 0.45;
// An attack climbs to its strongest hop over at most this many hops, each at
// least this share of the strongest.
constexpr std::ptrdiff_t kMaxClimbHops = 8;
constexpr float kClimbShare = 0.25f;
// Refitting a stretch through the attacks at its beats: passes, and which
// attacks stay: within this many times the median distance from the line,
// but never closer than this many onset hops.
constexpr int kRefinePasses = 3;
constexpr double kOutlierSpread = 4.0;
constexpr double kOutlierFloorHops = 3.0;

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

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    return -floorDiv(-a, b);
}

int64_t floorMod(int64_t a, int64_t b)
{
    return a - floorDiv(a, b) * b;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

} // namespace

// The tracker hears the audio at half the rate when that is 32 kHz or more:
// beats need no more than 11 kHz of bandwidth, and aubio's phase vocoder
// costs a third of the whole analysis at the full rate. Window and hop keep
// their length in time.
struct BeatTracker::Aubio {
    aubio_tempo_t* tempo = nullptr;
    fvec_t* input = nullptr;
    fvec_t* output = nullptr;
    uint_t fill = 0;
    int decimation = 1;
    int pairFill = 0;
    float pairSum = 0.0f;

    explicit Aubio(double sampleRate)
        : decimation(sampleRate >= 32000.0 ? 2 : 1)
    {
        const auto hop = uint_t(kTrackerHopFrames / decimation);
        tempo = new_aubio_tempo("default", uint_t(kTrackerWindowFrames / decimation), hop,
                                uint_t(std::lround(sampleRate / decimation)));
        input = new_fvec(hop);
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
        a.pairSum += x;
        if (++a.pairFill < a.decimation)
            continue;
        a.input->data[a.fill++] = a.pairSum / float(a.decimation);
        a.pairSum = 0.0f;
        a.pairFill = 0;
        if (a.fill == a.input->length) {
            a.fill = 0;
            aubio_tempo_do(a.tempo, a.input, a.output);
            if (a.output->data[0] != 0.0f)
                m_trackerBeats.push_back(double(aubio_tempo_get_last(a.tempo)) * a.decimation);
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

    // Attack strength per onset hop: the energy of this hop and the next
    // over that of the four hops before. Two hops after against four before
    // ride over the cycles of a bass drum, which a hop-to-hop rise would take
    // for attacks of their own. Before the track lies silence.
    std::vector<float> rise(hops);
    auto energy = [&](std::ptrdiff_t h) {
        return h >= 0 && h < static_cast<std::ptrdiff_t>(hops) ? double(m_onsetEnergy[std::size_t(h)]) : 0.0;
    };
    for (std::size_t i = 0; i < hops; ++i) {
        const auto h = static_cast<std::ptrdiff_t>(i);
        const double after = energy(h) + energy(h + 1);
        const double before = (energy(h - 1) + energy(h - 2) + energy(h - 3) + energy(h - 4)) / 2.0;
        rise[i] = static_cast<float>(std::max(0.0, after - before));
    }
    // Strongest rise within [from, to) frames: (hop index, strength).
    auto strongest = [&](double from, double to) {
        const auto first = static_cast<std::ptrdiff_t>(std::max(0.0, std::ceil(from / kOnsetHopFrames)));
        const auto last = std::min(static_cast<std::ptrdiff_t>(hops),
                                   static_cast<std::ptrdiff_t>(std::ceil(to / kOnsetHopFrames)));
        std::ptrdiff_t best = -1;
        float strength = 0.0f;
        for (std::ptrdiff_t i = first; i < last; ++i) {
            // On a tie the later hop: the attack begins in it.
            if (rise[std::size_t(i)] >= strength && rise[std::size_t(i)] > 0.0f) {
                strength = rise[std::size_t(i)];
                best = i;
            }
        }
        return std::make_pair(best, strength);
    };

    std::vector<double> intervals;
    for (std::size_t i = 1; i < m_trackerBeats.size(); ++i)
        intervals.push_back(m_trackerBeats[i] - m_trackerBeats[i - 1]);
    const double trackerPeriod = median(intervals);
    if (trackerPeriod <= 0.0)
        return fit;
    // No two beats closer than at twice the highest tempo.
    const double closest = 60.0 * m_sampleRate / (2.0 * std::max(maxTempo, 1));

    // Each tracker beat moves onto the strongest attack near it.
    std::vector<double> attacks;
    std::vector<float> strengths;
    // Nearly half a tracker beat either way: the tracker drifts and may sit
    // on the off-beat for a while; the strongest attack near it is the beat.
    const double reach = kSnapReach * trackerPeriod;
    // The strength peaks where the attack is loudest; it began at the first
    // hop of the climb. A hop's strength counts the hop after it too, so the
    // attack lies in the hop after the first of the climb.
    auto attackNear = [&](double at, double within) {
        const auto [hop, strength] = strongest(at - within, at + within);
        if (hop < 0)
            return std::make_pair(-1.0, 0.0f);
        std::ptrdiff_t begin = hop;
        while (begin > 0 && hop - begin < kMaxClimbHops && rise[std::size_t(begin - 1)] >= kClimbShare * strength)
            --begin;
        return std::make_pair((double(begin) + (begin < hop ? 1.5 : 0.5)) * kOnsetHopFrames, strength);
    };
    for (double beat : m_trackerBeats) {
        const auto [at, strength] = attackNear(beat, reach);
        if (at < 0.0)
            continue;
        if (!attacks.empty() && at - attacks.back() < closest) {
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

    // The beat period: the longest gap between attacks of which nearly every
    // gap is a whole multiple. The tracker may count every beat for a while
    // and every other beat later; the attacks tell the beat itself.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < attacks.size(); ++i)
        gaps.push_back(attacks[i] - attacks[i - 1]);
    std::vector<double> candidates = gaps;
    std::sort(candidates.begin(), candidates.end());
    double period = 0.0;
    double tried = 0.0;
    for (auto it = candidates.rbegin(); it != candidates.rend() && period == 0.0; ++it) {
        const double candidate = *it;
        // Gaps within a percent of one tried already would count the same.
        if (tried > 0.0 && candidate > 0.99 * tried)
            continue;
        tried = candidate;
        std::size_t whole = 0;
        for (double gap : gaps) {
            const double ratio = gap / candidate;
            if (ratio > 0.5 && std::abs(ratio - std::round(ratio)) < kWholeMultipleTolerance)
                ++whole;
        }
        if (double(whole) >= kWholeMultipleShare * double(gaps.size()))
            period = candidate;
    }
    if (period <= 0.0)
        period = trackerPeriod;
    {
        std::vector<double> single;
        for (double gap : gaps) {
            const double ratio = std::round(gap / period);
            if (ratio >= 1.0 && std::abs(gap / period - ratio) < kWholeMultipleTolerance)
                single.push_back(gap / ratio);
        }
        if (!single.empty())
            period = median(single);
    }

    // Half-beat indexes: a gap of several beats keeps the count of the beats
    // missed, and a tracker that wandered onto the off-beats for a while
    // leaves attacks of the other parity. The parity with the stronger
    // attacks holds the beats; the others go.
    std::vector<int64_t> index(attacks.size(), 0);
    for (std::size_t i = 1; i < attacks.size(); ++i)
        index[i] = index[i - 1] + std::max<int64_t>(1, std::llround(2.0 * (attacks[i] - attacks[i - 1]) / period));
    {
        double parityStrength[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < attacks.size(); ++i)
            parityStrength[index[i] & 1] += strengths[i];
        const int64_t parity = parityStrength[1] > parityStrength[0] ? 1 : 0;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < attacks.size(); ++i) {
            if ((index[i] & 1) != parity)
                continue;
            attacks[kept] = attacks[i];
            strengths[kept] = strengths[i];
            index[kept] = (index[i] - parity) / 2;
            ++kept;
        }
        attacks.resize(kept);
        strengths.resize(kept);
        index.resize(kept);
        if (attacks.size() < 4)
            return fit;
    }
    const float typicalStrength = static_cast<float>(median(std::vector<double>(strengths.begin(), strengths.end())));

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
    // The counting of beats across a gap of dropped attacks may slip: each
    // stretch takes up the count where the one before it leaves off.
    for (std::size_t s = 1; s < fit.segments.size(); ++s) {
        const TempoSegment& before = fit.segments[s - 1];
        TempoSegment& after = fit.segments[s];
        const double joint = before.positionOf(double(before.lastBeat));
        const int64_t slip = std::llround((joint - after.origin) / after.period) - before.lastBeat;
        after.origin += double(slip) * after.period;
        after.firstBeat -= slip;
        after.lastBeat -= slip;
    }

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
        // Halving keeps every factorDown-th beat: the set with the strongest attacks.
        int64_t phase = 0;
        double phaseStrength = -1.0;
        for (int64_t j = 0; j < factorDown; ++j) {
            double sum = 0.0;
            for (const TempoSegment& segment : fit.segments) {
                for (int64_t k = segment.firstBeat; k <= segment.lastBeat; ++k) {
                    if (floorMod(k - j, factorDown) != 0)
                        continue;
                    const double p = segment.positionOf(double(k));
                    sum += strongest(p - segment.period / 8.0, p + segment.period / 8.0).second;
                }
            }
            if (sum > phaseStrength) {
                phaseStrength = sum;
                phase = j;
            }
        }
        for (TempoSegment& segment : fit.segments) {
            segment.origin += double(phase) * segment.period;
            segment.period = segment.period * factorDown / factorUp;
            segment.firstBeat = ceilDiv((segment.firstBeat - phase) * factorUp, factorDown);
            segment.lastBeat = floorDiv((segment.lastBeat - phase) * factorUp, factorDown);
        }
        bpm = bpm * factorUp / factorDown;
    }

    // Every beat of each stretch, not only those the tracker reported, moves
    // onto its attack and the stretch's line is fitted again through them,
    // without the attacks far off it (an attack the grid misses, a fill).
    const double trackFrames = double(hops) * kOnsetHopFrames;
    std::vector<std::vector<int64_t>> segmentBeats(fit.segments.size());
    std::vector<std::vector<double>> segmentAttacks(fit.segments.size());
    for (std::size_t s = 0; s < fit.segments.size(); ++s) {
        TempoSegment& segment = fit.segments[s];
        int64_t from = segment.firstBeat, to = segment.lastBeat;
        if (s == 0)
            from -= static_cast<int64_t>(std::ceil(segment.positionOf(double(from)) / segment.period));
        if (s + 1 == fit.segments.size())
            to += static_cast<int64_t>(std::floor((trackFrames - segment.positionOf(double(to))) / segment.period));
        std::vector<int64_t> ks;
        std::vector<double> ts;
        for (int pass = 0; pass < kRefinePasses; ++pass) {
            ks.clear();
            ts.clear();
            for (int64_t k = from; k <= to; ++k) {
                const double p = segment.positionOf(double(k));
                const auto [at, strength] = attackNear(p, segment.period / 4.0);
                if (at >= 0.0 && strength >= kClimbShare * typicalStrength) {
                    ks.push_back(k);
                    ts.push_back(at);
                }
            }
            if (ks.size() < 4)
                break;
            Line line = LineSums(ks, ts).fit(0, ks.size());
            std::vector<double> residuals;
            for (std::size_t i = 0; i < ks.size(); ++i)
                residuals.push_back(std::abs(ts[i] - line.origin - line.period * double(ks[i])));
            const double limit = std::clamp(kOutlierSpread * median(residuals), kOutlierFloorHops * double(kOnsetHopFrames),
                                            segment.period / 8.0);
            std::size_t kept = 0;
            for (std::size_t i = 0; i < ks.size(); ++i) {
                if (residuals[i] <= limit) {
                    ks[kept] = ks[i];
                    ts[kept] = ts[i];
                    ++kept;
                }
            }
            ks.resize(kept);
            ts.resize(kept);
            if (kept < 4)
                break;
            line = LineSums(ks, ts).fit(0, kept);
            if (line.period <= 0.0)
                break;
            segment.origin = line.origin;
            segment.period = line.period;
        }
        segmentBeats[s] = ks;
        segmentAttacks[s] = ts;
    }
    // Neighbours that one line now fits are one stretch after all (a split
    // made on the tracker's rougher beats).
    for (std::size_t s = 1; s < fit.segments.size();) {
        std::vector<int64_t> ks = segmentBeats[s - 1];
        std::vector<double> ts = segmentAttacks[s - 1];
        ks.insert(ks.end(), segmentBeats[s].begin(), segmentBeats[s].end());
        ts.insert(ts.end(), segmentAttacks[s].begin(), segmentAttacks[s].end());
        const Line line = ks.size() >= 4 ? LineSums(ks, ts).fit(0, ks.size()) : Line();
        if (line.period <= 0.0 || line.sse > constantSse * double(ks.size())) {
            ++s;
            continue;
        }
        TempoSegment& merged = fit.segments[s - 1];
        merged.origin = line.origin;
        merged.period = line.period;
        merged.lastBeat = fit.segments[s].lastBeat;
        segmentBeats[s - 1] = std::move(ks);
        segmentAttacks[s - 1] = std::move(ts);
        fit.segments.erase(fit.segments.begin() + std::ptrdiff_t(s));
        segmentBeats.erase(segmentBeats.begin() + std::ptrdiff_t(s));
        segmentAttacks.erase(segmentAttacks.begin() + std::ptrdiff_t(s));
    }
    std::vector<double> refined;
    for (const auto& ts : segmentAttacks)
        refined.insert(refined.end(), ts.begin(), ts.end());
    if (!refined.empty())
        attacks = refined;
    // Two stretches meet at the beat where their lines cross.
    for (std::size_t s = 1; s < fit.segments.size(); ++s) {
        TempoSegment& before = fit.segments[s - 1];
        TempoSegment& after = fit.segments[s];
        const double slopes = before.period - after.period;
        int64_t joint = after.firstBeat;
        if (std::abs(slopes) > 1e-9)
            joint = std::llround((after.origin - before.origin) / slopes);
        joint = std::clamp(joint, before.firstBeat + 1, std::max(before.firstBeat + 1, after.lastBeat - 1));
        before.lastBeat = joint;
        after.firstBeat = joint;
    }
    {
        const TempoSegment& first = fit.segments.front();
        const TempoSegment& last = fit.segments.back();
        const double beats = double(last.lastBeat - first.firstBeat);
        const double frames = last.positionOf(double(last.lastBeat)) - first.positionOf(double(first.firstBeat));
        if (beats > 0.0 && frames > 0.0)
            bpm = beats / frames * m_sampleRate * 60.0;
    }
    fit.averageBpm = bpm;

    // The downbeat: the first beat of the first stretch, counted back to the
    // start of the track, that carries an attack of the music.
    const TempoSegment& opening = fit.segments.front();
    int64_t k = opening.firstBeat
                - static_cast<int64_t>(std::floor(opening.positionOf(double(opening.firstBeat)) / opening.period)) - 1;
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
