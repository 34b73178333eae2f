#include "Rovuve/Loading/Streaming/DirectAccessSource.h"

void DirectionTranslator::set(int mode, double pivot)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (mode == 0) {
        m_read = m_stretch = &DirectionTranslator::identity;
    } else if (mode == 1) {
        m_pivot = pivot;
        m_read = m_stretch = &DirectionTranslator::mirror;
    }
}

template <class Buffer>
DirectAccessSource<Buffer>::DirectAccessSource(std::unique_ptr<kivAudioFormatReader> reader)
    : m_buffer(std::make_unique<Buffer>())
{
    if (reader) {
        setSource(std::move(reader));
        commitPendingTrack();
    }
}

template <class Buffer>
void DirectAccessSource<Buffer>::setSource(std::unique_ptr<kivAudioFormatReader> reader)
{
    if (!reader) {
        m_buffer->setSource(nullptr, 0, 44100.0);
        return;
    }
    const double rate = static_cast<double>(static_cast<unsigned>(reader->sampleRate()));
    const int64_t frames = reader->lengthInSamples();
    m_buffer->setSource(std::make_unique<CompressedAudioSource>(reader), frames, rate);
}

// AUDIO THREAD
template <class Buffer>
bool DirectAccessSource<Buffer>::commitPendingTrack()
{
    if (!m_buffer->commitPendingTrack())
        return false;
    m_scratch[0] = m_scratch[1] = 0.0f;
    m_translator.set(0, 0.0);
    return true;
}

template <class Buffer>
int64_t DirectAccessSource<Buffer>::length() const
{
    const auto* t = track();
    return t ? t->length : 0;
}

template <class Buffer>
double DirectAccessSource<Buffer>::sampleRate() const
{
    const auto* t = track();
    return t && t->length ? t->sampleRate : 44100.0;
}

// AUDIO THREAD
template <class Buffer>
bool DirectAccessSource<Buffer>::readFrameAt(int64_t position, int count, float* out)
{
    const auto* t = track();
    if (!t || t->length == 0) {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return true;
    }
    const auto mapped = static_cast<int64_t>(m_translator.readPosition(static_cast<double>(position)));
    const int64_t relative = mapped - static_cast<int64_t>(t->startOffset);
    if (relative < INT32_MIN || relative > INT32_MAX) {
        out[0] = out[1] = 0.0f;
        return true;
    }
    return m_buffer->readFrame(static_cast<int32_t>(relative), out);
}

// AUDIO THREAD
template <class Buffer>
void DirectAccessSource<Buffer>::readBlock(float** channels, int numChannels, int64_t position, int frames)
{
    for (int i = 0; i < frames; ++i) {
        readFrameAt(position + i, 2, m_scratch);
        for (int ch = 0; ch < numChannels && ch < 2; ++ch)
            channels[ch][i] = m_scratch[ch];
    }
}

// AUDIO THREAD
template <class Buffer>
bool DirectAccessSource<Buffer>::readInterpolated(int count, float* out, double position)
{
    const auto* t = track();
    if (!t || t->length == 0) {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return true;
    }
    const double h = m_translator.readPosition(position) - t->startOffset;
    if (h < 0.0 || h > static_cast<double>(INT32_MAX) - 3.0) {
        out[0] = out[1] = 0.0f;
        return true;
    }
    const double m = std::floor(h);
    const auto frame = static_cast<int32_t>(m);
    if (m == h)
        return m_buffer->readFrame(frame, out);
    bool ready = true;
    for (int i = 0; i < 4; ++i)
        ready = m_buffer->readFrame(frame - 1 + i, m_interpolationFrames[i]) && ready;
    const float v = static_cast<float>(h - m);
    const float w = v + 1.0f;
    for (int ch = 0; ch < 2; ++ch) {
        const float y0 = m_interpolationFrames[0][ch];
        const float y1 = m_interpolationFrames[1][ch];
        const float y2 = m_interpolationFrames[2][ch];
        const float y3 = m_interpolationFrames[3][ch];
        const float d1 = (y0 + y2) / 2.0f - y1;
        const float d2 = (y1 + y3) / 2.0f - y2;
        const float p = y0 + (y1 - y0 - d1) * w + d1 * w * w;
        const float q = y1 + (y2 - y1 - d2) * v + d2 * v * v;
        out[ch] = (1.0f - v) * p + v * q;
    }
    return ready;
}

template <class Buffer>
void DirectAccessSource<Buffer>::request(double position)
{
    const auto* t = track();
    if (!t || t->length == 0)
        return;
    m_buffer->request(static_cast<int64_t>(m_translator.readPosition(position) - t->startOffset));
}

template <class Buffer>
void DirectAccessSource<Buffer>::prefetchSlot(int frame, int slot)
{
    if (hasSource())
        m_buffer->prefetchSlot(slot, frame);
}

template <class Buffer>
bool DirectAccessSource<Buffer>::isReady(int frame, int slot)
{
    return m_buffer->isReady(frame, slot);
}

template <class Buffer>
bool DirectAccessSource<Buffer>::isLoadedOrRequest(int frame)
{
    return m_buffer->isLoadedOrRequest(frame);
}

template class DirectAccessSource<DeckStreamingBuffer>;
template class DirectAccessSource<PlayerStreamingBuffer>;
