// The analyser's result blobs: the track-data chunk (sample rate, level, key)
// and the two waveforms, as they arrive in chunks and as the library stores
// them ("trackData", "overviewWaveFormData", "highResolutionWaveFormData").
//
// Threads: main thread (the track data's slots); renderers read copies.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

class TrackDataChunk
{
public:
    TrackDataChunk() = default;
    // A short blob reads the missing fields as zero.
    explicit TrackDataChunk(const QByteArray& blob);
    virtual ~TrackDataChunk() = default;
    virtual QByteArray toByteArray() const;

    double sampleRate = 0.0;
    int64_t sampleCount = 0;
    float level = 0.0f;
    int32_t key = -1;
};

// One waveform; entries are 3 bytes (overview: low, mid, high) or 6 bytes
// (high resolution).
template <std::size_t EntryBytes>
struct WaveformData {
    using Entry = std::array<uint8_t, EntryBytes>;
    int32_t totalEntryCount = 0;
    double samplesPerEntry = 70.0;
    std::vector<Entry> entries;
    Entry referenceEntry{};

    void reset() { *this = WaveformData(); }
};

using OverviewWaveform = WaveformData<3>;
using HighResolutionWaveform = WaveformData<6>;

// Append one chunk. A chunk whose header or entries run past its end, or
// whose counts are negative, is refused (false) and changes nothing; the
// waveform never grows beyond the announced total.
bool readOverviewWaveChunk(OverviewWaveform& waveform, const QByteArray& chunk);
bool readHighResolutionWaveChunk(HighResolutionWaveform& waveform, const QByteArray& chunk);

// The stored form of a whole waveform (one chunk; empty without entries).
QByteArray writeWaveform(const OverviewWaveform& waveform);
QByteArray writeWaveform(const HighResolutionWaveform& waveform);
