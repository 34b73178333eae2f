#include "Rovuve/TrackData/Reader/ElastiqueReader.h"

#include "Rovuve/Loading/Streaming/SampleProviders.h"
#include "Rovuve/TrackData/Reader/RenderFaultLog.h"
#include "Rovuve/TrackData/Reader/StretchAheadWorker.h"

#include "kivUtils/BlockTrace.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace {
// Rubber Band R3 with its short window, without the pitch-consistency mode:
// synced decks are matched by their beats, and of the backings that can play
// four decks it is the one that keeps a beat's attack sharp and where the
// play head has it. R2 smears a click over about 20 ms, so that its first
// sound comes some 10 ms before the beat; R3's standard window is sharp too
// but costs three times as much and fades in over 40 ms after every jump.
// It neither allocates nor locks when the key changes (SoundTouch, cheaper
// still, recomputes a filter on the heap for every pitch change) and keeps
// the pitch within half a hertz under the pacing's drift correction.
std::atomic<TimeStretchKit::Backing> gDefaultBacking{TimeStretchKit::Backing::RubberBandR3ShortFast};

// Off until decks in beat sync stay aligned through a master's tempo change
// with the kit running ahead: they drift apart by about a kit block there.
std::atomic<bool> gDefaultRunAhead{false};

// Phase of a block whose steps run ahead on the worker.
constexpr int kPhaseInFlight = 4;
// How long the audio thread spins for a block the worker is finishing
// before it sleeps: a block's remaining work is well under this.
constexpr std::chrono::microseconds kAheadWaitSpin{500};

// The kit's smallest product of stretch and pitch values.
constexpr float kMinCombinedFactor = 0.05f;
constexpr int kKitMode = 1;

