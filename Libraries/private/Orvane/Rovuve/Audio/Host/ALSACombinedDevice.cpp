#include "Rovuve/Audio/Host/ALSACombinedDevice.h"

#include "Rovuve/Audio/Host/AudioHostLogging.h"

#include "kivUtils/BlockTrace.h"
#include "kivUtils/platform/Scheduling.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <pthread.h>

namespace {

// How often the controlling side looks at a thread's running flag. Short, so
// that start and stop answer quickly; the threads answer within one period.
constexpr std::chrono::milliseconds kFlagPoll{10};
constexpr std::chrono::milliseconds kSleepSlice{10};
constexpr const char* kRenderTimesArgument = "-showEngineRenderTimes";
constexpr int64_t kRenderStatsEvery = 1000;

// Render-time statistics of the timed upsampling source (process-wide).
int64_t g_renderTotalNs = 0;
int64_t g_renderMaxNs = 0;
int64_t g_renderCalls = 0;

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void pollUntilClear(const std::atomic<bool>& flag)
{
    while (flag.load())
        std::this_thread::sleep_for(kFlagPoll);
}

} // namespace

ALSACombinedDevice::ALSACombinedDevice(kivDeviceCallback* callback) : m_callback(callback)
{
    m_watcherThread = std::thread([this] { processWatcher(); });
}

ALSACombinedDevice::~ALSACombinedDevice()
{
    m_stopWatcher = true;
    pollUntilClear(m_stopWatcher);
    if (m_watcherThread.joinable())
        m_watcherThread.join();
    if (isRunning())
        stop();
    freeBuffers();
    m_inputDevice.reset();
    m_outputDevice.reset();
    m_resampler.reset();
}

std::vector<uint32_t> ALSACombinedDevice::getSupportedSampleRates() const
{
    return m_outputDevice ? m_outputDevice->getSupportedSampleRates() : std::vector<uint32_t>{};
}

std::vector<uint32_t> ALSACombinedDevice::getSupportedBufferSizes() const
{
    return m_outputDevice ? m_outputDevice->getSupportedBufferSizes() : std::vector<uint32_t>{};
}

bool ALSACombinedDevice::hasDevice(const kivDevice* device) const
{
    if (!device)
        return false;
    const auto all = devices();
    // The capture and playback devices of a card carry the same name; only
    // one of the same direction is the same device.
    return std::any_of(all.begin(), all.end(), [&](const auto& d) {
        return d->getName() == device->getName() && d->getType() == device->getType();
    });
}

bool ALSACombinedDevice::addDevice(const kiv::refptr<kivDevice>& device, bool makeCurrent)
{
    auto* alsa = dynamic_cast<ALSADevice*>(device.get());
    if (!alsa)
        return false;
    std::lock_guard lock(m_controlMutex);
    // The device a new one replaces leaves the member list too: otherwise it
    // would still be started with the others and would still count as the
    // running device when the user selects it again.
    kiv::refptr<kivDevice> replaced;
    if (alsa->getType() == kivDevice::AudioInput && m_inputDevice.get() != alsa)
        replaced = m_inputDevice;
    else if (alsa->getType() == kivDevice::AudioOutput && m_outputDevice.get() != alsa)
        replaced = m_outputDevice;
    const bool wasRunning = isRunning();
    if (replaced) {
        if (wasRunning)
            stop();
        baseRemoveDevice(replaced);
    }
    if (alsa->getType() == kivDevice::AudioInput)
        m_inputDevice = kiv::refptr<ALSAInDevice>(static_cast<ALSAInDevice*>(alsa));
    else if (alsa->getType() == kivDevice::AudioOutput)
        m_outputDevice = kiv::refptr<ALSAOutDevice>(static_cast<ALSAOutDevice*>(alsa));
    const bool added = baseAddDevice(device);
    if (makeCurrent)
        setCurrentDevice(device);
    if (replaced && wasRunning && !isRunning())
        start();
    return added;
}

bool ALSACombinedDevice::removeDevice(const kiv::refptr<kivDevice>& device)
{
    if (m_inputDevice.get() == device.get())
        m_inputDevice.reset();
    if (m_outputDevice.get() == device.get())
        m_outputDevice.reset();
    return baseRemoveDevice(device);
}

