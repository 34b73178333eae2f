// The real ALSA table: every call forwards to libasound. Parameter records are
// allocated when a PCM or control is opened, never on the streaming path.
#include "Rovuve/Audio/Host/alsa/AlsaApi.h"

#include <alsa/asoundlib.h>

namespace kivAlsa {
namespace {

// The opaque Pcm and Ctl handles of the seam point to these records.
struct RealPcm {
    snd_pcm_t* handle = nullptr;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_sw_params_t* sw = nullptr;
};

struct RealCtl {
    snd_ctl_t* handle = nullptr;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_pcm_info_t* pcmInfo = nullptr;
};

snd_ctl_elem_value_t* real(ElemValue* v) { return reinterpret_cast<snd_ctl_elem_value_t*>(v); }

void setElemId(snd_ctl_elem_id_t* id, int iface, const std::string& name)
{
    snd_ctl_elem_id_clear(id);
    snd_ctl_elem_id_set_interface(id, snd_ctl_elem_iface_t(iface));
    snd_ctl_elem_id_set_name(id, name.c_str());
}

RealPcm* real(Pcm* p) { return reinterpret_cast<RealPcm*>(p); }
RealCtl* real(Ctl* c) { return reinterpret_cast<RealCtl*>(c); }

class RealAlsaApi final : public AlsaApi {
public:
    int cardNext(int& card) override { return snd_card_next(&card); }

    int ctlOpen(Ctl*& ctl, const std::string& name) override
    {
        auto* c = new RealCtl;
        int err = snd_ctl_open(&c->handle, name.c_str(), 0);
        if (err < 0) {
            delete c;
            ctl = nullptr;
            return err;
        }
        snd_ctl_card_info_malloc(&c->cardInfo);
        snd_pcm_info_malloc(&c->pcmInfo);
        ctl = reinterpret_cast<Ctl*>(c);
        return 0;
    }
    int ctlCardInfo(Ctl* ctl) override { return snd_ctl_card_info(real(ctl)->handle, real(ctl)->cardInfo); }
    int ctlClose(Ctl* handle) override
    {
        if (!handle)
            return 0;
        RealCtl* ctl = real(handle);
        int err = snd_ctl_close(ctl->handle);
        snd_ctl_card_info_free(ctl->cardInfo);
        snd_pcm_info_free(ctl->pcmInfo);
        delete ctl;
        return err;
    }
    int ctlPcmNextDevice(Ctl* ctl, int& device) override { return snd_ctl_pcm_next_device(real(ctl)->handle, &device); }
    int ctlPcmInfo(Ctl* handle, int device, int subdevice, int stream, std::string& name) override
    {
        RealCtl* ctl = real(handle);
        snd_pcm_info_set_device(ctl->pcmInfo, unsigned(device));
        snd_pcm_info_set_subdevice(ctl->pcmInfo, unsigned(subdevice));
        snd_pcm_info_set_stream(ctl->pcmInfo, snd_pcm_stream_t(stream));
        int err = snd_ctl_pcm_info(ctl->handle, ctl->pcmInfo);
        if (err >= 0)
            name = snd_pcm_info_get_name(ctl->pcmInfo);
        return err;
    }

    int pcmOpen(Pcm*& pcm, const std::string& id, int stream, int mode) override
    {
        auto* p = new RealPcm;
        int err = snd_pcm_open(&p->handle, id.c_str(), snd_pcm_stream_t(stream), mode);
        if (err < 0) {
            delete p;
            pcm = nullptr;
            return err;
        }
        snd_pcm_hw_params_malloc(&p->hw);
        snd_pcm_sw_params_malloc(&p->sw);
        pcm = reinterpret_cast<Pcm*>(p);
        return 0;
    }
    int pcmClose(Pcm* handle) override
    {
        if (!handle)
            return 0;
        RealPcm* pcm = real(handle);
        int err = snd_pcm_close(pcm->handle);
        snd_pcm_hw_params_free(pcm->hw);
        snd_pcm_sw_params_free(pcm->sw);
        delete pcm;
        return err;
    }

