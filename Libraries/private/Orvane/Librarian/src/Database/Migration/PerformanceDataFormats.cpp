#include "Librarian/src/Database/Migration/PerformanceDataFormats.h"

#include <QDataStream>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace librarian::oldperformance
{
namespace
{
constexpr double kMinimumBpm = 30.0;
constexpr double kMaximumBpm = 240.0;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kLoopCountBytes = 8;
// In, out, the two set flags and the colour, after the name.
constexpr std::size_t kLoopFixedBytes = 8 + 8 + 1 + 1 + 4;
constexpr std::size_t kConvertedLoopSlots = 8;
constexpr int kAnchorBytes = 24;
constexpr int kBeatsPerBar = 4;
// The old beat data is some fifty bytes; a block that declares more is no
// beat data.
constexpr quint32 kMaxBeatDataBytes = 64 * 1024;

double limitedBpm(double bpm)
{
    if (bpm > kMaximumBpm)
        return kMaximumBpm;
    if (!(bpm > kMinimumBpm))
        return kMinimumBpm;
    return bpm;
}

std::string clippedName(const std::string& name)
{
    return name.substr(0, std::min(name.size(), kMaxNameBytes));
}

// A count read from a file, held to what `available` bytes could hold.
std::size_t plausibleCount(qint64 count, qint64 available, qint64 leastBytesEach)
{
    if (count <= 0 || available <= 0)
        return 0;
    return static_cast<std::size_t>(std::min(count, available / leastBytesEach));
}

// Truncation toward zero of a value that should be whole, forgiving the last
// bits a division leaves (19.9999999 beats are 20).
double wholeBeats(double value)
{
    return std::trunc(value + 1e-7 * std::max(1.0, std::fabs(value)));
}

bool fitsBeatCount(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= std::numeric_limits<std::uint32_t>::max();
}

// Moves the second anchor to the first beat at or after the end.
bool trimToLength(std::vector<Anchor>& grid, double sampleCount)
{
    Anchor& a0 = grid[0];
    Anchor& a1 = grid[1];
    if (a0.beatsToNextAnchor == 0)
        return false;
    const double samplesPerBeat = (a1.samplePosition - a0.samplePosition) / a0.beatsToNextAnchor;
    if (!(samplesPerBeat > 0.0))
        return false;
    const double extra = std::floor((a1.samplePosition - sampleCount) / samplesPerBeat);
    const double beats = static_cast<double>(a0.beatsToNextAnchor) - extra;
    if (!fitsBeatCount(beats) || beats < 1.0)
        return false;
    a0.beatsToNextAnchor = static_cast<std::uint32_t>(beats);
    a1.samplePosition -= extra * samplesPerBeat;
    a1.beatNumber = a0.beatNumber + a0.beatsToNextAnchor;
    return true;
}
} // namespace

BeatData readBeatData(const QByteArray& uncompressed)
{
    QDataStream in(uncompressed);
    BeatData beats;
    qint8 hasFirstBeats = 0;
    qint32 sampleRate = 0;
    qint64 sampleCount = 0;
    in >> hasFirstBeats >> sampleRate >> sampleCount;
    beats.hasFirstBeats = in.status() == QDataStream::Ok && hasFirstBeats != 0;
    beats.sampleRate = sampleRate;
    beats.sampleCount = static_cast<double>(sampleCount);
    if (beats.hasFirstBeats) {
        qint64 first = 0;
        qint64 second = 0;
        in >> first >> second;
        beats.firstBeat = static_cast<double>(first);
        beats.firstBeat2 = static_cast<double>(second);
    }
    double bpm = 0.0;
    double bpm2 = 0.0;
    in >> bpm >> bpm2;
    beats.bpm = limitedBpm(bpm);
    beats.bpm2 = limitedBpm(bpm2);
    return beats;
}

QByteArray uncompressBeatData(const QByteArray& stored)
{
    if (stored.size() < 4 || qFromBigEndian<quint32>(stored.constData()) > kMaxBeatDataBytes)
        return {};
    return qUncompress(stored);
}

std::vector<Loop> readLoops(const QByteArray& blob)
{
    std::vector<Loop> loops;
    if (blob.size() < static_cast<int>(kLoopCountBytes))
        return loops;
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.constData());
    const std::size_t size = static_cast<std::size_t>(blob.size());
    const std::size_t count =
        plausibleCount(qFromLittleEndian<qint64>(bytes), static_cast<qint64>(size - kLoopCountBytes),
                       static_cast<qint64>(1 + kLoopFixedBytes));
    std::size_t at = kLoopCountBytes;
    for (std::size_t i = 0; i < count; ++i) {
        if (size - at < 1)
            break;
        const std::size_t nameLength = bytes[at];
        if (size - at - 1 < nameLength + kLoopFixedBytes)
            break;
        Loop loop;
        loop.name.assign(reinterpret_cast<const char*>(bytes + at + 1), nameLength);
        const unsigned char* fixed = bytes + at + 1 + nameLength;
        loop.in = qFromLittleEndian<double>(fixed);
        loop.out = qFromLittleEndian<double>(fixed + 8);
        loop.inSet = fixed[16];
        loop.outSet = fixed[17];
        std::memcpy(loop.colour.data(), fixed + 18, loop.colour.size());
        loops.push_back(std::move(loop));
        at += 1 + nameLength + kLoopFixedBytes;
    }
    return loops;
}

