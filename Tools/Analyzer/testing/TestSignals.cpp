#include "Analyzer/testing/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrune::testing {

namespace {

constexpr double kKickSeconds = 0.15;
constexpr double kHatSeconds = 0.05;
constexpr double kSnareSeconds = 0.2;
constexpr double kChordSeconds = 2.0;

// Deterministic white noise in -1..1.
struct Noise {
    uint32_t state = 0x12345678u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(int32_t(state)) / 2147483648.0f;
    }
};

void addKick(Stereo& audio, double at, Noise& noise)
{
    const double rate = audio.sampleRate;
    const auto first = static_cast<int64_t>(std::ceil(at));
    const auto last = std::min<int64_t>(audio.frames(), first + static_cast<int64_t>(kKickSeconds * rate));
    for (int64_t n = std::max<int64_t>(first, 0); n < last; ++n) {
        const double t = (double(n) - at) / rate;
        // A pitch falling from 170 Hz to 50 Hz, and a short noise transient.
        const double phase = 2.0 * M_PI * (50.0 * t + 120.0 * 0.015 * (1.0 - std::exp(-t / 0.015)));
        double value = 0.8 * std::exp(-t / 0.06) * std::sin(phase);
        if (t < 0.002)
            value += 0.5 * (1.0 - t / 0.002) * noise.next();
        audio.left[std::size_t(n)] += static_cast<float>(value);
        audio.right[std::size_t(n)] += static_cast<float>(value);
    }
}

void addHat(Stereo& audio, double at, Noise& noise)
{
    const double rate = audio.sampleRate;
    const auto first = static_cast<int64_t>(std::ceil(at));
    const auto last = std::min<int64_t>(audio.frames(), first + static_cast<int64_t>(kHatSeconds * rate));
    float previous = 0.0f;
    for (int64_t n = std::max<int64_t>(first, 0); n < last; ++n) {
        const double t = (double(n) - at) / rate;
        const float white = noise.next();
        const double value = 0.15 * std::exp(-t / 0.015) * (white - previous);
        previous = white;
        audio.left[std::size_t(n)] += static_cast<float>(value);
        audio.right[std::size_t(n)] += static_cast<float>(value);
    }
}

// A sine by rotation: two multiplications a sample instead of a sin().
struct Oscillator {
    double c = 1.0, s = 0.0, dc = 1.0, ds = 0.0;
    Oscillator(double hz, double sampleRate)
        : dc(std::cos(2.0 * M_PI * hz / sampleRate))
        , ds(std::sin(2.0 * M_PI * hz / sampleRate))
    {
    }
    double next()
    {
        const double value = s;
        const double c2 = c * dc - s * ds;
        s = s * dc + c * ds;
        c = c2;
        return value;
    }
};

void addSnare(Stereo& audio, double at, Noise& noise)
{
    const double rate = audio.sampleRate;
    const auto first = static_cast<int64_t>(std::ceil(at));
    const auto last = std::min<int64_t>(audio.frames(), first + static_cast<int64_t>(kSnareSeconds * rate));
    for (int64_t n = std::max<int64_t>(first, 0); n < last; ++n) {
        const double t = (double(n) - at) / rate;
        const double value = std::exp(-t / 0.04) * (0.6 * noise.next() + 0.3 * std::sin(2.0 * M_PI * 190.0 * t));
        audio.left[std::size_t(n)] += static_cast<float>(value);
        audio.right[std::size_t(n)] += static_cast<float>(value);
    }
}

double hzOfMidi(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

Stereo silence(double seconds, double sampleRate)
{
    Stereo audio;
    audio.sampleRate = sampleRate;
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    audio.left.assign(frames, 0.0f);
    audio.right.assign(frames, 0.0f);
    return audio;
}

} // namespace

std::vector<double> beatFrames(const DrumPattern& pattern, double sampleRate)
{
    std::vector<double> frames;
    const double end = pattern.seconds * sampleRate;
    for (int k = 0;; ++k) {
        double seconds = k * 60.0 / pattern.bpm;
        if (pattern.changeAtBeat > 0 && pattern.changeBpm > 0.0 && k >= pattern.changeAtBeat)
            seconds = pattern.changeAtBeat * 60.0 / pattern.bpm + (k - pattern.changeAtBeat) * 60.0 / pattern.changeBpm;
        const double at = (pattern.introSeconds + seconds) * sampleRate;
        if (at >= end)
            break;
        frames.push_back(at);
    }
    return frames;
}

