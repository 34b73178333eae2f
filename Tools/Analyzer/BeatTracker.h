// Beats and tempo of one track: aubio's beat tracker finds the beats, an onset
// envelope of 64-frame resolution moves each beat onto its attack, and a
// line fitted through the beats (split where the tempo changes) gives the
// grid. Least squares over every beat of a stretch is what makes the tempo
// exact to a few thousandths of a BPM; a single tracker beat is only good to
// one tracker hop (about 12 ms).
//
// Threads: one analysis thread. Owner: the analysis.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune {

// One stretch of constant tempo: beat k (counted in the stretch's own beat
// indexes) lies at origin + k * period frames.
struct TempoSegment {
    int64_t firstBeat = 0;
    int64_t lastBeat = 0;
    double origin = 0.0;
    double period = 0.0;

    double positionOf(double beat) const { return origin + beat * period; }
};

struct BeatFit {
    std::vector<double> beats;          // attack positions the fit went through (frames)
    std::vector<TempoSegment> segments; // in order; beat indexes continue across them
    int64_t downbeat = 0;               // beat index of the first bar line of the music
    double averageBpm = 0.0;

    bool empty() const { return segments.empty(); }
};

class BeatTracker
{
public:
    explicit BeatTracker(double sampleRate);
    ~BeatTracker();
    BeatTracker(const BeatTracker&) = delete;
    BeatTracker& operator=(const BeatTracker&) = delete;

    // Mono audio in any block size.
    void process(const float* mono, int frames);

    // After the last block. The tempo is folded into [minTempo, maxTempo] by
    // doubling or halving; an empty fit means no beat was found.
    BeatFit finish(int minTempo, int maxTempo);

private:
    struct Aubio;
    std::unique_ptr<Aubio> m_aubio;
    double m_sampleRate;
    std::vector<double> m_trackerBeats; // frames
    std::vector<float> m_onsetEnergy;   // per kOnsetHopFrames
    double m_energyAccumulator = 0.0;
    int m_energyFill = 0;
};

// The beat-grid blob's grid for a fit: beat 0 is the first bar line at or
// after the start of the track, in phase with the fit's downbeat; one anchor
// per change of tempo. Null for an empty fit.
kiv::refptr<BeatGrid> buildBeatGrid(const BeatFit& fit, double sampleRate, double lengthInFrames);

} // namespace kestrune
