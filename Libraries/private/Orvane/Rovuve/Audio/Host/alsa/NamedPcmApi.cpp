// A real ALSA PCM chosen by name behind the null device's one card: the
// host enumerates and opens its card as usual, while every PCM call goes to
// libasound with that name. ALSA's null and file plug-ins need no card, but
// take data as fast as it comes; this table paces the writes by the clock as
// a card with the negotiated buffer would: a write waits until the buffer
// has room, and a write after the buffer ran dry is an underrun (-EPIPE,
// until the next prepare), as on a card. Capture always opens ALSA's "null"
// PCM, which gives silence.
#include "Rovuve/Audio/Host/alsa/AlsaApi.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kivAlsa {
namespace {

using PaceClock = std::chrono::steady_clock;

struct NamedPcm {
    Pcm* real = nullptr;
    int stream = kStreamPlayback;
    unsigned rate = 0;
    unsigned long bufferFrames = 0;
    // The stand-in card's play pointer: frames played since start are
    // (now - startedAt) x rate.
    bool running = false;
    bool underrun = false;
    PaceClock::time_point startedAt{};
    unsigned long long written = 0;
};

NamedPcm* namedPcm(Pcm* pcm) { return reinterpret_cast<NamedPcm*>(pcm); }
Pcm* innerPcm(Pcm* pcm) { return pcm ? namedPcm(pcm)->real : nullptr; }

class NamedPcmApi final : public AlsaApi {
public:
    NamedPcmApi(std::shared_ptr<AlsaApi> real, std::string playbackName)
        : m_cards(makeNullApi()), m_real(std::move(real)), m_name(std::move(playbackName))
    {
    }

    int cardNext(int& card) override { return m_cards->cardNext(card); }
    int ctlOpen(Ctl*& ctl, const std::string& name) override { return m_cards->ctlOpen(ctl, name); }
    int ctlCardInfo(Ctl* ctl) override { return m_cards->ctlCardInfo(ctl); }
    int ctlClose(Ctl* ctl) override { return m_cards->ctlClose(ctl); }
    int ctlPcmNextDevice(Ctl* ctl, int& device) override { return m_cards->ctlPcmNextDevice(ctl, device); }
    int ctlPcmInfo(Ctl* ctl, int device, int subdevice, int stream, std::string& name) override
    {
        return m_cards->ctlPcmInfo(ctl, device, subdevice, stream, name);
    }
    int ctlElemInfo(Ctl* ctl, int iface, const std::string& name, int& type, unsigned& count) override
    {
        return m_cards->ctlElemInfo(ctl, iface, name, type, count);
    }
    int ctlElemValueNew(int iface, const std::string& name, ElemValue*& value) override
    {
        return m_cards->ctlElemValueNew(iface, name, value);
    }
    void ctlElemValueFree(ElemValue* value) override { m_cards->ctlElemValueFree(value); }
    int ctlElemRead(Ctl* ctl, ElemValue* value) override { return m_cards->ctlElemRead(ctl, value); }
    int ctlElemWriteBytes(Ctl* ctl, ElemValue* value, const unsigned char* bytes, std::size_t size) override
    {
        return m_cards->ctlElemWriteBytes(ctl, value, bytes, size);
    }

    int pcmOpen(Pcm*& pcm, const std::string&, int stream, int mode) override
    {
        pcm = nullptr;
        Pcm* opened = nullptr;
        const int err = m_real->pcmOpen(opened, stream == kStreamPlayback ? m_name : "null", stream, mode);
        if (err < 0)
            return err;
        auto* p = new NamedPcm;
        p->real = opened;
        p->stream = stream;
        pcm = reinterpret_cast<Pcm*>(p);
        return 0;
    }
    int pcmClose(Pcm* pcm) override
    {
        if (!pcm)
            return 0;
        const int err = m_real->pcmClose(innerPcm(pcm));
        delete namedPcm(pcm);
        return err;
    }