Stereo drumTrack(const DrumPattern& pattern, double sampleRate)
{
    Stereo audio = silence(pattern.seconds, sampleRate);
    if (pattern.pad) {
        std::vector<Oscillator> pad;
        for (double note : {57.0, 60.0, 64.0})
            pad.emplace_back(hzOfMidi(note), sampleRate);
        for (std::size_t n = 0; n < audio.left.size(); ++n) {
            double value = 0.0;
            for (Oscillator& o : pad)
                value += 0.04 * o.next();
            audio.left[n] = static_cast<float>(value);
            audio.right[n] = static_cast<float>(value);
        }
    }
    Noise noise;
    const std::vector<double> beats = beatFrames(pattern, sampleRate);
    for (std::size_t k = 0; k < beats.size(); ++k) {
        if (pattern.breakBeats > 0 && int(k) >= pattern.breakFrom && int(k) < pattern.breakFrom + pattern.breakBeats)
            continue;
        addKick(audio, beats[k], noise);
        if (pattern.snare && k % 2 == 1)
            addSnare(audio, beats[k], noise);
        const double next = k + 1 < beats.size() ? beats[k + 1] : beats[k] + (beats[k] - (k > 0 ? beats[k - 1] : 0.0));
        addHat(audio, beats[k] + pattern.offbeat * (next - beats[k]), noise);
    }
    return audio;
}

Stereo chordProgression(int tonicPitchClass, bool minor, double sampleRate)
{
    static const int majorChords[4][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};
    static const int minorChords[4][3] = {{0, 3, 7}, {5, 8, 12}, {7, 11, 14}, {0, 3, 7}};
    const auto& chords = minor ? minorChords : majorChords;
    const int chordCount = 8;
    Stereo audio = silence(kChordSeconds * chordCount, sampleRate);
    const auto chordFrames = static_cast<std::size_t>(kChordSeconds * sampleRate);
    const double tonic = 60.0 + tonicPitchClass;
    for (int c = 0; c < chordCount; ++c) {
        const int* chord = chords[c % 4];
        std::vector<Oscillator> partials;
        std::vector<double> gains;
        for (double note : {tonic + chord[0], tonic + chord[1], tonic + chord[2], tonic + chord[0] - 24.0}) {
            const double hz = hzOfMidi(note);
            for (int h = 1; h <= 5 && hz * h < sampleRate / 2.0; ++h) {
                partials.emplace_back(hz * h, sampleRate);
                gains.push_back(0.06 / h);
            }
        }
        for (std::size_t i = 0; i < chordFrames; ++i) {
            const double t = double(i) / sampleRate;
            const double envelope = std::min({1.0, t / 0.01, (kChordSeconds - t) / 0.05});
            double value = 0.0;
            for (std::size_t p = 0; p < partials.size(); ++p)
                value += gains[p] * partials[p].next();
            const std::size_t n = c * chordFrames + i;
            audio.left[n] = static_cast<float>(envelope * value);
            audio.right[n] = static_cast<float>(envelope * value);
        }
    }
    return audio;
}

Stereo sine(double hz, double amplitude, double seconds, double sampleRate)
{
    Stereo audio = silence(seconds, sampleRate);
    for (std::size_t n = 0; n < audio.left.size(); ++n) {
        const auto value = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * double(n) / sampleRate));
        audio.left[n] = value;
        audio.right[n] = value;
    }
    return audio;
}

bool writeWav(const std::string& path, const Stereo& audio, int repeats)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const auto rate = static_cast<uint32_t>(audio.sampleRate);
    repeats = std::max(1, repeats);
    const auto dataBytes = static_cast<uint32_t>(audio.left.size() * 4 * std::size_t(repeats));
    auto u32 = [&](uint32_t v) {
        const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, file);
    };
    auto u16 = [&](uint16_t v) {
        const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, file);
    };
    std::fwrite("RIFF", 1, 4, file);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, file);
    u32(dataBytes);
    std::vector<int16_t> block;
    block.reserve(8192);
    for (std::size_t i = 0; i < audio.left.size() * std::size_t(repeats); ++i) {
        const std::size_t n = i % audio.left.size();
        for (float x : {audio.left[n], audio.right[n]})
            block.push_back(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f)));
        if (block.size() >= 8192) {
            std::fwrite(block.data(), sizeof(int16_t), block.size(), file);
            block.clear();
        }
    }
    std::fwrite(block.data(), sizeof(int16_t), block.size(), file);
    return std::fclose(file) == 0;
}

} // namespace kestrune::testing
