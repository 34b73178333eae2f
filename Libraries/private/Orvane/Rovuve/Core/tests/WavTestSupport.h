// Reading back the WAV files the recorder and the rendering job write,
// asking ffprobe whether it reads them too, and tracks of constant levels
// for the players.
#pragma once

#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Core/WavFormat.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>
#include <vector>

namespace wavtest {

struct WavFile
{
    wav::Info info;
    uint64_t fileSize = 0;
    // Interleaved samples as integers of the file's width (24-bit files).
    std::vector<int32_t> samples;
    // Interleaved floats (32-bit float files).
    std::vector<float> floats;
};

inline std::optional<WavFile> read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto info = wav::parse(data, std::size_t(bytes.size()), uint64_t(bytes.size()));
    if (!info)
        return std::nullopt;
    WavFile w;
    w.info = *info;
    w.fileSize = uint64_t(bytes.size());
    const uint64_t count = info->framesPresent * info->channels;
    const uint8_t* p = data + info->dataOffset;
    for (uint64_t i = 0; i < count; ++i) {
        if (info->bitsPerSample == 24) {
            w.samples.push_back(wav::getPcm24(p + 3 * i));
        } else if (info->bitsPerSample == 32 && info->format == wav::kFormatFloat) {
            float v;
            std::memcpy(&v, p + 4 * i, 4);
            w.floats.push_back(v);
        }
    }
    return w;
}

// Empty when ffprobe is not installed.
inline QString ffprobe()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

// ffprobe's view of the file's one audio stream: "codec,channels,rate,frames"
// or the error text.
inline QString probe(const QString& path)
{
    QProcess p;
    p.start(ffprobe(), {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,channels,sample_rate,duration_ts", "-of", "csv=p=0", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("ffprobe failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A 24-bit stereo track whose left channel holds left and right channel
// right throughout: every gain a player applies shows in its output.
inline bool writeLevelTrack(const QString& path, int rate, double seconds, float left, float right)
{
    WavFileWriter writer;
    writer.setBitsPerSample(24);
    writer.setSampleRate(rate);
    writer.setNumChannels(2);
    const int64_t frames = int64_t(seconds * rate);
    std::vector<float> samples(std::size_t(2 * frames));
    for (int64_t f = 0; f < frames; ++f) {
        samples[std::size_t(2 * f)] = left;
        samples[std::size_t(2 * f + 1)] = right;
    }
    return writer.open(path.toUtf8()) && writer.write(samples.data(), frames) && writer.finish();
}

} // namespace wavtest
