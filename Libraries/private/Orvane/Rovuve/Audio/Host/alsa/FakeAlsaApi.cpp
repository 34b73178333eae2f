#include "Rovuve/Audio/Host/alsa/FakeAlsaApi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kivAlsa {

namespace {

constexpr int kErrBadState = -77;             // -EBADFD
constexpr unsigned long kFakeBoundary = 1UL << 30;
constexpr long kOverlongExtraFrames = 16;     // how much an over-long read claims beyond the request
constexpr std::int32_t kCaptureLevel = 1 << 30;  // capture pattern: +level on even, -level on odd channels

bool contains(const auto& list, const auto& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// "hw:2" and "hw:2,1" (ALSA's own forms); anything else is no fake device.
bool parseHwId(const std::string& id, int& card, int& device)
{
    card = -1;
    device = 0;
    if (std::sscanf(id.c_str(), "hw:%d,%d", &card, &device) == 2)
        return card >= 0 && device >= 0;
    device = 0;
    return std::sscanf(id.c_str(), "hw:%d", &card) == 1 && card >= 0;
}

// "hw:NAME" names a card by its name, as ALSA's card ids do.
int cardByName(const std::vector<FakeCard>& cards, const std::string& id)
{
    if (id.rfind("hw:", 0) != 0)
        return -1;
    const std::string name = id.substr(3);
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (cards[i].name == name)
            return int(i);
    return -1;
}

} // namespace

struct FakeAlsaApi::FakePcmHandle {
    Key key{};
    FakeStream* stream = nullptr;
    const FakePcmCaps* caps = nullptr;
    bool anyDone = false;
    bool accessSet = false;
    int format = -1;
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned long buffer = 0;
    unsigned long period = 0;
    bool installed = false;
};

struct FakeAlsaApi::FakeCtlHandle {
    int card = -1;
};

struct FakeAlsaApi::FakeElemValue {
    int iface = 0;
    std::string name;
    std::vector<unsigned char> bytes;
};

void FakeStream::record(FakeOp op)
{
    std::size_t i = m_opCount.load(std::memory_order_relaxed);
    if (i < m_ops.size()) {
        m_ops[i] = op;
        m_opCount.store(i + 1, std::memory_order_release);
    }
}

std::string FakeStream::opString() const
{
    std::string text;
    std::size_t n = opCount();
    for (std::size_t i = 0; i < n; ++i)
        text.push_back(char(m_ops[i]));
    return text;
}

void FakeStream::resetLog()
{
    m_opCount.store(0);
    m_samplesLogged.store(0);
}

FakeAlsaApi::FakeAlsaApi() : FakeAlsaApi(Options{}) {}
FakeAlsaApi::FakeAlsaApi(Options options) : m_options(options) {}
FakeAlsaApi::~FakeAlsaApi() = default;

void FakeAlsaApi::setCards(std::vector<FakeCard> cards)
{
    std::lock_guard lock(m_mutex);
    m_cards = std::move(cards);
    // Streams are kept (never replaced) so that handles a device still holds
    // stay valid when a test changes the machine under it.
    for (int c = 0; c < int(m_cards.size()); ++c) {
        for (const FakePcmDevice& d : m_cards[c].pcms) {
            for (int dir : {kStreamPlayback, kStreamCapture}) {
                if (!(dir == kStreamPlayback ? d.playback : d.capture) || m_streams.count(Key{c, d.device, dir}))
                    continue;
                auto s = std::make_unique<FakeStream>();
                s->m_ops.resize(m_options.logOps);
                s->m_samples.resize(m_options.logSamples);
                m_streams[Key{c, d.device, dir}] = std::move(s);
            }
        }
    }
}

FakeStream* FakeAlsaApi::stream(int card, int device, int direction)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(Key{card, device, direction});
    return it == m_streams.end() ? nullptr : it->second.get();
}

std::vector<std::string> FakeAlsaApi::openedIds() const
{
    std::lock_guard lock(m_mutex);
    return m_openedIds;
}

const FakePcmCaps* FakeAlsaApi::caps(const Key& key) const
{
    if (key.card < 0 || key.card >= int(m_cards.size()))
        return nullptr;
    for (const FakePcmDevice& d : m_cards[key.card].pcms) {
        if (d.device != key.device)
            continue;
        const auto& c = key.direction == kStreamPlayback ? d.playback : d.capture;
        return c ? &*c : nullptr;
    }
    return nullptr;
}

