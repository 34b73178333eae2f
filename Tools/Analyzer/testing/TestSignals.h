// Generated audio for the analyzer's tests and benchmark: drum patterns with
// known beat times (straight or swung, with or without a change of tempo) and
// chord progressions in a known key. Everything is computed here, so a test
// knows exactly where every beat lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::testing {

struct Stereo {
    double sampleRate = 44100.0;
    std::vector<float> left;
    std::vector<float> right;

    int64_t frames() const { return static_cast<int64_t>(left.size()); }
};

struct DrumPattern {
    double bpm = 120.0;
    double seconds = 60.0;
    // Where the off-beat hat falls within the beat: 0.5 straight, 2/3 swung.
    double offbeat = 0.5;
    // From this beat on the tempo is changeBpm (no change when 0).
    int changeAtBeat = 0;
    double changeBpm = 0.0;
    // A quiet chord pad under the drums (A minor), so the track has pitch.
    bool pad = true;
    // Silence (but for the pad) before the first kick.
    double introSeconds = 0.0;
    // A breakdown: the beats from breakFrom on, breakBeats of them, have no drums.
    int breakFrom = 0;
    int breakBeats = 0;
    // A loud snare on the second and fourth beat of every bar.
    bool snare = false;
};

// A kick on every beat (the first at the end of the intro), a hat on every off-beat.
Stereo drumTrack(const DrumPattern& pattern, double sampleRate = 44100.0);
// Frame positions of the beats of drumTrack (kicks but in the breakdown).
std::vector<double> beatFrames(const DrumPattern& pattern, double sampleRate = 44100.0);

// I-IV-V-I in major, i-iv-V-i (harmonic minor) in minor, two seconds a
// chord, played twice, as harmonic-rich tones over the root in the bass.
Stereo chordProgression(int tonicPitchClass, bool minor, double sampleRate = 44100.0);

// A sine of the given frequency and peak amplitude on both channels.
Stereo sine(double hz, double amplitude, double seconds, double sampleRate = 44100.0);

// 16-bit PCM WAV of the audio played `repeats` times in a row (a loop whose
// length is a whole number of beats makes a long track of constant tempo);
// false when the file cannot be written.
bool writeWav(const std::string& path, const Stereo& audio, int repeats = 1);

} // namespace kestrune::testing