void ALSACombinedDevice::allocateBuffers()
{
    freeBuffers();
    m_inputStorage.assign(m_inputChannels, std::vector<float>(m_framesPerBuffer, 0.0f));
    m_outputStorage.assign(m_outputChannels, std::vector<float>(m_framesPerBuffer, 0.0f));
    for (auto& c : m_inputStorage)
        m_inputBuffers.push_back(c.data());
    for (auto& c : m_outputStorage)
        m_outputBuffers.push_back(c.data());
}

void ALSACombinedDevice::freeBuffers()
{
    m_inputBuffers.clear();
    m_outputBuffers.clear();
    m_inputStorage.clear();
    m_outputStorage.clear();
}

bool ALSACombinedDevice::start()
{
    std::lock_guard lock(m_controlMutex);
    if (isRunning())
        stop();
    if (!m_outputDevice)
        return false;
    if (m_inputDevice)
        m_inputDevice->init();
    m_outputDevice->init();
    m_stopOutput = false;
    m_stopInput = false;
    m_framesPerBuffer = uint32_t(m_outputDevice->bufferFrames());
    m_outputChannels = m_outputDevice->getNumChannels();
    m_inputChannels = m_inputDevice && m_inputDevice->getNumChannels() > 0 ? m_inputDevice->getNumChannels()
                                                                          : m_outputChannels;
    allocateBuffers();
    if (isRunning())
        return false;
    baseStart();
    m_outputStarted = false;
    m_outputThread = std::thread([this] { processOutput(); });
    while (!m_outputStarted.load())
        std::this_thread::sleep_for(kFlagPoll);
    if (!m_inputDevice)
        return true;
    m_inputStarted = false;
    m_inputThread = std::thread([this] { processInput(); });
    while (!m_inputStarted.load())
        std::this_thread::sleep_for(kFlagPoll);
    return true;
}

void ALSACombinedDevice::stop()
{
    std::lock_guard lock(m_controlMutex);
    if (!isRunning())
        return;
    if (m_outputRunning) {
        m_stopOutput = true;
        pollUntilClear(m_stopOutput);
    }
    if (m_outputThread.joinable())
        m_outputThread.join();
    if (m_inputRunning) {
        m_stopInput = true;
        pollUntilClear(m_stopInput);
    }
    if (m_inputThread.joinable())
        m_inputThread.join();
    freeBuffers();
    baseStop();
}

void ALSACombinedDevice::setupThread(int cpu, int priority)
{
    // The scheduling layer decides what a refused request means here: fatal
    // on the unit, a warning and a fallback elsewhere.
    kiv::platform::pinCurrentThread(cpu);
    qCInfo(lcAlsa) << Q_FUNC_INFO << "AUDIO THREAD: CPU Affinity set to:" << cpu;
    kiv::platform::applySchedulingLevel(pthread_self(), priority);
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        qCCritical(lcAlsa) << Q_FUNC_INFO << "Failed to get thread scheduling policy.";
        return;
    }
    const char* name = policy == SCHED_FIFO ? "SCHED_FIFO" : policy == SCHED_RR ? "SCHED_RR" : policy == SCHED_OTHER ? "SCHED_OTHER" : "???";
    qCInfo(lcAlsa) << Q_FUNC_INFO << "AUDIO THREAD: Policy: " << name << ", priority: " << param.sched_priority;
}

