#include "Rovuve/Audio/Dsp/StereoDualFilter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr float kStepIntervalSeconds = 0.00036281178f; // 16 frames at 44.1 kHz
constexpr float kStepShare = 0.6f;
constexpr float kFrequencySnapHz = 0.5f;
constexpr float kQSnap = 0.01f;
constexpr float kMixSnap = 0.0001f;
} // namespace

// ------------------------------------------------------------------- stages

void StereoDualFilter::TwoPoleFilterStage::processSample(float& left, float& right)
{
    left = sections[0].process(left);
    right = sections[1].process(right);
}

void StereoDualFilter::TwoPoleFilterStage::setCoefficients(const kivFilter::Coefficients& c)
{
    for (auto& s : sections)
        s.c = c;
}

void StereoDualFilter::TwoPoleFilterStage::reset()
{
    for (auto& s : sections)
        s.z1 = s.z2 = 0.0f;
}

void StereoDualFilter::TwoPoleFilterStage::repairState()
{
    for (auto& s : sections)
        s.repairState();
}

void StereoDualFilter::FourPoleFilterStage::processSample(float& left, float& right)
{
    left = sections[0].process(left);
    right = sections[1].process(right);
    left = sections[2].process(left);
    right = sections[3].process(right);
}

void StereoDualFilter::FourPoleFilterStage::setCoefficients(const kivFilter::Coefficients& c)
{
    for (auto& s : sections)
        s.c = c;
}

void StereoDualFilter::FourPoleFilterStage::reset()
{
    for (auto& s : sections)
        s.z1 = s.z2 = 0.0f;
}

void StereoDualFilter::FourPoleFilterStage::repairState()
{
    for (auto& s : sections)
        s.repairState();
}

// ------------------------------------------------------------------- filter

StereoDualFilter::Filter::Filter(float neutral) : neutralFrequency(neutral) {}

void StereoDualFilter::Filter::prepare(std::unique_ptr<kivFilter::FilterRbjBase> newDesigner, float sampleRate)
{
    designer = std::move(newDesigner);
    designer->sampleRate = sampleRate;
    stepInterval = std::max(1, static_cast<int32_t>(sampleRate * kStepIntervalSeconds));
    stepFactor = kStepShare / static_cast<float>(stepInterval);
    frequency = targetFrequency;
    qValue = targetQ;
    redesign();
    if (stage)
        stage->reset();
    changing = false;
    mix = targetMix;
    state = Routine::Ramping;
}

void StereoDualFilter::Filter::retarget(float newFrequency, float newQ)
{
    if (newFrequency != targetFrequency) {
        targetFrequency = newFrequency;
        changing = true;
        mixCountdown = rampCountdown = stepInterval;
        state = Routine::Mixing;
        if (newFrequency != neutralFrequency)
            targetMix = 1.0f;
    }
    if (newQ != targetQ) {
        targetQ = newQ;
        changing = true;
        mixCountdown = rampCountdown = stepInterval;
        state = Routine::Mixing;
    }
}

void StereoDualFilter::Filter::redesign()
{
    if (!designer)
        return;
    designer->q = qValue;
    designer->omega = static_cast<float>(static_cast<double>(frequency) * kTwoPi / designer->sampleRate);
    kivFilter::Coefficients c;
    designer->design(c);
    if (stage)
        stage->setCoefficients(c);
}

bool StereoDualFilter::Filter::stepTowards(float& value, float target, float threshold, float& step)
{
    const float distance = target - value;
    if (std::fabs(distance) < threshold) {
        value = target;
        step = 0.0f;
        return false;
    }
    step = stepFactor * distance;
    return true;
}

void StereoDualFilter::Filter::process(float** buffers, int32_t frames)
{
    if (!stage || !designer)
        return;
    switch (state) {
    case Routine::Ramping: ramping(buffers, frames); break;
    case Routine::Steady: steady(buffers, frames); break;
    case Routine::Mixing: mixing(buffers, frames); break;
    case Routine::Bypass: return;
    }
    stage->repairState();
}

