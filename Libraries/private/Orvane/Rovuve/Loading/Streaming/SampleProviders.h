// What the reader stack above the streaming buffer sees of it: the
// time-stretching stage reads through ElastiqueSampleProvider, the beat
// reader through BeatAudioReaderSampleProvider.
//
// Threads: the reads, prefetch and readiness queries run on the audio thread
// and never block, allocate or decode.
#pragma once

#include <cstdint>

class ElastiqueSampleProvider
{
public:
    virtual ~ElastiqueSampleProvider() = default;
    virtual void readBlock(float** channels, int numChannels, int64_t position, int frames) = 0;
    virtual bool readFrameAt(int64_t position, int count, float* out) = 0;
    virtual bool readInterpolated(int count, float* out, double position) = 0;
    virtual double sampleRate() const = 0;
    virtual int lengthInFrames() const = 0;
    virtual void request(double position) = 0;
    virtual bool hasSource() const = 0;
    virtual int numChannels() const = 0;
    virtual void setDirection(int mode, double pivot) = 0;
    virtual void prefetchSlot(int frame, int slot) = 0;
    virtual bool isReady(int frame, int slot) = 0;
    virtual bool isLoadedOrRequest(int frame) = 0;
    virtual double sourceSampleRate() const = 0;
    virtual int channelCount() const = 0;
    virtual bool readInterpolatedAt(const double* position, int count, float* out) = 0;
    virtual double lengthAsDouble() const = 0;
    // Where the stretching path reads for the beat reader's frame x (mirrored
    // while the provider plays in reverse).
    virtual double stretchPosition(double x) const { return x; }
};

class BeatAudioReaderSampleProvider
{
public:
    virtual ~BeatAudioReaderSampleProvider() = default;
    virtual void prefetchSlot(int frame, int slot) = 0;
    virtual bool isReady(int frame, int slot) = 0;
    virtual bool isLoadedOrRequest(int frame) = 0;
    virtual bool readInterpolatedAt(const double* position, int count, float* out) = 0;
    virtual double lengthAsDouble() const = 0;
    virtual double sampleRate() const = 0;
    virtual int numChannels() const = 0;
};
