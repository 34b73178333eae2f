#include "Rovuve/Loading/Streaming/CompressedAudioSource.h"

CompressedAudioSource::CompressedAudioSource(std::unique_ptr<kivAudioFormatReader>& reader)
    : m_primary(std::move(reader))
{
}

CompressedAudioSource::~CompressedAudioSource()
{
    {
        std::lock_guard lock(m_mutex);
        m_threadReaders.clear();
    }
    m_primary.reset();
}

int CompressedAudioSource::read(float** dest, int channels, int64_t startFrame, int frameCount)
{
    if (m_interrupted.load())
        return 0;
    kivAudioFormatReader* reader = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const pthread_t self = pthread_self();
        auto it = m_threadReaders.find(self);
        if (it == m_threadReaders.end())
            it = m_threadReaders.emplace(self, m_primary ? m_primary->clone() : nullptr).first;
        reader = it->second.get();
    }
    if (channels != 2 || !reader)
        return 0;
    return reader->readStereo(dest, startFrame, frameCount);
}

int64_t CompressedAudioSource::lengthInSamples()
{
    return m_primary ? m_primary->lengthInSamples() : 0;
}

void CompressedAudioSource::closeFile()
{
    if (m_primary)
        m_primary->closeFile();
    std::lock_guard lock(m_mutex);
    for (auto& [thread, reader] : m_threadReaders) {
        if (reader)
            reader->closeFile();
    }
}

int64_t CompressedAudioSource::startPts()
{
    return m_primary ? m_primary->startPts() : 0;
}

int CompressedAudioSource::sampleRate()
{
    return m_primary ? m_primary->sampleRate() : 0;
}

void CompressedAudioSource::interrupt()
{
    m_interrupted.store(true);
}
