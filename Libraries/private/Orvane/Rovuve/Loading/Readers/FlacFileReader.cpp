#include "Rovuve/Loading/Readers/FlacFileReader.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcFlac, "kiv.fileformats.flac")
constexpr int kHealingTries = 5;
constexpr uint64_t kHealingStepFrames = 2000;
constexpr std::size_t kInitialDecodeSamples = 44100;
} // namespace

flacFileReader::flacFileReader(kiv::refptr<kivFile> file)
    : kivAudioFormatReader(std::move(file))
    , m_decoder(FLAC__stream_decoder_new())
    , m_decodeBuffer(kInitialDecodeSamples)
{
    openOnce();
}

flacFileReader::~flacFileReader()
{
    if (m_decoder)
        FLAC__stream_decoder_delete(m_decoder);
    if (m_file)
        m_file->close();
    m_locker.reset();
}

bool flacFileReader::open()
{
    if (!m_file || !m_decoder)
        return false;
    const bool opened = m_file->open(kivFile::kReadOnly);
    if (!lockFile() || !opened)
        return false;
    FLAC__stream_decoder_set_md5_checking(m_decoder, true);
    const std::string name = m_file->fileName();
    const bool ogg = name.size() >= 4 && name.compare(name.size() - 4, 4, ".oga") == 0;
    const FLAC__StreamDecoderInitStatus status =
        ogg ? FLAC__stream_decoder_init_ogg_stream(m_decoder, readCallback, seekCallback, tellCallback,
                                                   lengthCallback, eofCallback, writeCallback, metadataCallback,
                                                   errorCallback, this)
            : FLAC__stream_decoder_init_stream(m_decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                               eofCallback, writeCallback, metadataCallback, errorCallback, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(m_decoder) || !m_streamInfoSeen || m_channels == 0
        || m_sampleRate == 0)
        return false;
    // Ogg FLAC writers that cannot seek back leave the length out of
    // STREAMINFO; the last page's granule position holds it.
    if (m_totalSamples == 0 && ogg)
        m_totalSamples = lastOggGranule();
    return true;
}

uint64_t flacFileReader::lastOggGranule()
{
    constexpr int64_t kTailBytes = 65536;
    const int64_t size = m_file->size();
    const int64_t from = std::max<int64_t>(0, size - kTailBytes);
    const int64_t keep = m_file->pos();
    std::vector<unsigned char> tail(static_cast<std::size_t>(size - from));
    const bool read = m_file->seek(from) && m_file->read(tail.data(), static_cast<int64_t>(tail.size())) == size - from;
    m_file->seek(keep);
    if (!read)
        return 0;
    for (std::size_t i = tail.size() >= 14 ? tail.size() - 14 : 0; i + 14 <= tail.size(); --i) {
        if (std::memcmp(tail.data() + i, "OggS", 4) == 0) {
            uint64_t granule = 0;
            for (int b = 7; b >= 0; --b)
                granule = (granule << 8) | tail[i + 6 + b];
            return granule == ~uint64_t(0) ? 0 : granule;
        }
        if (i == 0)
            break;
    }
    return 0;
}

std::unique_ptr<kivAudioFormatReader> flacFileReader::clone()
{
    kiv::refptr<kivFile> dup = m_file ? m_file->duplicate() : nullptr;
    if (!dup)
        return nullptr;
    auto reader = std::make_unique<flacFileReader>(std::move(dup));
    return reader->isOpen() ? std::move(reader) : nullptr;
}

void flacFileReader::closeFile()
{
    if (m_file)
        m_file->close();
}

