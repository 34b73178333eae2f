#include "Rovuve/TrackData/Reader/BeatAudioReader.h"

#include "Rovuve/Loading/Streaming/SampleProviders.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {
// Frames the reader converts beats to; far inside the int64 range the grid's
// snapping checks, so that a beat inside the safe range never throws.
constexpr double kFrameLimit = 4611686018427387904.0; // 2^62
// Beats assumed safe when the grid cannot say where its limits lie.
constexpr double kFallbackBeatLimit = 1.0e6;

int clampToInt(double frame)
{
    if (!(frame > static_cast<double>(INT_MIN)))
        return frame != frame ? 0 : INT_MIN;
    if (frame >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(frame);
}
} // namespace

BeatAudioReader::BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool useStretcher,
                                 kiv::refptr<BeatGrid> grid)
    : BeatAudioReader(provider, useStretcher, std::move(grid), ElastiqueReader::defaultBacking())
{
}

BeatAudioReader::BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool useStretcher,
                                 kiv::refptr<BeatGrid> grid, TimeStretchKit::Backing backing)
    : m_sourceSampleRate(provider->sampleRate())
    , m_samplePosition(grid ? grid->sampleOffset : 0.0)
    , m_provider(provider)
    , m_beatGrid(std::move(grid))
{
    if (useStretcher) {
        m_stretchProvider = dynamic_cast<ElastiqueSampleProvider*>(provider);
        if (!m_stretchProvider)
            qFatal("Failed to cast sampleProvider to ElastiqueSampleProvider!");
        m_stretcher = std::make_shared<ElastiqueFader>(m_stretchProvider, backing);
        m_stretcher->setFaultLog(&m_faultLog);
        m_readFunction = &BeatAudioReader::renderStretched;
    }
    updateSafeBeats();
}

BeatAudioReader::~BeatAudioReader()
{
    m_faultLog.flush();
}

// AUDIO THREAD
void BeatAudioReader::renderFrame(const double& beat, int channels, float* out)
{
    if (m_faultFrames > 0) {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
        if (--m_faultFrames == 0 && m_stretcher)
            m_stretcher->recover();
        return;
    }
    double frame = 0.0;
    if (!frameOf(beat, frame)) {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
        return;
    }
    (this->*m_fadeFunction)();
    m_samplePosition = frame;
    (this->*m_readFunction)(frame, channels, out);
    if (m_stretcher && m_stretcher->faulted()) {
        // The fader already recorded the kit's fault and wrote silence.
        startFault(nullptr, 0);
        return;
    }
    for (int c = 0; c < channels; ++c)
        out[c] *= m_gain;
}

// AUDIO THREAD
void BeatAudioReader::skipFrame(const double& beat)
{
    (this->*m_fadeFunction)();
    if (!m_beatGrid || !m_beatGrid->isValid) {
        m_samplePosition = 0.0;
        return;
    }
    double frame = 0.0;
    if (frameOf(beat, frame))
        m_samplePosition = frame;
}

// AUDIO THREAD
void BeatAudioReader::renderDirect(double frame, int channels, float* out)
{
    m_provider->readInterpolatedAt(&frame, channels, out);
}

// AUDIO THREAD
void BeatAudioReader::renderStretched(double frame, int channels, float* out)
{
    m_stretcher->render(channels, out, m_stretchProvider->stretchPosition(frame));
}

// AUDIO THREAD
void BeatAudioReader::fadeDown()
{
    m_gain -= m_gainStep;
    if (m_gain <= 0.0f) {
        m_gain = 0.0f;
        m_fadeFunction = &BeatAudioReader::noFade;
    }
}

// AUDIO THREAD
void BeatAudioReader::fadeUp()
{
    m_gain += m_gainStep;
    if (m_gain >= 1.0f) {
        m_gain = 1.0f;
        m_fadeFunction = &BeatAudioReader::noFade;
    }
}

void BeatAudioReader::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    m_fadeFunction = muted ? &BeatAudioReader::fadeDown : &BeatAudioReader::fadeUp;
}

unsigned BeatAudioReader::muteFadeFrames() const
{
    return static_cast<unsigned>(static_cast<double>(m_gain) * m_sampleRate
                                 * static_cast<double>(kMuteFadeSeconds));
}

void BeatAudioReader::setSampleRate(const double& rate)
{
    m_sampleRate = rate;
    m_gainStep = 1.0f / (static_cast<float>(rate) * kMuteFadeSeconds);
    if (m_stretcher)
        m_stretcher->updateForSampleRate(rate);
}

void BeatAudioReader::prepareSampleRate(double rate)
{
    if (m_stretcher)
        m_stretcher->prepareSampleRate(rate);
}

// AUDIO THREAD
void BeatAudioReader::startBlock()
{
    if (m_faultFrames > 0) {
        m_faultFrames = 0;
        if (m_stretcher)
            m_stretcher->recover();
    }
}

void BeatAudioReader::idle()
{
    m_faultLog.flush();
    if (m_stretcher)
        m_stretcher->collectRetired();
}

