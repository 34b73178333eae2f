// The analysis of the analyzer program Kestrune: one track in (a file decoded
// through the application's own readers, or PCM), its beat grid, tempo, key,
// loudness and waveforms out, in the blob formats the track data reads.
//
// The program's link loop turns the results into its messages:
//   start (payload)          -> parseStartPayload: settings record and path
//   stop                     -> AnalysisListener::stopRequested returns true
//   progress                 -> AnalysisListener::progress (float 0..1)
//   overview waveform        -> AnalysisListener::overviewWaveChunk, while running
//   high-resolution waveform -> AnalysisListener::highResolutionWaveChunk, while running
//   beat data chunk          -> AnalysisResult::beatData() (beat-grid blob), at the end;
//                               empty when no beat was found: then none is sent
//   track data chunk         -> AnalysisResult::trackData() (sample rate, length, level, key), at the end
//   finished                 -> AnalysisResult::bpm (0 without beats)
//   failed                   -> AnalysisOutcome::Failed
//
// Threads: one analysis runs on the thread that calls analyzeFile/analyzePcm,
// and the listener is called on that thread; nothing here starts a thread, so
// an analyzer pinned to one CPU stays on it. Independent analyses may run on
// different threads at once.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kestrune {

// The overview is drawn from a 32 x 32 texture: one entry per texel.
constexpr int kOverviewEntryCount = 32 * 32;
// Audio frames per high-resolution entry (also the track data's default).
constexpr double kHighResolutionFramesPerEntry = 70.0;
// Tempo range used when the settings carry none.
constexpr int kDefaultMinTempo = 88;
constexpr int kDefaultMaxTempo = 175;
// Settings asking for tempos above this are not taken.
constexpr int kHighestTempo = 999;

// The 12-byte settings record at the head of the start message: two int32 in
// the machine's byte order (little-endian on the units), then three flags and
// one spare byte.
struct AnalysisSettings {
    static constexpr int kRecordBytes = 12;

    int32_t minTempo = 0; // BPM; 0 or an unusable range: kDefaultMinTempo..kDefaultMaxTempo
    int32_t maxTempo = 0;
    bool keyDetection = true;
    bool importKeysFromSongs = false; // kept for the library's commit; the analysis ignores it
    bool force = false;
    uint8_t spare = 0;

    // False (and settings unchanged) when fewer than kRecordBytes are given.
    static bool fromRecord(const QByteArray& record, AnalysisSettings& settings);
    QByteArray toRecord() const;

    // The range the tempo is folded into (by doubling or halving).
    int effectiveMinTempo() const;
    int effectiveMaxTempo() const;
};

// The payload of the start message: the settings record, then the track's
// path in UTF-8 (no length, no terminator). False for a payload shorter than
// the record, an empty path, or a path holding a NUL or invalid UTF-8.
bool parseStartPayload(const QByteArray& payload, AnalysisSettings& settings, QString& path);

// Receives what an analysis produces while it runs, on the analysing thread.
class AnalysisListener
{
public:
    virtual ~AnalysisListener() = default;
    virtual void progress(float /*fraction*/) {}
    // Waveform chunks in the stored waveform format; appended in order they
    // make up the whole waveform.
    virtual void overviewWaveChunk(const QByteArray& /*chunk*/) {}
    virtual void highResolutionWaveChunk(const QByteArray& /*chunk*/) {}
    // Polled between blocks of audio; true ends the analysis as Stopped.
    virtual bool stopRequested() { return false; }
};

enum class AnalysisOutcome {
    Finished,
    Stopped,
    Failed, // AnalysisResult::error says why
};

struct AnalysisResult {
    double sampleRate = 0.0;
    int64_t lengthInFrames = 0;

    double bpm = 0.0;                // the grid's average tempo; 0 without beats
    std::vector<double> beats;       // beat positions in frames, as the grid was fitted to them
    kiv::refptr<BeatGrid> grid;      // null without beats
    std::vector<double> segmentBpms; // tempo of each constant-tempo stretch of the grid

    int key = -1;                    // key index 0..23 (KeyNotation), -1 = none or not asked
    double loudnessLufs = -70.0;     // integrated loudness (gated, K-weighted)
    float level = 0.0f;              // the loudness as a linear amplitude, 10^(LUFS/20)
    float peak = 0.0f;               // largest absolute sample

    OverviewWaveform overview;
    HighResolutionWaveform highResolution;

    QString error;

    // The beat-grid blob; empty without a grid.
    QByteArray beatData() const;
    // The track-data chunk blob.
    QByteArray trackData() const;
};

// Decodes the file with the application's readers and analyses it.
AnalysisOutcome analyzeFile(const QString& path, const AnalysisSettings& settings, AnalysisResult& result,
                            AnalysisListener* listener = nullptr);

// Analyses planar PCM (-1..1); one or two channels are used.
AnalysisOutcome analyzePcm(const float* const* channels, int channelCount, int64_t frames, double sampleRate,
                           const AnalysisSettings& settings, AnalysisResult& result,
                           AnalysisListener* listener = nullptr);

// A few lines of text for people: tempo, grid, key, loudness, waveform sizes.
QString describe(const AnalysisResult& result);

} // namespace kestrune
