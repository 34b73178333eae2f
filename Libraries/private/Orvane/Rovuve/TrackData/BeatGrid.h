// The beat grid of a track: a piecewise-linear map between sample positions
// and beat numbers over a sorted list of anchors, and its stored blob
// ("beatData" in the library, and the analyser's beat data).
//
// Threads: the conversions run on the audio thread and allocate nothing;
// building and editing happen on the main thread, on a private copy that
// replaces the shared grid as a whole. No lock of its own.
// Owner: kiv::refptr holders (track data, the deck's reader, the modifiers).
#pragma once

#include "kivUtils/Refcounted.h"

#include <QByteArray>

#include <boost/numeric/conversion/converter_policies.hpp>

#include <cstdint>
#include <vector>

namespace kiv {
// A non-finite value where a whole number was needed.
class nan_cast : public boost::numeric::bad_numeric_cast
{
public:
    const char* what() const noexcept override { return "kiv::nan_cast: value is not finite"; }
};
} // namespace kiv

struct BeatAnchor {
    double samplePosition = 0.0;
    int64_t beatNumber = 0;
    uint32_t beatsToNextAnchor = 0;
};
static_assert(sizeof(BeatAnchor) == 24, "the blob stores anchors as 24-byte memory images");

// Rounds to the nearest integer (halves away from zero) when value lies within
// tolerance of it; throws kiv::nan_cast for a non-finite result and boost's
// negative_overflow / positive_overflow outside the signed 64-bit range.
double roundToInt64Checked(double value, double tolerance);

class BeatAnchorCollection
{
public:
    using Iterator = std::vector<BeatAnchor>::iterator;
    using ConstIterator = std::vector<BeatAnchor>::const_iterator;

    BeatAnchorCollection();
    virtual ~BeatAnchorCollection() = default;

    // The segment start for a position: always one of anchors[0 .. n-2].
    ConstIterator getAnchorIteratorBeforeBeatPosition(double beat) const;
    ConstIterator getAnchorIteratorBeforeSamplePosition(double sample) const;

    // AUDIO THREAD safe: no allocation.
    double beatToSample(double beat) const;
    double sampleToBeat(double sample) const;

    void setConstantTempo(double bpm, double length, double sampleRate, double offset);
    void fitStartTo(double position);
    void fitEndTo(double length, double offset);
    void alignToDownbeat(double position, double length, double offset);
    bool insertAnchorAtBeat(double beat, double offset);

    std::vector<BeatAnchor> anchors;
    std::vector<BeatAnchor> originalAnchors;
};

class BeatGrid : public kiv::refcounted
{
public:
    BeatGrid() = default;
    BeatGrid(std::vector<BeatAnchor>&& anchors, double sampleRate, double lengthInSamples);

    // Default grids: 120 BPM, aligned to the downbeat.
    static kiv::refptr<BeatGrid> create();
    static kiv::refptr<BeatGrid> create(double sampleRate, double length, double downbeatPosition, bool isValid,
                                        double sampleOffset);

    // Null for a blob that cannot be a grid: shorter than its counts say, a
    // NaN or infinite number anywhere, or an anchor set (working or
    // original) that the conversions cannot use: fewer than two anchors, out
    // of order, beat counts that do not lead to the next anchor, or a
    // segment too short to hold a beat.
    static kiv::refptr<BeatGrid> fromByteArray(const QByteArray& blob);
    static QByteArray toByteArray(const BeatGrid& grid);

    double averageBpm() const;
    double beatToSample(double beat) const { return collection.beatToSample(beat); }
    double sampleToBeat(double sample) const { return collection.sampleToBeat(sample); }

    BeatAnchorCollection collection;
    double sampleRate = 44100.0;
    double lengthInSamples = 0.0;
    bool isValid = false;
    int8_t source = 0;
    double sampleOffset = 0.0;
    bool hasSampleOffset = false;
};

namespace BeatGridMutator {
// Scales the tempo of the last segment; does nothing outside [minBpm, maxBpm].
void relativeTempoChange(BeatAnchorCollection& collection, double factor, double length, double sampleRate,
                         double minBpm, double maxBpm, double offset);
} // namespace BeatGridMutator
