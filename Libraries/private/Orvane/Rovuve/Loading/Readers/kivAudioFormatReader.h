// The one interface every audio file decoder of the application offers, and
// the factory that picks a decoder by the file's extension and opens the file
// through the file layer.
//
// Readers deliver 32-bit float samples in -1..1 at the file's own rate and
// channel count; positions count frames. Frame 0 is the first sample the
// decoder puts out (encoder delay already removed), so reads agree sample for
// sample with a reference decode of the same file.
//
// Threads: a reader is used by one thread at a time; each decoding thread
// works on its own clone(). The factory may run on any thread. Reads never
// throw: failures show as short counts. Never call from the audio thread.
// Owner: one holder at a time (unique_ptr from the factory).
#pragma once

#include "Files/kivFile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class kivFormatReader
{
public:
    virtual ~kivFormatReader() = default;
};

class kivAudioFormatReader : public kivFormatReader
{
public:
    ~kivAudioFormatReader() override;

    virtual bool open() = 0;
    virtual std::unique_ptr<kivAudioFormatReader> clone() = 0;
    virtual void closeFile() = 0;
    virtual int numChannels() = 0;
    virtual int sampleRate() = 0;
    virtual int nominalBitRate() { return 0; }
    virtual int reservedQuery() { return 0; }
    virtual int preferredBlockSize() { return 0; }
    virtual int bitsPerSample() { return 0; }
    // Beat-grid offsets of grids imported from other DJ software (frames).
    virtual int seratoGridOffset() { return 0; }
    virtual int rekordboxGridOffset() { return 0; }
    virtual int traktorGridOffset() { return 0; }
    virtual int audioStreamNumber() { return m_audioStreamNumber; }
    virtual void selectAudioStream(int) {}
    virtual int64_t lengthInSamples() = 0;
    virtual int64_t totalSamples() { return lengthInSamples() * numChannels(); }
    // startSample counts interleaved samples and must fall on a frame.
    virtual int readInterleaved(float* dest, int64_t startSample, int numSamples) = 0;
    // Zeros fill destination channels beyond the file's.
    virtual int readPlanar(float** dest, int64_t startFrame, int numFrames, int numDestChannels);
    virtual int readStereo(float** dest, int64_t startFrame, int numFrames);
    virtual int readMono(float* dest, int64_t startFrame, int numFrames);
    virtual int64_t startPts() { return 0; }

    bool isOpen() const { return m_isOpen; }

protected:
    kivAudioFormatReader(kiv::refptr<kivFile> file);
    // The constructor of the final class calls this once.
    void openOnce() { m_isOpen = open(); }
    // Takes the file lock (replacing an old locker); false when another user
    // holds it, after closing the file.
    bool lockFile();

    std::shared_ptr<kivFile> m_file;
    std::unique_ptr<kivFileLocker> m_locker;
    bool m_isOpen = false;
    std::vector<float> m_readBuffer;
    int m_audioStreamNumber = 1;
};

struct StereoBuffer {
    float* left = nullptr;
    float* right = nullptr;
};

// Null for an unknown extension, a file that cannot be made or opened.
std::unique_ptr<kivAudioFormatReader> createAudioFileReader(const std::shared_ptr<kivFileFactory>& files,
                                                            const QString& path);
std::unordered_set<std::string> supportedAudioFileExtensions();
bool isSilent(const StereoBuffer& buffer, int count, int start, float threshold);
