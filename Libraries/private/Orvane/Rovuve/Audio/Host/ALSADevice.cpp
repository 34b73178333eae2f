#include "Rovuve/Audio/Host/ALSADevice.h"

#include "Rovuve/Audio/Host/AudioHostLogging.h"

#include <QDebug>

#include <algorithm>

namespace {

// ALSA format codes probed: 0..24 and 31..43.
constexpr int kFormatRanges[][2] = {{0, 24}, {31, 43}};
constexpr uint32_t kProbedRates[] = {5512, 8000, 11025, 16000, 22050, 32000, 44100, 48000,
                                     64000, 88200, 96000, 176400, 192000};
// Plug-in PCMs (ALSA's null, file, plug) report no real channel bound (the
// null plug-in says 2^30); taking that as the card's width sizes every block
// buffer by it. No card of the family has more channels than this.
constexpr uint32_t kMaxChannels = 64;

constexpr uint32_t kOfferedBufferSizes[] = {32, 48, 64, 128, 256, 450, 512, 768, 1024, 2048};

const char* stateName(int state)
{
    static const char* const names[] = {"SND_PCM_STATE_OPEN",     "SND_PCM_STATE_SETUP",    "SND_PCM_STATE_PREPARED",
                                        "SND_PCM_STATE_RUNNING",  "SND_PCM_STATE_XRUN",     "SND_PCM_STATE_DRAINING",
                                        "SND_PCM_STATE_PAUSED",   "SND_PCM_STATE_SUSPENDED", "SND_PCM_STATE_DISCONNECTED"};
    return state >= 0 && state <= 8 ? names[state] : nullptr;
}

void check(int err)
{
    if (err < 0)
        throw err;
}

} // namespace

void ALSADeviceInfo::fill(kivAlsa::AlsaApi& api, kivAlsa::Pcm* pcm)
{
    formats.clear();
    rates.clear();
    check(api.hwAny(pcm));
    for (const auto& range : kFormatRanges) {
        for (int f = range[0]; f <= range[1]; ++f) {
            if (api.hwTestFormat(pcm, f) == 0) {
                formats.push_back(f);
                qCInfo(lcAlsa) << Q_FUNC_INFO << "Format: " << f;
            }
        }
    }
    check(api.hwGetChannelsMin(pcm, channelsMin));
    check(api.hwGetChannelsMax(pcm, channelsMax));
    channelsMax = std::min(channelsMax, std::max(kMaxChannels, channelsMin));
    for (uint32_t rate : kProbedRates) {
        if (api.hwTestRate(pcm, rate) == 0) {
            rates.push_back(rate);
            qCInfo(lcAlsa) << Q_FUNC_INFO << "SampleRate: " << rate;
        }
    }
    check(api.hwGetBufferSizeMin(pcm, bufferSizeMin));
    check(api.hwGetBufferSizeMax(pcm, bufferSizeMax));
    check(api.hwGetPeriodSizeMin(pcm, periodSizeMin));
    check(api.hwGetPeriodSizeMax(pcm, periodSizeMax));
    qCInfo(lcAlsa) << Q_FUNC_INFO << "channelNumberMin: " << channelsMin << "channelNumberMax: " << channelsMax
                   << "periodSizeMin: " << periodSizeMin << "periodSizeMax: " << periodSizeMax
                   << "bufferSizeMin: " << bufferSizeMin << "bufferSizeMax: " << bufferSizeMax;
}

ALSADevice::ALSADevice(const std::string& name, const std::string& deviceId, kivDevice::Type type,
                       std::shared_ptr<kivAlsa::AlsaApi> api)
    : m_api(std::move(api)), m_name(name), m_deviceId(deviceId), m_type(type), m_stream(int32_t(type) ^ 1)
{
    setProperty("SUBSYSTEM", std::string("ALSA"));
    qCInfo(lcAlsa) << Q_FUNC_INFO << name.c_str() << deviceId.c_str();
}

ALSADevice::~ALSADevice()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO << m_deviceId.c_str();
    stop();
    close();
}

std::vector<uint32_t> ALSADevice::getSupportedBufferSizes() const
{
    return {std::begin(kOfferedBufferSizes), std::end(kOfferedBufferSizes)};
}