int32_t ALSACombinedDevice::toS32(float sample)
{
    const double v = double(sample) * kSampleScale;
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// AUDIO THREAD
void ALSACombinedDevice::renderOutput(float** buffers, uint32_t channels, uint32_t frames, bool& reported)
{
    try {
        if (m_resampler)
            m_resampler->processFloat(buffers);
        else if (m_callback)
            m_callback->processAudio(nullptr, 0, nullptr, int32_t(channels), buffers, int32_t(frames));
    } catch (const std::exception& e) {
        if (!reported)
            qCCritical(lcAlsa) << Q_FUNC_INFO << "audio callback threw:" << e.what();
        reported = true;
        for (uint32_t ch = 0; ch < channels; ++ch)
            std::fill_n(buffers[ch], frames, 0.0f);
    } catch (...) {
        if (!reported)
            qCCritical(lcAlsa) << Q_FUNC_INFO << "audio callback threw";
        reported = true;
        for (uint32_t ch = 0; ch < channels; ++ch)
            std::fill_n(buffers[ch], frames, 0.0f);
    }
}

// AUDIO THREAD (output)
void ALSACombinedDevice::deadlineMissed()
{
    m_missedDeadlines.fetch_add(1, std::memory_order_relaxed);
    if (m_callback)
        m_callback->outputDeadlineMissed();
}

// AUDIO THREAD (output)
void ALSACombinedDevice::processOutput()
{
    m_outputRunning = true;
    m_outputStarted = true;
    kiv::refptr<ALSAOutDevice> device = m_outputDevice;
    const uint32_t frames = device->getBufferSize();
    const uint32_t channels = m_outputChannels;
    std::vector<int32_t> interleaved(std::size_t(channels) * frames, 0);
    setupThread(kOutputCpu, kAudioPriority);
    device->prepare();
    device->start();
    kivAlsa::AlsaApi& api = device->api();
    bool failed = false;
    bool reported = false;
    // The period can be longer than the channel buffers when the device
    // granted another size than asked; never render past them.
    const uint32_t renderFrames = std::min(frames, m_framesPerBuffer);
    // A block must be ready within one period of the device taking the
    // previous one: with two periods of buffer, that is when it runs dry.
    // Each block kept ahead adds a period of room, which a late block uses
    // up and the next blocks, ready early, win back (the card takes a block
    // only once it has played one).
    const uint32_t deviceRate = device->getSampleRate() > 0 ? device->getSampleRate() : m_sampleRate;
    const auto period = std::chrono::nanoseconds(int64_t(1e9 * double(frames) / double(deviceRate)));
    const auto mostRoom = period * (1 + device->periodsAhead());
    kiv::BlockTrace& trace = kiv::BlockTrace::instance();

    while (!m_stopOutput.load()) {
        if (!device->prepare()) {
            qCCritical(lcAlsa) << Q_FUNC_INFO << "not able to prepare the device";
            failed = true;
            break;
        }
        std::fill(interleaved.begin(), interleaved.end(), 0);
        bool prefillFailed = false;
        if (frames <= device->bufferFrames()) {
            const unsigned long periods = device->bufferFrames() / frames;
            for (unsigned long i = 0; i < periods; ++i) {
                if (api.writei(device->pcm(), interleaved.data(), frames) < 0) {
                    prefillFailed = true;
                    break;
                }
            }
        }
        if (prefillFailed) {
            qCCritical(lcAlsa) << Q_FUNC_INFO << "prewrite failed";
            failed = true;
            break;
        }
        if (!device->start()) {
            qCCritical(lcAlsa) << Q_FUNC_INFO << "not able to start device";
            failed = true;
            break;
        }
        // Streaming: nothing below allocates or locks.
        auto taken = std::chrono::steady_clock::now();
        auto room = mostRoom;
        while (!m_stopOutput.load()) {
            if (api.avail(device->pcm()) < 0) {
                qCWarning(lcAlsa) << Q_FUNC_INFO << "xrun availableFrames";
                deadlineMissed();
                break;
            }
            renderOutput(m_outputBuffers.data(), channels, renderFrames, reported);
            for (uint32_t i = 0; i < renderFrames; ++i)
                for (uint32_t k = 0; k < channels; ++k)
                    interleaved[std::size_t(i) * channels + k] = toS32(m_outputBuffers[k][i]);
            const auto took = std::chrono::steady_clock::now() - taken;
            if (took > room) {
                deadlineMissed();
                // The card ran dry: what was ahead is gone.
                room = period;
            } else {
                room = std::min<std::chrono::nanoseconds>(room - took + period, mostRoom);
            }
            if (api.writei(device->pcm(), interleaved.data(), frames) < 0) {
                qCWarning(lcAlsa) << Q_FUNC_INFO << "xrun write";
                deadlineMissed();
                break;
            }
            trace.markWritten();
            taken = std::chrono::steady_clock::now();
        }
    }

    if (failed)
        device->failed = true;
    m_outputRunning = false;
    m_stopOutput = false;
}

// AUDIO THREAD (input)
void ALSACombinedDevice::processInput()
{
    m_inputRunning = true;
    m_inputStarted = true;
    if (sleepUnless(m_stopInput, m_inputStartDelay)) {
        m_inputRunning = false;
        m_stopInput = false;
        return;
    }
    kiv::refptr<ALSAInDevice> device = m_inputDevice;
    if (!device) {
        qCCritical(lcAlsa) << Q_FUNC_INFO << "No input device; returning...";
        m_inputRunning = false;
        return;
    }
    m_inputXrunCount = 0;
    const uint32_t frames = device->getBufferSize();
    const uint32_t channels = m_inputChannels;
    std::vector<int32_t> interleaved(std::size_t(channels) * frames, 0);
    setupThread(kInputCpu, kAudioPriority);
    device->prepare();
    kivAlsa::AlsaApi& api = device->api();
    bool failed = false;
    bool reported = false;

    while (!m_stopInput.load()) {
        if (m_inputXrunCount > kMaxInputXruns) {
            qCWarning(lcAlsa) << Q_FUNC_INFO << "XRun occures 100 times; stopping()";
            failed = true;
            break;
        }
        device->prepare();
        std::fill(interleaved.begin(), interleaved.end(), 0);
        if (!device->start()) {
            failed = true;
            break;
        }
        while (!m_stopInput.load()) {
            const long n = api.readi(device->pcm(), interleaved.data(), frames);
            if (n < 0) {
                qCWarning(lcAlsa) << Q_FUNC_INFO << "xrun read";
                ++m_inputXrunCount;
                break;
            }
            if (uint32_t(n) > m_framesPerBuffer || uint32_t(n) > frames) {
                qCWarning(lcAlsa) << Q_FUNC_INFO << "read more frames than expected; expected:" << m_framesPerBuffer
                                  << "read:" << n;
                break;
            }
            for (long i = 0; i < n; ++i)
                for (uint32_t k = 0; k < channels; ++k)
                    m_inputBuffers[k][i] = float(double(interleaved[std::size_t(i) * channels + k]) / kSampleScale);
            m_inputXrunCount = 0;
            try {
                if (m_callback)
                    m_callback->processAudio(nullptr, int32_t(channels), m_inputBuffers.data(), 0, nullptr, int32_t(n));
            } catch (...) {
                if (!reported)
                    qCCritical(lcAlsa) << Q_FUNC_INFO << "audio callback threw";
                reported = true;
            }
        }
    }

    if (failed) {
        device->failed = true;
        m_inputXrunCount = 0;
    }
    m_inputRunning = false;
    m_stopInput = false;
}

bool ALSACombinedDevice::sleepUnless(const std::atomic<bool>& flag, std::chrono::milliseconds total) const
{
    const auto until = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < until) {
        if (flag.load())
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSleepSlice, until - std::chrono::steady_clock::now()));
    }
    return flag.load();
}

