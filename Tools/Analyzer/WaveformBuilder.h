// The two waveforms of a track, built while it is decoded and handed out in
// chunks of the stored waveform format, so a deck draws the waveform before
// the analysis ends.
//
// The audio is split into three bands (low below 250 Hz, mid up to 2.5 kHz,
// high above) by second-order filters. Overview entries (kOverviewEntryCount for the whole track)
// hold low, mid, high amplitudes. High-resolution entries hold, in this order,
// the high, mid and low band heights (peaks) and then the high, mid and low
// colour strengths (each band's share of the entry's energy), as the waveform
// row painter reads them.
//
// Threads: one analysis thread. Owner: the analysis.
#pragma once

#include "Rovuve/TrackData/TrackDataChunk.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrune {

class WaveformBuilder
{
public:
    using ChunkSink = std::function<void(const QByteArray&)>;

    // lengthInFrames fixes the entry counts; audio beyond it is not drawn.
    WaveformBuilder(double sampleRate, int64_t lengthInFrames, ChunkSink overviewSink, ChunkSink highResolutionSink);

    void process(const float* mono, int frames);
    // Completes the last entries and sends what is left.
    void finish();

    const OverviewWaveform& overview() const { return m_overview; }
    const HighResolutionWaveform& highResolution() const { return m_highResolution; }

    int64_t overviewTotal() const { return m_overviewTotal; }
    int64_t highResolutionTotal() const { return m_highResolutionTotal; }

private:
    struct Band {
        double peak = 0.0;
        double energy = 0.0;
    };
    struct Filter {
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

    void closeHighResolutionEntry();
    void closeOverviewEntry();
    void flushHighResolution(bool last);
    void flushOverview(bool last);

    Filter m_lowPass;
    Filter m_midHighPass;
    Filter m_midLowPass;
    Filter m_highPass;
    int64_t m_frame = 0;
    int64_t m_length;

    double m_highResolutionFramesPerEntry;
    int64_t m_highResolutionTotal;
    int64_t m_highResolutionIndex = 0;
    std::array<Band, 3> m_highResolutionBands{}; // low, mid, high
    int m_highResolutionFrames = 0;
    std::vector<HighResolutionWaveform::Entry> m_highResolutionPending;

    double m_overviewFramesPerEntry;
    int64_t m_overviewTotal;
    int64_t m_overviewIndex = 0;
    std::array<Band, 3> m_overviewBands{};
    int64_t m_overviewFrames = 0;
    std::vector<OverviewWaveform::Entry> m_overviewPending;

    OverviewWaveform m_overview;
    HighResolutionWaveform m_highResolution;
    ChunkSink m_overviewSink;
    ChunkSink m_highResolutionSink;
};

// One chunk of the stored waveform format: n entries, the total m, the frames
// per entry, the entries, then the last of them as the reference entry.
template <std::size_t EntryBytes>
QByteArray waveformChunk(const std::vector<std::array<uint8_t, EntryBytes>>& entries, int64_t total,
                         double framesPerEntry);

} // namespace kestrune
