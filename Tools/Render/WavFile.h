// A WAV writer for rendered audio: 32-bit float, interleaved, written to a
// temporary file beside the target and renamed over it only when complete,
// so that a failed render never leaves a half-written file.
//
// Threads: one at a time. Not for the audio thread.
#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

class WavFileWriter
{
public:
    WavFileWriter(const QString& path, int sampleRate, int channels);
    ~WavFileWriter();

    // False (and error() says why) when the file cannot be made.
    bool open();
    bool write(const float* interleaved, int64_t frames);
    // Completes the header and renames the file into place.
    bool finish();
    QString error() const { return m_error; }
    int64_t frames() const { return m_frames; }

private:
    QString m_path;
    int m_sampleRate;
    int m_channels;
    std::unique_ptr<QFile> m_file;
    int64_t m_frames = 0;
    QString m_error;
};