void ALSACombinedDevice::processWatcher()
{
    setupThread(kWatcherCpu, kWatcherPriority);
    for (;;) {
        if (m_stopWatcher.load())
            break;
        if (sleepUnless(m_stopWatcher, m_watcherPeriod))
            continue;
        if (!isRunning())
            continue;
        kiv::refptr<ALSAInDevice> in = m_inputDevice;
        kiv::refptr<ALSAOutDevice> out = m_outputDevice;
        const bool restartOut = out && !m_outputRunning && out->failed;
        const bool restartIn = in && !m_inputRunning && in->failed;
        if (restartOut)
            qCWarning(lcAlsa) << Q_FUNC_INFO << "Restarting the audio output device";
        if (restartIn)
            qCWarning(lcAlsa) << Q_FUNC_INFO << "Restarting the audio output device";
        if (!restartOut && !restartIn)
            continue;
        std::lock_guard lock(m_controlMutex);
        if (isRunning())
            stop();
        // open() closes the old handle first, so a device that failed gets a
        // fresh PCM instead of a refused second open.
        if (out) {
            out->stop();
            out->open();
            out->failed = false;
        }
        if (in) {
            in->stop();
            in->open();
            in->failed = false;
        }
        start();
    }
    m_stopWatcher = false;
}

bool ALSACombinedDevice::setBufferSize(uint32_t frames)
{
    std::lock_guard lock(m_controlMutex);
    if (!isBufferSizeSupported(frames))
        return false;
    if (frames == getBufferSize())
        return true;
    reconfigureAudioDevices([&](kivAudioDevice& d) { d.setBufferSize(frames); });
    return true;
}