    int hwAny(Pcm* pcm) override { return m_real->hwAny(innerPcm(pcm)); }
    int hwTestFormat(Pcm* pcm, int format) override { return m_real->hwTestFormat(innerPcm(pcm), format); }
    int hwTestRate(Pcm* pcm, unsigned rate) override { return m_real->hwTestRate(innerPcm(pcm), rate); }
    int hwGetChannelsMin(Pcm* pcm, unsigned& value) override { return m_real->hwGetChannelsMin(innerPcm(pcm), value); }
    int hwGetChannelsMax(Pcm* pcm, unsigned& value) override { return m_real->hwGetChannelsMax(innerPcm(pcm), value); }
    int hwGetBufferSizeMin(Pcm* pcm, unsigned long& value) override
    {
        return m_real->hwGetBufferSizeMin(innerPcm(pcm), value);
    }
    int hwGetBufferSizeMax(Pcm* pcm, unsigned long& value) override
    {
        return m_real->hwGetBufferSizeMax(innerPcm(pcm), value);
    }
    int hwGetPeriodSizeMin(Pcm* pcm, unsigned long& value) override
    {
        return m_real->hwGetPeriodSizeMin(innerPcm(pcm), value);
    }
    int hwGetPeriodSizeMax(Pcm* pcm, unsigned long& value) override
    {
        return m_real->hwGetPeriodSizeMax(innerPcm(pcm), value);
    }
    int hwSetAccessInterleaved(Pcm* pcm) override { return m_real->hwSetAccessInterleaved(innerPcm(pcm)); }
    int hwSetFormat(Pcm* pcm, int format) override { return m_real->hwSetFormat(innerPcm(pcm), format); }
    int hwSetRate(Pcm* pcm, unsigned rate) override
    {
        const int err = m_real->hwSetRate(innerPcm(pcm), rate);
        if (err >= 0)
            namedPcm(pcm)->rate = rate;
        return err;
    }
    int hwSetBufferSizeNear(Pcm* pcm, unsigned long& frames) override
    {
        return m_real->hwSetBufferSizeNear(innerPcm(pcm), frames);
    }
    int hwSetPeriodSizeNear(Pcm* pcm, unsigned long& frames) override
    {
        return m_real->hwSetPeriodSizeNear(innerPcm(pcm), frames);
    }
    int hwSetChannels(Pcm* pcm, unsigned channels) override { return m_real->hwSetChannels(innerPcm(pcm), channels); }
    int hwInstall(Pcm* pcm) override
    {
        const int err = m_real->hwInstall(innerPcm(pcm));
        if (err >= 0) {
            unsigned long frames = 0;
            if (m_real->hwGetBufferSize(innerPcm(pcm), frames) >= 0)
                namedPcm(pcm)->bufferFrames = frames;
        }
        return err;
    }
    int hwGetBufferSize(Pcm* pcm, unsigned long& frames) override
    {
        return m_real->hwGetBufferSize(innerPcm(pcm), frames);
    }
    int hwGetPeriodSize(Pcm* pcm, unsigned long& frames) override
    {
        return m_real->hwGetPeriodSize(innerPcm(pcm), frames);
    }

    int swCurrent(Pcm* pcm) override { return m_real->swCurrent(innerPcm(pcm)); }
    int swGetBoundary(Pcm* pcm, unsigned long& boundary) override
    {
        return m_real->swGetBoundary(innerPcm(pcm), boundary);
    }
    int swSetStartThreshold(Pcm* pcm, unsigned long frames) override
    {
        return m_real->swSetStartThreshold(innerPcm(pcm), frames);
    }
    int swSetStopThreshold(Pcm* pcm, unsigned long frames) override
    {
        return m_real->swSetStopThreshold(innerPcm(pcm), frames);
    }
    int swSetAvailMin(Pcm* pcm, unsigned long frames) override { return m_real->swSetAvailMin(innerPcm(pcm), frames); }
    int swSetSilenceThreshold(Pcm* pcm, unsigned long frames) override
    {
        return m_real->swSetSilenceThreshold(innerPcm(pcm), frames);
    }
    int swSetTstampMonotonicRaw(Pcm* pcm) override { return m_real->swSetTstampMonotonicRaw(innerPcm(pcm)); }
    int swSetTstampEnabled(Pcm* pcm) override { return m_real->swSetTstampEnabled(innerPcm(pcm)); }
    int swInstall(Pcm* pcm) override { return m_real->swInstall(innerPcm(pcm)); }

