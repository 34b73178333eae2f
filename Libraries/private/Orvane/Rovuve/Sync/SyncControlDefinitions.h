// Who leads the tempo (SyncSource) and how a deck follows it (SyncMode), as
// every sync control stores and compares them, and the tolerance with which
// tempos and speeds count as changed.
#pragma once

#include <cstdint>

namespace SyncControlDefinitions {

enum SyncSource : int32_t {
    Deck1 = 0,
    Deck2 = 1,
    Deck3 = 2,
    Deck4 = 3,
    Global = 4,   // the global master tempo leads
    External = 5, // a networked unit leads; the global syncable follows it
    None = 6,     // nobody leads; never produced by a conversion
};

enum SyncMode : int32_t {
    Bar = 0,
    Beat = 1,
    Tempo = 2,
    // 3 and above: not synced.
    NoSync = 3,
};

// The published sync state of a deck: the index of "/Rovuve/Deck%1/SyncMode".
enum SyncState : int32_t {
    Off = 0,
    TempoSync = 1,
    BeatOrBarSync = 2,
};

// The sync group every synced deck and the global clock meet in; group n is
// deck n's own group.
constexpr int kGlobalSyncGroup = 0;

// Accepts 0 to 5; throws std::runtime_error("tried to convert invalid int to
// SyncSource") for anything else.
SyncSource toSyncSource(int value);

inline bool isDeck(SyncSource source)
{
    return source >= Deck1 && source <= Deck4;
}

// Tempos, speeds and positions are equal when they differ by less than 2^-52
// or by at most 1e-5 of the larger magnitude.
bool fuzzyEqual(double a, double b);

} // namespace SyncControlDefinitions
