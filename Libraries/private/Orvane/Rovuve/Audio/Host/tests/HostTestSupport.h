// Shared pieces of the device-layer tests: a fake machine and a recording
// callback. Log capture and waiting come from kivTestSupport.
#pragma once

#include "Rovuve/Audio/Host/alsa/FakeAlsaApi.h"
#include "Rovuve/Audio/Host/kivDevice.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace hosttest {

inline kivAlsa::FakePcmDevice duplex(int device, const std::string& name, unsigned channels = 2)
{
    kivAlsa::FakePcmDevice d;
    d.device = device;
    d.name = name;
    kivAlsa::FakePcmCaps caps;
    caps.channelsMin = caps.channelsMax = channels;
    d.playback = caps;
    d.capture = caps;
    return d;
}

inline kivAlsa::FakePcmDevice playbackOnly(int device, const std::string& name)
{
    kivAlsa::FakePcmDevice d = duplex(device, name);
    d.capture.reset();
    return d;
}

inline kivAlsa::FakePcmDevice captureOnly(int device, const std::string& name)
{
    kivAlsa::FakePcmDevice d = duplex(device, name);
    d.playback.reset();
    return d;
}

// Fills the outputs from a function of (channel, running frame index).
class PatternCallback : public kivDeviceCallback
{
public:
    std::function<float(int, long)> pattern = [](int, long) { return 0.0f; };
    std::atomic<long> outputCalls{0};
    std::atomic<long> inputCalls{0};
    std::atomic<long> inputFrames{0};
    std::atomic<int> lastInputChannels{0};
    std::atomic<float> lastInputSample{0.0f};
    std::atomic<long> throwOnCall{0};
    // Call number that takes sleepMs before it returns (a late block), and
    // how many calls from it on do.
    std::atomic<long> slowCall{0};
    std::atomic<long> slowCalls{1};
    std::atomic<int> sleepMs{0};
    std::atomic<long> missedDeadlines{0};
    // The kernel ids of the threads that last called, so a test can wait for
    // them to end.
    std::atomic<pid_t> outputThread{0};
    std::atomic<pid_t> inputThread{0};
    long frame = 0;

    void processAudio(void*, int32_t nIn, float** in, int32_t nOut, float** out, int32_t frames) override
    {
        if (out) {
            outputThread = gettid();
            const long call = ++outputCalls;
            if (call == throwOnCall.load())
                throw std::runtime_error("render failed");
            if (slowCall.load() > 0 && call >= slowCall.load() && call < slowCall.load() + slowCalls.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs.load()));
            for (int32_t i = 0; i < frames; ++i, ++frame)
                for (int32_t ch = 0; ch < nOut; ++ch)
                    out[ch][i] = pattern(ch, frame);
        }
        if (in) {
            inputThread = gettid();
            ++inputCalls;
            inputFrames += frames;
            lastInputChannels = nIn;
            lastInputSample = in[0][0];
        }
    }
    void processMidi(kivDevice*, int32_t, const kivMidiMessage*) override {}
    void outputDeadlineMissed() override { ++missedDeadlines; }
};

// True once the thread of the given kernel id has ended (a thread that ended
// leaves the process's task list at once, joined or not).
inline bool threadEnded(pid_t tid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(tid));
}

} // namespace hosttest
