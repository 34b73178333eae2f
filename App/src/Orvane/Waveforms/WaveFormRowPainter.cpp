#include "Orvane/Waveforms/WaveFormRowPainter.h"

#include "Rovuve/TrackData/ITrackData.h"

#include <QColor>

#include <algorithm>

namespace {

constexpr int kEntryBytes = 6;

float capped(float v)
{
    return std::min(v, 1.0f);
}

} // namespace

WaveformEntries readWaveformEntries(ITrackData& trackData)
{
    const HighResolutionWaveform& waveform = trackData.highResolutionWaveform();
    WaveformEntries result;
    result.count = static_cast<int>(waveform.entries.size());
    result.entries = waveform.entries.empty() ? nullptr : waveform.entries.front().data();
    if (waveform.totalEntryCount != 0 && waveform.totalEntryCount == result.count) {
        for (int k = 0; k < kEntryBytes; ++k) {
            const uint8_t maximum = waveform.referenceEntry[std::size_t(k)];
            if (maximum != 0)
                result.factors[std::size_t(k)] = 255.0f / float(maximum);
        }
    }
    return result;
}

WaveformCurves::WaveformCurves()
    : heights(0.116f, 0.854f, 0.214f, 2.006f)
    , strengths(0.268f, 11.546f, 0.046f, 5.367f)
{
}

void paintWaveformRows(const RowSegment& segment, const WaveformEntries& entries, WaveformCurves& curves,
                       QImage& heights, QImage& strengths)
{
    const QRgb transparent = QColor::fromRgbF(0, 0, 0, 0).rgba();
    heights.fill(transparent);
    strengths.fill(transparent);
    // A segment from the loaded end on stays empty, although its left
    // overlap would reach back into loaded entries.
    if (segment.key >= entries.count || !entries.entries)
        return;
    const int overlap = (segment.tileStep - segment.imageWidth) / 2;
    const int end = std::min(segment.tileStep - overlap, entries.count - segment.key);
    if (overlap >= end)
        return;
    const int pixels = std::min({end - overlap, heights.width(), strengths.width()});
    auto* heightRow = reinterpret_cast<QRgb*>(heights.scanLine(0));
    auto* strengthRow = reinterpret_cast<QRgb*>(strengths.scanLine(0));
    for (int i = 0; i < pixels; ++i) {
        const int index = std::max(0, segment.key + overlap + i);
        const uint8_t* b = entries.entries + std::size_t(index) * kEntryBytes;
        float u[kEntryBytes];
        for (int k = 0; k < kEntryBytes; ++k)
            u[k] = float(b[k]) / 255.0f * entries.factors[std::size_t(k)];
        const float c0 = capped(curves.heights.first.map(u[1]));
        const float c1 = capped(curves.heights.second.map(u[2]));
        const float c2 = capped(curves.strengths.first.map(u[4]));
        const float c3 = capped(curves.strengths.second.map(u[5]));
        heightRow[i] = QColor::fromRgbF(c1, c0, capped(u[0]), 1.0).rgba();
        strengthRow[i] = QColor::fromRgbF(c3, c2, capped(u[3]), 1.0).rgba();
    }
}
