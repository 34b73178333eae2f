// The sample provider a deck's (or a player's) reader stack sees: owns one
// streaming buffer and a direction translator, maps positions (mirroring
// around a pivot, the source's start offset), interpolates fractional
// positions and offers both provider interfaces.
//
// Threads: setSource on the load thread; commitPendingTrack and every read
// on the audio thread (no allocation, no lock). Owner: the deck node or the
// player, built once and reused for every track.
#pragma once

#include "Rovuve/Loading/Streaming/AudioStreamingBuffer.h"
#include "Rovuve/Loading/Streaming/SampleProviders.h"

#include <atomic>
#include <cmath>
#include <memory>

// Position mappings of the provider: identity, or a mirror around a pivot so
// that a reader moving forward reads the track backwards.
class DirectionTranslator
{
public:
    double readPosition(double x) const { return (this->*m_read)(x); }
    double stretchPosition(double x) const { return (this->*m_stretch)(x); }
    int mode() const { return m_mode; }
    double pivot() const { return m_pivot; }
    void set(int mode, double pivot);

private:
    using Map = double (DirectionTranslator::*)(double) const;
    double identity(double x) const { return x; }
    double mirror(double x) const { return 2.0 * m_pivot - x; }
    Map m_read = &DirectionTranslator::identity;
    Map m_stretch = &DirectionTranslator::identity;
    int m_mode = 0;
    double m_pivot = 0.0;
};

template <class Buffer>
class DirectAccessSource final : public ElastiqueSampleProvider, public BeatAudioReaderSampleProvider
{
public:
    explicit DirectAccessSource(std::unique_ptr<kivAudioFormatReader> reader = nullptr);
    ~DirectAccessSource() override = default;

    // Load thread: prepares the reader's track (or none); it plays once the
    // audio side calls commitPendingTrack (the deck does so when it drains
    // the load event).
    void setSource(std::unique_ptr<kivAudioFormatReader> reader);
    // AUDIO THREAD.
    bool commitPendingTrack();

    void readBlock(float** channels, int numChannels, int64_t position, int frames) override;
    bool readFrameAt(int64_t position, int count, float* out) override;
    bool readInterpolated(int count, float* out, double position) override;
    double sampleRate() const override;
    int lengthInFrames() const override { return static_cast<int>(length()); }
    void request(double position) override;
    bool hasSource() const override { return length() != 0; }
    int numChannels() const override { return 2; }
    void setDirection(int mode, double pivot) override { m_translator.set(mode, pivot); }
    void prefetchSlot(int frame, int slot) override;
    bool isReady(int frame, int slot) override;
    bool isLoadedOrRequest(int frame) override;
    double sourceSampleRate() const override { return sampleRate(); }
    int channelCount() const override { return numChannels(); }
    bool readInterpolatedAt(const double* position, int count, float* out) override
    {
        return readInterpolated(count, out, *position);
    }
    double lengthAsDouble() const override { return static_cast<double>(lengthInFrames()); }
    double stretchPosition(double x) const override { return m_translator.stretchPosition(x); }

    int64_t length() const;
    const DirectionTranslator& translator() const { return m_translator; }
    Buffer& buffer() { return *m_buffer; }

private:
    const typename Buffer::Track* track() const { return m_buffer->track(); }

    DirectionTranslator m_translator;
    std::unique_ptr<Buffer> m_buffer;
    float m_scratch[2] = {0.0f, 0.0f};
    float m_interpolationFrames[4][2] = {};
};

using DeckSource = DirectAccessSource<DeckStreamingBuffer>;
using PlayerSource = DirectAccessSource<PlayerStreamingBuffer>;
extern template class DirectAccessSource<DeckStreamingBuffer>;
extern template class DirectAccessSource<PlayerStreamingBuffer>;