bool sameRate(double a, double b)
{
    const double d = std::fabs(a - b);
    return a == b || d <= 0x1p-52 || d <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

// Non-finite samples become silence; returns how many there were. A NaN or
// infinity handed to the kit stays in its spectral history (its median
// filters warn "NaN encountered" from then on) and comes out of it smeared
// over whole blocks; one coming out of it would reach the mix bus, where
// every deck's sum, the limiter and the meters would turn to NaN with it.
int scrub(float* const* channels, int count, int frames)
{
    int found = 0;
    for (int c = 0; c < count; ++c) {
        float* x = channels[c];
        for (int i = 0; i < frames; ++i) {
            if (!std::isfinite(x[i])) {
                x[i] = 0.0f;
                ++found;
            }
        }
    }
    return found;
}

int toFrameIndex(double position)
{
    if (!(position > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (position >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(position);
}
} // namespace

TimeStretchKit::Backing ElastiqueReader::defaultBacking()
{
    return gDefaultBacking.load(std::memory_order_relaxed);
}

void ElastiqueReader::setDefaultBacking(TimeStretchKit::Backing backing)
{
    gDefaultBacking.store(backing, std::memory_order_relaxed);
}

bool ElastiqueReader::defaultRunAhead()
{
    return gDefaultRunAhead.load(std::memory_order_relaxed);
}

void ElastiqueReader::setDefaultRunAhead(bool ahead)
{
    gDefaultRunAhead.store(ahead, std::memory_order_relaxed);
}

ElastiqueReader::ElastiqueReader(ElastiqueSampleProvider* provider, int channels, TimeStretchKit::Backing backing)
    : m_backing(backing), m_channels(std::clamp(channels, 1, kMaxChannels)), m_provider(provider)
{
    if (defaultRunAhead())
        setRunAhead(&StretchAheadWorker::shared());
}

ElastiqueReader::~ElastiqueReader()
{
    setRunAhead(nullptr);
    delete m_prepared.exchange(nullptr);
    delete m_retired.exchange(nullptr);
}

int ElastiqueReader::blockCapacityFor(int maxFrames, double rate)
{
    const float m = static_cast<float>(maxFrames);
    float block;
    if (rate < 32000.0)
        block = m / 2.0f;
    else if (rate < 64000.0)
        block = m;
    else if (rate < 128000.0)
        block = 2.0f * m;
    else if (rate < 256000.0)
        block = 4.0f * m;
    else
        block = 8.0f * m;
    return static_cast<int>((block / 2.0f) / kMinCombinedFactor) + 100;
}

std::unique_ptr<ElastiqueReader::Instance> ElastiqueReader::buildInstance(double rate, int& error) const
{
    auto instance = std::make_unique<Instance>();
    instance->kit = TimeStretchKit::create(m_backing, m_channels, static_cast<float>(rate), kKitMode,
                                           kMinCombinedFactor, error);
    if (!instance->kit)
        return nullptr;
    const int m = instance->kit->maxFramesNeeded();
    instance->maxInputFrames = m;
    // The kit may hand back as much as its own capacity at once, which for
    // low rates exceeds the block the rate alone would ask for.
    instance->blockCapacity = std::max(blockCapacityFor(m, rate), instance->kit->outputCapacity());
    instance->rate = rate;
    auto size = [this](ChannelBlock& block, int frames) {
        for (int c = 0; c < m_channels; ++c) {
            block.samples[c].assign(static_cast<std::size_t>(frames), 0.0f);
            block.pointers[c] = block.samples[c].data();
        }
        block.start = 0.0;
        block.frames = 0;
    };
    size(instance->input, m);
    size(instance->outputs[0], instance->blockCapacity);
    size(instance->outputs[1], instance->blockCapacity);
    size(instance->outputs[2], instance->blockCapacity);
    warmUp(*instance);
    return instance;
}

// The engines size some of their buffers on first use and again for each
// larger stretch value: a few blocks over the range of stretch values the
// deck sends (the smallest ratio with the largest drift correction, 0.45 / 5,
// up to eight times the input length) run here, so that the audio thread
// later finds everything allocated. Slower playing than an eighth of the
// speed may still make an engine grow its buffers.
void ElastiqueReader::warmUp(Instance& instance) const
{
    TimeStretchKit& kit = *instance.kit;
    const double rate = instance.rate;
    long frame = 0;
    auto fill = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            const float v = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * frame / rate));
            for (int c = 0; c < m_channels; ++c)
                instance.input.pointers[c][i] = v;
        }
    };
    for (const float stretch : {0.09f, 0.25f, 0.5f, 1.0f / 1.08f, 1.0f, 2.0f, 4.0f, 8.0f}) {
        kit.reset();
        float pitch = 1.0f;
        kit.setFactors(stretch, pitch, 1);
        const int preRoll = std::min(kit.preRollFrames(), instance.maxInputFrames);
        fill(preRoll);
        kit.preProcess(instance.input.pointers, preRoll, instance.outputs[0].pointers);
        for (int block = 0; block < 6; ++block) {
            const int n = std::min(kit.framesNeeded(), instance.maxInputFrames);
            fill(n);
            if (kit.processInput(instance.input.pointers, n) != 0)
                break;
            for (int step = 0; step < kit.stepCount(); ++step)
                kit.processStep();
            kit.collectOutput(instance.outputs[0].pointers);
        }
    }
    kit.reset();
    float pitch = 1.0f;
    kit.setFactors(1.0f, pitch, 1);
}

void ElastiqueReader::adopt(std::unique_ptr<Instance> instance)
{
    m_kit = std::move(instance);
    m_current = &m_kit->outputs[0];
    m_next = &m_kit->outputs[1];
    m_ahead = &m_kit->outputs[2];
}

