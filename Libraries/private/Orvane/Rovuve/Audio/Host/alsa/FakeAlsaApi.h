// A scripted stand-in for ALSA: cards with PCM devices and their capabilities,
// faults injected per PCM (busy open, failed prepare, EPIPE on the n-th write,
// over-long or failing reads) and a log of everything the device layer did to
// each PCM (written frames, prepares, starts, drops).
//
// The same class is the paced null device of the desktop run (makeNullApi):
// one card, no log, every write sleeps one period.
//
// Threads: scripting and reading the logs happen on the test's thread; the
// streaming calls come from the audio threads. Streaming calls only touch
// atomics and storage reserved beforehand: they neither allocate nor lock.
#pragma once

#include "Rovuve/Audio/Host/alsa/AlsaApi.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kivAlsa {

struct FakePcmCaps {
    std::vector<int> formats{kFormatS32Le};
    std::vector<unsigned> rates{44100, 48000, 96000};
    unsigned channelsMin = 2;
    unsigned channelsMax = 2;
    unsigned long bufferSizeMin = 64;
    unsigned long bufferSizeMax = 16384;
    unsigned long periodSizeMin = 32;
    unsigned long periodSizeMax = 8192;
};

struct FakePcmDevice {
    int device = 0;
    std::string name;
    std::optional<FakePcmCaps> playback;
    std::optional<FakePcmCaps> capture;
};

// A control element of a card; writes are logged as the bytes given.
struct FakeControlElement {
    int iface = kElemIfaceMixer;
    std::string name;
    int type = kElemTypeBytes;
    unsigned count = 8;
    int readError = 0;    // snd_ctl_elem_read answers this when non-zero
    int writeError = 0;   // snd_ctl_elem_write answers this when non-zero
    std::vector<std::vector<unsigned char>> writes;
    int reads = 0;
};

struct FakeCard {
    std::string name;
    std::vector<FakePcmDevice> pcms;
    bool controlFails = false;   // snd_ctl_open fails for this card
    std::vector<FakeControlElement> elements{};
};

// What happened to one PCM (one device in one direction), in order.
enum class FakeOp : std::uint8_t { Open = 'O', Close = 'C', Prepare = 'P', Start = 'S', Drop = 'D', Write = 'W', WriteError = 'E', Read = 'R', ReadError = 'F' };

class FakeStream {
public:
    // Faults, set by the test before or while streaming.
    std::atomic<int> busyOpens{0};          // this many opens fail with EBUSY (-1: all)
    std::atomic<int> failingPrepares{0};    // this many prepares fail (-1: all)
    std::atomic<long> epipeOnWrite{0};      // the n-th write (1-based, counted over the stream's life) returns EPIPE
    std::atomic<long> failAvailOnCall{0};   // the n-th avail returns EPIPE
    std::atomic<long> overlongReadOn{0};    // the n-th read reports more frames than asked
    std::atomic<long> failReadsFrom{0};     // reads from the n-th on fail with EPIPE ...
    std::atomic<long> failReadsCount{0};    // ... this many of them (-1: all)

    // Log, read by the test.
    std::size_t opCount() const { return m_opCount.load(std::memory_order_acquire); }
    FakeOp op(std::size_t i) const { return m_ops[i]; }
    std::string opString() const;           // e.g. "OPWWSWWW"
    std::size_t samplesLogged() const { return m_samplesLogged.load(std::memory_order_acquire); }
    const std::int32_t* samples() const { return m_samples.data(); }
    long writes() const { return m_writes.load(); }
    long reads() const { return m_reads.load(); }
    unsigned channels() const { return m_channels.load(); }
    unsigned long periodFrames() const { return m_period.load(); }
    unsigned long bufferFrames() const { return m_buffer.load(); }
    unsigned rate() const { return m_rate.load(); }
    bool isOpen() const { return m_open.load(); }
    void resetLog();

private:
    friend class FakeAlsaApi;
    void record(FakeOp op);

    std::vector<FakeOp> m_ops;
    std::atomic<std::size_t> m_opCount{0};
    std::vector<std::int32_t> m_samples;
    std::atomic<std::size_t> m_samplesLogged{0};
    std::atomic<long> m_writes{0};
    std::atomic<long> m_reads{0};
    std::atomic<long> m_avails{0};
    std::atomic<unsigned> m_channels{0};
    std::atomic<unsigned long> m_period{0};
    std::atomic<unsigned long> m_buffer{0};
    std::atomic<unsigned> m_rate{0};
    std::atomic<bool> m_open{false};
    std::atomic<int> m_state{0};
    std::atomic<int> m_readValue{0};
};

class FakeAlsaApi : public AlsaApi {
public:
    struct Options {
        // Fraction of real time each write or read sleeps (1.0 = paced like a
        // card, 0 = as fast as possible).
        double pace = 0.0;
        std::size_t logOps = 1 << 16;       // operations kept per PCM
        std::size_t logSamples = 1 << 20;   // written samples kept per PCM
    };
    FakeAlsaApi();
    explicit FakeAlsaApi(Options options);
    ~FakeAlsaApi() override;

