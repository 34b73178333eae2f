// Writers of audio files by extension, for the rendering of track regions.
//
// Threads: a writer is used by one thread (the rendering job's); the
// registry is filled once and read from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;
    void setBitsPerSample(int bits) { m_bits = bits; }
    void setSampleRate(double rate) { m_rate = rate; }
    void setNumChannels(int channels) { m_channels = channels; }
    void setTotalFrames(int64_t frames) { m_totalFrames = frames; }
    // The destination as UTF-8 bytes; false when it cannot be written.
    virtual bool open(const QByteArray& path) = 0;
    // Interleaved samples in -1..1; false when the write failed.
    virtual bool write(const float* samples, int64_t frames) = 0;
    // Completes the file; false when it could not be.
    virtual bool finish() = 0;

protected:
    int m_bits = 24;
    double m_rate = 44100.0;
    int m_channels = 2;
    int64_t m_totalFrames = 0;
};

// 16- or 24-bit integer PCM WAV, or 32-bit float WAV. The file is written under a temporary
// name beside the destination and takes the destination's name only when it
// is complete, so a failed render never leaves a half file under that name.
class WavFileWriter final : public AudioFileWriter
{
public:
    ~WavFileWriter() override;
    bool open(const QByteArray& path) override;
    bool write(const float* samples, int64_t frames) override;
    bool finish() override;

private:
    void abandon();
    QString m_path, m_temporary;
    std::unique_ptr<class QFile> m_file;
    uint64_t m_dataBytes = 0;
};

namespace AudioFileWriters {

using Factory = std::function<std::unique_ptr<AudioFileWriter>()>;
// Extension with its dot (".wav") → factory; ".wav" is registered.
const std::map<std::string, Factory>& registry();
// Null when no writer is registered for the extension.
std::unique_ptr<AudioFileWriter> create(const std::string& extension);

} // namespace AudioFileWriters