bool ElastiqueReader::setRunAhead(StretchAheadWorker* worker)
{
    if (worker == m_aheadWorker)
        return true;
    if (m_aheadWorker) {
        // The block in flight is finished here (or its result taken), so
        // that the kit's course goes on unbroken in the audio thread's time.
        if (m_phase == kPhaseInFlight)
            takeAhead(true);
        m_aheadWorker->detach(m_aheadSlot);
        m_aheadWorker = nullptr;
        m_aheadSlot = -1;
    }
    if (!worker)
        return true;
    const int slot = worker->attach(&ElastiqueReader::runAheadJob, this);
    if (slot < 0) {
        qCWarning(lcBeatReader) << "No stretch-ahead slot left: this deck's stretcher runs in the audio block";
        return false;
    }
    m_aheadWorker = worker;
    m_aheadSlot = slot;
    return true;
}

void ElastiqueReader::runAheadJob(void* context)
{
    static_cast<ElastiqueReader*>(context)->runAheadWork();
}

// STRETCH-AHEAD WORKER, or the AUDIO THREAD that claimed the job: only the
// kit and the spare output block are touched, which nothing else does while
// the job is in flight.
void ElastiqueReader::runAheadWork()
{
    TimeStretchKit& kit = *m_kit->kit;
    m_aheadError = 0;
    m_aheadFrames = 0;
    while (m_stepsDone < m_stepsNeeded) {
        const int result = kit.processStep();
        if (result != 0) {
            m_aheadError = result;
            return;
        }
        ++m_stepsDone;
        kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitSteps);
    }
    m_aheadFrames = std::max(0, kit.collectOutput(m_ahead->pointers));
}

// AUDIO THREAD
void ElastiqueReader::postAhead()
{
    m_phase = kPhaseInFlight;
    m_aheadWorker->post(m_aheadSlot);
}

// AUDIO THREAD
bool ElastiqueReader::takeAhead(bool hurry)
{
    StretchAheadWorker& worker = *m_aheadWorker;
    if (worker.jobState(m_aheadSlot) == StretchAheadWorker::JobDone) {
        ++m_blocksAhead;
    } else {
        if (!hurry)
            return false;
        if (worker.claim(m_aheadSlot)) {
            kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitFallbacks);
            ++m_blocksInBlock;
            worker.runClaimed(m_aheadSlot);
        } else {
            kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitWaits);
            ++m_blocksWaited;
            worker.waitUntilDone(m_aheadSlot, kAheadWaitSpin);
        }
    }
    worker.release(m_aheadSlot);
    if (m_aheadError != 0) {
        fail("error during Elastique ProcessData!", m_aheadError);
        m_phase = 0;
        return true;
    }
    std::swap(m_next, m_ahead);
    m_next->frames = m_aheadFrames;
    scrubOutput(*m_next, true);
    kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitCollects);
    m_next->start = m_current->start + m_current->frames;
    m_phase = 3;
    return true;
}

// AUDIO THREAD
void ElastiqueReader::dropAhead()
{
    if (!m_aheadWorker || m_phase != kPhaseInFlight)
        return;
    StretchAheadWorker& worker = *m_aheadWorker;
    if (!worker.cancel(m_aheadSlot)) {
        if (worker.jobState(m_aheadSlot) == StretchAheadWorker::JobRunning) {
            kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitWaits);
            ++m_blocksWaited;
        }
        worker.waitUntilDone(m_aheadSlot, kAheadWaitSpin);
    }
    worker.release(m_aheadSlot);
    m_phase = 0;
}

void ElastiqueReader::selectFetch(double rate)
{
    m_fetchFunction = sameRate(rate, m_provider->sampleRate()) ? &ElastiqueReader::fetchDirect
                                                                : &ElastiqueReader::fetchResampled;
}

