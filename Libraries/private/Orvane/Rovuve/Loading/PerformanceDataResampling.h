// Moves every stored position of a track (beat grid, hot cues, saved loops,
// waveforms) to another sample rate and shifts it in time, for a copy of
// the track that decodes at another rate or with its audio shifted (a
// streamed copy of a track analysed from another source).
//
// Threads: the caller's (a job's worker) on a row nobody else uses.
#pragma once

#include <memory>

namespace librarian
{
class PerformanceDataRow;
}

// Converts the row in place; each converted column is stored only when its
// bytes differ. The blob readers' errors (std::length_error, the grid's
// numeric-cast errors) propagate; columns converted before keep their new
// values. The caller saves the row.
void resamplePerformanceData(const std::shared_ptr<librarian::PerformanceDataRow>& data, double newSampleRate,
                             double shiftInSamples);