void FakeAlsaApi::pace(const FakePcmHandle& pcm, unsigned long frames) const
{
    if (m_options.pace <= 0.0 || pcm.rate == 0)
        return;
    std::this_thread::sleep_for(std::chrono::duration<double>(double(frames) / pcm.rate * m_options.pace));
}

int FakeAlsaApi::cardNext(int& card)
{
    std::lock_guard lock(m_mutex);
    int next = card < 0 ? 0 : card + 1;
    card = next < int(m_cards.size()) ? next : -1;
    return 0;
}

int FakeAlsaApi::ctlOpen(Ctl*& ctl, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    int card = -1, device = 0;
    ctl = nullptr;
    if (!parseHwId(name, card, device))
        card = cardByName(m_cards, name);
    if (card < 0 || card >= int(m_cards.size()))
        return kErrNoDevice;
    if (m_cards[card].controlFails)
        return kErrIo;
    ctl = reinterpret_cast<Ctl*>(new FakeCtlHandle{card});
    return 0;
}

int FakeAlsaApi::ctlCardInfo(Ctl* ctl) { return ctl ? 0 : kErrInvalid; }

FakeControlElement* FakeAlsaApi::findElement(int card, int iface, const std::string& name)
{
    if (card < 0 || card >= int(m_cards.size()))
        return nullptr;
    for (FakeControlElement& e : m_cards[std::size_t(card)].elements)
        if (e.iface == iface && e.name == name)
            return &e;
    return nullptr;
}

std::optional<FakeControlElement> FakeAlsaApi::element(int card, const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    if (card < 0 || card >= int(m_cards.size()))
        return std::nullopt;
    for (const FakeControlElement& e : m_cards[std::size_t(card)].elements)
        if (e.name == name)
            return e;
    return std::nullopt;
}

int FakeAlsaApi::ctlElemInfo(Ctl* handle, int iface, const std::string& name, int& type, unsigned& count)
{
    std::lock_guard lock(m_mutex);
    if (!handle)
        return kErrInvalid;
    const FakeControlElement* e = findElement(reinterpret_cast<FakeCtlHandle*>(handle)->card, iface, name);
    if (!e)
        return kErrNoDevice;
    type = e->type;
    count = e->count;
    return 0;
}

int FakeAlsaApi::ctlElemValueNew(int iface, const std::string& name, ElemValue*& value)
{
    value = reinterpret_cast<ElemValue*>(new FakeElemValue{iface, name, {}});
    return 0;
}

void FakeAlsaApi::ctlElemValueFree(ElemValue* value)
{
    delete reinterpret_cast<FakeElemValue*>(value);
}

int FakeAlsaApi::ctlElemRead(Ctl* handle, ElemValue* value)
{
    std::lock_guard lock(m_mutex);
    if (!handle || !value)
        return kErrInvalid;
    auto* v = reinterpret_cast<FakeElemValue*>(value);
    FakeControlElement* e = findElement(reinterpret_cast<FakeCtlHandle*>(handle)->card, v->iface, v->name);
    if (!e)
        return kErrNoDevice;
    ++e->reads;
    if (e->readError)
        return e->readError;
    v->bytes = e->writes.empty() ? std::vector<unsigned char>(e->count, 0) : e->writes.back();
    return 0;
}

int FakeAlsaApi::ctlElemWriteBytes(Ctl* handle, ElemValue* value, const unsigned char* bytes, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    if (!handle || !value)
        return kErrInvalid;
    auto* v = reinterpret_cast<FakeElemValue*>(value);
    FakeControlElement* e = findElement(reinterpret_cast<FakeCtlHandle*>(handle)->card, v->iface, v->name);
    if (!e)
        return kErrNoDevice;
    if (e->writeError)
        return e->writeError;
    v->bytes.assign(bytes, bytes + size);
    e->writes.push_back(v->bytes);
    return 0;
}

int FakeAlsaApi::ctlClose(Ctl* ctl)
{
    delete reinterpret_cast<FakeCtlHandle*>(ctl);
    return 0;
}

