// A low-pass and a high-pass filter driven by one position value, each of
// which ramps its cut-off and resonance and fades itself in and out of the
// signal around its neutral frequency.
//
// Threads: the owner serialises retarget, prepare and process on one filter
// (in practice all on the audio thread). process never allocates, locks or
// throws; prepare and the constructors do allocate and belong to set-up.
// Ownership: a Filter owns its stage and designer.
#pragma once

#include "Rovuve/Audio/Dsp/Biquad.h"

#include <cstdint>
#include <memory>

class StereoDualFilter
{
public:
    class FilterStage
    {
    public:
        virtual ~FilterStage() = default;
        virtual void processSample(float& left, float& right) = 0;
        virtual void setCoefficients(const kivFilter::Coefficients& c) = 0;
        virtual void reset() = 0;
        virtual void repairState() = 0;
    };

    class TwoPoleFilterStage : public FilterStage
    {
    public:
        void processSample(float& left, float& right) override;
        void setCoefficients(const kivFilter::Coefficients& c) override;
        void reset() override;
        void repairState() override;

    private:
        kivFilter::FilterSecondOrder sections[2];
    };

    class FourPoleFilterStage : public FilterStage
    {
    public:
        void processSample(float& left, float& right) override;
        void setCoefficients(const kivFilter::Coefficients& c) override;
        void reset() override;
        void repairState() override;

    private:
        kivFilter::FilterSecondOrder sections[4]; // left 1, right 1, left 2, right 2
    };

    class Filter
    {
    public:
        enum class Routine : uint8_t { Ramping, Steady, Mixing, Bypass };

        explicit Filter(float neutralFrequency);
        virtual ~Filter() = default;

        void setStage(std::unique_ptr<FilterStage> newStage) { stage = std::move(newStage); }
        void prepare(std::unique_ptr<kivFilter::FilterRbjBase> newDesigner, float sampleRate);
        void retarget(float newFrequency, float newQ);
        // AUDIO THREAD: filters both channels in place.
        virtual void process(float** buffers, int32_t frames);

        Routine routine() const { return state; }
        float currentFrequency() const { return frequency; }
        float currentMix() const { return mix; }
        int32_t interval() const { return stepInterval; }
        float factor() const { return stepFactor; }

    private:
        void ramping(float** buffers, int32_t frames);
        void steady(float** buffers, int32_t frames);
        void mixing(float** buffers, int32_t frames);
        void redesign();
        bool stepTowards(float& value, float target, float threshold, float& step);

        Routine state = Routine::Ramping;
        std::unique_ptr<kivFilter::FilterRbjBase> designer;
        std::unique_ptr<FilterStage> stage;
        float targetFrequency = 9990.0f;
        float frequency = 9990.0f;
        float targetQ = 0.5f;
        float qValue = 0.5f;
        bool changing = false;
        float targetMix = 0.0f;
        float mix = 0.0f;
        int32_t mixCountdown = 32;
        int32_t rampCountdown = 32;
        int32_t stepInterval = 32;
        float stepFactor = 0.01875f;
        float frequencyStep = 0.0f;
        float qStep = 0.0f;
        float mixStep = 0.0f;
        float neutralFrequency;
    };

    static constexpr float kLowpassNeutralHz = 20000.0f;
    static constexpr float kHighpassNeutralHz = 20.0f;

    explicit StereoDualFilter(float sampleRate = 44100.0f);
    virtual ~StereoDualFilter() = default;

    // Maps position (0..1, 0.5 neutral) and resonance (0..1) onto both
    // filters' targets.
    void setPosition(float newPosition, float newResonance);
    // AUDIO THREAD
    void process(float** buffers, int32_t frames);

    Filter lowFilter{kLowpassNeutralHz};
    Filter highFilter{kHighpassNeutralHz};
    float position = 0.5f;
    float resonance = 0.25f;
    float sampleRate;
};