    int hwAny(Pcm* p) override { return snd_pcm_hw_params_any(real(p)->handle, real(p)->hw); }
    int hwTestFormat(Pcm* p, int format) override { return snd_pcm_hw_params_test_format(real(p)->handle, real(p)->hw, snd_pcm_format_t(format)); }
    int hwTestRate(Pcm* p, unsigned rate) override { return snd_pcm_hw_params_test_rate(real(p)->handle, real(p)->hw, rate, 0); }
    int hwGetChannelsMin(Pcm* p, unsigned& v) override { return snd_pcm_hw_params_get_channels_min(real(p)->hw, &v); }
    int hwGetChannelsMax(Pcm* p, unsigned& v) override { return snd_pcm_hw_params_get_channels_max(real(p)->hw, &v); }
    int hwGetBufferSizeMin(Pcm* p, unsigned long& v) override
    {
        snd_pcm_uframes_t f = 0;
        int err = snd_pcm_hw_params_get_buffer_size_min(real(p)->hw, &f);
        v = f;
        return err;
    }
    int hwGetBufferSizeMax(Pcm* p, unsigned long& v) override
    {
        snd_pcm_uframes_t f = 0;
        int err = snd_pcm_hw_params_get_buffer_size_max(real(p)->hw, &f);
        v = f;
        return err;
    }
    int hwGetPeriodSizeMin(Pcm* p, unsigned long& v) override
    {
        snd_pcm_uframes_t f = 0;
        int dir = 0;
        int err = snd_pcm_hw_params_get_period_size_min(real(p)->hw, &f, &dir);
        v = f;
        return err;
    }
    int hwGetPeriodSizeMax(Pcm* p, unsigned long& v) override
    {
        snd_pcm_uframes_t f = 0;
        int dir = 0;
        int err = snd_pcm_hw_params_get_period_size_max(real(p)->hw, &f, &dir);
        v = f;
        return err;
    }
    int hwSetAccessInterleaved(Pcm* p) override { return snd_pcm_hw_params_set_access(real(p)->handle, real(p)->hw, SND_PCM_ACCESS_RW_INTERLEAVED); }
    int hwSetFormat(Pcm* p, int format) override { return snd_pcm_hw_params_set_format(real(p)->handle, real(p)->hw, snd_pcm_format_t(format)); }
    int hwSetRate(Pcm* p, unsigned rate) override { return snd_pcm_hw_params_set_rate(real(p)->handle, real(p)->hw, rate, 0); }
    int hwSetBufferSizeNear(Pcm* p, unsigned long& frames) override
    {
        snd_pcm_uframes_t f = frames;
        int err = snd_pcm_hw_params_set_buffer_size_near(real(p)->handle, real(p)->hw, &f);
        frames = f;
        return err;
    }
    int hwSetPeriodSizeNear(Pcm* p, unsigned long& frames) override
    {
        snd_pcm_uframes_t f = frames;
        int err = snd_pcm_hw_params_set_period_size_near(real(p)->handle, real(p)->hw, &f, nullptr);
        frames = f;
        return err;
    }
    int hwSetChannels(Pcm* p, unsigned channels) override { return snd_pcm_hw_params_set_channels(real(p)->handle, real(p)->hw, channels); }
    int hwInstall(Pcm* p) override { return snd_pcm_hw_params(real(p)->handle, real(p)->hw); }
    int hwGetBufferSize(Pcm* p, unsigned long& frames) override
    {
        snd_pcm_uframes_t f = 0;
        int err = snd_pcm_hw_params_get_buffer_size(real(p)->hw, &f);
        frames = f;
        return err;
    }
    int hwGetPeriodSize(Pcm* p, unsigned long& frames) override
    {
        snd_pcm_uframes_t f = 0;
        int dir = 0;
        int err = snd_pcm_hw_params_get_period_size(real(p)->hw, &f, &dir);
        frames = f;
        return err;
    }

