#include "Rovuve/Audio/Dsp/ChannelWash.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int64_t kEchoSmoothingMs = 10;
constexpr float kMsPerMinute = 60000.0f;

float finiteOrSilence(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

EchoEngine::EchoEngine()
    : m_left(new float[kRecordingFrames])
    , m_right(new float[kRecordingFrames])
{
    clearRecording();
    reset(44100.0f);
}

void EchoEngine::clearRecording()
{
    std::memset(m_left.get(), 0, sizeof(float) * size_t(kRecordingFrames));
    std::memset(m_right.get(), 0, sizeof(float) * size_t(kRecordingFrames));
    writeIndex = 0;
    m_validFrames = 0;
    lastLeft = lastRight = 0.0f;
}

// AUDIO THREAD
void EchoEngine::applyPendingClear()
{
    if (!m_clearRequested.exchange(false, std::memory_order_acq_rel))
        return;
    writeIndex = 0;
    m_validFrames = 0;
    lastLeft = lastRight = 0.0f;
    // A delay change in flight would otherwise fade between two silences
    // and then jump; start straight at the target length.
    currentDelay = previousDelay = targetDelay;
    changePosition = 0.0f;
}

void EchoEngine::advanceWrite()
{
    if (++writeIndex >= kRecordingFrames)
        writeIndex = 0;
    if (m_validFrames < kRecordingFrames)
        ++m_validFrames;
}

void EchoEngine::reset(float newRate)
{
    rate = newRate > 0.0f ? newRate : 44100.0f;
    currentDelay = previousDelay = 0;
    targetDelay = static_cast<int32_t>(0.5f * rate + 0.5f);
    echoTimeMs = kDefaultEchoMs;
    feedback.setTiming(kEchoSmoothingMs, rate);
    echoDry.setTiming(kEchoSmoothingMs, rate);
    feedback.reset(0.0f);
    echoDry.reset(0.0f);
    lastLeft = lastRight = 0.0f;
    changePosition = -1.0f;
    changeStep = 1.0f / (kDelayCrossfadeSeconds * rate);
}

void EchoEngine::setEchoTime(float ms)
{
    echoTimeMs = ms;
    const int32_t delay = static_cast<int32_t>(rate * ms / 1000.0f + 0.5f);
    targetDelay = std::clamp(delay, int32_t(0), kRecordingFrames - 1);
}

float EchoEngine::read(const float* buffer, int32_t delay) const
{
    // Delay 0 reaches the oldest frame of the ring.
    if ((delay == 0 ? kRecordingFrames : delay) > m_validFrames)
        return 0.0f;
    int32_t index = writeIndex - delay;
    if (index < 0)
        index += kRecordingFrames;
    return buffer[index];
}

// AUDIO THREAD
void EchoEngine::record(float left, float right)
{
    feedback.tick();
    echoDry.tick();
    m_left[size_t(writeIndex)] = finiteOrSilence(left);
    m_right[size_t(writeIndex)] = finiteOrSilence(right);
    advanceWrite();
}

// AUDIO THREAD
void EchoEngine::process(float inLeft, float inRight, float& outLeft, float& outRight)
{
    inLeft = finiteOrSilence(inLeft);
    inRight = finiteOrSilence(inRight);
    feedback.tick();
    echoDry.tick();
    const float fb = feedback.current();
    m_left[size_t(writeIndex)] = inLeft + lastLeft * fb;
    m_right[size_t(writeIndex)] = inRight + lastRight * fb;
    advanceWrite();

    float l, r;
    if (changePosition != 0.0f) {
        const float pl = read(m_left.get(), previousDelay), pr = read(m_right.get(), previousDelay);
        const float cl = read(m_left.get(), currentDelay), cr = read(m_right.get(), currentDelay);
        l = pl + changePosition * (cl - pl);
        r = pr + changePosition * (cr - pr);
        changePosition += changeStep;
        if (changePosition > 1.0f)
            changePosition = 0.0f;
    } else {
        l = read(m_left.get(), currentDelay);
        r = read(m_right.get(), currentDelay);
        if (targetDelay != currentDelay) {
            previousDelay = currentDelay;
            currentDelay = targetDelay;
            changePosition = changeStep;
        }
    }
    lastLeft = l;
    lastRight = r;
    const float d = echoDry.current();
    outLeft = l + inLeft * d;
    outRight = r + inRight * d;
}

ChannelWash::ChannelWash()
{
    dry.reset(1.0f);
    wet.reset(0.0f);
}

bool ChannelWash::setStreamInfo(vxStreamInfo* info)
{
    kiv::Dsp::setStreamInfo(info);
    beats = 1.0f;
    bpm = 120.0f;
    sampleRate = m_sampleRate > 0.0f ? m_sampleRate : 44100.0f;
    dry.reset(1.0f);
    wet.reset(0.0f);
    echo.reset(sampleRate);
    off = true;
    return true;
}

void ChannelWash::setTempo(float beatsPerMinute)
{
    if (beatsPerMinute > 0.0f) {
        bpm = beatsPerMinute;
        applyEchoTime();
    }
}

void ChannelWash::setBeats(float echoBeats)
{
    beats = echoBeats;
    applyEchoTime();
}

void ChannelWash::applyEchoTime()
{
    echo.setEchoTime(beats * kMsPerMinute / bpm);
}

// AUDIO THREAD
void ChannelWash::process(int32_t, float** input, int32_t, float** output, int32_t frames, int32_t*, void*)
{
    if (frames <= 0)
        return;
    echo.applyPendingClear();
    if (off && wet.settled()) {
        dry.tick();
        wet.tick();
        for (int32_t f = 0; f < frames; ++f)
            echo.record(input[0][f], input[1][f]);
        for (int ch = 0; ch < 2; ++ch)
            if (output[ch] != input[ch])
                std::memcpy(output[ch], input[ch], sizeof(float) * size_t(frames));
        return;
    }
    for (int32_t f = 0; f < frames; ++f) {
        dry.tick();
        wet.tick();
        const float d = dry.current(), w = wet.current();
        const float l = input[0][f] * d;
        const float r = input[1][f] * d;
        input[0][f] = l;
        input[1][f] = r;
        float el, er;
        echo.process(l, r, el, er);
        output[0][f] = l * d + el * w;
        output[1][f] = r * d + er * w;
    }
}