void ALSADevice::close()
{
    if (m_pcm) {
        m_api->pcmClose(m_pcm);
        m_pcm = nullptr;
    }
    m_configured = false;
}

bool ALSADevice::open()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO;
    m_configured = false;
    // A device that is re-opened (the watcher does so after a failure) still
    // holds its old handle; a hw PCM refuses a second open while it is held.
    close();
    const int err = m_api->pcmOpen(m_pcm, m_deviceId, m_stream, 0);
    if (err < 0) {
        if (m_pcm)
            m_api->pcmClose(m_pcm);
        m_pcm = nullptr;
        qCCritical(lcAlsa) << Q_FUNC_INFO << "Could not open device" << m_deviceId.c_str() << m_name.c_str() << "; reason:"
                           << m_api->strerror(err);
        return false;
    }
    try {
        m_info.fill(*m_api, m_pcm);
    } catch (...) {
        qCCritical(lcAlsa) << Q_FUNC_INFO << "Exception";
        return false;
    }
    m_info.name = m_name;
    m_info.deviceId = m_deviceId;
    const auto& rates = m_info.rates;
    if (!rates.empty() && std::find(rates.begin(), rates.end(), m_sampleRate) == rates.end()) {
        auto higher = std::find_if(rates.begin(), rates.end(), [&](uint32_t r) { return r > m_sampleRate; });
        m_sampleRate = higher != rates.end() ? *higher : rates.front();
    }
    return true;
}

bool ALSADevice::init()
{
    m_configured = false;
    try {
        if (ConfigureHwParams(getSampleRate(), (kPeriodsPerBuffer + m_periodsAhead) * getBufferSize(), getBufferSize())
            && ConfigureSwParams()) {
            m_configured = true;
            return true;
        }
    } catch (...) {
        qCCritical(lcAlsa) << Q_FUNC_INFO << "Exception";
        initThrew = true;
        return false;
    }
    close();
    qCCritical(lcAlsa) << Q_FUNC_INFO << "Could not set parameters";
    return false;
}

bool ALSADevice::ConfigureHwParams(uint32_t rate, unsigned long bufferFrames, unsigned long periodFrames)
{
    if (!m_pcm)
        return false;
    qCInfo(lcAlsa) << Q_FUNC_INFO << "SampleRate" << rate << "bufferSize" << bufferFrames << "periodFrames" << periodFrames;
    qCInfo(lcAlsa) << Q_FUNC_INFO << (m_stream == kivAlsa::kStreamCapture ? "CAPTURE" : "PLAYBACK");
    m_bufferFrames = bufferFrames;
    m_periodFrames = periodFrames;
    bool ok = true;
    // Every step is tried and logged, so one log shows all that the card refuses.
    auto step = [&](const char* call, int err) {
        if (err < 0) {
            qCCritical(lcAlsa) << Q_FUNC_INFO << call << m_api->strerror(err);
            ok = false;
        }
    };
    kivAlsa::AlsaApi& a = *m_api;
    step("snd_pcm_hw_params_any", a.hwAny(m_pcm));
    step("snd_pcm_hw_params_set_access", a.hwSetAccessInterleaved(m_pcm));
    step("snd_pcm_hw_params_set_format", a.hwSetFormat(m_pcm, kivAlsa::kFormatS32Le));
    step("snd_pcm_hw_params_set_rate", a.hwSetRate(m_pcm, rate));
    step("snd_pcm_hw_params_set_buffer_size_near", a.hwSetBufferSizeNear(m_pcm, m_bufferFrames));
    step("snd_pcm_hw_params_set_period_size_near", a.hwSetPeriodSizeNear(m_pcm, m_periodFrames));
    unsigned channels = 0;
    const int maxErr = a.hwGetChannelsMax(m_pcm, channels);
    step("snd_pcm_hw_params_get_channels_max", maxErr);
    if (maxErr >= 0)
        step("snd_pcm_hw_params_set_channels",
             a.hwSetChannels(m_pcm, std::min(channels, std::max(kMaxChannels, m_info.channelsMin))));
    step("snd_pcm_hw_params", a.hwInstall(m_pcm));
    if (ok) {
        a.hwGetBufferSize(m_pcm, m_bufferFrames);
        a.hwGetPeriodSize(m_pcm, m_periodFrames);
        qCInfo(lcAlsa) << Q_FUNC_INFO << "_bufferFrames" << m_bufferFrames << "_periodFrames" << m_periodFrames;
        return true;
    }
    checkState();
    qCCritical(lcAlsa) << Q_FUNC_INFO << "failed";
    return false;
}

