// Deck sync modes, as the deck control, the sync events and the sync
// modifier pass them.
#pragma once

namespace kiv::SyncDefinitions {
enum Mode : int {
    BarPhaseLock = 0,  // phase-locked to the bar (4 beats)
    BeatPhaseLock = 1, // phase-locked to the beat
    TempoOnly = 2,
    // The sync modifier's value before any mode was set.
    Unset = 3,
};
} // namespace kiv::SyncDefinitions