int FakeAlsaApi::ctlPcmNextDevice(Ctl* handle, int& device)
{
    std::lock_guard lock(m_mutex);
    auto* ctl = reinterpret_cast<FakeCtlHandle*>(handle);
    int next = -1;
    for (const FakePcmDevice& d : m_cards[ctl->card].pcms) {
        if (d.device > device && (next < 0 || d.device < next))
            next = d.device;
    }
    device = next;
    return 0;
}

int FakeAlsaApi::ctlPcmInfo(Ctl* handle, int device, int subdevice, int stream, std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto* ctl = reinterpret_cast<FakeCtlHandle*>(handle);
    if (subdevice != 0 || !caps(Key{ctl->card, device, stream}))
        return kErrNoDevice;
    for (const FakePcmDevice& d : m_cards[ctl->card].pcms) {
        if (d.device == device)
            name = d.name;
    }
    return 0;
}

int FakeAlsaApi::pcmOpen(Pcm*& pcm, const std::string& id, int stream, int mode)
{
    std::lock_guard lock(m_mutex);
    pcm = nullptr;
    m_openedIds.push_back(id);
    int card = -1, device = 0;
    if (!parseHwId(id, card, device))
        return kErrNoDevice;
    Key key{card, device, stream};
    const FakePcmCaps* c = caps(key);
    auto it = m_streams.find(key);
    if (!c || it == m_streams.end())
        return kErrNoDevice;
    FakeStream* s = it->second.get();
    int busy = s->busyOpens.load();
    if (busy != 0) {
        if (busy > 0)
            s->busyOpens.store(busy - 1);
        return kErrBusy;
    }
    if (s->m_open.load())
        return kErrBusy;   // one open handle per PCM, as with hw devices
    auto* h = new FakePcmHandle;
    h->key = key;
    h->stream = s;
    h->caps = c;
    s->m_open.store(true);
    s->m_state.store(int(PcmState::Open));
    s->record(FakeOp::Open);
    pcm = reinterpret_cast<Pcm*>(h);
    return 0;
}

int FakeAlsaApi::pcmClose(Pcm* handle)
{
    auto* h = reinterpret_cast<FakePcmHandle*>(handle);
    if (!h)
        return 0;
    h->stream->m_open.store(false);
    h->stream->record(FakeOp::Close);
    delete h;
    return 0;
}

#define FAKE_PCM(handle) auto* h = reinterpret_cast<FakePcmHandle*>(handle); \
    if (!h) return kErrInvalid

int FakeAlsaApi::hwAny(Pcm* pcm)
{
    FAKE_PCM(pcm);
    *h = FakePcmHandle{h->key, h->stream, h->caps};
    h->anyDone = true;
    return 0;
}

int FakeAlsaApi::hwTestFormat(Pcm* pcm, int format)
{
    FAKE_PCM(pcm);
    return contains(h->caps->formats, format) ? 0 : kErrInvalid;
}

int FakeAlsaApi::hwTestRate(Pcm* pcm, unsigned rate)
{
    FAKE_PCM(pcm);
    return contains(h->caps->rates, rate) ? 0 : kErrInvalid;
}

int FakeAlsaApi::hwGetChannelsMin(Pcm* pcm, unsigned& v) { FAKE_PCM(pcm); v = h->caps->channelsMin; return 0; }
int FakeAlsaApi::hwGetChannelsMax(Pcm* pcm, unsigned& v) { FAKE_PCM(pcm); v = h->caps->channelsMax; return 0; }
int FakeAlsaApi::hwGetBufferSizeMin(Pcm* pcm, unsigned long& v) { FAKE_PCM(pcm); v = h->caps->bufferSizeMin; return 0; }
int FakeAlsaApi::hwGetBufferSizeMax(Pcm* pcm, unsigned long& v) { FAKE_PCM(pcm); v = h->caps->bufferSizeMax; return 0; }
int FakeAlsaApi::hwGetPeriodSizeMin(Pcm* pcm, unsigned long& v) { FAKE_PCM(pcm); v = h->caps->periodSizeMin; return 0; }
int FakeAlsaApi::hwGetPeriodSizeMax(Pcm* pcm, unsigned long& v) { FAKE_PCM(pcm); v = h->caps->periodSizeMax; return 0; }

int FakeAlsaApi::hwSetAccessInterleaved(Pcm* pcm)
{
    FAKE_PCM(pcm);
    h->accessSet = true;
    return 0;
}