// AUDIO THREAD. message null: already recorded by the stage.
void BeatAudioReader::startFault(const char* message, long code)
{
    if (message)
        m_faultLog.record(message, code);
    m_faultFrames = kFaultSilenceFrames;
    // Sound comes back through a fade rather than a step.
    m_gain = 0.0f;
    m_fadeFunction = m_muted ? &BeatAudioReader::noFade : &BeatAudioReader::fadeUp;
}

// AUDIO THREAD
bool BeatAudioReader::frameOf(double beat, double& frame) noexcept
{
    if (!m_beatGrid)
        return false;
    if (!(beat >= m_safeBeatLow && beat <= m_safeBeatHigh)) {
        startFault("beat position outside the grid's frame range", 0);
        return false;
    }
    try {
        frame = m_beatGrid->beatToSample(beat);
        return true;
    } catch (...) {
        startFault("beat position outside the grid's frame range", 0);
        return false;
    }
}

double BeatAudioReader::frameOfChecked(double beat) const
{
    if (!m_beatGrid || beat != beat)
        return 0.0;
    if (beat <= m_safeBeatLow)
        return -kFrameLimit;
    if (beat >= m_safeBeatHigh)
        return kFrameLimit;
    try {
        return m_beatGrid->beatToSample(beat);
    } catch (...) {
        return beat < 0.0 ? -kFrameLimit : kFrameLimit;
    }
}

double BeatAudioReader::beatOfChecked(double frame) const
{
    if (!m_beatGrid)
        return 0.0;
    try {
        return m_beatGrid->sampleToBeat(frame);
    } catch (...) {
        return frame < 0.0 ? m_safeBeatLow : m_safeBeatHigh;
    }
}

void BeatAudioReader::updateSafeBeats()
{
    m_safeBeatLow = -kFallbackBeatLimit;
    m_safeBeatHigh = kFallbackBeatLimit;
    if (!m_beatGrid || m_beatGrid->collection.anchors.size() < 2)
        return;
    double low = 0.0;
    double high = 0.0;
    try {
        low = m_beatGrid->sampleToBeat(-kFrameLimit);
        high = m_beatGrid->sampleToBeat(kFrameLimit);
    } catch (...) {
        return;
    }
    if (low > high)
        std::swap(low, high);
    if (std::isfinite(low) && std::isfinite(high)) {
        m_safeBeatLow = low;
        m_safeBeatHigh = high;
    }
}

void BeatAudioReader::setBeatGrid(kiv::refptr<BeatGrid> grid)
{
    m_beatGrid = std::move(grid);
    updateSafeBeats();
}

double BeatAudioReader::endBeat() const
{
    if (!m_beatGrid || m_beatGrid->collection.anchors.size() < 2)
        return 0.0;
    const auto& anchors = m_beatGrid->collection.anchors;
    const BeatAnchor& a0 = anchors[0];
    const BeatAnchor& a1 = anchors[1];
    const double samplesPerBeat = (a1.samplePosition - a0.samplePosition) / a0.beatsToNextAnchor;
    const double beats = std::ceil((m_beatGrid->sampleOffset - a0.samplePosition) / samplesPerBeat);
    uint32_t n = 0;
    if (beats > 0.0)
        n = beats >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(beats);
    const uint32_t last = static_cast<uint32_t>(anchors.back().beatNumber);
    return static_cast<double>(last + 3u - (n < 5u ? n : 0u));
}

double BeatAudioReader::length() const
{
    return m_provider->lengthAsDouble();
}

double BeatAudioReader::beatPosition() const
{
    return beatOfChecked(m_samplePosition);
}

bool BeatAudioReader::isPastEnd() const
{
    return samplePosition() > length() + 1.0;
}

bool BeatAudioReader::isBeforeStart(const double& beat) const
{
    const double offset = m_beatGrid ? m_beatGrid->sampleOffset : 0.0;
    return frameOfChecked(beat) + offset <= 0.0;
}

bool BeatAudioReader::isAtEnd(const double& beat) const
{
    return std::ceil(frameOfChecked(beat)) >= length();
}

bool BeatAudioReader::isBeatInRange(double beat) const
{
    return firstBeat() <= beat && beat <= lastBeat();
}

void BeatAudioReader::prefetch(const int& head, double beat)
{
    m_provider->prefetchSlot(clampToInt(frameOfChecked(beat)), head);
}

bool BeatAudioReader::isAvailable(const int& head, double beat)
{
    return m_provider->isReady(clampToInt(frameOfChecked(beat)), head);
}

bool BeatAudioReader::wake(double beat)
{
    if (!m_provider)
        return false;
    const double offset = m_beatGrid ? m_beatGrid->sampleOffset : 0.0;
    return m_provider->isLoadedOrRequest(clampToInt(std::max(frameOfChecked(beat), offset)));
}

// Runs on the audio thread as well (the stack's bounds, every block): a grid
// that cannot convert keeps the former range.
double BeatAudioReader::updateBeatRange()
{
    if (m_beatGrid) {
        try {
            const double first = m_beatGrid->sampleToBeat(-(m_sourceSampleRate * 300.0));
            const double last = m_beatGrid->sampleToBeat(length());
            m_firstBeat.store(first, std::memory_order_relaxed);
            m_lastBeat.store(last, std::memory_order_relaxed);
        } catch (...) {
        }
    }
    return m_lastBeat.load(std::memory_order_relaxed);
}
