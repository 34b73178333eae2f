#include "Rovuve/TrackData/BeatGrid.h"

#include <QDataStream>
#include <QLoggingCategory>
#include <QtEndian>

#include <boost/numeric/conversion/bounds.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kTwoPow52 = 4503599627370496.0;
constexpr double kTwoPow51 = 2251799813685248.0;
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr int kAnchorBytes = 24;

double roundChecked(double value)
{
    const double r = std::round(value);
    if (!std::isfinite(r))
        throw kiv::nan_cast();
    if (r <= -kTwoPow63)
        throw boost::numeric::negative_overflow();
    if (r >= kTwoPow63)
        throw boost::numeric::positive_overflow();
    return r;
}

double snapTolerance(double v) { return (std::fabs(v) + 1.0) / kTwoPow52; }

template <class It, class Key>
It segmentBefore(It begin, It end, double position, Key key)
{
    const auto n = end - begin;
    if (position <= key(*begin))
        return begin;
    if (position > key(*(begin + (n - 2))))
        return begin + (n - 2);
    auto it = std::upper_bound(begin, begin + (n - 1), position,
                               [&](double p, const BeatAnchor& a) { return p < key(a); });
    return it - 1;
}
} // namespace

double roundToInt64Checked(double value, double tolerance)
{
    const double r = roundChecked(value);
    return std::fabs(value - r) <= tolerance ? r : value;
}

BeatAnchorCollection::BeatAnchorCollection()
    : anchors{{-1.0, -4, 4}, {1.0, 0, 0}}
    , originalAnchors(anchors)
{
}

BeatAnchorCollection::ConstIterator BeatAnchorCollection::getAnchorIteratorBeforeBeatPosition(double beat) const
{
    return segmentBefore(anchors.cbegin(), anchors.cend(), beat,
                         [](const BeatAnchor& a) { return static_cast<double>(a.beatNumber); });
}

BeatAnchorCollection::ConstIterator BeatAnchorCollection::getAnchorIteratorBeforeSamplePosition(double sample) const
{
    return segmentBefore(anchors.cbegin(), anchors.cend(), sample,
                         [](const BeatAnchor& a) { return a.samplePosition; });
}

// AUDIO THREAD
double BeatAnchorCollection::beatToSample(double beat) const
{
    const auto a = getAnchorIteratorBeforeBeatPosition(beat);
    const auto b = a + 1;
    const double v = a->samplePosition
                     + (beat - static_cast<double>(a->beatNumber)) * (b->samplePosition - a->samplePosition)
                           / a->beatsToNextAnchor;
    return roundToInt64Checked(v, snapTolerance(v));
}

// AUDIO THREAD
double BeatAnchorCollection::sampleToBeat(double sample) const
{
    const auto a = getAnchorIteratorBeforeSamplePosition(sample);
    const auto b = a + 1;
    const double v = (sample - a->samplePosition) / ((b->samplePosition - a->samplePosition) / a->beatsToNextAnchor)
                     + static_cast<double>(a->beatNumber);
    return roundToInt64Checked(v, snapTolerance(v));
}

void BeatAnchorCollection::fitStartTo(double x)
{
    BeatAnchor& a0 = anchors[0];
    const BeatAnchor& a1 = anchors[1];
    const double bar = (a1.samplePosition - a0.samplePosition) / a0.beatsToNextAnchor * 4.0;
    const double d = (a0.samplePosition - x) / bar;
    const double r = roundChecked(d);
    double k = d;
    double e = 0.0;
    if (std::fabs(d - r) <= (std::fabs(d) + 1.0) / kTwoPow51) {
        k = r;
        e = r * bar - a0.samplePosition + x;
    }
    const int64_t g = static_cast<int64_t>(std::floor(k)) + 1;
    a0.beatsToNextAnchor = static_cast<uint32_t>(a0.beatsToNextAnchor + static_cast<uint32_t>(4 * g));
    a0.samplePosition = a0.samplePosition - static_cast<double>(g) * bar + e;
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        anchors[i].beatNumber += 4 * g;
        anchors[i].samplePosition += e;
    }
}