// AUDIO THREAD
void StereoDualFilter::Filter::ramping(float** buffers, int32_t frames)
{
    const bool f = stepTowards(frequency, targetFrequency, kFrequencySnapHz, frequencyStep);
    const bool q = stepTowards(qValue, targetQ, kQSnap, qStep);
    changing = f || q;
    float* left = buffers[0];
    float* right = buffers[1];
    for (int32_t i = 0; i < frames; ++i) {
        if (changing && --rampCountdown <= 0) {
            rampCountdown = stepInterval;
            frequency += frequencyStep;
            qValue += qStep;
            const bool fm = stepTowards(frequency, targetFrequency, kFrequencySnapHz, frequencyStep);
            const bool qm = stepTowards(qValue, targetQ, kQSnap, qStep);
            changing = fm || qm;
            redesign();
        }
        stage->processSample(left[i], right[i]);
    }
    if (!changing) {
        if (frequency == neutralFrequency) {
            targetMix = 0.0f;
            state = Routine::Mixing;
        } else {
            state = Routine::Steady;
        }
    }
}

// AUDIO THREAD
void StereoDualFilter::Filter::steady(float** buffers, int32_t frames)
{
    float* left = buffers[0];
    float* right = buffers[1];
    for (int32_t i = 0; i < frames; ++i)
        stage->processSample(left[i], right[i]);
}

// AUDIO THREAD
void StereoDualFilter::Filter::mixing(float** buffers, int32_t frames)
{
    if (targetMix == mix) {
        if (mix == 1.0f) {
            state = Routine::Ramping;
            ramping(buffers, frames);
        } else {
            state = Routine::Bypass;
        }
        return;
    }
    auto recompute = [this] {
        const float distance = targetMix - mix;
        if (std::fabs(distance) < kMixSnap) {
            mix = targetMix;
            mixStep = 0.0f;
        } else {
            mixStep = stepFactor * distance;
        }
    };
    recompute();
    float* left = buffers[0];
    float* right = buffers[1];
    for (int32_t i = 0; i < frames; ++i) {
        if (--mixCountdown <= 0) {
            mixCountdown = stepInterval;
            mix += mixStep;
            recompute();
        }
        float wetLeft = left[i];
        float wetRight = right[i];
        stage->processSample(wetLeft, wetRight);
        left[i] += mix * (wetLeft - left[i]);
        right[i] += mix * (wetRight - right[i]);
    }
}

// ------------------------------------------------------------------ the pair

StereoDualFilter::StereoDualFilter(float rate) : sampleRate(rate)
{
    lowFilter.setStage(std::make_unique<FourPoleFilterStage>());
    highFilter.setStage(std::make_unique<TwoPoleFilterStage>());
    const float q = 0.2f + 2.8f * resonance;
    lowFilter.retarget(kLowpassNeutralHz, q);
    highFilter.retarget(kHighpassNeutralHz, q);
    lowFilter.prepare(std::make_unique<kivFilter::FilterRbjLowpass>(), rate);
    highFilter.prepare(std::make_unique<kivFilter::FilterRbjHighpass>(), rate);
}

void StereoDualFilter::setPosition(float newPosition, float newResonance)
{
    position = newPosition;
    resonance = newResonance;
    const float low = std::clamp(position / 0.48f, 0.0f, 1.0f);
    const float high = std::clamp((position - 0.52f) / 0.48f, 0.0f, 1.0f);
    const float q = 0.2f + 2.8f * resonance;
    lowFilter.retarget(static_cast<float>(20.0 * std::pow(1000.0, low)), q);
    highFilter.retarget(static_cast<float>(20.0 * std::pow(1000.0, high)), q);
}

void StereoDualFilter::process(float** buffers, int32_t frames)
{
    lowFilter.process(buffers, frames);
    highFilter.process(buffers, frames);
}