QByteArray writeLoops(const std::vector<Loop>& loops)
{
    QByteArray out(static_cast<int>(kLoopCountBytes), '\0');
    qToLittleEndian<qint64>(static_cast<qint64>(loops.size()), out.data());
    for (const Loop& loop : loops) {
        const std::string name = clippedName(loop.name);
        char fixed[kLoopFixedBytes];
        qToLittleEndian<double>(loop.in, fixed);
        qToLittleEndian<double>(loop.out, fixed + 8);
        fixed[16] = static_cast<char>(loop.inSet);
        fixed[17] = static_cast<char>(loop.outSet);
        std::memcpy(fixed + 18, loop.colour.data(), loop.colour.size());
        out.append(static_cast<char>(name.size()));
        out.append(name.data(), static_cast<int>(name.size()));
        out.append(fixed, static_cast<int>(sizeof fixed));
    }
    return out;
}

void loopsToSampleFrames(std::vector<Loop>& loops, const BeatData& beats)
{
    const std::size_t slotCount = std::min(loops.size(), kConvertedLoopSlots);
    const double samplesPerBeat = beats.sampleRate * 60.0 / beats.bpm;
    for (std::size_t i = 0; i < slotCount; ++i) {
        Loop& loop = loops[i];
        if (!loop.inSet || !loop.outSet)
            continue;
        if (beats.sampleRate > 0.0) {
            loop.in = beats.firstBeat + loop.in * samplesPerBeat;
            loop.out = beats.firstBeat + loop.out * samplesPerBeat;
        } else {
            loop.in = 0.0;
            loop.out = 0.0;
        }
    }
}

Cues readCues_1_1_0(const QByteArray& blob)
{
    QDataStream in(blob);
    Cues cues;
    qint64 count = 0;
    in >> count;
    // A cue takes at least its length byte, its position and its colour.
    const std::size_t plausible = plausibleCount(count, blob.size() - 8, 1 + 8 + 4);
    for (std::size_t i = 0; i < plausible; ++i) {
        quint8 nameLength = 0;
        in >> nameLength;
        QuickCue cue;
        cue.name.resize(nameLength);
        if (nameLength != 0 && in.readRawData(cue.name.data(), nameLength) != nameLength)
            break;
        qint64 position = 0;
        in >> position;
        if (in.readRawData(cue.colour.data(), static_cast<int>(cue.colour.size()))
                != static_cast<int>(cue.colour.size())
            || in.status() != QDataStream::Ok)
            break;
        cue.position = static_cast<double>(position);
        cues.cues.push_back(std::move(cue));
    }
    if (in.status() != QDataStream::Ok)
        return cues;
    qint64 mainCue = 0;
    bool mainCueSet = false;
    qint64 autoMainCue = 0;
    in >> mainCue >> mainCueSet >> autoMainCue;
    if (in.status() != QDataStream::Ok)
        return cues;
    cues.mainCue = static_cast<double>(mainCue);
    cues.mainCueSet = mainCueSet;
    cues.autoMainCue = static_cast<double>(autoMainCue);
    return cues;
}