FLAC__StreamDecoderReadStatus flacFileReader::readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                           size_t* bytes, void* client)
{
    kivFile& file = *static_cast<flacFileReader*>(client)->m_file;
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    if (!file.isReadable())
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    if (file.atEnd()) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const int64_t n = file.read(buffer, static_cast<int64_t>(*bytes));
    const bool full = n == static_cast<int64_t>(*bytes);
    *bytes = n > 0 ? static_cast<size_t>(n) : 0;
    return full || file.atEnd() ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

FLAC__StreamDecoderSeekStatus flacFileReader::seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                           void* client)
{
    return static_cast<flacFileReader*>(client)->m_file->seek(static_cast<int64_t>(offset))
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacFileReader::tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                           void* client)
{
    *offset = static_cast<FLAC__uint64>(static_cast<flacFileReader*>(client)->m_file->pos());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacFileReader::lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                               void* client)
{
    *length = static_cast<FLAC__uint64>(static_cast<flacFileReader*>(client)->m_file->size());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacFileReader::eofCallback(const FLAC__StreamDecoder*, void* client)
{
    return static_cast<flacFileReader*>(client)->m_file->atEnd();
}

FLAC__StreamDecoderWriteStatus flacFileReader::writeCallback(const FLAC__StreamDecoder* decoder,
                                                             const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    if (FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_READ_FRAME)
        qCDebug(lcFlac) << "onDataReceived" << FLAC__stream_decoder_get_resolved_state_string(decoder);
    const unsigned channels = frame->header.channels;
    if (channels != self->m_channels)
        qCWarning(lcFlac) << "Broken frame, channels:" << channels << ", but should be:" << self->m_channels;
    const unsigned blocksize = frame->header.blocksize;
    // A frame whose channel count differs from the stream's is decoded with
    // the stream's count: readers index the buffer by the stream's channels.
    const unsigned used = std::min(channels, self->m_channels);
    const std::size_t needed = static_cast<std::size_t>(blocksize) * self->m_channels;
    if (self->m_decodeBuffer.size() < needed)
        self->m_decodeBuffer.resize(needed);
    self->m_blockCount = 0;
    const uint64_t first = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? frame->header.number.sample_number
                               : static_cast<uint64_t>(frame->header.number.frame_number) * blocksize;
    self->m_blockStart = static_cast<int64_t>(first * self->m_channels);
    if (blocksize == 0 || used == 0)
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    float* out = self->m_decodeBuffer.data();
    for (unsigned i = 0; i < blocksize; ++i) {
        for (unsigned k = 0; k < self->m_channels; ++k)
            *out++ = k < used ? static_cast<float>(buffer[k][i]) * self->m_sampleScale : 0.0f;
    }
    self->m_blockCount = static_cast<int64_t>(needed);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacFileReader::metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    auto* self = static_cast<flacFileReader*>(client);
    const auto& info = metadata->data.stream_info;
    self->m_minBlockSize = info.min_blocksize;
    self->m_sampleRate = info.sample_rate;
    self->m_channels = info.channels;
    self->m_bitsPerSample = info.bits_per_sample;
    self->m_totalSamples = info.total_samples;
    self->m_streamInfoSeen = true;
    if (info.bits_per_sample >= 2 && info.bits_per_sample <= 32)
        self->m_sampleScale = static_cast<float>(1.0 / (static_cast<double>(1ULL << (info.bits_per_sample - 1)) - 1.0));
}

void flacFileReader::errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*)
{
    qCWarning(lcFlac) << "Error during FLAC decoding:" << FLAC__StreamDecoderErrorStatusString[status];
}

bool flacFileReader::tryHealingSeek(uint64_t target)
{
    for (int i = 1; i <= kHealingTries; ++i) {
        const uint64_t back = kHealingStepFrames * static_cast<uint64_t>(i);
        if (!FLAC__stream_decoder_seek_absolute(m_decoder, target > back ? target - back : 0)) {
            FLAC__stream_decoder_flush(m_decoder);
            qCDebug(lcFlac) << "Try:" << i << "seek failed" << back;
            continue;
        }
        const int64_t wanted = static_cast<int64_t>(target * m_channels);
        while (!holds(wanted)) {
            m_blockCount = 0;
            if (!FLAC__stream_decoder_process_single(m_decoder)) {
                qCDebug(lcFlac) << "bool flacFileReader::tryHealingSeek(size_t)" << "Try" << i << "processing failed";
                return false;
            }
            if (m_blockCount == 0 || m_blockStart > wanted)
                return false;
        }
        return true;
    }
    return false;
}

int flacFileReader::readInterleaved(float* dest, int64_t startSample, int numSamples)
{
    // A start inside a frame would hand out channels swapped.
    if (!m_isOpen || m_channels == 0 || startSample < 0 || numSamples <= 0 || startSample % m_channels != 0)
        return 0;
    if (!holds(startSample)) {
        const uint64_t target = static_cast<uint64_t>(startSample) / m_channels;
        m_blockCount = 0;
        m_blockStart = 0;
        if (target >= m_totalSamples && m_totalSamples != 0)
            return 0;
        if (!FLAC__stream_decoder_seek_absolute(m_decoder, target)) {
            switch (FLAC__stream_decoder_get_state(m_decoder)) {
            case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
            case FLAC__STREAM_DECODER_READ_METADATA:
            case FLAC__STREAM_DECODER_READ_FRAME:
            case FLAC__STREAM_DECODER_END_OF_STREAM:
                break;
            case FLAC__STREAM_DECODER_SEEK_ERROR:
                if (!FLAC__stream_decoder_flush(m_decoder) || !tryHealingSeek(target))
                    return 0;
                break;
            default:
                return 0;
            }
        }
    }
    int copied = 0;
    int64_t pos = startSample;
    for (;;) {
        if (!holds(pos)) {
            // A decode that yields no block holding pos (end of stream, a
            // decoder that went on elsewhere) ends the read short.
            if (!FLAC__stream_decoder_process_single(m_decoder) || !holds(pos))
                return copied;
        }
        const int64_t offset = pos - m_blockStart;
        const int take = static_cast<int>(std::min<int64_t>(m_blockCount - offset, numSamples - copied));
        std::memcpy(dest + copied, m_decodeBuffer.data() + offset, static_cast<std::size_t>(take) * sizeof(float));
        copied += take;
        if (copied >= numSamples)
            return numSamples;
        pos = startSample + copied;
    }
}