    int prepare(Pcm* pcm) override
    {
        NamedPcm* p = namedPcm(pcm);
        const int err = m_real->prepare(p->real);
        p->running = false;
        p->underrun = false;
        p->written = 0;
        return err;
    }
    int start(Pcm* pcm) override
    {
        NamedPcm* p = namedPcm(pcm);
        const int err = m_real->start(p->real);
        if (err >= 0 && !p->running)
            startClock(*p);
        return err;
    }
    int drop(Pcm* pcm) override
    {
        namedPcm(pcm)->running = false;
        return m_real->drop(innerPcm(pcm));
    }
    int state(Pcm* pcm) override
    {
        return namedPcm(pcm)->underrun ? int(PcmState::Xrun) : m_real->state(innerPcm(pcm));
    }

    // AUDIO THREAD
    long writei(Pcm* pcm, const int* interleaved, unsigned long frames) override
    {
        NamedPcm* p = namedPcm(pcm);
        if (p->stream != kStreamPlayback || !paced(*p))
            return m_real->writei(p->real, interleaved, frames);
        if (p->underrun)
            return kErrPipe;
        if (p->running) {
            const unsigned long long played = playedFrames(*p);
            if (played > p->written) {
                p->underrun = true;
                return kErrPipe;
            }
            // Room for the write once the play pointer passed what would
            // overfill the buffer.
            const unsigned long long end = p->written + frames;
            if (end > played + p->bufferFrames)
                std::this_thread::sleep_until(p->startedAt + framesToDuration(*p, end - p->bufferFrames));
        }
        const long n = m_real->writei(p->real, interleaved, frames);
        if (n < 0)
            return n;
        p->written += static_cast<unsigned long long>(n);
        // A card starts by itself once its buffer is full.
        if (!p->running && p->written >= p->bufferFrames)
            startClock(*p);
        return n;
    }
    long readi(Pcm* pcm, int* interleaved, unsigned long frames) override
    {
        return m_real->readi(innerPcm(pcm), interleaved, frames);
    }
    // AUDIO THREAD
    long avail(Pcm* pcm) override
    {
        NamedPcm* p = namedPcm(pcm);
        if (p->stream != kStreamPlayback || !paced(*p))
            return m_real->avail(p->real);
        if (p->underrun)
            return kErrPipe;
        if (!p->running)
            return static_cast<long>(p->bufferFrames - std::min<unsigned long long>(p->written, p->bufferFrames));
        const unsigned long long played = playedFrames(*p);
        if (played > p->written) {
            p->underrun = true;
            return kErrPipe;
        }
        return static_cast<long>(p->bufferFrames - std::min<unsigned long long>(p->written - played, p->bufferFrames));
    }

    const char* strerror(int error) override { return m_real->strerror(error); }

private:
    static bool paced(const NamedPcm& p) { return p.rate > 0 && p.bufferFrames > 0; }
    static void startClock(NamedPcm& p)
    {
        p.running = true;
        // The buffer's content plays from now on: the play pointer counts
        // from the frames already written minus a full buffer.
        p.startedAt = PaceClock::now() - framesToDuration(p, p.written > p.bufferFrames ? p.written - p.bufferFrames : 0);
    }
    static PaceClock::duration framesToDuration(const NamedPcm& p, unsigned long long frames)
    {
        return std::chrono::duration_cast<PaceClock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames) / static_cast<double>(p.rate)));
    }
    static unsigned long long playedFrames(const NamedPcm& p)
    {
        const double seconds = std::chrono::duration<double>(PaceClock::now() - p.startedAt).count();
        return seconds <= 0.0 ? 0 : static_cast<unsigned long long>(seconds * static_cast<double>(p.rate));
    }

    std::shared_ptr<AlsaApi> m_cards;
    std::shared_ptr<AlsaApi> m_real;
    std::string m_name;
};

} // namespace

std::shared_ptr<AlsaApi> makeNamedPcmApi(const std::string& playbackPcm)
{
    auto real = makeRealApi();
    if (!real)
        return nullptr;
    return std::make_shared<NamedPcmApi>(std::move(real), playbackPcm);
}

} // namespace kivAlsa