void BeatAnchorCollection::fitEndTo(double length, double offset)
{
    if (anchors.size() < 2)
        return;
    BeatAnchor& p = anchors[anchors.size() - 2];
    BeatAnchor& l = anchors.back();
    const double beat = (l.samplePosition - p.samplePosition) / p.beatsToNextAnchor;
    const double f = std::floor((l.samplePosition - length - offset) / beat);
    // A last segment without a beat length (no span, no beats, not a number)
    // or an end that is not a number gives no count of beats to move by: the
    // grid stays as it is rather than taking NaN positions or a count that
    // does not convert.
    if (!std::isnormal(beat) || beat < 0.0 || !std::isfinite(f) || std::fabs(f) >= kTwoPow52)
        return;
    l.samplePosition -= f * beat;
    const double beats = static_cast<double>(p.beatsToNextAnchor) - f;
    p.beatsToNextAnchor = beats < 0.0 ? 0u : static_cast<uint32_t>(beats);
    l.beatNumber -= static_cast<int64_t>(f);
}

void BeatAnchorCollection::setConstantTempo(double bpm, double length, double sampleRate, double offset)
{
    const double s0 = beatToSample(0.0);
    const double spb = 60.0 / bpm * sampleRate;
    BeatAnchor& first = anchors.front();
    const uint32_t n = static_cast<uint32_t>((length - first.samplePosition + offset) / spb) + 1;
    first.samplePosition = s0 - 4.0 * spb;
    first.beatsToNextAnchor = n;
    BeatAnchor& last = anchors.back();
    last.beatNumber = first.beatNumber + n;
    last.samplePosition = first.samplePosition + n * spb;
    fitStartTo(offset);
    fitEndTo(length, offset);
}

void BeatAnchorCollection::alignToDownbeat(double position, double length, double offset)
{
    if (position >= length)
        return;
    BeatAnchor& a0 = anchors[0];
    const double bar = (anchors[1].samplePosition - a0.samplePosition) / a0.beatsToNextAnchor * 4.0;
    double m = std::fmod(position - offset, bar);
    if (m >= 0.0)
        m -= bar;
    const double start = offset + m;
    if (start + bar >= length)
        return;
    const double delta = start - a0.samplePosition;
    a0.samplePosition = start;
    anchors.back().samplePosition += delta;
    fitEndTo(length, offset);
}

bool BeatAnchorCollection::insertAnchorAtBeat(double beat, double offset)
{
    const double s = beatToSample(beat);
    if (s < 0.0)
        return false;
    const auto a = anchors.begin() + (getAnchorIteratorBeforeBeatPosition(beat) - anchors.cbegin());
    const double rounded = std::round(beat - static_cast<double>(a->beatNumber));
    const uint32_t d = rounded < 0.0 ? 0u : static_cast<uint32_t>(rounded);
    if (d == 0 || d == a->beatsToNextAnchor)
        return false;
    const int64_t newBeat = a->beatNumber + d;
    const BeatAnchor inserted{s, newBeat, static_cast<uint32_t>((a + 1)->beatNumber - newBeat)};
    a->beatsToNextAnchor = d;
    anchors.insert(a + 1, inserted);
    fitStartTo(offset);
    return true;
}