int FakeAlsaApi::hwSetFormat(Pcm* pcm, int format)
{
    FAKE_PCM(pcm);
    if (!contains(h->caps->formats, format))
        return kErrInvalid;
    h->format = format;
    return 0;
}

int FakeAlsaApi::hwSetRate(Pcm* pcm, unsigned rate)
{
    FAKE_PCM(pcm);
    if (!contains(h->caps->rates, rate))
        return kErrInvalid;
    h->rate = rate;
    return 0;
}

int FakeAlsaApi::hwSetBufferSizeNear(Pcm* pcm, unsigned long& frames)
{
    FAKE_PCM(pcm);
    frames = std::clamp(frames, h->caps->bufferSizeMin, h->caps->bufferSizeMax);
    h->buffer = frames;
    return 0;
}

int FakeAlsaApi::hwSetPeriodSizeNear(Pcm* pcm, unsigned long& frames)
{
    FAKE_PCM(pcm);
    unsigned long upper = std::min(h->caps->periodSizeMax, h->buffer ? h->buffer / 2 : h->caps->periodSizeMax);
    frames = std::clamp(frames, h->caps->periodSizeMin, std::max(upper, h->caps->periodSizeMin));
    h->period = frames;
    return 0;
}

int FakeAlsaApi::hwSetChannels(Pcm* pcm, unsigned channels)
{
    FAKE_PCM(pcm);
    if (channels < h->caps->channelsMin || channels > h->caps->channelsMax)
        return kErrInvalid;
    h->channels = channels;
    return 0;
}

int FakeAlsaApi::hwInstall(Pcm* pcm)
{
    FAKE_PCM(pcm);
    if (!h->anyDone || !h->accessSet || h->format < 0 || h->rate == 0 || h->channels == 0 || h->period == 0)
        return kErrInvalid;
    h->installed = true;
    h->stream->m_channels.store(h->channels);
    h->stream->m_period.store(h->period);
    h->stream->m_buffer.store(h->buffer);
    h->stream->m_rate.store(h->rate);
    h->stream->m_state.store(int(PcmState::Setup));
    return 0;
}

int FakeAlsaApi::hwGetBufferSize(Pcm* pcm, unsigned long& frames) { FAKE_PCM(pcm); frames = h->buffer; return h->installed ? 0 : kErrInvalid; }
int FakeAlsaApi::hwGetPeriodSize(Pcm* pcm, unsigned long& frames) { FAKE_PCM(pcm); frames = h->period; return h->installed ? 0 : kErrInvalid; }

int FakeAlsaApi::swCurrent(Pcm* pcm) { FAKE_PCM(pcm); return h->installed ? 0 : kErrBadState; }
int FakeAlsaApi::swGetBoundary(Pcm* pcm, unsigned long& boundary) { FAKE_PCM(pcm); boundary = kFakeBoundary; return 0; }
int FakeAlsaApi::swSetStartThreshold(Pcm* pcm, unsigned long) { FAKE_PCM(pcm); return 0; }
int FakeAlsaApi::swSetStopThreshold(Pcm* pcm, unsigned long) { FAKE_PCM(pcm); return 0; }
int FakeAlsaApi::swSetAvailMin(Pcm* pcm, unsigned long) { FAKE_PCM(pcm); return 0; }
int FakeAlsaApi::swSetSilenceThreshold(Pcm* pcm, unsigned long) { FAKE_PCM(pcm); return 0; }
int FakeAlsaApi::swSetTstampMonotonicRaw(Pcm* pcm) { FAKE_PCM(pcm); return 0; }
int FakeAlsaApi::swSetTstampEnabled(Pcm* pcm) { FAKE_PCM(pcm); return 0; }
int FakeAlsaApi::swInstall(Pcm* pcm) { FAKE_PCM(pcm); return h->installed ? 0 : kErrBadState; }

int FakeAlsaApi::prepare(Pcm* pcm)
{
    FAKE_PCM(pcm);
    int failing = h->stream->failingPrepares.load();
    if (failing != 0) {
        if (failing > 0)
            h->stream->failingPrepares.store(failing - 1);
        return kErrIo;
    }
    if (!h->installed)
        return kErrBadState;
    h->stream->m_state.store(int(PcmState::Prepared));
    h->stream->record(FakeOp::Prepare);
    return 0;
}

