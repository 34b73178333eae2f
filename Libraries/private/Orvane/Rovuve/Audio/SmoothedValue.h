// A parameter that glides exponentially to a new target (10 ms time constant
// at 44100 Hz) and costs one empty call once settled.
//
// Embedded by value in its owner. setTarget may run on the main thread while
// the audio thread ticks: every field is one 32-bit or pointer-sized value,
// written and read plainly. Never allocates, never locks.
#pragma once

#include <cmath>
#include <cstdint>

class SmoothedValue
{
public:
    static constexpr int64_t kDefaultDurationMs = 10;
    static constexpr float kDefaultSampleRate = 44100.0f;

    SmoothedValue() = default;

    void setTarget(float x)
    {
        m_target = x;
        const float ulp2 = 2.0f * std::fabs(std::nextafter(x, 2.0f * x) - x);
        m_tolerance = std::fmax(ulp2, 0.01f * std::fabs(x - m_current));
        if (std::fabs(x - m_current) <= m_tolerance) {
            m_settled = 1;
            m_current = x;
            m_routine = &SmoothedValue::idle;
        } else {
            m_settled = 0;
            m_routine = &SmoothedValue::ramp;
        }
    }

    // AUDIO THREAD: one sample.
    void tick() { (this->*m_routine)(); }

    // Owners that change rate or duration recompute the step with this.
    void setTiming(int64_t durationMs, float sampleRate)
    {
        m_durationMs = durationMs;
        m_sampleRate = sampleRate;
        if (durationMs > 0 && sampleRate > 0.0f)
            m_step = 1000.0f / (float(durationMs) * sampleRate);
    }

    float current() const { return m_current; }
    float target() const { return m_target; }
    float tolerance() const { return m_tolerance; }
    bool settled() const { return m_settled != 0; }
    float step() const { return m_step; }
    bool isIdle() const { return m_routine == &SmoothedValue::idle; }
    // Jumps to a value without gliding.
    void reset(float x)
    {
        m_current = m_target = x;
        m_settled = 1;
        m_routine = &SmoothedValue::idle;
    }

private:
    void idle() {}
    void ramp()
    {
        m_current = m_current + m_step * (m_target - m_current);
        if (std::fabs(m_target - m_current) <= m_tolerance) {
            m_settled = 1;
            m_current = m_target;
            m_routine = &SmoothedValue::idle;
        }
    }

    void (SmoothedValue::*m_routine)() = &SmoothedValue::ramp;
    float m_current = 0.0f;
    float m_target = 0.0f;
    float m_tolerance = 0.0f;
    uint8_t m_settled = 1;
    float m_step = 1000.0f / (float(kDefaultDurationMs) * kDefaultSampleRate);
    int64_t m_durationMs = kDefaultDurationMs;
    float m_sampleRate = kDefaultSampleRate;
};

// Two-stage switching filter state: the fields the single-stage routines use.
struct TwoStageBiquadState {
    float coeffsA[5] = {};
    float coeffsB[5] = {};
    struct History {
        float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    };
    History stageA, stageB;

    // AUDIO THREAD: one sample of channel ch through stage A or B. The feedback
    // coefficients k3, k4 carry their signs already.
    float processStageA(float x, int ch) { return run(coeffsA, stageA, x, ch); }
    float processStageB(float x, int ch) { return run(coeffsB, stageB, x, ch); }

private:
    static float run(const float* k, History& h, float x, int ch)
    {
        const float y = k[0] * x + k[1] * h.x1[ch] + k[2] * h.x2[ch] + k[3] * h.y1[ch] + k[4] * h.y2[ch];
        h.x2[ch] = h.x1[ch];
        h.x1[ch] = x;
        h.y2[ch] = h.y1[ch];
        h.y1[ch] = y;
        return y;
    }
};
