// The audio device the engine actually runs on: one playback device
// (required) and at most one capture device, with the three audio threads of
// the program:
//   output  (CPU 3, SCHED_FIFO 49): asks the callback for one period of float
//           audio, converts it to interleaved S32 and writes it; counts the
//           blocks that were ready later than a period after the device took
//           the previous one, and the xruns, as missed deadlines;
//   input   (CPU 2, SCHED_FIFO 49): reads, converts and hands captured audio
//           to the callback;
//   watcher (CPU 2, SCHED_FIFO 10): every second, re-opens and restarts the
//           devices after an audio thread has given up on its device.
// Optionally the output is upsampled to 96000 Hz through a kiv::Resampler.
//
// Owner: the device manager. Control operations run on the main thread and
// stop the audio threads before they touch a device. The streaming loops
// allocate nothing and take no lock: buffers are made before a thread starts.
// Nothing thrown by the callback ends a thread: the thread edge catches it,
// logs once, plays silence for that block and goes on.
#pragma once

#include "Rovuve/Audio/Host/ALSADevice.h"
#include "Rovuve/Audio/Host/kivCombinedDevice.h"

#include "Rovuve/Audio/Resampler.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ALSACombinedDevice : public kivCombinedDevice
{
public:
    static constexpr uint32_t kUpsamplingRate = 96000;
    static constexpr double kSampleScale = 2147483647.5;
    static constexpr int kOutputCpu = 3;
    static constexpr int kInputCpu = 2;
    static constexpr int kWatcherCpu = 2;
    static constexpr int kAudioPriority = 49;
    static constexpr int kWatcherPriority = 10;
    static constexpr int kMaxInputXruns = 100;

    // Starts the watcher thread at once.
    explicit ALSACombinedDevice(kivDeviceCallback* callback);
    ~ALSACombinedDevice() override;

    std::vector<uint32_t> getSupportedSampleRates() const override;
    std::vector<uint32_t> getSupportedUpsamplingRates() const override { return {kUpsamplingRate}; }
    std::vector<uint32_t> getSupportedBufferSizes() const override;
    bool hasDevice(const kivDevice* device) const override;
    uint32_t getSampleRate() const override { return m_sampleRate; }
    bool setSampleRate(uint32_t rate) override;
    bool setUpsamplingRate(uint32_t rate) override;
    bool setBufferSize(uint32_t frames) override;
    // Control thread: the output keeps `blocks` blocks (0 to
    // ALSADevice::kMaxPeriodsAhead) rendered ahead of the one the card plays,
    // through that many more periods of buffer. Each adds a period of
    // latency and a period by which a block may come late without a miss:
    // a machine that takes the audio thread's CPU away for a while (another
    // virtual machine's turn) then costs no click. False without an output
    // or when the card refuses the buffer.
    bool setOutputBlocksAhead(unsigned blocks);
    unsigned outputBlocksAhead() const;
    bool start() override;
    void stop() override;
    bool addDevice(const kiv::refptr<kivDevice>& device, bool makeCurrent) override;
    bool removeDevice(const kiv::refptr<kivDevice>& device) override;

    kiv::refptr<ALSAOutDevice> outputDevice() const { return m_outputDevice; }
    kiv::refptr<ALSAInDevice> inputDevice() const { return m_inputDevice; }
    bool outputRunning() const { return m_outputRunning.load(); }
    bool inputRunning() const { return m_inputRunning.load(); }
    bool hasResampler() const { return m_resampler != nullptr; }
    uint32_t upsamplingRate() const { return m_upsamplingRate; }
    uint32_t inputChannels() const { return m_inputChannels; }
    uint32_t outputChannels() const { return m_outputChannels; }
    uint32_t framesPerBuffer() const { return m_framesPerBuffer; }
    // Blocks the output thread delivered late plus xruns, since construction.
    // A block is late when it is ready more than one period after the device
    // took the previous one, plus what the blocks kept ahead still hold.
    uint64_t missedDeadlines() const { return m_missedDeadlines.load(std::memory_order_relaxed); }

    // Timings the unit fixes; tests shorten them.
    void setWatcherPeriod(std::chrono::milliseconds period) { m_watcherPeriod = period; }
    void setInputStartDelay(std::chrono::milliseconds delay) { m_inputStartDelay = delay; }

    static void setupThread(int cpu, int priority);
    // AUDIO THREAD: float to S32 with truncation toward zero and saturation.
    static int32_t toS32(float sample);

private:
    void processOutput();
    void processInput();
    void processWatcher();
    void allocateBuffers();
    void freeBuffers();
    // AUDIO THREAD: one call of the callback behind the thread edge.
    void renderOutput(float** buffers, uint32_t channels, uint32_t frames, bool& reported);
    bool sleepUnless(const std::atomic<bool>& flag, std::chrono::milliseconds total) const;
    // AUDIO THREAD (output)
    void deadlineMissed();

    kivDeviceCallback* m_callback;
    std::unique_ptr<kiv::Resampler> m_resampler;
    std::thread m_outputThread, m_inputThread, m_watcherThread;
    std::atomic<bool> m_stopOutput{false}, m_stopInput{false}, m_stopWatcher{false};
    uint32_t m_framesPerBuffer = 0;
    uint32_t m_inputChannels = 0;
    uint32_t m_outputChannels = 0;
    std::vector<std::vector<float>> m_inputStorage, m_outputStorage;
    std::vector<float*> m_inputBuffers, m_outputBuffers;
    kiv::refptr<ALSAInDevice> m_inputDevice;
    kiv::refptr<ALSAOutDevice> m_outputDevice;
    int m_inputXrunCount = 0;
    std::atomic<bool> m_outputRunning{false}, m_inputRunning{false};
    std::atomic<uint64_t> m_missedDeadlines{0};
    // Set by a thread as its first action and never cleared by it, so start()
    // cannot miss a thread that failed at once.
    std::atomic<bool> m_outputStarted{false}, m_inputStarted{false};
    // Serialises the main thread's control operations with the watcher's
    // restarts. Never taken by the output or input thread.
    std::recursive_mutex m_controlMutex;
    uint32_t m_sampleRate = 44100;
    uint32_t m_upsamplingRate = 44100;
    std::chrono::milliseconds m_watcherPeriod{1000};
    std::chrono::milliseconds m_inputStartDelay{5000};
};