int FakeAlsaApi::start(Pcm* pcm)
{
    FAKE_PCM(pcm);
    if (h->stream->m_state.load() != int(PcmState::Prepared))
        return kErrBadState;
    h->stream->m_state.store(int(PcmState::Running));
    h->stream->record(FakeOp::Start);
    return 0;
}

int FakeAlsaApi::drop(Pcm* pcm)
{
    FAKE_PCM(pcm);
    if (!h->installed)
        return kErrBadState;
    h->stream->m_state.store(int(PcmState::Setup));
    h->stream->record(FakeOp::Drop);
    return 0;
}

int FakeAlsaApi::state(Pcm* pcm)
{
    FAKE_PCM(pcm);
    return h->stream->m_state.load();
}

// AUDIO THREAD
long FakeAlsaApi::writei(Pcm* pcm, const int* data, unsigned long frames)
{
    FAKE_PCM(pcm);
    FakeStream& s = *h->stream;
    int st = s.m_state.load();
    if (st != int(PcmState::Prepared) && st != int(PcmState::Running))
        return kErrBadState;
    long n = s.m_writes.fetch_add(1) + 1;
    if (n == s.epipeOnWrite.load()) {
        s.m_state.store(int(PcmState::Xrun));
        s.record(FakeOp::WriteError);
        return kErrPipe;
    }
    std::size_t have = s.m_samplesLogged.load(std::memory_order_relaxed);
    std::size_t count = std::min<std::size_t>(frames * h->channels, s.m_samples.size() - have);
    std::copy(data, data + count, s.m_samples.begin() + std::ptrdiff_t(have));
    s.m_samplesLogged.store(have + count, std::memory_order_release);
    s.record(FakeOp::Write);
    pace(*h, frames);
    return long(frames);
}

// AUDIO THREAD
long FakeAlsaApi::readi(Pcm* pcm, int* data, unsigned long frames)
{
    FAKE_PCM(pcm);
    FakeStream& s = *h->stream;
    if (s.m_state.load() != int(PcmState::Running))
        return kErrBadState;
    long n = s.m_reads.fetch_add(1) + 1;
    long from = s.failReadsFrom.load();
    long count = s.failReadsCount.load();
    if (from > 0 && n >= from && (count < 0 || n < from + count)) {
        s.m_state.store(int(PcmState::Xrun));
        s.record(FakeOp::ReadError);
        pace(*h, frames);
        return kErrPipe;
    }
    for (unsigned long i = 0; i < frames * h->channels; ++i)
        data[i] = (i % h->channels) % 2 == 0 ? kCaptureLevel : -kCaptureLevel;
    s.record(FakeOp::Read);
    pace(*h, frames);
    if (n == s.overlongReadOn.load())
        return long(frames) + kOverlongExtraFrames;
    return long(frames);
}

long FakeAlsaApi::avail(Pcm* pcm)
{
    FAKE_PCM(pcm);
    FakeStream& s = *h->stream;
    long n = s.m_avails.fetch_add(1) + 1;
    if (n == s.failAvailOnCall.load()) {
        s.m_state.store(int(PcmState::Xrun));
        return kErrPipe;
    }
    return long(h->period);
}

#undef FAKE_PCM

const char* FakeAlsaApi::strerror(int error)
{
    switch (error) {
    case kErrBusy: return "Device or resource busy";
    case kErrNoDevice: return "No such device";
    case kErrPipe: return "Broken pipe";
    case kErrInvalid: return "Invalid argument";
    case kErrIo: return "Input/output error";
    case kErrBadState: return "File descriptor in bad state";
    default: return "Unknown error";
    }
}

std::shared_ptr<AlsaApi> makeNullApi()
{
    FakeAlsaApi::Options options;
    options.pace = 1.0;
    options.logOps = 0;
    options.logSamples = 0;
    auto api = std::make_shared<FakeAlsaApi>(options);
    FakePcmDevice pcm;
    pcm.device = 0;
    pcm.name = "Null Audio";
    pcm.playback = FakePcmCaps{};
    pcm.capture = FakePcmCaps{};
    api->setCards({FakeCard{"Null", {pcm}, false}});
    return api;
}

} // namespace kivAlsa
