#include "Render/WavFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <limits>

namespace {
constexpr uint16_t kFormatFloat = 3;
constexpr int kHeaderBytes = 58; // RIFF, fmt (18 bytes), fact, data headers

void put16(char*& at, uint16_t v)
{
    at[0] = static_cast<char>(v & 0xff);
    at[1] = static_cast<char>(v >> 8);
    at += 2;
}

void put32(char*& at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    at += 4;
}

void putTag(char*& at, const char* tag)
{
    std::memcpy(at, tag, 4);
    at += 4;
}
} // namespace

WavFileWriter::WavFileWriter(const QString& path, int sampleRate, int channels)
    : m_path(path), m_sampleRate(sampleRate), m_channels(channels)
{
}

WavFileWriter::~WavFileWriter()
{
    if (m_file) {
        m_file->close();
        m_file->remove();
    }
}

bool WavFileWriter::open()
{
    const QFileInfo target(m_path);
    m_file = std::make_unique<QFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                     + QStringLiteral(".part"));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString());
        m_file.reset();
        return false;
    }
    const QByteArray header(kHeaderBytes, '\0');
    return m_file->write(header) == kHeaderBytes;
}

bool WavFileWriter::write(const float* interleaved, int64_t frames)
{
    if (!m_file || frames <= 0)
        return m_file != nullptr;
    const qint64 bytes = frames * m_channels * static_cast<qint64>(sizeof(float));
    if (m_file->write(reinterpret_cast<const char*>(interleaved), bytes) != bytes) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    m_frames += frames;
    return true;
}

bool WavFileWriter::finish()
{
    if (!m_file)
        return false;
    const uint64_t dataBytes = static_cast<uint64_t>(m_frames) * m_channels * sizeof(float);
    if (dataBytes + kHeaderBytes - 8 > std::numeric_limits<uint32_t>::max()) {
        m_error = QStringLiteral("the render is too long for a WAV file");
        return false;
    }
    char header[kHeaderBytes];
    char* at = header;
    putTag(at, "RIFF");
    put32(at, static_cast<uint32_t>(dataBytes + kHeaderBytes - 8));
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, 18);
    put16(at, kFormatFloat);
    put16(at, static_cast<uint16_t>(m_channels));
    put32(at, static_cast<uint32_t>(m_sampleRate));
    put32(at, static_cast<uint32_t>(m_sampleRate * m_channels * sizeof(float)));
    put16(at, static_cast<uint16_t>(m_channels * sizeof(float)));
    put16(at, 32);
    put16(at, 0);
    putTag(at, "fact");
    put32(at, 4);
    put32(at, static_cast<uint32_t>(m_frames));
    putTag(at, "data");
    put32(at, static_cast<uint32_t>(dataBytes));
    if (!m_file->seek(0) || m_file->write(header, kHeaderBytes) != kHeaderBytes || !m_file->flush()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    m_file->close();
    QFile::remove(m_path);
    if (!m_file->rename(m_path)) {
        m_error = QStringLiteral("cannot move the render to %1").arg(m_path);
        return false;
    }
    m_file.reset();
    return true;
}
