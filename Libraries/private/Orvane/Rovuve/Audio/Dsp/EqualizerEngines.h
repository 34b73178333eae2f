// Filter engines of the two channel-equaliser characters: Isolate (a
// three-band crossover whose bands can be killed) and Norm (low shelf, a mid
// band of two opposed high shelves, and a high shelf).
//
// Threads: gain and crossover setters run on the main thread while process
// runs on the audio thread; every shared value is one 32-bit store.
// process never allocates, locks or throws, and drops a filter state that a
// NaN or infinite input has poisoned at the end of the block.
// Ownership: each engine is owned by its equaliser node.
#pragma once

#include "Rovuve/Audio/SmoothedValue.h"

#include <array>
#include <cstdint>

namespace djeq {

// Direct form I; a1 and a2 are stored with the sign that makes the
// recursion a plain sum: y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2.
struct Df1Coefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

struct Df1State
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    float run(const Df1Coefficients& c, float x)
    {
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void repair();
};

struct Df1Band
{
    Df1Coefficients c;
    Df1State state[2];
};

constexpr float kEqDesignRate = 44100.0f;
constexpr int kCrossoverCount = 19;
// Crossover keys of the low/mid split in Hz; the mid/high split uses ten times these.
extern const std::array<int32_t, kCrossoverCount> kLowCrossoversHz;

class IsolateEqualizerEngine
{
public:
    enum Band { LowLowpass = 0, LowHighpass = 1, HighLowpass = 2, HighHighpass = 3 };

    IsolateEqualizerEngine();

    // Main thread. Gains are linear: 0 kills a band, 1 is flat.
    void setGains(float low, float mid, float high);
    void setLowGain(float g) { gainLow.setTarget(g); }
    void setMidGain(float g) { gainMid.setTarget(g); }
    void setHighGain(float g) { gainHigh.setTarget(g); }
    // Main thread. Keys must be one of the crossover values; others are refused.
    bool setLowCrossover(int32_t hz);
    bool setHighCrossover(int32_t hz);
    // Copies the stored design for the key into the band (states untouched).
    bool loadBand(int band, int32_t crossoverHz);

    // AUDIO THREAD
    void process(float** input, float** output, int32_t frames);

    float designRate = kEqDesignRate;
    int32_t lowCrossover = 250;
    int32_t highCrossover = 2500;
    Df1Band bands[4];
    SmoothedValue gainLow, gainMid, gainHigh;
};

class NormEqualizerEngine
{
public:
    static constexpr int kBands = 4;

    NormEqualizerEngine();

    // Main thread. Gain in dB of one band (0 flat); band 1 and 2 form the mid band.
    void setBandGain(int band, float db);
    void designBand(int band);

    // AUDIO THREAD
    void process(float** input, float** output, int32_t frames);

    float designRate = kEqDesignRate;
    float frequencies[kBands] = {360.0f, 360.0f, 2000.0f, 2500.0f};
    Df1Band bands[kBands];
    SmoothedValue gains[kBands];
};

// The shelf designs on their own, for tests and tools: low shelf (band 0) or
// high shelf with the given gain at rate.
Df1Coefficients normShelf(bool lowShelf, float frequency, float gainDb, float rate);

} // namespace djeq
