#include "Rovuve/Loading/Readers/OggFileReader.h"

#include <QtGlobal>

#include <cstdio>

namespace {
size_t readCallback(void* ptr, size_t size, size_t count, void* source)
{
    const int64_t n = static_cast<kivFile*>(source)->read(ptr, static_cast<int64_t>(size * count));
    return n > 0 && size > 0 ? static_cast<size_t>(n) / size : 0;
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    kivFile& file = *static_cast<kivFile*>(source);
    bool ok = false;
    switch (whence) {
    case SEEK_SET:
        ok = file.seek(offset);
        break;
    case SEEK_CUR:
        ok = file.seek(file.pos() + offset);
        break;
    case SEEK_END:
        ok = file.seek(file.size() + offset);
        break;
    default:
        return -1;
    }
    return ok ? 0 : -1;
}

long tellCallback(void* source)
{
    return static_cast<long>(static_cast<kivFile*>(source)->pos());
}
} // namespace

oggFileReader::oggFileReader(kiv::refptr<kivFile> file) : kivAudioFormatReader(std::move(file))
{
    openOnce();
}

oggFileReader::~oggFileReader()
{
    if (m_vorbisFileOpen)
        ov_clear(&m_vorbisFile);
    m_locker.reset();
    if (m_file)
        m_file->close();
}

bool oggFileReader::open()
{
    if (!m_file)
        return false;
    const bool opened = m_file->open(kivFile::kReadOnly);
    if (!lockFile() || !opened)
        return false;
    const ov_callbacks callbacks{readCallback, seekCallback, nullptr, tellCallback};
    if (ov_open_callbacks(m_file.get(), &m_vorbisFile, nullptr, -1, callbacks) < 0)
        return false;
    m_vorbisFileOpen = true;
    const vorbis_info* info = ov_info(&m_vorbisFile, 0);
    return ov_seekable(&m_vorbisFile) && ov_streams(&m_vorbisFile) < 2 && info && info->channels > 0
           && info->rate > 0;
}

std::unique_ptr<kivAudioFormatReader> oggFileReader::clone()
{
    kiv::refptr<kivFile> dup = m_file ? m_file->duplicate() : nullptr;
    if (!dup)
        return nullptr;
    auto reader = std::make_unique<oggFileReader>(std::move(dup));
    return reader->isOpen() ? std::move(reader) : nullptr;
}

void oggFileReader::closeFile()
{
    m_locker.reset();
    if (m_file)
        m_file->close();
}

int oggFileReader::numChannels()
{
    const vorbis_info* info = m_vorbisFileOpen ? ov_info(&m_vorbisFile, 0) : nullptr;
    return info ? info->channels : 0;
}

int oggFileReader::sampleRate()
{
    const vorbis_info* info = m_vorbisFileOpen ? ov_info(&m_vorbisFile, 0) : nullptr;
    return info ? static_cast<int>(info->rate) : 0;
}

int oggFileReader::nominalBitRate()
{
    const vorbis_info* info = m_vorbisFileOpen ? ov_info(&m_vorbisFile, 0) : nullptr;
    return info ? static_cast<int>(info->bitrate_nominal) : 0;
}

int64_t oggFileReader::lengthInSamples()
{
    if (!m_vorbisFileOpen)
        return 0;
    const ogg_int64_t total = ov_pcm_total(&m_vorbisFile, 0);
    return total > 0 ? total : 0;
}

// Decoded through libvorbis's float output: no 16-bit rounding on the way.
int oggFileReader::readInterleaved(float* dest, int64_t startSample, int numSamples)
{
    const int ch = numChannels();
    if (!m_isOpen || ch == 0 || startSample < 0 || startSample % ch != 0)
        return 0;
    const int64_t frame = startSample / ch;
    if (frame != ov_pcm_tell(&m_vorbisFile)) {
        const int result = ov_pcm_seek(&m_vorbisFile, frame);
        if (result < 0)
            qWarning() << "Ogg seek failed ( requested:" << frame << ", result:" << result << ")";
    }
    if (numSamples <= 0)
        return 0;
    int written = 0;
    const int wantedFrames = numSamples / ch;
    int framesDone = 0;
    while (framesDone < wantedFrames) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&m_vorbisFile, &pcm, wantedFrames - framesDone, &section);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        for (long i = 0; i < got; ++i) {
            for (int c = 0; c < ch; ++c)
                dest[written++] = pcm[c][i];
        }
        framesDone += static_cast<int>(got);
    }
    return written;
}