    // Replaces the machine's cards; card numbers are positions in the list.
    // The stream (and log) of a card, device and direction outlives changes.
    void setCards(std::vector<FakeCard> cards);
    // The stream of "hw:card,device" in one direction; null when not scripted.
    FakeStream* stream(int card, int device, int direction);
    // How many times snd_pcm_open was asked for an identifier, in order.
    std::vector<std::string> openedIds() const;
    // A copy of a card's control element (its write log included); empty when
    // the card or element is not scripted.
    std::optional<FakeControlElement> element(int card, const std::string& name) const;

    int cardNext(int& card) override;
    int ctlOpen(Ctl*& ctl, const std::string& name) override;
    int ctlCardInfo(Ctl* ctl) override;
    int ctlClose(Ctl* ctl) override;
    int ctlPcmNextDevice(Ctl* ctl, int& device) override;
    int ctlPcmInfo(Ctl* ctl, int device, int subdevice, int stream, std::string& name) override;
    int ctlElemInfo(Ctl* ctl, int iface, const std::string& name, int& type, unsigned& count) override;
    int ctlElemValueNew(int iface, const std::string& name, ElemValue*& value) override;
    void ctlElemValueFree(ElemValue* value) override;
    int ctlElemRead(Ctl* ctl, ElemValue* value) override;
    int ctlElemWriteBytes(Ctl* ctl, ElemValue* value, const unsigned char* bytes, std::size_t size) override;
    int pcmOpen(Pcm*& pcm, const std::string& id, int stream, int mode) override;
    int pcmClose(Pcm* pcm) override;
    int hwAny(Pcm* pcm) override;
    int hwTestFormat(Pcm* pcm, int format) override;
    int hwTestRate(Pcm* pcm, unsigned rate) override;
    int hwGetChannelsMin(Pcm* pcm, unsigned& value) override;
    int hwGetChannelsMax(Pcm* pcm, unsigned& value) override;
    int hwGetBufferSizeMin(Pcm* pcm, unsigned long& value) override;
    int hwGetBufferSizeMax(Pcm* pcm, unsigned long& value) override;
    int hwGetPeriodSizeMin(Pcm* pcm, unsigned long& value) override;
    int hwGetPeriodSizeMax(Pcm* pcm, unsigned long& value) override;
    int hwSetAccessInterleaved(Pcm* pcm) override;
    int hwSetFormat(Pcm* pcm, int format) override;
    int hwSetRate(Pcm* pcm, unsigned rate) override;
    int hwSetBufferSizeNear(Pcm* pcm, unsigned long& frames) override;
    int hwSetPeriodSizeNear(Pcm* pcm, unsigned long& frames) override;
    int hwSetChannels(Pcm* pcm, unsigned channels) override;
    int hwInstall(Pcm* pcm) override;
    int hwGetBufferSize(Pcm* pcm, unsigned long& frames) override;
    int hwGetPeriodSize(Pcm* pcm, unsigned long& frames) override;
    int swCurrent(Pcm* pcm) override;
    int swGetBoundary(Pcm* pcm, unsigned long& boundary) override;
    int swSetStartThreshold(Pcm* pcm, unsigned long frames) override;
    int swSetStopThreshold(Pcm* pcm, unsigned long frames) override;
    int swSetAvailMin(Pcm* pcm, unsigned long frames) override;
    int swSetSilenceThreshold(Pcm* pcm, unsigned long frames) override;
    int swSetTstampMonotonicRaw(Pcm* pcm) override;
    int swSetTstampEnabled(Pcm* pcm) override;
    int swInstall(Pcm* pcm) override;
    int prepare(Pcm* pcm) override;
    int start(Pcm* pcm) override;
    int drop(Pcm* pcm) override;
    int state(Pcm* pcm) override;
    long writei(Pcm* pcm, const int* interleaved, unsigned long frames) override;
    long readi(Pcm* pcm, int* interleaved, unsigned long frames) override;
    long avail(Pcm* pcm) override;
    const char* strerror(int error) override;

private:
    struct FakePcmHandle;
    struct FakeCtlHandle;
    struct FakeElemValue;
    FakeControlElement* findElement(int card, int iface, const std::string& name);
    struct Key {
        int card, device, direction;
        auto operator<=>(const Key&) const = default;
    };
    const FakePcmCaps* caps(const Key& key) const;
    void pace(const FakePcmHandle& pcm, unsigned long frames) const;

    Options m_options;
    mutable std::mutex m_mutex;   // guards the card script and the stream table, never taken by streaming calls
    std::vector<FakeCard> m_cards;
    std::map<Key, std::unique_ptr<FakeStream>> m_streams;
    std::vector<std::string> m_openedIds;
};

} // namespace kivAlsa