void BeatGridMutator::relativeTempoChange(BeatAnchorCollection& c, double factor, double length, double sampleRate,
                                          double minBpm, double maxBpm, double offset)
{
    if (c.anchors.size() < 2) {
        qWarning() << "BeatGridMutator::relativeTempoChange BeatGrid invalid.";
        return;
    }
    BeatAnchor& p = c.anchors[c.anchors.size() - 2];
    BeatAnchor& l = c.anchors.back();
    const double beats = static_cast<double>(l.beatNumber - p.beatNumber);
    const double span = l.samplePosition - p.samplePosition;
    const double newBpm = beats * factor * sampleRate * 60.0 / span;
    // Written so that a NaN tempo (a segment of no beats or no span) fails too.
    if (!(newBpm >= minBpm && newBpm <= maxBpm))
        return;
    const double spb = span / beats / factor;
    // The beats from the last segment's start to the end must be a count:
    // none before that start, and not a NaN or more than the field holds.
    const double ahead = std::max(0.0, (length - p.samplePosition) / spb);
    if (!std::isnormal(spb) || spb < 0.0 || !std::isfinite(length) || !(ahead < 4294967295.0))
        return;
    const uint32_t o = static_cast<uint32_t>(ahead);
    const uint32_t r = o + 1;
    if (c.anchors.size() > 2) {
        p.beatsToNextAnchor = r;
        l.beatNumber = p.beatNumber + r;
        l.samplePosition = p.samplePosition + r * spb;
    } else {
        const double z = p.samplePosition - static_cast<double>(p.beatNumber) * span / beats;
        p.beatNumber = -4;
        p.samplePosition = z - 4.0 * spb;
        p.beatsToNextAnchor = r;
        l.beatNumber = static_cast<int64_t>(r) - 4;
        l.samplePosition = p.samplePosition + r * spb;
        c.fitStartTo(offset);
    }
    c.fitEndTo(length, offset);
}

BeatGrid::BeatGrid(std::vector<BeatAnchor>&& anchors, double rate, double length)
    : sampleRate(rate)
    , lengthInSamples(length)
    , isValid(true)
    , source(2)
    , sampleOffset(0.0)
    , hasSampleOffset(true)
{
    collection.anchors = std::move(anchors);
    collection.originalAnchors = collection.anchors;
}

kiv::refptr<BeatGrid> BeatGrid::create()
{
    return create(44100.0, 0.1, 0.0, false, 0.0);
}

kiv::refptr<BeatGrid> BeatGrid::create(double rate, double length, double downbeatPosition, bool valid,
                                       double offset)
{
    auto grid = kiv::makeRef<BeatGrid>();
    grid->sampleRate = rate;
    grid->lengthInSamples = length;
    grid->isValid = valid;
    grid->source = 0;
    grid->sampleOffset = offset;
    grid->hasSampleOffset = true;
    grid->collection.setConstantTempo(120.0, length, rate, offset);
    grid->collection.alignToDownbeat(downbeatPosition, length, offset);
    grid->collection.originalAnchors = grid->collection.anchors;
    return grid;
}

double BeatGrid::averageBpm() const
{
    const BeatAnchor& first = collection.anchors.front();
    const BeatAnchor& last = collection.anchors.back();
    return static_cast<double>(last.beatNumber - first.beatNumber) / (last.samplePosition - first.samplePosition)
           * sampleRate * 60.0;
}

namespace {
void appendAnchors(QByteArray& out, const std::vector<BeatAnchor>& anchors)
{
    char count[8];
    qToBigEndian<qint64>(static_cast<qint64>(anchors.size()), count);
    out.append(count, 8);
    for (const BeatAnchor& a : anchors) {
        char rec[kAnchorBytes] = {};
        qToLittleEndian<double>(a.samplePosition, rec);
        qToLittleEndian<qint64>(a.beatNumber, rec + 8);
        qToLittleEndian<quint32>(a.beatsToNextAnchor, rec + 16);
        out.append(rec, kAnchorBytes);
    }
}

// Reads a count and that many records, refusing counts the bytes left cannot hold.
bool readAnchors(QDataStream& in, const QByteArray& blob, std::vector<BeatAnchor>& anchors)
{
    qint64 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0)
        return false;
    const qint64 left = blob.size() - in.device()->pos();
    if (count > left / kAnchorBytes)
        return false;
    anchors.resize(static_cast<std::size_t>(count));
    for (BeatAnchor& a : anchors) {
        char rec[kAnchorBytes];
        if (in.readRawData(rec, kAnchorBytes) != kAnchorBytes)
            return false;
        a.samplePosition = qFromLittleEndian<double>(rec);
        a.beatNumber = qFromLittleEndian<qint64>(rec + 8);
        a.beatsToNextAnchor = qFromLittleEndian<quint32>(rec + 16);
        if (!std::isfinite(a.samplePosition))
            return false;
    }
    return true;
}

