#include "Rovuve/TrackData/Reader/ElastiqueFader.h"

#include "Rovuve/Loading/Streaming/SampleProviders.h"
#include "Rovuve/TrackData/Reader/RenderFaultLog.h"

#include <algorithm>
#include <cmath>

namespace {
// The ratios the stretcher can realise.
constexpr double kMinRatio = 0.45;
constexpr double kMaxRatio = 1000.0;
// Reader positions further than this from where it stands are a jump: the
// reader restarts there.
constexpr double kResyncFrames = 10.0;

bool nearlyEqual(double a, double b)
{
    const double d = std::fabs(a - b);
    return a == b || d <= 0x1p-52 || d <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}
} // namespace

void HistoryRing::push(float v)
{
    if (m_count == kFrames)
        return;
    m_data[m_write] = v;
    m_write = (m_write + 1) % kFrames;
    ++m_count;
}

float HistoryRing::pop()
{
    if (m_count == 0)
        return 0.0f;
    const float v = m_data[m_read];
    m_read = (m_read + 1) % kFrames;
    --m_count;
    return v;
}

ElastiqueFader::ElastiqueFader(ElastiqueSampleProvider* provider, TimeStretchKit::Backing backing)
    : m_provider(provider)
    , m_stage(std::make_unique<StretchStage>())
    , m_channels(std::clamp(provider->numChannels(), 1, ElastiqueReader::kMaxChannels))
{
    m_stage->reader = std::make_unique<ElastiqueReader>(provider, m_channels, backing);
    m_scratch[0].assign(static_cast<std::size_t>(m_channels), 0.0f);
    m_scratch[1].assign(static_cast<std::size_t>(m_channels), 0.0f);
    m_lastFrame.assign(static_cast<std::size_t>(m_channels), 0.0f);
    m_history.resize(static_cast<std::size_t>(m_channels));
}

ElastiqueFader::~ElastiqueFader() = default;

// AUDIO THREAD
void ElastiqueFader::render(int channels, float* out, double position)
{
    // Channels beyond the provider's stay silent.
    for (int c = m_channels; c < channels; ++c)
        out[c] = 0.0f;
    channels = std::min(channels, m_channels);
    (this->*m_state)(channels, out, position);
    if (m_stage->reader->faulted()) {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
    }
    for (int c = 0; c < channels; ++c)
        m_lastFrame[static_cast<std::size_t>(c)] = out[c];
    lastDelta = position - lastPosition;
    lastPosition = position;
}

// AUDIO THREAD
void ElastiqueFader::enter(State state, int channels, float* out, double position)
{
    m_state = state;
    (this->*state)(channels, out, position);
}

// AUDIO THREAD
void ElastiqueFader::applySpeed()
{
    if (m_appliedSpeed == speed && m_appliedPitchFollowsSpeed == pitchFollowsSpeed)
        return;
    m_appliedSpeed = speed;
    m_appliedPitchFollowsSpeed = pitchFollowsSpeed;
    m_stage->stretchSpeed = pitchFollowsSpeed ? 1.0 : speed;
}

// AUDIO THREAD
void ElastiqueFader::directRead(int channels, float* out, double position)
{
    m_provider->readInterpolated(channels, out, position);
}

// AUDIO THREAD: p is the progress after this frame's step.
void ElastiqueFader::mix(int channels, float* out, const float* from, const float* to) const
{
    const double p = m_crossfadeProgress;
    for (int c = 0; c < channels; ++c)
        out[c] = static_cast<float>((1.0 - p) * from[c] + p * to[c]);
}

bool ElastiqueFader::historyEmpty() const
{
    return m_history.empty() || m_history[0].empty();
}

// AUDIO THREAD
void ElastiqueFader::direct(int channels, float* out, double position)
{
    toDirectContinuingRequested = false;
    toDirectRequested = false;
    applySpeed();
    if (fromHistoryRequested) {
        if (historyEmpty())
            fillHistoryDirect();
        fromHistoryRequested = false;
        m_crossfadeProgress = 0.0;
        m_crossfadeStart = position;
        enter(&ElastiqueFader::historyToDirect, channels, out, position);
    } else if (toStretchedRequested) {
        enter(&ElastiqueFader::directToStretched, channels, out, position);
        fromHistoryRequested = false;
        toStretchedRequested = false;
    } else {
        directRead(channels, out, position);
    }
}