void ElastiqueReader::setSampleRate(double rate)
{
    if (m_kit && sameRate(rate, m_lastOutputRate))
        return;
    if (!m_kit) {
        int error = 0;
        auto instance = buildInstance(rate, error);
        if (!instance) {
            qCCritical(lcBeatReader) << "Elastique creation failed with error:" << error;
            throw std::runtime_error("Elastique creation failed");
        }
        adopt(std::move(instance));
    } else if (!m_retired.load(std::memory_order_acquire)) {
        dropAhead();
        // A reader that plays never builds a kit here: it takes the one
        // prepared off the audio thread, and without one keeps its instance
        // (only the input resampling follows the new rate).
        if (Instance* prepared = m_prepared.exchange(nullptr, std::memory_order_acq_rel)) {
            if (sameRate(prepared->rate, rate)) {
                Instance* former = m_kit.release();
                adopt(std::unique_ptr<Instance>(prepared));
                m_retired.store(former, std::memory_order_release);
            } else {
                m_retired.store(prepared, std::memory_order_release);
            }
        }
    }
    m_lastOutputRate = rate;
    selectFetch(rate);
    reset(0.0);
}

bool ElastiqueReader::prepareSampleRate(double rate)
{
    collectRetired();
    int error = 0;
    auto instance = buildInstance(rate, error);
    if (!instance) {
        qCCritical(lcBeatReader) << "Elastique creation failed with error:" << error;
        return false;
    }
    delete m_prepared.exchange(instance.release(), std::memory_order_acq_rel);
    return true;
}

void ElastiqueReader::collectRetired()
{
    delete m_retired.exchange(nullptr, std::memory_order_acq_rel);
}

// AUDIO THREAD
void ElastiqueReader::fail(const char* message, long code)
{
    if (m_fault)
        return;
    m_fault = message;
    if (m_faultLog)
        m_faultLog->record(message, code);
}

// AUDIO THREAD
void ElastiqueReader::clearFault()
{
    m_fault = nullptr;
}

// AUDIO THREAD
void ElastiqueReader::reset(double t)
{
    if (!m_kit) {
        fail("no time-stretching kit for the output rate");
        return;
    }
    dropAhead();
    TimeStretchKit& kit = *m_kit->kit;
    kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitResets);
    kit.reset();
    m_restartPending = false;
    ratio = 1.0;
    correction = 1.0;
    m_lastSentPitch = 1.0f;
    m_framesSinceFactors = 0;
    m_inputStart = t - 2.0;
    applyRatio();
    updateFactors(true);
    m_factorUpdate = &ElastiqueReader::noFactorUpdate;

    const int n = kit.preRollFrames();
    if (n > m_kit->maxInputFrames) {
        fail("Buffer too big");
        return;
    }
    (this->*m_fetchFunction)(n, toFrameIndex(t - 2.0));
    if (m_fault)
        return;
    const int k = kit.preProcess(m_kit->input.pointers, n, m_current->pointers);
    const double start = (t - 2.0) * ratio;
    m_current->frames = std::max(0, k);
    // A fresh kit given finite input: nothing to restart for.
    scrubOutput(*m_current, false);
    m_current->start = start;
    m_next->frames = 0;
    m_next->start = start + m_current->frames;
    m_stepsNeeded = m_stepsDone = 0;
    m_framesPerStep = m_collectAt = m_budget = 0.0;
    outputPosition = start + 1.0;
    m_phase = 0;
}

// AUDIO THREAD
void ElastiqueReader::applyRatio()
{
    if (requestedRatio == ratio)
        return;
    const double b = outputPosition * requestedRatio / ratio;
    const double shift = b - outputPosition;
    if (m_current) {
        m_current->start += shift;
        m_next->start += shift;
    }
    m_collectAt += shift;
    outputPosition = b;
    alignBlocks(b - std::trunc(b));
    ratio = requestedRatio;
}

// AUDIO THREAD
void ElastiqueReader::alignBlocks(double fraction)
{
    if (!m_current)
        return;
    m_current->start = std::trunc(m_current->start) + fraction;
    m_next->start = std::trunc(m_next->start) + fraction;
}

