#include "Rovuve/Core/AudioFileWriter.h"

#include "Rovuve/Core/WavFormat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

WavFileWriter::~WavFileWriter()
{
    abandon();
}

void WavFileWriter::abandon()
{
    if (!m_file)
        return;
    m_file->close();
    QFile::remove(m_temporary);
    m_file.reset();
}

bool WavFileWriter::open(const QByteArray& path)
{
    abandon();
    if (path.isEmpty() || (m_bits != 16 && m_bits != 24 && m_bits != 32) || m_channels < 1 || m_channels > 8 ||
        !(m_rate > 0.0))
        return false;
    m_path = QString::fromUtf8(path);
    const QFileInfo info(m_path);
    m_temporary = info.dir().filePath(QStringLiteral(".%1.rendering").arg(info.fileName()));
    m_file = std::make_unique<QFile>(m_temporary);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_file.reset();
        return false;
    }
    const auto header = wav::makePcmHeader(uint32_t(std::lround(m_rate)), uint16_t(m_channels), uint16_t(m_bits), 0,
                                           m_bits == 32 ? wav::kFormatFloat : wav::kFormatPcm);
    m_dataBytes = 0;
    if (m_file->write(reinterpret_cast<const char*>(header.data()), header.size()) != qint64(header.size())) {
        abandon();
        return false;
    }
    return true;
}

bool WavFileWriter::write(const float* samples, int64_t frames)
{
    if (!m_file || frames < 0)
        return false;
    const int bytesPerSample = m_bits / 8;
    const std::size_t count = std::size_t(frames) * std::size_t(m_channels);
    if (wav::kPcmHeaderBytes + m_dataBytes + count * std::size_t(bytesPerSample) > wav::kMaxFileBytes)
        return false;
    std::vector<uint8_t> bytes(count * std::size_t(bytesPerSample));
    if (bytesPerSample == 4) {
        // Float samples go as they are: WAV is little-endian, as are the
        // machines this runs on.
        static_assert(sizeof(float) == 4);
        std::memcpy(bytes.data(), samples, bytes.size());
    }
    for (std::size_t i = 0; i < count && bytesPerSample != 4; ++i) {
        const int32_t v = wav::toPcm24(samples[i]);
        if (bytesPerSample == 3) {
            wav::putPcm24(&bytes[3 * i], v);
        } else {
            const int32_t s = std::clamp((v + 128) >> 8, -32768, 32767);
            bytes[2 * i] = uint8_t(s);
            bytes[2 * i + 1] = uint8_t(s >> 8);
        }
    }
    if (m_file->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    m_dataBytes += bytes.size();
    return true;
}

bool WavFileWriter::finish()
{
    if (!m_file)
        return false;
    uint8_t size[4];
    wav::putLe32(size, uint32_t(wav::kPcmHeaderBytes - 8 + m_dataBytes));
    bool ok = m_file->seek(wav::kRiffSizeOffset) && m_file->write(reinterpret_cast<char*>(size), 4) == 4;
    wav::putLe32(size, uint32_t(m_dataBytes));
    ok = ok && m_file->seek(wav::kDataSizeOffset) && m_file->write(reinterpret_cast<char*>(size), 4) == 4;
    ok = ok && m_file->flush();
    m_file->close();
    ok = ok && m_file->error() == QFileDevice::NoError;
    // The finished file replaces an earlier render of the same region.
    if (ok && QFile::exists(m_path))
        ok = QFile::remove(m_path);
    ok = ok && QFile::rename(m_temporary, m_path);
    if (!ok)
        QFile::remove(m_temporary);
    m_file.reset();
    return ok;
}

namespace AudioFileWriters {

const std::map<std::string, Factory>& registry()
{
    static const std::map<std::string, Factory> writers{
        {".wav", [] { return std::unique_ptr<AudioFileWriter>(std::make_unique<WavFileWriter>()); }}};
    return writers;
}

std::unique_ptr<AudioFileWriter> create(const std::string& extension)
{
    const auto it = registry().find(extension);
    return it == registry().end() ? nullptr : it->second();
}

} // namespace AudioFileWriters