// AUDIO THREAD
void ElastiqueFader::stretched(int channels, float* out, double position)
{
    if (toDirectContinuingRequested) {
        toDirectContinuingRequested = false;
        m_continuingPosition = lastPosition;
        // This frame is still rendered here.
        m_state = &ElastiqueFader::stretchedToDirectContinuing;
    }
    if (position == lastPosition) {
        for (int c = 0; c < channels; ++c)
            out[c] = m_lastFrame[static_cast<std::size_t>(c)];
        return;
    }
    applySpeed();
    if (fromHistoryRequested) {
        if (historyEmpty())
            fillHistoryStretched();
        fromHistoryRequested = false;
        m_crossfadeProgress = 0.0;
        m_crossfadeStart = position;
        enter(&ElastiqueFader::historyToStretched, channels, out, position);
    } else if (toDirectRequested) {
        enter(&ElastiqueFader::stretchedToDirect, channels, out, position);
        toDirectRequested = false;
    } else {
        toStretchedRequested = false;
        renderStretchedFrame(channels, out, position);
    }
}

// AUDIO THREAD
void ElastiqueFader::directToStretched(int channels, float* out, double position)
{
    if (m_crossfadeProgress >= 1.0) {
        stretchedActive = true;
        m_crossfadeProgress = 0.0;
        enter(&ElastiqueFader::stretched, channels, out, position);
        return;
    }
    m_crossfadeProgress += m_crossfadeStep;
    directRead(channels, m_scratch[0].data(), position);
    renderStretchedFrame(channels, m_scratch[1].data(), position);
    mix(channels, out, m_scratch[0].data(), m_scratch[1].data());
}

// AUDIO THREAD
void ElastiqueFader::stretchedToDirect(int channels, float* out, double position)
{
    m_crossfadeProgress += m_crossfadeStep;
    if (m_crossfadeProgress >= 1.0) {
        m_crossfadeProgress = 0.0;
        stretchedActive = false;
        enter(&ElastiqueFader::direct, channels, out, position);
        toDirectContinuingRequested = false;
        return;
    }
    renderStretchedFrame(channels, m_scratch[0].data(), position);
    directRead(channels, m_scratch[1].data(), position);
    mix(channels, out, m_scratch[0].data(), m_scratch[1].data());
}

// AUDIO THREAD
void ElastiqueFader::stretchedToDirectContinuing(int channels, float* out, double position)
{
    m_crossfadeProgress += m_crossfadeStep;
    toDirectContinuingRequested = false;
    if (m_crossfadeProgress >= 1.0) {
        m_crossfadeProgress = 0.0;
        stretchedActive = false;
        enter(&ElastiqueFader::direct, channels, out, position);
        return;
    }
    // The stretched audio keeps running at the speed it had.
    m_continuingPosition += m_appliedSpeed * m_rateRatio;
    renderStretchedFrame(channels, m_scratch[0].data(), m_continuingPosition);
    directRead(channels, m_scratch[1].data(), position);
    mix(channels, out, m_scratch[0].data(), m_scratch[1].data());
}

// AUDIO THREAD
void ElastiqueFader::historyToDirect(int channels, float* out, double position)
{
    if (m_crossfadeProgress >= 1.0 || historyEmpty()) {
        m_crossfadeProgress = 0.0;
        stretchedActive = false;
        enter(&ElastiqueFader::direct, channels, out, position);
        return;
    }
    m_crossfadeProgress += m_crossfadeStep;
    directRead(channels, m_scratch[1].data(), position);
    for (int c = 0; c < channels; ++c)
        m_scratch[0][static_cast<std::size_t>(c)] = m_history[static_cast<std::size_t>(c)].pop();
    mix(channels, out, m_scratch[0].data(), m_scratch[1].data());
}

// AUDIO THREAD
void ElastiqueFader::historyToStretched(int channels, float* out, double position)
{
    if (m_crossfadeProgress < 1.0 && !historyEmpty()) {
        m_crossfadeProgress += m_crossfadeStep;
        const int used = HistoryRing::kFrames - m_history[0].count();
        renderStretchedFrame(channels, m_scratch[1].data(),
                             m_crossfadeStart + used * m_appliedSpeed * m_rateRatio);
        for (int c = 0; c < channels; ++c)
            m_scratch[0][static_cast<std::size_t>(c)] = m_history[static_cast<std::size_t>(c)].pop();
        mix(channels, out, m_scratch[0].data(), m_scratch[1].data());
        return;
    }
    stretchedActive = true;
    m_crossfadeProgress = 0.0;
    enter(&ElastiqueFader::stretched, channels, out, position);
}

// AUDIO THREAD
void ElastiqueFader::fillHistoryDirect()
{
    for (auto& ring : m_history)
        ring.clear();
    m_crossfadeProgress = 1.0;
    float* row = m_scratch[0].data();
    for (int i = 0; i < HistoryRing::kFrames; ++i) {
        directRead(m_channels, row, lastPosition + (i + 1) * m_appliedSpeed * m_rateRatio);
        for (int c = 0; c < m_channels; ++c)
            m_history[static_cast<std::size_t>(c)].push(row[c]);
    }
    m_crossfadeStep = 1.0 / m_history[0].count();
}

