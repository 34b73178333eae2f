#pragma once

// Bipolar continuous controls whose neutral point is the middle of the travel
// (the sweep effect, blend controls, bipolar plug-in parameters), shown from
// -100 to 100. Behaves as NormalizedFloatTranslator except that the mapping is
// two straight segments meeting at `centre` (shown at 0.5), the grid plays no
// part in the mapping, and incValue/decValue always step the normalised value.
//
// Payload (code 11, 96 bytes): the 88 bytes of code 0, then f32 centre at 88
// and 4 reserved bytes. No request changes the centre.
//
// Threads, ownership and never: as NormalizedFloatTranslator.

#include "Rovuve/Translators/NormalizedFloatTranslator.h"

class BiLinearTranslator : public NormalizedFloatTranslator
{
    Q_OBJECT

public:
    static constexpr int kPayloadBytes = 96;
    static constexpr int kCentreOffset = 88;
    static constexpr int kExtraBytes = kPayloadBytes - ContinuousLayout::kBaseBytes;
    static constexpr float kMinimum = -100.0f;
    static constexpr float kMaximum = 100.0f;

    explicit BiLinearTranslator(kiv::WeakCounter* owner);

    // Range -100..100, centre 0, curve 0, the given format, value, default and
    // grid (callers pass a grid of 0 or -1: no grid).
    static void createInitialState(State& out, const char* format, float value, float defaultValue, float grid);

    float toUnnormalized(const State& state, float normalized) override;
    float toNormalized(const State& state, float unnormalized) override;
    bool acceptsState(const State& state) override;

public slots:
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0.0) override;
};
