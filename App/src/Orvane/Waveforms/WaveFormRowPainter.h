// Turns the waveform entries of one segment into two one-pixel rows (band
// heights and band colour strengths), one pixel per entry, for the RMS
// textures and the tile renderer.
//
// Threads: the render thread, inside the item's node update (the GUI thread
// is blocked), and any thread for the pure functions. Never keeps a reference
// to the track data.
#pragma once

#include "Rovuve/Audio/Dsp/Fader.h"

#include <QImage>

#include <array>
#include <cstdint>

class ITrackData;

// The entries of a track's high-resolution waveform and the factors that
// normalise each of their six bytes. Valid while the caller holds the track
// data.
struct WaveformEntries
{
    const uint8_t* entries = nullptr; // six bytes each
    int count = 0;
    std::array<float, 6> factors{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

// Every factor is 1 unless the stored total equals the number of entries (and
// is not 0); then factor k is 255 / stored maximum k. A maximum of 0 keeps
// factor 1 for its byte rather than dividing by zero.
WaveformEntries readWaveformEntries(ITrackData& trackData);

// The item's four shaping curves: C0 and C1 for the mid and low heights, C2
// and C3 for the mid and low colour strengths.
struct WaveformCurves
{
    WaveformCurves();
    kivInOutCurves::NormExponentialPair heights;
    kivInOutCurves::NormExponentialPair strengths;
};

struct RowSegment
{
    int key = 0;           // index of the segment's first entry without the overlap
    int tileStep = 976;    // entries between neighbouring keys
    int imageWidth = 1024; // pixels of a row, tileStep plus the overlap on both sides
};

// Fills both ARGB32 images (imageWidth x 1, made by the caller) for the
// segment: blue = the high band, green = mid, red = low. Pixels beyond the
// entries present stay transparent.
void paintWaveformRows(const RowSegment& segment, const WaveformEntries& entries, WaveformCurves& curves,
                       QImage& heights, QImage& strengths);