bool ALSACombinedDevice::setOutputBlocksAhead(unsigned blocks)
{
    std::lock_guard lock(m_controlMutex);
    if (!m_outputDevice || blocks > ALSADevice::kMaxPeriodsAhead)
        return false;
    if (blocks == m_outputDevice->periodsAhead())
        return true;
    bool ok = true;
    reconfigureAudioDevices([&](kivAudioDevice& d) {
        if (&d == m_outputDevice.get())
            ok = m_outputDevice->setPeriodsAhead(blocks);
    });
    return ok && m_outputDevice->periodsAhead() == blocks;
}

unsigned ALSACombinedDevice::outputBlocksAhead() const
{
    return m_outputDevice ? m_outputDevice->periodsAhead() : 0;
}

bool ALSACombinedDevice::setSampleRate(uint32_t rate)
{
    std::lock_guard lock(m_controlMutex);
    if (!isSampleRateSupported(rate))
        return false;
    if (rate != m_sampleRate)
        reconfigureAudioDevices([&](kivAudioDevice& d) { d.setSampleRate(rate); });
    m_sampleRate = rate;
    if (m_resampler)
        return setUpsamplingRate(m_upsamplingRate);
    return true;
}

bool ALSACombinedDevice::setUpsamplingRate(uint32_t rate)
{
    std::lock_guard lock(m_controlMutex);
    qCWarning(lcAlsa) << Q_FUNC_INFO << "Upsampling requested:" << rate;
    if (isRunning())
        stop();
    const bool usableInput = m_inputDevice && m_inputDevice->getNumChannels() > 0;
    if (rate == kUpsamplingRate && !usableInput && m_outputDevice) {
        const bool timed = QCoreApplication::instance()
            && QCoreApplication::arguments().contains(QString::fromLatin1(kRenderTimesArgument));
        const uint32_t channels = m_outputDevice->getNumChannels();
        kivDeviceCallback* callback = m_callback;
        kiv::Resampler::Source source;
        if (timed) {
            source = [this, callback, channels](float* const* buffers, uint32_t n) {
                const int64_t t0 = nowNs();
                if (callback)
                    callback->processAudio(nullptr, 0, nullptr, int32_t(channels), const_cast<float**>(buffers), int32_t(n));
                const int64_t dt = nowNs() - t0;
                g_renderTotalNs += dt;
                g_renderMaxNs = std::max(g_renderMaxNs, dt);
                if (++g_renderCalls > kRenderStatsEvery) {
                    const float avgMs = float(g_renderTotalNs) / float(g_renderCalls) / 1000000.0f;
                    const float maxMs = float(g_renderMaxNs) / 1000000.0f;
                    const float budgetMs = m_sampleRate ? float(n) / float(m_sampleRate) * 1000.0f : 0.0f;
                    qCDebug(lcAlsa) << "T:" << avgMs << "ms" << "M:" << maxMs << "R" << budgetMs << budgetMs - maxMs;
                    g_renderTotalNs = g_renderMaxNs = g_renderCalls = 0;
                }
            };
        } else {
            source = [callback, channels](float* const* buffers, uint32_t n) {
                if (callback)
                    callback->processAudio(nullptr, 0, nullptr, int32_t(channels), const_cast<float**>(buffers), int32_t(n));
            };
        }
        m_resampler = std::make_unique<kiv::Resampler>(channels, channels, m_outputDevice->getBufferSize(),
                                                       float(m_sampleRate), float(kUpsamplingRate), std::move(source),
                                                       kiv::Resampler::FourPointClamped);
    } else {
        m_resampler.reset();
    }
    m_upsamplingRate = rate;
    baseSetSampleRate(rate);
    return start();
}
