// A parameter that glides exponentially to a new target (10 ms time constant
// at 44100 Hz) and costs one empty call once settled.
//
// Embedded by value in its owner. setTarget may run on the main thread while
// the audio thread ticks: the fields both touch are relaxed atomics, each one
// 32-bit value (a glide may start from a value a tick later; no lock is
// needed). Never allocates, never locks.
#pragma once

#include <cmath>
#include <atomic>
#include <cstdint>

class SmoothedValue
{
public:
    static constexpr int64_t kDefaultDurationMs = 10;
    static constexpr float kDefaultSampleRate = 44100.0f;

    SmoothedValue() = default;
    SmoothedValue(const SmoothedValue& other) { *this = other; }
    SmoothedValue& operator=(const SmoothedValue& other)
    {
        m_ramping.store(other.m_ramping.load(kOrder), kOrder);
        m_current.store(other.m_current.load(kOrder), kOrder);
        m_target.store(other.m_target.load(kOrder), kOrder);
        m_tolerance.store(other.m_tolerance.load(kOrder), kOrder);
        m_settled.store(other.m_settled.load(kOrder), kOrder);
        m_step.store(other.m_step.load(kOrder), kOrder);
        m_durationMs = other.m_durationMs;
        m_sampleRate = other.m_sampleRate;
        return *this;
    }

    void setTarget(float x)
    {
        const float current = m_current.load(kOrder);
        m_target.store(x, kOrder);
        const float ulp2 = 2.0f * std::fabs(std::nextafter(x, 2.0f * x) - x);
        const float tolerance = std::fmax(ulp2, 0.01f * std::fabs(x - current));
        m_tolerance.store(tolerance, kOrder);
        if (std::fabs(x - current) <= tolerance) {
            m_settled.store(1, kOrder);
            m_current.store(x, kOrder);
            m_ramping.store(false, kOrder);
        } else {
            m_settled.store(0, kOrder);
            m_ramping.store(true, kOrder);
        }
    }

    // AUDIO THREAD: one sample.
    void tick()
    {
        if (m_ramping.load(kOrder))
            ramp();
    }

    // Owners that change rate or duration recompute the step with this.
    void setTiming(int64_t durationMs, float sampleRate)
    {
        m_durationMs = durationMs;
        m_sampleRate = sampleRate;
        if (durationMs > 0 && sampleRate > 0.0f)
            m_step.store(1000.0f / (float(durationMs) * sampleRate), kOrder);
    }

    float current() const { return m_current.load(kOrder); }
    float target() const { return m_target.load(kOrder); }
    float tolerance() const { return m_tolerance.load(kOrder); }
    bool settled() const { return m_settled.load(kOrder) != 0; }
    float step() const { return m_step.load(kOrder); }
    bool isIdle() const { return !m_ramping.load(kOrder); }
    // Jumps to a value without gliding.
    void reset(float x)
    {
        m_current.store(x, kOrder);
        m_target.store(x, kOrder);
        m_settled.store(1, kOrder);
        m_ramping.store(false, kOrder);
    }

private:
    static constexpr std::memory_order kOrder = std::memory_order_relaxed;

    void ramp()
    {
        const float target = m_target.load(kOrder);
        const float current = m_current.load(kOrder);
        const float next = current + m_step.load(kOrder) * (target - current);
        if (std::fabs(target - next) <= m_tolerance.load(kOrder)) {
            m_settled.store(1, kOrder);
            m_current.store(target, kOrder);
            m_ramping.store(false, kOrder);
        } else {
            m_current.store(next, kOrder);
        }
    }

    std::atomic<bool> m_ramping{true};
    std::atomic<float> m_current{0.0f};
    std::atomic<float> m_target{0.0f};
    std::atomic<float> m_tolerance{0.0f};
    std::atomic<uint8_t> m_settled{1};
    std::atomic<float> m_step{1000.0f / (float(kDefaultDurationMs) * kDefaultSampleRate)};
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
