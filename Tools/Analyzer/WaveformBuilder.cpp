#include "Analyzer/WaveformBuilder.h"

#include "Analyzer/Analysis.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr double kLowBandHz = 250.0;
constexpr double kHighBandHz = 2500.0;
// Entries per chunk: a few seconds of high-resolution waveform, a sixteenth
// of the overview.
constexpr std::size_t kHighResolutionChunkEntries = 2048;
constexpr std::size_t kOverviewChunkEntries = kOverviewEntryCount / 16;

enum BandIndex { Low = 0, Mid = 1, High = 2 };

uint8_t toByte(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// RBJ cookbook second-order sections, Q = 1/sqrt(2).
template <typename Filter>
Filter butterworth(double sampleRate, double hz, bool lowPass)
{
    const double w = 2.0 * M_PI * std::min(hz, 0.45 * sampleRate) / sampleRate;
    const double alpha = std::sin(w) / (2.0 * M_SQRT1_2);
    const double cosw = std::cos(w);
    const double a0 = 1.0 + alpha;
    Filter f;
    if (lowPass) {
        f.b0 = (1.0 - cosw) / 2.0 / a0;
        f.b1 = (1.0 - cosw) / a0;
        f.b2 = f.b0;
    } else {
        f.b0 = (1.0 + cosw) / 2.0 / a0;
        f.b1 = -(1.0 + cosw) / a0;
        f.b2 = f.b0;
    }
    f.a1 = -2.0 * cosw / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

} // namespace

template <std::size_t EntryBytes>
QByteArray waveformChunk(const std::vector<std::array<uint8_t, EntryBytes>>& entries, int64_t total,
                         double framesPerEntry)
{
    if (entries.empty())
        return QByteArray();
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << qint64(entries.size()) << qint64(total) << framesPerEntry;
    out.writeRawData(reinterpret_cast<const char*>(entries.data()), int(entries.size() * EntryBytes));
    out.writeRawData(reinterpret_cast<const char*>(entries.back().data()), int(EntryBytes));
    return chunk;
}

template QByteArray waveformChunk<3>(const std::vector<std::array<uint8_t, 3>>&, int64_t, double);
template QByteArray waveformChunk<6>(const std::vector<std::array<uint8_t, 6>>&, int64_t, double);

WaveformBuilder::WaveformBuilder(double sampleRate, int64_t lengthInFrames, ChunkSink overviewSink,
                                 ChunkSink highResolutionSink)
    : m_lowPass(butterworth<Filter>(sampleRate, kLowBandHz, true))
    , m_midHighPass(butterworth<Filter>(sampleRate, kLowBandHz, false))
    , m_midLowPass(butterworth<Filter>(sampleRate, kHighBandHz, true))
    , m_highPass(butterworth<Filter>(sampleRate, kHighBandHz, false))
    , m_length(std::max<int64_t>(0, lengthInFrames))
    , m_highResolutionFramesPerEntry(kHighResolutionFramesPerEntry)
    , m_highResolutionTotal(static_cast<int64_t>(std::ceil(double(m_length) / kHighResolutionFramesPerEntry)))
    , m_overviewFramesPerEntry(std::max(1.0, double(m_length) / kOverviewEntryCount))
    , m_overviewTotal(static_cast<int64_t>(std::ceil(double(m_length) / m_overviewFramesPerEntry)))
    , m_overviewSink(std::move(overviewSink))
    , m_highResolutionSink(std::move(highResolutionSink))
{
}

void WaveformBuilder::process(const float* mono, int frames)
{
    for (int i = 0; i < frames && m_frame < m_length; ++i, ++m_frame) {
        const double x = mono[i];
        const double low = m_lowPass.run(x);
        const double high = m_highPass.run(x);
        const double mid = m_midLowPass.run(m_midHighPass.run(x));
        const double band[3] = {low, mid, high};
        for (int b = 0; b < 3; ++b) {
            const double a = std::abs(band[b]);
            const double e = band[b] * band[b];
            Band& h = m_highResolutionBands[b];
            h.peak = std::max(h.peak, a);
            h.energy += e;
            Band& o = m_overviewBands[b];
            o.peak = std::max(o.peak, a);
            o.energy += e;
        }
        ++m_highResolutionFrames;
        ++m_overviewFrames;
        // Entry boundaries sit at whole multiples of the frames per entry.
        if (double(m_frame + 1) >= double(m_highResolutionIndex + 1) * m_highResolutionFramesPerEntry)
            closeHighResolutionEntry();
        if (double(m_frame + 1) >= double(m_overviewIndex + 1) * m_overviewFramesPerEntry)
            closeOverviewEntry();
    }
}

void WaveformBuilder::closeHighResolutionEntry()
{
    if (m_highResolutionIndex >= m_highResolutionTotal)
        return;
    HighResolutionWaveform::Entry entry{};
    double energy = 0.0;
    for (const Band& b : m_highResolutionBands)
        energy += b.energy;
    const BandIndex order[3] = {High, Mid, Low};
    for (int i = 0; i < 3; ++i) {
        const Band& b = m_highResolutionBands[order[i]];
        entry[i] = toByte(b.peak);
        entry[3 + i] = energy > 0.0 ? toByte(b.energy / energy) : 0;
    }
    m_highResolutionPending.push_back(entry);
    m_highResolutionBands = {};
    m_highResolutionFrames = 0;
    ++m_highResolutionIndex;
    if (m_highResolutionPending.size() >= kHighResolutionChunkEntries)
        flushHighResolution(false);
}

void WaveformBuilder::closeOverviewEntry()
{
    if (m_overviewIndex >= m_overviewTotal || m_overviewFrames == 0)
        return;
    OverviewWaveform::Entry entry{};
    for (int b = 0; b < 3; ++b) {
        // The amplitude of a sine of the band's power: full scale reads 255.
        const double rms = std::sqrt(m_overviewBands[b].energy / double(m_overviewFrames));
        entry[b] = toByte(rms * M_SQRT2);
    }
    m_overviewPending.push_back(entry);
    m_overviewBands = {};
    m_overviewFrames = 0;
    ++m_overviewIndex;
    if (m_overviewPending.size() >= kOverviewChunkEntries)
        flushOverview(false);
}

void WaveformBuilder::flushHighResolution(bool last)
{
    if (m_highResolutionPending.empty() && !last)
        return;
    const QByteArray chunk = waveformChunk(m_highResolutionPending, m_highResolutionTotal, m_highResolutionFramesPerEntry);
    m_highResolutionPending.clear();
    if (!chunk.isEmpty() && m_highResolutionSink)
        m_highResolutionSink(chunk);
}

void WaveformBuilder::flushOverview(bool last)
{
    if (m_overviewPending.empty() && !last)
        return;
    const QByteArray chunk = waveformChunk(m_overviewPending, m_overviewTotal, m_overviewFramesPerEntry);
    m_overviewPending.clear();
    if (!chunk.isEmpty() && m_overviewSink)
        m_overviewSink(chunk);
}

void WaveformBuilder::finish()
{
    // A last entry cut short by the end of the track.
    if (m_highResolutionFrames > 0)
        closeHighResolutionEntry();
    if (m_overviewFrames > 0)
        closeOverviewEntry();
    flushHighResolution(true);
    flushOverview(true);
}

} // namespace kestrune
