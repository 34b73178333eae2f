// Beats and tempo of one track. aubio's phase vocoder is the front end: a
// log spectral flux (all bands, and below 150 Hz) every 128 frames of audio at
// about 22 kHz, and a chroma of the harmony every 1024. The grid is fitted
// here, over the whole track:
// - the beat period the music repeats at, from the autocorrelation of the flux;
// - a dynamic-programming beat tracker through the flux, which follows the
//   music through breaks and changes of tempo and says which beat is which;
// - each tracked beat moved onto its attack in a 64-frame energy envelope;
// - stretches of constant tempo found by comparing the lines of neighbouring
//   stretches (a split must explain the attacks far better than one line and
//   change the tempo), never from beat-to-beat jitter;
// - the octave chosen by the requested tempo range;
// - one continuous least-squares fit of straight stretches through every beat's attack
//   over the track, which makes the tempo exact to well under a hundredth of
//   a BPM and puts the phase where the attacks are on average;
// - the downbeat from bar-level accents: changes of harmony, bass and kick.
//
// Threads: one analysis thread. Owner: the analysis.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune {

// One stretch of constant tempo: beat k (counted in the fit's beat indexes)
// lies at origin + k * period frames. Neighbouring stretches meet at a beat:
// the last beat of one is the first of the next, at the same position.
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
    int64_t downbeat = 0;               // a beat index that is a bar line
    double averageBpm = 0.0;

    bool empty() const { return segments.empty(); }
    // The position of beat k: the stretch holding it, extrapolated before the
    // first and after the last.
    double positionOf(double beat) const;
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

    // After the last block. The tempo lies in [minTempo, maxTempo] (the
    // octave is chosen by the range); an empty fit means no beat was found.
    BeatFit finish(int minTempo, int maxTempo);

    // Bytes held for finish(): they grow with the track's length, by about
    // 2.6 kB a second of audio.
    std::size_t heldBytes() const;

private:
    struct Front;
    std::unique_ptr<Front> m_front;
    double m_sampleRate;
    std::vector<float> m_flux;                  // per flux hop
    std::vector<float> m_lowFlux;               // per flux hop, below 150 Hz
    std::vector<std::array<float, 12>> m_chroma; // per chroma hop
    std::vector<float> m_onsetEnergy;           // per kOnsetHopFrames of the input
    double m_energyAccumulator = 0.0;
    float m_previousSample = 0.0f;
    int m_energyFill = 0;
};

// The beat-grid blob's grid for a fit: beat 0 is the first bar line at or
// after the start of the track; one anchor per change of tempo, the first
// before the start and the last at or after the end. Null for an empty fit.
kiv::refptr<BeatGrid> buildBeatGrid(const BeatFit& fit, double sampleRate, double lengthInFrames);

} // namespace kestrune