bool ALSADevice::ConfigureSwParams()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO;
    kivAlsa::AlsaApi& a = *m_api;
    unsigned long boundary = 0;
    // The PCM never starts by itself: only an explicit start does.
    const bool ok = a.swCurrent(m_pcm) >= 0 && a.swGetBoundary(m_pcm, boundary) >= 0
        && a.swSetStartThreshold(m_pcm, boundary) >= 0 && a.swSetStopThreshold(m_pcm, m_bufferFrames) >= 0
        && a.swSetAvailMin(m_pcm, m_periodFrames) >= 0 && a.swSetSilenceThreshold(m_pcm, 0) >= 0
        && a.swSetTstampMonotonicRaw(m_pcm) >= 0 && a.swSetTstampEnabled(m_pcm) >= 0 && a.swInstall(m_pcm) >= 0;
    if (!ok)
        qCCritical(lcAlsa) << Q_FUNC_INFO << "failed";
    return ok;
}

bool ALSADevice::prepare()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO;
    if (!m_configured)
        init();
    if (!m_pcm) {
        qCInfo(lcAlsa) << Q_FUNC_INFO << "NO PCM";
        return false;
    }
    const int err = m_api->prepare(m_pcm);
    checkState();
    return err == 0;
}

bool ALSADevice::start()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO;
    if (!m_configured && !init())
        return false;
    if (!m_pcm) {
        qCInfo(lcAlsa) << Q_FUNC_INFO << "NO PCM";
        return false;
    }
    const bool ok = m_api->start(m_pcm) == 0;
    m_running = ok;
    return ok;
}

void ALSADevice::stop()
{
    qCInfo(lcAlsa) << Q_FUNC_INFO;
    if (!m_running.exchange(false))
        return;
    if (m_pcm) {
        const int err = m_api->drop(m_pcm);
        if (err < 0)
            qCCritical(lcAlsa) << Q_FUNC_INFO << "Could not stop device" << m_deviceId.c_str() << m_name.c_str()
                               << "; reason:" << m_api->strerror(err);
    }
}

void ALSADevice::checkState()
{
    if (!m_pcm)
        return;
    const int state = m_api->state(m_pcm);
    if (const char* name = stateName(state))
        qCInfo(lcAlsa) << Q_FUNC_INFO << name;
    else
        qCInfo(lcAlsa) << Q_FUNC_INFO << "STATE NOT FOUND; STATE:" << state;
}

bool ALSADevice::setSampleRate(uint32_t rate)
{
    qCInfo(lcAlsa) << Q_FUNC_INFO << "SampleRate" << rate;
    const auto& rates = m_info.rates;
    if (rate == m_sampleRate || std::find(rates.begin(), rates.end(), rate) == rates.end())
        return false;
    m_sampleRate = rate;
    stop();
    return init();
}

bool ALSADevice::setBufferSize(uint32_t frames)
{
    qCInfo(lcAlsa) << Q_FUNC_INFO << "bufferSizeFrames" << frames;
    if (frames == m_periodFrames || frames < m_info.bufferSizeMin || frames > m_info.bufferSizeMax)
        return false;
    m_periodFrames = frames;
    stop();
    return init();
}

bool ALSADevice::setPeriodsAhead(unsigned periods)
{
    if (periods > kMaxPeriodsAhead)
        return false;
    if (periods == m_periodsAhead)
        return true;
    qCInfo(lcAlsa) << Q_FUNC_INFO << "periodsAhead" << periods;
    m_periodsAhead = periods;
    stop();
    return init();
}

void ALSADevice::setIsDefaultDevice(bool on)
{
    qCDebug(lcAlsa) << Q_FUNC_INFO << m_name.c_str() << m_deviceId.c_str() << "Default:" << (on ? "true" : "false")
                    << "Playback:" << (m_stream == kivAlsa::kStreamPlayback);
    m_isDefault = on;
}