QByteArray writeCues(const Cues& cues)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << static_cast<qint64>(cues.cues.size());
    for (const QuickCue& cue : cues.cues) {
        const std::string name = clippedName(cue.name);
        stream << static_cast<quint8>(name.size());
        stream.writeRawData(name.data(), static_cast<int>(name.size()));
        stream << cue.position;
        stream.writeRawData(cue.colour.data(), static_cast<int>(cue.colour.size()));
    }
    stream << cues.mainCue << cues.mainCueSet << cues.autoMainCue;
    return out;
}

std::vector<Anchor> constantTempoGrid(double bpm, double firstBeat, double sampleRate, double sampleCount)
{
    if (!(sampleRate > 0.0) || !(sampleCount > 0.0) || !std::isfinite(sampleRate) || !std::isfinite(sampleCount)
        || !std::isfinite(bpm) || !(bpm > 0.0) || !std::isfinite(firstBeat))
        return {};
    std::vector<Anchor> grid(2);
    Anchor& a0 = grid[0];
    Anchor& a1 = grid[1];
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const double beats = std::trunc((sampleCount - a0.samplePosition) * beatsPerSample) + 1.0;
    if (!fitsBeatCount(beats))
        return {};
    a0.beatsToNextAnchor = static_cast<std::uint32_t>(beats);
    a1.beatNumber = a0.beatNumber + a0.beatsToNextAnchor;
    a1.samplePosition = beats / beatsPerSample + a0.samplePosition;
    if (!trimToLength(grid, sampleCount))
        return {};

    // The grid is moved onto the first beat, within one bar of the start.
    const double samplesPerBeat = (a1.samplePosition - a0.samplePosition) / a0.beatsToNextAnchor;
    const double bar = kBeatsPerBar * samplesPerBeat;
    double offset = std::fmod(firstBeat, bar);
    if (offset < 0.0)
        offset += bar;
    const double delta = offset - a0.samplePosition;
    a0.samplePosition += delta;
    a1.samplePosition += delta;
    const double firstNumber = wholeBeats(a0.samplePosition / samplesPerBeat);
    if (!fitsBeatCount(firstNumber))
        return {};
    a0.beatNumber = static_cast<std::int64_t>(firstNumber);
    a1.beatNumber = a0.beatNumber + a0.beatsToNextAnchor;
    if (!trimToLength(grid, sampleCount))
        return {};
    return grid;
}

QByteArray writeBeatData(const BeatData& beats)
{
    const std::vector<Anchor> first = constantTempoGrid(beats.bpm, beats.firstBeat, beats.sampleRate, beats.sampleCount);
    const std::vector<Anchor> second =
        constantTempoGrid(beats.bpm2, beats.firstBeat2, beats.sampleRate, beats.sampleCount);
    if (first.empty() || second.empty())
        return {};
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << beats.sampleRate << beats.sampleCount << (beats.sampleCount > 1.0);
    for (const std::vector<Anchor>* grid : {&second, &first}) {
        stream << static_cast<qint64>(grid->size());
        for (const Anchor& anchor : *grid) {
            char record[kAnchorBytes] = {};
            qToLittleEndian<double>(anchor.samplePosition, record);
            qToLittleEndian<qint64>(anchor.beatNumber, record + 8);
            qToLittleEndian<quint32>(anchor.beatsToNextAnchor, record + 16);
            stream.writeRawData(record, kAnchorBytes);
        }
    }
    return out;
}
} // namespace librarian::oldperformance
