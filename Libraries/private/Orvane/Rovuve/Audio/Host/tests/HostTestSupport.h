// Shared pieces of the device-layer tests: a fake machine, a log catcher and
// a recording callback.
#pragma once

#include "Rovuve/Audio/Host/alsa/FakeAlsaApi.h"
#include "Rovuve/Audio/Host/kivDevice.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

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

// Collects every Qt log message while it exists. The messages live in
// storage of static duration, so a device thread that logs while a catcher
// goes away never touches a destroyed object.
class LogCatcher
{
public:
    LogCatcher()
    {
        std::lock_guard l(mutex());
        messagesStore().clear();
        installOnce();
        active().store(true);
    }
    ~LogCatcher() { active().store(false); }
    bool contains(const QString& text) const { return count(text) > 0; }
    int count(const QString& text) const
    {
        std::lock_guard l(mutex());
        int n = 0;
        for (const QString& m : messagesStore())
            n += m.contains(text) ? 1 : 0;
        return n;
    }
    QStringList messages() const
    {
        std::lock_guard l(mutex());
        return messagesStore();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& messagesStore()
    {
        static QStringList list;
        return list;
    }
    static std::atomic<bool>& active()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static void installOnce()
    {
        static const bool installed = [] {
            qInstallMessageHandler(&LogCatcher::handler);
            return true;
        }();
        (void)installed;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (!active().load())
            return;
        std::lock_guard l(mutex());
        messagesStore() << msg;
    }
};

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
    long frame = 0;

    void processAudio(void*, int32_t nIn, float** in, int32_t nOut, float** out, int32_t frames) override
    {
        if (out) {
            const long call = ++outputCalls;
            if (call == throwOnCall.load())
                throw std::runtime_error("render failed");
            for (int32_t i = 0; i < frames; ++i, ++frame)
                for (int32_t ch = 0; ch < nOut; ++ch)
                    out[ch][i] = pattern(ch, frame);
        }
        if (in) {
            ++inputCalls;
            inputFrames += frames;
            lastInputChannels = nIn;
            lastInputSample = in[0][0];
        }
    }
    void processMidi(kivDevice*, int32_t, const kivMidiMessage*) override {}
};

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace hosttest