// The one rule for both anchor sets of a blob (the reset of a grid edit
// installs the originals as they were read). The conversions divide by a
// segment's samples per beat: anchors must ascend, each anchor's beat count
// must lead exactly to the next one, and the samples per beat must be a
// normal number: a span that underflows (two anchors 5e-324 apart) ascends
// and still divides by zero.
bool anchorsUsable(const std::vector<BeatAnchor>& anchors)
{
    if (anchors.size() < 2)
        return false;
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const BeatAnchor& a = anchors[i];
        const BeatAnchor& b = anchors[i + 1];
        if (b.beatNumber <= a.beatNumber || a.beatsToNextAnchor == 0)
            return false;
        if (static_cast<uint64_t>(b.beatNumber) - static_cast<uint64_t>(a.beatNumber) != a.beatsToNextAnchor)
            return false;
        const double span = b.samplePosition - a.samplePosition;
        if (!(span > 0.0) || !std::isfinite(span) || !std::isnormal(span / a.beatsToNextAnchor))
            return false;
    }
    return true;
}
} // namespace

QByteArray BeatGrid::toByteArray(const BeatGrid& grid)
{
    QByteArray out;
    {
        QDataStream s(&out, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_12);
        s << grid.sampleRate << grid.lengthInSamples << grid.isValid;
    }
    QByteArray anchors;
    appendAnchors(anchors, grid.collection.originalAnchors);
    appendAnchors(anchors, grid.collection.anchors);
    out.append(anchors);
    QByteArray tail;
    {
        QDataStream s(&tail, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_12);
        s << static_cast<qint8>(grid.source) << grid.sampleOffset;
    }
    out.append(tail);
    return out;
}

kiv::refptr<BeatGrid> BeatGrid::fromByteArray(const QByteArray& blob)
{
    QDataStream in(blob);
    in.setVersion(QDataStream::Qt_5_12);
    auto grid = kiv::makeRef<BeatGrid>();
    grid->collection.anchors.clear();
    grid->collection.originalAnchors.clear();
    grid->source = 0;
    grid->sampleOffset = 0.0;
    grid->hasSampleOffset = false;

    in >> grid->sampleRate >> grid->lengthInSamples >> grid->isValid;
    if (in.status() != QDataStream::Ok || !std::isfinite(grid->sampleRate) || !(grid->sampleRate > 0.0)
        || !std::isfinite(grid->lengthInSamples))
        return {};
    if (!readAnchors(in, blob, grid->collection.originalAnchors) || !readAnchors(in, blob, grid->collection.anchors))
        return {};
    if (!anchorsUsable(grid->collection.anchors))
        return {};
    // The originals only serve the reset of an edit. A writer that left them
    // unusable must not cost the DJ the grid itself: the reset then returns
    // to the grid as it was read, as it would after a fresh analysis.
    if (!anchorsUsable(grid->collection.originalAnchors)) {
        qWarning() << "beat grid: unusable original anchors, reset returns to the stored grid";
        grid->collection.originalAnchors = grid->collection.anchors;
    }
    if (in.atEnd())
        return grid;
    qint8 source = 0;
    in >> source;
    grid->source = source;
    if (in.atEnd())
        return grid;
    double offset = 0.0;
    in >> offset;
    if (in.status() != QDataStream::Ok || !std::isfinite(offset))
        return {};
    grid->sampleOffset = offset;
    grid->hasSampleOffset = true;
    return grid;
}
