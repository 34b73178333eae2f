// The thin table of ALSA calls that the audio device layer makes.
//
// Everything above this seam (devices, enumeration, combined device) speaks
// only to AlsaApi; the implementation behind it is the real libasound on the
// unit, a scripted fake in tests, or a paced null device for the desktop run.
// Nothing outside this folder includes <alsa/asoundlib.h>.
//
// Threads: configuration calls come from the main thread; writei/readi/avail
// come from one audio thread per PCM. Implementations must not allocate or
// take a blocking lock in writei, readi and avail.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kivAlsa {

// Opaque handles; each implementation defines what they point to.
struct Pcm;
struct Ctl;
struct ElemValue;

// ALSA's own numbers, kept here so callers need not include ALSA headers.
constexpr int kStreamPlayback = 0;
constexpr int kStreamCapture = 1;
constexpr int kFormatS32Le = 10;
constexpr int kErrNoDevice = -19;   // -ENODEV
constexpr int kErrBusy = -16;       // -EBUSY
constexpr int kErrPipe = -32;       // -EPIPE: under- or overrun
constexpr int kErrInvalid = -22;    // -EINVAL
constexpr int kErrIo = -5;          // -EIO
constexpr int kElemIfaceMixer = 2;  // SND_CTL_ELEM_IFACE_MIXER
constexpr int kElemTypeBytes = 4;   // SND_CTL_ELEM_TYPE_BYTES

enum class PcmState : int {
    Open = 0, Setup, Prepared, Running, Xrun, Draining, Paused, Suspended, Disconnected
};

class AlsaApi {
public:
    virtual ~AlsaApi() = default;

    // Card and control interface
    virtual int cardNext(int& card) = 0;
    virtual int ctlOpen(Ctl*& ctl, const std::string& name) = 0;
    virtual int ctlCardInfo(Ctl* ctl) = 0;
    virtual int ctlClose(Ctl* ctl) = 0;
    virtual int ctlPcmNextDevice(Ctl* ctl, int& device) = 0;
    // Selects device/subdevice/stream in the control's PCM info record and
    // reads it; on success name receives snd_pcm_info_get_name.
    virtual int ctlPcmInfo(Ctl* ctl, int device, int subdevice, int stream, std::string& name) = 0;

    // Control elements, found by interface and name (a zeroed id with those
    // two set). A table without elements answers kErrNoDevice.
    virtual int ctlElemInfo(Ctl*, int /*iface*/, const std::string& /*name*/, int& /*type*/, unsigned& /*count*/)
    {
        return kErrNoDevice;
    }
    // snd_ctl_elem_value_malloc followed by snd_ctl_elem_value_set_id.
    virtual int ctlElemValueNew(int /*iface*/, const std::string& /*name*/, ElemValue*& value)
    {
        value = nullptr;
        return kErrNoDevice;
    }
    virtual void ctlElemValueFree(ElemValue*) {}
    virtual int ctlElemRead(Ctl*, ElemValue*) { return kErrNoDevice; }
    // snd_ctl_elem_set_bytes followed by snd_ctl_elem_write.
    virtual int ctlElemWriteBytes(Ctl*, ElemValue*, const unsigned char* /*bytes*/, std::size_t /*size*/)
    {
        return kErrNoDevice;
    }

    // PCM
    virtual int pcmOpen(Pcm*& pcm, const std::string& id, int stream, int mode) = 0;
    virtual int pcmClose(Pcm* pcm) = 0;

    // Hardware parameters: one parameter space per PCM, kept by the implementation.
    virtual int hwAny(Pcm* pcm) = 0;
    virtual int hwTestFormat(Pcm* pcm, int format) = 0;
    virtual int hwTestRate(Pcm* pcm, unsigned rate) = 0;
    virtual int hwGetChannelsMin(Pcm* pcm, unsigned& value) = 0;
    virtual int hwGetChannelsMax(Pcm* pcm, unsigned& value) = 0;
    virtual int hwGetBufferSizeMin(Pcm* pcm, unsigned long& value) = 0;
    virtual int hwGetBufferSizeMax(Pcm* pcm, unsigned long& value) = 0;
    virtual int hwGetPeriodSizeMin(Pcm* pcm, unsigned long& value) = 0;
    virtual int hwGetPeriodSizeMax(Pcm* pcm, unsigned long& value) = 0;
    virtual int hwSetAccessInterleaved(Pcm* pcm) = 0;
    virtual int hwSetFormat(Pcm* pcm, int format) = 0;
    virtual int hwSetRate(Pcm* pcm, unsigned rate) = 0;
    virtual int hwSetBufferSizeNear(Pcm* pcm, unsigned long& frames) = 0;
    virtual int hwSetPeriodSizeNear(Pcm* pcm, unsigned long& frames) = 0;
    virtual int hwSetChannels(Pcm* pcm, unsigned channels) = 0;
    virtual int hwInstall(Pcm* pcm) = 0;
    virtual int hwGetBufferSize(Pcm* pcm, unsigned long& frames) = 0;
    virtual int hwGetPeriodSize(Pcm* pcm, unsigned long& frames) = 0;

    // Software parameters
    virtual int swCurrent(Pcm* pcm) = 0;
    virtual int swGetBoundary(Pcm* pcm, unsigned long& boundary) = 0;
    virtual int swSetStartThreshold(Pcm* pcm, unsigned long frames) = 0;
    virtual int swSetStopThreshold(Pcm* pcm, unsigned long frames) = 0;
    virtual int swSetAvailMin(Pcm* pcm, unsigned long frames) = 0;
    virtual int swSetSilenceThreshold(Pcm* pcm, unsigned long frames) = 0;
    virtual int swSetTstampMonotonicRaw(Pcm* pcm) = 0;
    virtual int swSetTstampEnabled(Pcm* pcm) = 0;
    virtual int swInstall(Pcm* pcm) = 0;

    // Streaming
    virtual int prepare(Pcm* pcm) = 0;
    virtual int start(Pcm* pcm) = 0;
    virtual int drop(Pcm* pcm) = 0;
    virtual int state(Pcm* pcm) = 0;
    // AUDIO THREAD: must not allocate or block on a lock (blocking on the
    // device itself is the pacing).
    virtual long writei(Pcm* pcm, const int* interleaved, unsigned long frames) = 0;
    virtual long readi(Pcm* pcm, int* interleaved, unsigned long frames) = 0;
    virtual long avail(Pcm* pcm) = 0;

    virtual const char* strerror(int error) = 0;
};

// The table the device layer uses. The first call picks one: the real ALSA
// table when libasound finds a card (and the build has it), otherwise the
// paced null device; ORVANE_ALSA=null or ORVANE_ALSA=real forces the choice.
std::shared_ptr<AlsaApi> currentApi();
// Tests install a fake here before creating devices; null restores the
// default choice.
void setCurrentApi(std::shared_ptr<AlsaApi> api);

std::shared_ptr<AlsaApi> makeRealApi();   // null when the build has no libasound
std::shared_ptr<AlsaApi> makeNullApi();
// The null device's card with its PCM played through the real ALSA PCM of
// that name (ALSA's "null", or "file:FILE=...,FORMAT=raw"), paced by the
// clock like a card; null when the build has no libasound.
std::shared_ptr<AlsaApi> makeNamedPcmApi(const std::string& playbackPcm);

} // namespace kivAlsa