// AUDIO THREAD
void ElastiqueReader::step()
{
    if (m_restartPending && !m_fault) {
        // Where the fader reads next, in its own units.
        reset((outputPosition + 1.0) / ratio);
        m_restartPending = false;
    }
    advance(false);
    // The play head has reached the end of what the current block holds
    // (right after a reset, or when the kit gave a short block): a late block
    // is worse than a busy one, so the next is made now instead of paced,
    // within a bound so that a kit that gives nothing cannot hold the thread.
    for (int round = 0; round < kCatchUpPhases && !m_fault && isStarving(); ++round) {
        kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitCatchUps);
        advance(true);
    }
}

bool ElastiqueReader::isStarving() const
{
    return m_current && outputPosition + 1.0 >= m_current->start + m_current->frames;
}

// AUDIO THREAD
void ElastiqueReader::advance(bool hurry)
{
    if (m_fault)
        return;
    if (!m_kit) {
        fail("no time-stretching kit for the output rate");
        return;
    }
    TimeStretchKit& kit = *m_kit->kit;
    switch (m_phase) {
    case 0: {
        ChannelBlock& input = m_kit->input;
        const int k = kit.frameCounter();
        if (k >= kFactorIntervalFrames) {
            if (input.frames > 0) {
                const int drift = static_cast<int>((m_current->frames + m_current->start)
                                                   - static_cast<int>(k + m_inputStart) * ratio);
                const int tolerance = static_cast<int>(m_provider->sampleRate() / 44100.0 * 5.0);
                if (std::abs(drift) > tolerance)
                    correction = std::clamp((0.1 * drift + input.frames) / input.frames, 0.5, 5.0);
                else
                    correction = 1.0;
            } else {
                correction = 1.0;
            }
        }
        (this->*m_factorUpdate)(false);
        m_factorUpdate = &ElastiqueReader::updateFactors;
        const int n = kit.framesNeeded();
        if (n > 0) {
            (this->*m_fetchFunction)(n, toFrameIndex(input.start + input.frames));
            if (m_fault)
                return;
        }
        const int result = kit.processInput(input.pointers, n);
        if (result != 0) {
            // Retried with the next frame.
            if (m_faultLog)
                m_faultLog->record("ProcessData(...) error: ", result);
            return;
        }
        const int d = m_current->frames >= 1 ? m_current->frames
                                             : static_cast<int>(input.frames * m_lastSentRatio);
        m_budget = 0.95 * d;
        m_stepsNeeded = kit.stepCount();
        m_stepsDone = 0;
        m_framesPerStep = m_budget / (m_stepsNeeded + 2);
        m_phase = 1;
        break;
    }
    case 1: {
        if (m_aheadWorker) {
            postAhead();
            break;
        }
        int due = m_stepsNeeded;
        // A block without output to pace by runs its steps at once.
        if (m_framesPerStep > 0.0 && !hurry) {
            const double at = (outputPosition + 1.0 - m_current->start) / m_framesPerStep + 0.5;
            due = at > 0.0 ? static_cast<int>(std::min(at, static_cast<double>(INT_MAX))) : 0;
        }
        if (m_stepsNeeded <= 0)
            due = 0;
        while (m_stepsDone < due && m_stepsDone < m_stepsNeeded) {
            const int result = kit.processStep();
            if (result != 0) {
                fail("error during Elastique ProcessData!", result);
                return;
            }
            ++m_stepsDone;
            kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitSteps);
        }
        if (m_stepsDone >= m_stepsNeeded) {
            m_collectAt = outputPosition + 1.0 + m_framesPerStep;
            m_phase = 2;
        }
        break;
    }
    case 2:
        if (hurry || m_collectAt <= outputPosition + 1.0) {
            m_next->frames = std::max(0, kit.collectOutput(m_next->pointers));
            scrubOutput(*m_next, true);
            kiv::BlockTrace::instance().noteKit(kiv::BlockTrace::KitCollects);
            m_next->start = m_current->start + m_current->frames;
            m_phase = 3;
        }
        break;
    case 3:
        if (std::trunc(m_next->start) <= std::trunc(outputPosition + 1.0)) {
            std::swap(m_current, m_next);
            m_phase = 0;
        }
        break;
    case kPhaseInFlight:
        takeAhead(hurry);
        break;
    }
}

