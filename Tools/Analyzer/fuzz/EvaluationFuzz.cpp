// Fuzz target over the evaluation's readers of outside input: the set's
// manifest (first byte 0) and the peers' outputs, `aubio tempo` (1),
// `aubio beat` (2) and bpm-tools (3).
#include "Analyzer/evaluation/Evaluation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace kestrune::evaluation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 4) {
    case 0: {
        std::vector<TruthTrack> tracks;
        QString error;
        if (readManifest(input, tracks, error)) {
            for (const TruthTrack& t : tracks) {
                // What the scoring relies on: ordered beats, bar lines among
                // them, a file inside the set's folder, a usable range.
                if (t.beats.size() < 2 || !std::is_sorted(t.beats.begin(), t.beats.end()) || t.file.contains(QLatin1Char('/'))
                    || t.minTempo <= 0 || t.maxTempo <= t.minTempo || t.tempos.size() != t.changes.size() + 1)
                    __builtin_trap();
                for (int d : t.downbeats) {
                    if (d < 0 || std::size_t(d) >= t.beats.size())
                        __builtin_trap();
                }
            }
        } else if (error.isEmpty()) {
            __builtin_trap();
        }
        break;
    }
    case 1: {
        const double bpm = parseAubioTempo(input);
        if (!std::isnan(bpm) && !(bpm > 0.0 && std::isfinite(bpm)))
            __builtin_trap();
        break;
    }
    case 2: {
        const std::vector<double> beats = parseBeatTimes(input);
        for (std::size_t i = 0; i < beats.size(); ++i) {
            if (!std::isfinite(beats[i]) || beats[i] < 0.0 || (i > 0 && beats[i] <= beats[i - 1]))
                __builtin_trap();
        }
        break;
    }
    default: {
        const double bpm = parseBpmTools(input);
        if (!std::isnan(bpm) && !(bpm > 0.0 && std::isfinite(bpm)))
            __builtin_trap();
        if (!std::isnan(bpm) && !std::isfinite(foldIntoRange(bpm, 78, 155)))
            __builtin_trap();
        break;
    }
    }
    return 0;
}