    int swCurrent(Pcm* p) override { return snd_pcm_sw_params_current(real(p)->handle, real(p)->sw); }
    int swGetBoundary(Pcm* p, unsigned long& boundary) override
    {
        snd_pcm_uframes_t f = 0;
        int err = snd_pcm_sw_params_get_boundary(real(p)->sw, &f);
        boundary = f;
        return err;
    }
    int swSetStartThreshold(Pcm* p, unsigned long f) override { return snd_pcm_sw_params_set_start_threshold(real(p)->handle, real(p)->sw, f); }
    int swSetStopThreshold(Pcm* p, unsigned long f) override { return snd_pcm_sw_params_set_stop_threshold(real(p)->handle, real(p)->sw, f); }
    int swSetAvailMin(Pcm* p, unsigned long f) override { return snd_pcm_sw_params_set_avail_min(real(p)->handle, real(p)->sw, f); }
    int swSetSilenceThreshold(Pcm* p, unsigned long f) override { return snd_pcm_sw_params_set_silence_threshold(real(p)->handle, real(p)->sw, f); }
    int swSetTstampMonotonicRaw(Pcm* p) override { return snd_pcm_sw_params_set_tstamp_type(real(p)->handle, real(p)->sw, SND_PCM_TSTAMP_TYPE_MONOTONIC_RAW); }
    int swSetTstampEnabled(Pcm* p) override { return snd_pcm_sw_params_set_tstamp_mode(real(p)->handle, real(p)->sw, SND_PCM_TSTAMP_ENABLE); }
    int swInstall(Pcm* p) override { return snd_pcm_sw_params(real(p)->handle, real(p)->sw); }

    int prepare(Pcm* p) override { return snd_pcm_prepare(real(p)->handle); }
    int start(Pcm* p) override { return snd_pcm_start(real(p)->handle); }
    int drop(Pcm* p) override { return snd_pcm_drop(real(p)->handle); }
    int state(Pcm* p) override { return int(snd_pcm_state(real(p)->handle)); }
    long writei(Pcm* p, const int* data, unsigned long frames) override { return snd_pcm_writei(real(p)->handle, data, frames); }
    long readi(Pcm* p, int* data, unsigned long frames) override { return snd_pcm_readi(real(p)->handle, data, frames); }
    long avail(Pcm* p) override { return snd_pcm_avail(real(p)->handle); }

    int ctlElemInfo(Ctl* ctl, int iface, const std::string& name, int& type, unsigned& count) override
    {
        snd_ctl_elem_info_t* info = nullptr;
        snd_ctl_elem_info_alloca(&info);
        snd_ctl_elem_id_t* id = nullptr;
        snd_ctl_elem_id_alloca(&id);
        setElemId(id, iface, name);
        snd_ctl_elem_info_set_id(info, id);
        const int err = snd_ctl_elem_info(real(ctl)->handle, info);
        if (err < 0)
            return err;
        type = int(snd_ctl_elem_info_get_type(info));
        count = snd_ctl_elem_info_get_count(info);
        return 0;
    }
    int ctlElemValueNew(int iface, const std::string& name, ElemValue*& value) override
    {
        value = nullptr;
        snd_ctl_elem_value_t* v = nullptr;
        const int err = snd_ctl_elem_value_malloc(&v);
        if (err < 0)
            return err;
        snd_ctl_elem_id_t* id = nullptr;
        snd_ctl_elem_id_alloca(&id);
        setElemId(id, iface, name);
        snd_ctl_elem_value_set_id(v, id);
        value = reinterpret_cast<ElemValue*>(v);
        return 0;
    }
    void ctlElemValueFree(ElemValue* value) override
    {
        if (value)
            snd_ctl_elem_value_free(real(value));
    }
    int ctlElemRead(Ctl* ctl, ElemValue* value) override { return snd_ctl_elem_read(real(ctl)->handle, real(value)); }
    int ctlElemWriteBytes(Ctl* ctl, ElemValue* value, const unsigned char* bytes, std::size_t size) override
    {
        snd_ctl_elem_set_bytes(real(value), const_cast<unsigned char*>(bytes), size);
        return snd_ctl_elem_write(real(ctl)->handle, real(value));
    }

    const char* strerror(int error) override { return snd_strerror(error); }
};

} // namespace

std::shared_ptr<AlsaApi> makeRealApi()
{
    return std::make_shared<RealAlsaApi>();
}

} // namespace kivAlsa
