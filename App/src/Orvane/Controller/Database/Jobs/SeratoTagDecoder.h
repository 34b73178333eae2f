#pragma once

// The cue points, saved loops and beat grid that Serato DJ keeps in the tags
// of an audio file, decoded from the payloads the tag reader collects.
//
// The payloads come from files on any drive, written by any program: every
// length and count inside them is checked against the bytes that are really
// there. A damaged payload is skipped as a whole with one warning, so a
// half-read frame never becomes half a set of cues.
//
// Threads: any; no state besides the record being filled.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace serato
{
// Where a payload came from, which says how it is wrapped.
enum PayloadKind : int
{
    // The object bytes of an ID3v2 "GEOB" frame "Serato Markers2".
    RawMarkers = 0,
    // Base64 text of markers, as MP4 items and Xiph comments keep them:
    // either the whole block (with its "application/octet-stream" header)
    // or only the payload. Both kinds accept both wrappings, because the
    // programs that write these fields do not agree on one.
    Base64MarkersBlock = 1,
    Base64Markers = 2,
    // The object bytes of an ID3v2 "GEOB" frame "Serato BeatGrid".
    RawBeatGrid = 3,
    // Base64 text of a whole "Serato BeatGrid" block (MP4).
    Base64BeatGridBlock = 4,
};

struct Cue
{
    int index = 0;
    uint32_t positionMs = 0;
    uint32_t color = 0; // 0xRRGGBB
    QString name;
};

struct Loop
{
    int index = 0;
    uint32_t startMs = 0;
    uint32_t endMs = 0;
    uint32_t color = 0; // 0xRRGGBB
    QString name;
};

struct GridMarker
{
    float positionSeconds = 0.0f;
    int32_t beatsToNext = 0;
};

struct BeatGrid
{
    std::vector<GridMarker> markers; // every marker but the terminal one
    float terminalPositionSeconds = 0.0f;
    float bpm = 0.0f;
};

struct TagData
{
    std::vector<Cue> cues;
    std::vector<Loop> loops;
    std::optional<BeatGrid> beatGrid;

    bool hasMarkers() const { return !cues.empty() || !loops.empty(); }
    bool hasBeatGrid() const { return beatGrid.has_value(); }
};

// Decodes one payload into `data`: markers add to the cue and loop lists, a
// beat grid replaces the one held. False, with one warning, when the payload
// is damaged; `data` is then left as it was.
bool decode(TagData& data, int kind, const char* bytes, size_t size);

// A text payload longer than this is not Serato's: refused before decoding.
constexpr size_t kMaxPayloadBytes = 4 * 1024 * 1024;
} // namespace serato