// AUDIO THREAD
void ElastiqueReader::sampleAt(float* out, int channel, double position) const
{
    *out = 0.0f;
    if (!m_current)
        return;
    const double frame = std::trunc(position);
    for (const ChannelBlock* block : {m_current, m_next}) {
        if (block->frames <= 0)
            continue;
        const double first = std::trunc(block->start);
        if (frame >= first && frame <= block->start + block->frames - 1) {
            const int index = std::clamp(toFrameIndex(frame - first), 0, block->frames - 1);
            *out = block->samples[channel][static_cast<std::size_t>(index)];
            return;
        }
    }
}

// AUDIO THREAD
float ElastiqueReader::currentSample(int channel, double position) const
{
    if (!m_current || m_current->frames <= 0)
        return 0.0f;
    const int index = std::clamp(toFrameIndex(std::trunc(position) - std::trunc(m_current->start)), 0,
                                 m_current->frames - 1);
    return m_current->samples[channel][static_cast<std::size_t>(index)];
}

// AUDIO THREAD
void ElastiqueReader::fetchDirect(int count, int start)
{
    if (count > m_kit->maxInputFrames) {
        fail("Trying to fetch too many samples");
        return;
    }
    ChannelBlock& input = m_kit->input;
    m_provider->readBlock(input.pointers, m_channels, start, count);
    input.frames = count;
    input.start = start;
    scrubInput(count);
}

// AUDIO THREAD
void ElastiqueReader::fetchResampled(int count, int start)
{
    if (count > m_kit->maxInputFrames) {
        fail("Trying to fetch too many samples");
        return;
    }
    ChannelBlock& input = m_kit->input;
    const double step = m_provider->sampleRate() / m_lastOutputRate;
    for (int c = 0; c < m_channels; ++c)
        input.pointers[c] = input.samples[c].data();
    double position = start * step;
    float frame[kMaxChannels] = {};
    for (int i = 0; i < count; ++i) {
        m_provider->readInterpolated(m_channels, frame, position);
        input.pointers[0][i] = frame[0];
        if (m_channels > 1)
            input.pointers[1][i] = frame[1];
        position += step;
    }
    input.start = start;
    input.frames = count;
    scrubInput(count);
}

// AUDIO THREAD
void ElastiqueReader::scrubInput(int frames)
{
    if (scrub(m_kit->input.pointers, m_channels, std::max(0, frames)) > 0 && m_faultLog)
        m_faultLog->record("non-finite source samples played as silence");
}

// AUDIO THREAD: the kit's output in block; a kit that gave a non-finite
// sample holds it in its state, so it starts afresh where the play head is.
void ElastiqueReader::scrubOutput(ChannelBlock& block, bool restart)
{
    if (scrub(block.pointers, m_channels, block.frames) == 0)
        return;
    if (m_faultLog)
        m_faultLog->record("non-finite time-stretched samples played as silence");
    m_restartPending = restart;
}

// AUDIO THREAD
void ElastiqueReader::updateFactors(bool force)
{
    if (!force && m_framesSinceFactors < kFactorIntervalFrames)
        return;
    const float s = static_cast<float>(ratio / correction);
    m_sentRatio = s;
    if (!force && s == m_lastSentRatio && pitchFactor == m_lastSentPitch)
        return;
    m_lastSentPitch = pitchFactor;
    m_framesSinceFactors = 0;
    float v = pitchFactor;
    if (s * v < kMinCombinedFactor)
        v = (kMinCombinedFactor / (s * v)) * 1.02f * v;
    m_lastSentValues[0] = s;
    m_lastSentValues[1] = v;
    m_kit->kit->setFactors(s, v, 1);
    m_lastSentRatio = m_sentRatio;
}
