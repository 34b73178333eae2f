// One ALSA PCM endpoint of a sound card in one direction: ALSAOutDevice plays,
// ALSAInDevice captures. Opened by the enumeration to learn what the hardware
// accepts, configured for interleaved signed 32-bit samples with a ring of two
// periods, and driven by the combined device's audio threads.
//
// Threads: created, opened and reconfigured on the main thread; afterwards
// its PCM is driven by one audio thread of the combined device at a time. The
// combined device stops its threads before it reconfigures a device. Reaches
// ALSA only through the kivAlsa::AlsaApi seam. Nothing is thrown to callers.
#pragma once

#include "Rovuve/Audio/Host/alsa/AlsaApi.h"
#include "Rovuve/Audio/Host/kivDevice.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct ALSADeviceInfo {
    std::string name;
    std::string deviceId;
    std::string reserved;
    std::vector<int32_t> formats;
    std::vector<uint32_t> rates;
    unsigned long bufferSizeMin = 0;
    unsigned long bufferSizeMax = 0;
    unsigned long periodSizeMin = 0;
    unsigned long periodSizeMax = 0;
    uint32_t channelsMin = 0;
    uint32_t channelsMax = 0;

    // Throws the error code of the first ALSA call that fails.
    void fill(kivAlsa::AlsaApi& api, kivAlsa::Pcm* pcm);
};

class ALSADevice : public kivAudioDevice
{
public:
    static constexpr uint32_t kDefaultSampleRate = 44100;
    static constexpr unsigned long kDefaultPeriodFrames = 256;
    static constexpr unsigned long kDefaultBufferFrames = 512;
    static constexpr unsigned kPeriodsPerBuffer = 2;
    static constexpr unsigned kMaxPeriodsAhead = 2;

    ALSADevice(const std::string& name, const std::string& deviceId, kivDevice::Type type,
               std::shared_ptr<kivAlsa::AlsaApi> api = kivAlsa::currentApi());
    ~ALSADevice() override;

    std::string getName() const override { return m_name; }
    std::string getDeviceId() const override { return m_deviceId; }
    int32_t getType() const override { return m_type; }
    uint32_t getNumChannels() const override { return m_info.channelsMax; }
    uint32_t getSampleRate() const override { return m_sampleRate; }
    uint32_t getBufferSize() const override { return uint32_t(m_periodFrames); }
    std::vector<uint32_t> getSupportedSampleRates() const override { return m_info.rates; }
    std::vector<uint32_t> getSupportedBufferSizes() const override;
    bool setSampleRate(uint32_t rate) override;
    bool setBufferSize(uint32_t frames) override;
    // Periods beyond kPeriodsPerBuffer that the buffer holds: an output kept
    // that many blocks ahead of the one playing. Re-initialises the device;
    // false above kMaxPeriodsAhead or when the device refuses.
    bool setPeriodsAhead(unsigned periods);
    unsigned periodsAhead() const { return m_periodsAhead; }
    bool start() override;
    void stop() override;
    bool isDefaultDevice() const override { return m_isDefault; }
    void setIsDefaultDevice(bool on) override;

    // Closes a PCM it may still hold, then opens it afresh.
    bool open();
    bool init();
    bool prepare();
    bool ConfigureHwParams(uint32_t rate, unsigned long bufferFrames, unsigned long periodFrames);
    bool ConfigureSwParams();
    void checkState();
    void close();

    int32_t stream() const { return m_stream; }
    bool isOpen() const { return m_pcm != nullptr; }
    bool isConfigured() const { return m_configured; }
    bool isRunning() const { return m_running.load(); }
    const ALSADeviceInfo& info() const { return m_info; }

    // Used directly by the combined device's threads.
    kivAlsa::AlsaApi& api() const { return *m_api; }
    kivAlsa::Pcm* pcm() const { return m_pcm; }
    unsigned long periodFrames() const { return m_periodFrames; }
    unsigned long bufferFrames() const { return m_bufferFrames; }
    std::atomic<bool> failed{false};
    std::atomic<bool> initThrew{false};

private:
    std::shared_ptr<kivAlsa::AlsaApi> m_api;
    std::string m_name;
    std::string m_deviceId;
    int32_t m_type;
    int32_t m_stream;
    uint32_t m_sampleRate = kDefaultSampleRate;
    bool m_isDefault = false;
    std::atomic<bool> m_running{false};
    ALSADeviceInfo m_info;
    bool m_configured = false;
    kivAlsa::Pcm* m_pcm = nullptr;
    unsigned long m_periodFrames = kDefaultPeriodFrames;
    unsigned long m_bufferFrames = kDefaultBufferFrames;
    unsigned m_periodsAhead = 0;
};

class ALSAOutDevice : public ALSADevice
{
public:
    ALSAOutDevice(const std::string& name, const std::string& deviceId,
                  std::shared_ptr<kivAlsa::AlsaApi> api = kivAlsa::currentApi())
        : ALSADevice(name, deviceId, kivDevice::AudioOutput, std::move(api))
    {
    }
};

class ALSAInDevice : public ALSADevice
{
public:
    ALSAInDevice(const std::string& name, const std::string& deviceId,
                 std::shared_ptr<kivAlsa::AlsaApi> api = kivAlsa::currentApi())
        : ALSADevice(name, deviceId, kivDevice::AudioInput, std::move(api))
    {
    }
};
