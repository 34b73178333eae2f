// The analysis blobs of the oldest library files (schemas 1.0.0 and 1.1.0)
// and their conversion into the forms the player reads today. The blobs come
// from drives: every reader takes any bytes, reads only what they hold and
// never fails; what is missing reads as zero. Pure functions, any thread.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace librarian::oldperformance
{
// The beat data of 1.0.0 and 1.1.0: two constant-tempo grids, each a first
// beat (sample frame) and a tempo.
struct BeatData
{
    bool hasFirstBeats = false;
    double sampleRate = 0.0;
    double sampleCount = 0.0;
    double firstBeat = 0.0;
    double firstBeat2 = 0.0;
    double bpm = 30.0;
    double bpm2 = 30.0;
};

// From the uncompressed stream; tempos are held to 30 .. 240 BPM.
BeatData readBeatData(const QByteArray& uncompressed);
// The stored beat data uncompressed; empty for a block that does not
// decompress or that declares a size no beat data has (a bogus header would
// otherwise ask for gigabytes).
QByteArray uncompressBeatData(const QByteArray& stored);

// One saved-loop slot: 1.0.0 counts its points in beats from the first
// beat, 1.1.0 and later in sample frames.
struct Loop
{
    std::string name;
    double in = 0.0;
    double out = 0.0;
    std::uint8_t inSet = 0;
    std::uint8_t outSet = 0;
    std::array<char, 4> colour{};
};

// The entries the blob holds; a count that promises more than the bytes
// hold yields the whole entries there are.
std::vector<Loop> readLoops(const QByteArray& blob);
// Names longer than 255 bytes keep their first 255.
QByteArray writeLoops(const std::vector<Loop>& loops);
// The first eight slots with both points set go from beats to sample frames
// of the first grid; without a sample rate they become 0.
void loopsToSampleFrames(std::vector<Loop>& loops, const BeatData& beats);

// Hot cues: 1.1.0 keeps positions as whole frames, the player as doubles.
struct QuickCue
{
    std::string name;
    double position = 0.0;
    std::array<char, 4> colour{};
};
struct Cues
{
    std::vector<QuickCue> cues;
    double mainCue = 0.0;
    bool mainCueSet = false;
    double autoMainCue = 0.0;
};
Cues readCues_1_1_0(const QByteArray& blob);
// The uncompressed stream in the player's layout.
QByteArray writeCues(const Cues& cues);

// One anchor of a beat grid as the player keeps it.
struct Anchor
{
    double samplePosition = 0.0;
    std::int64_t beatNumber = 0;
    std::uint32_t beatsToNextAnchor = 0;
};
// The two anchors of a constant tempo from a first beat, ending on the first
// beat at or after the track's end; empty when there is no grid to be had
// (no sample rate, no length, or numbers that give no beat).
std::vector<Anchor> constantTempoGrid(double bpm, double firstBeat, double sampleRate, double sampleCount);
// The uncompressed beat-data stream the player reads (24-byte anchors, the
// second grid first); empty when either grid cannot be built.
QByteArray writeBeatData(const BeatData& beats);
} // namespace librarian::oldperformance
