// How a track deck's grid edits reach its speed slider and the sync
// controls: the slider takes the edited grid's tempo as the track's own, and
// sync hears the tempo the deck now plays at, or, for a deck that follows a
// master, the slider goes back to the master's tempo.
//
// Threads: main thread (the grid control's edits and idle-pass handlers).
// Owner: the deck's grid control holds the link; the link holds the deck
// weakly and does nothing once it is gone.
#pragma once

#include "Rovuve/Transport/BeatGridControl.h"

class SyncDeck;

GridTempoLink makeDeckGridTempoLink(SyncDeck* deck, int deckIndex);