// AUDIO THREAD
void ElastiqueFader::fillHistoryStretched()
{
    for (auto& ring : m_history)
        ring.clear();
    m_crossfadeProgress = 1.0;
    float* row = m_scratch[0].data();
    for (int i = 0; i < HistoryRing::kFrames; ++i) {
        renderStretchedFrame(m_channels, row, lastPosition + (i + 1) * m_appliedSpeed * m_rateRatio);
        for (int c = 0; c < m_channels; ++c)
            m_history[static_cast<std::size_t>(c)].push(row[c]);
    }
    m_crossfadeStep = 1.0 / m_history[0].count();
}

// AUDIO THREAD
void ElastiqueFader::renderStretchedFrame(int channels, float* out, double position)
{
    ElastiqueReader& r = *m_stage->reader;
    const double want = std::clamp(1.0 / m_stage->stretchSpeed, kMinRatio, kMaxRatio);
    if (!nearlyEqual(want, r.requestedRatio)) {
        r.requestedRatio = want;
        r.applyRatio();
        r.step();
    }
    const double t = position * m_outputRate / m_provider->sampleRate();
    if (std::fabs((r.outputPosition + 1.0) / r.ratio - t) >= kResyncFrames) {
        r.reset(t);
        m_stage->lastResyncPosition = t;
    }
    r.step();
    if (r.faulted()) {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
        return;
    }
    const double target = t * r.ratio;
    const double d = target - r.outputPosition;
    if (nearlyEqual(d, 1.0)) {
        for (int c = 0; c < channels; ++c)
            out[c] = r.currentSample(c, target);
    } else {
        const double h = target - std::trunc(target);
        r.alignBlocks(h);
        const float w = static_cast<float>(h);
        for (int c = 0; c < channels; ++c) {
            float s0 = 0.0f;
            float s1 = 0.0f;
            r.sampleAt(&s0, c, target);
            r.sampleAt(&s1, c, target + 1.0);
            out[c] = s0 * (1.0f - w) + s1 * w;
        }
    }
    r.outputPosition = target;
    r.frameRendered();
}

void ElastiqueFader::updateForSampleRate(double rate)
{
    m_outputRate = rate;
    m_stage->reader->setSampleRate(rate);
    m_rateRatio = m_provider->sampleRate() / rate;
}

bool ElastiqueFader::prepareSampleRate(double rate)
{
    return m_stage->reader->prepareSampleRate(rate);
}

void ElastiqueFader::collectRetired()
{
    m_stage->reader->collectRetired();
}

// AUDIO THREAD
void ElastiqueFader::setPitchFactor(double pitch)
{
    m_stage->pitchFactor = pitch;
    m_stage->reader->pitchFactor = static_cast<float>(pitch);
}

// AUDIO THREAD
void ElastiqueFader::setDirection(int reverse, double pivot)
{
    m_provider->setDirection(reverse, pivot);
}

bool ElastiqueFader::faulted() const
{
    return m_stage->reader->faulted();
}

// AUDIO THREAD: the reader restarts where the stage stands; a crossfade
// that was running ends in the mode it was heading for.
void ElastiqueFader::recover()
{
    ElastiqueReader& r = *m_stage->reader;
    r.clearFault();
    if (!r.hasKit())
        return;
    const double t = lastPosition * m_outputRate / m_provider->sampleRate();
    r.reset(t);
    m_stage->lastResyncPosition = t;
    m_crossfadeProgress = 0.0;
    for (auto& ring : m_history)
        ring.clear();
    fromHistoryRequested = false;
    if (stretchedActive || m_state == &ElastiqueFader::directToStretched
        || m_state == &ElastiqueFader::historyToStretched) {
        stretchedActive = true;
        m_state = &ElastiqueFader::stretched;
    } else {
        m_state = &ElastiqueFader::direct;
    }
}

void ElastiqueFader::setFaultLog(RenderFaultLog* log)
{
    m_stage->reader->setFaultLog(log);
}

ElastiqueFader::Mode ElastiqueFader::mode() const
{
    if (m_state == &ElastiqueFader::stretched)
        return Mode::Stretched;
    if (m_state == &ElastiqueFader::directToStretched)
        return Mode::DirectToStretched;
    if (m_state == &ElastiqueFader::stretchedToDirect)
        return Mode::StretchedToDirect;
    if (m_state == &ElastiqueFader::stretchedToDirectContinuing)
        return Mode::StretchedToDirectContinuing;
    if (m_state == &ElastiqueFader::historyToDirect)
        return Mode::HistoryToDirect;
    if (m_state == &ElastiqueFader::historyToStretched)
        return Mode::HistoryToStretched;
    return Mode::Direct;
}
