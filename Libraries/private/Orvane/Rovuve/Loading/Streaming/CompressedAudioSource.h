// One opened audio file reader turned into a source several threads decode
// from at once: each calling thread gets its own clone of the reader on its
// first read, so the two streaming threads of a deck decode different parts
// of one file in parallel.
//
// Threads: read() from any number of threads (never the audio thread); the
// mutex guards only the per-thread reader table. Owner: the streaming buffer.
#pragma once

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // Planar float into dest[0..channels); returns frames written.
    virtual int read(float** dest, int channels, int64_t startFrame, int frameCount) = 0;
    virtual int64_t lengthInSamples() = 0;
    virtual void closeFile() = 0;
    virtual int64_t startPts() = 0;
};

class CompressedAudioSource final : public AudioSource
{
public:
    // Takes the reader over (the caller's pointer becomes null).
    explicit CompressedAudioSource(std::unique_ptr<kivAudioFormatReader>& reader);
    ~CompressedAudioSource() override;

    int read(float** dest, int channels, int64_t startFrame, int frameCount) override;
    int64_t lengthInSamples() override;
    void closeFile() override;
    int64_t startPts() override;
    int sampleRate();
    // Makes reads in progress and later reads return at once (teardown).
    void interrupt();

private:
    std::unique_ptr<kivAudioFormatReader> m_primary;
    std::map<pthread_t, std::unique_ptr<kivAudioFormatReader>> m_threadReaders;
    std::mutex m_mutex;
    std::atomic<bool> m_interrupted{false};
};
