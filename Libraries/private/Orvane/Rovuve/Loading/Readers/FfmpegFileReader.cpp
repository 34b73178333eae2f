#include "Rovuve/Loading/Readers/FfmpegFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace {
constexpr int kIoBufferBytes = 4096;
constexpr int kMaxStartPackets = 99;
// Decoders get up to this many codec frames of run-in before a sought position.
constexpr int kRunInFrames = 3;

// FFmpeg's settings are process-wide, and this reader is the program's only
// user of FFmpeg, so they are made here, once, while the program starts
// (before main(), before any thread), rather than by whichever reader
// happens to be made first on whichever thread:
// - A few header bytes can make a demuxer ask for gigabytes in one buffer (a
//   WAV LIST chunk claiming 4 GB is read into one zeroed buffer). No audio
//   file needs a single buffer this large, so such files fail to open instead.
// - FFmpeg prints nothing; a file it cannot read is reported by the reader's
//   callers.
// A program that one day uses FFmpeg for something else (video, encoding)
// must revisit the cap.
[[maybe_unused]] const bool g_ffmpegConfigured = [] {
    av_max_alloc(kMaxFfmpegAllocationBytes);
    av_log_set_flags(AV_LOG_PRINT_LEVEL);
    av_log_set_callback([](void*, int, const char*, va_list) {});
    return true;
}();

// Mono plays at full level on both sides, as the other readers do, rather
// than at the -3 dB of the converter's default matrix.
bool setMonoToBothChannels(SwrContext* converter)
{
    const double matrix[2] = {1.0, 1.0};
    return swr_set_matrix(converter, matrix, 1) >= 0;
}

// A layout the converters can take: an unlabelled one gets the usual
// labels for its channel count.
AVChannelLayout labelled(const AVChannelLayout& layout)
{
    AVChannelLayout out{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&out, &layout) < 0)
        av_channel_layout_default(&out, layout.nb_channels);
    return out;
}

int64_t timestampOf(const AVFrame* frame)
{
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        return frame->best_effort_timestamp;
    if (frame->pts != AV_NOPTS_VALUE)
        return frame->pts;
    return frame->pkt_dts;
}
} // namespace

ffmpegFileReader::ffmpegFileReader(kiv::refptr<kivFile> file) : kivAudioFormatReader(std::move(file))
{
    openOnce();
    if (!m_isOpen)
        releaseAll();
}

ffmpegFileReader::~ffmpegFileReader()
{
    releaseAll();
    av_channel_layout_uninit(&m_outputLayout);
    if (m_file)
        m_file->close();
    m_locker.reset();
}

void ffmpegFileReader::releaseAll()
{
    closeStream();
    closeDemuxer();
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

void ffmpegFileReader::closeStream()
{
    avcodec_free_context(&m_codecContext);
    swr_free(&m_interleavedConverter);
    swr_free(&m_stereoConverter);
    av_channel_layout_uninit(&m_inputLayout);
    m_inputFormat = AV_SAMPLE_FMT_NONE;
    m_inputRate = 0;
    m_stream = nullptr;
}

int ffmpegFileReader::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<ffmpegFileReader*>(opaque);
    const int64_t n = self->m_file->read(buffer, size);
    if (n > 0)
        return static_cast<int>(n);
    return AVERROR_EOF;
}

int64_t ffmpegFileReader::seekCallback(void* opaque, int64_t offset, int whence)
{
    kivFile& file = *static_cast<ffmpegFileReader*>(opaque)->m_file;
    bool ok = false;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        ok = file.seek(offset);
        break;
    case SEEK_CUR:
        ok = file.seek(file.pos() + offset);
        break;
    case SEEK_END:
        ok = file.seek(file.size() + offset);
        break;
    case AVSEEK_SIZE:
        return file.size();
    default:
        return -1;
    }
    return ok ? file.pos() : -1;
}

bool ffmpegFileReader::open()
{
    if (!m_file)
        return false;
    const std::string name = m_file->fileName();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".wma") == 0)
        return false;
    if (!m_file->open(kivFile::kReadOnly))
        return false;
    if (!lockFile())
        return false;
    m_audioStreamNumber = 0;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame || !openDemuxer())
        return false;
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i) {
        if (m_formatContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const int previous = m_streamIndex;
        if (openStream(static_cast<int>(i), true) && (previous == -1 || previous == static_cast<int>(i)))
            return true;
        ++m_audioStreamNumber;
    }
    return false;
}

bool ffmpegFileReader::openDemuxer()
{
    m_formatContext = avformat_alloc_context();
    m_ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!m_formatContext || !m_ioBuffer)
        return false;
    m_ioContext = avio_alloc_context(m_ioBuffer, kIoBufferBytes, 0, this, &readPacket, nullptr, &seekCallback);
    if (!m_ioContext)
        return false;
    m_formatContext->pb = m_ioContext;
    m_formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m_formatContext, nullptr, nullptr, nullptr) < 0)
        return false; // avformat_open_input frees the context on failure
    return avformat_find_stream_info(m_formatContext, nullptr) >= 0;
}

void ffmpegFileReader::closeDemuxer()
{
    if (m_formatContext)
        avformat_close_input(&m_formatContext);
    if (m_ioContext) {
        av_freep(&m_ioContext->buffer);
        avio_context_free(&m_ioContext);
    } else if (m_ioBuffer) {
        av_free(m_ioBuffer);
    }
    m_ioBuffer = nullptr;
}

// Some demuxers hand out the start of a stream differently after a seek
// than on a first read (MP4 drops the encoder priming in another way), so a
// read from the top starts over on a fresh demuxer and decoder instead. The
// stream keeps the layout and rate it reported, whatever the fresh demuxer
// guesses from the frames it probed.
bool ffmpegFileReader::restartAtTop()
{
    const int index = m_streamIndex;
    const int64_t startOffset = m_startOffset;
    const int64_t firstPacket = m_firstPacketFrame;
    const int64_t skip = m_startSkip;
    const int64_t length = m_lengthFrames;
    closeStream();
    closeDemuxer();
    if (!m_file->seek(0) || !openDemuxer() || index >= static_cast<int>(m_formatContext->nb_streams)
        || !openStream(index, false))
        return false;
    m_startOffset = startOffset;
    m_firstPacketFrame = firstPacket;
    m_startSkip = skip;
    m_lengthFrames = length;
    m_decoderDrained = false;
    return true;
}

bool ffmpegFileReader::openStream(int index, bool measure)
{
    closeStream();
    m_streamIndex = index;
    m_stream = m_formatContext->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!decoder)
        return false;
    m_codecContext = avcodec_alloc_context3(decoder);
    if (!m_codecContext || avcodec_parameters_to_context(m_codecContext, m_stream->codecpar) < 0) {
        closeStream();
        return false;
    }
    m_codecContext->pkt_timebase = m_stream->time_base;
    if (avcodec_open2(m_codecContext, decoder, nullptr) < 0) {
        closeStream();
        return false;
    }
    const AVChannelLayout& layout = m_codecContext->ch_layout;
    if (measure) {
        // What the container says until the first frame tells.
        av_channel_layout_uninit(&m_outputLayout);
        m_outputLayout = labelled(layout);
        m_channels = m_outputLayout.nb_channels;
        m_sampleRate = m_codecContext->sample_rate;
    }
    if (m_channels < 1 || m_sampleRate <= 0
        || !configureConverters(layout, m_codecContext->sample_fmt, m_codecContext->sample_rate > 0
                                                                        ? m_codecContext->sample_rate
                                                                        : m_sampleRate)
        || (measure && !measureStart())) {
        closeStream();
        return false;
    }
    return true;
}

bool ffmpegFileReader::configureConverters(const AVChannelLayout& layout, AVSampleFormat format, int rate)
{
    const int bytes = av_get_bytes_per_sample(format);
    if (layout.nb_channels < 1 || bytes <= 0 || rate <= 0)
        return false;
    AVChannelLayout in = labelled(layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const bool monoIn = in.nb_channels == 1;
    // New converters (a converter takes a matrix only before its first
    // initialisation); the old ones stay in place when these cannot be made.
    SwrContext* interleaved = nullptr;
    SwrContext* toStereo = nullptr;
    bool ok = swr_alloc_set_opts2(&interleaved, &m_outputLayout, AV_SAMPLE_FMT_FLT, m_sampleRate, &in, format, rate,
                                  0, nullptr) >= 0
              && (!monoIn || m_channels != 2 || setMonoToBothChannels(interleaved)) && swr_init(interleaved) >= 0
              && swr_alloc_set_opts2(&toStereo, &stereo, AV_SAMPLE_FMT_FLTP, m_sampleRate, &in, format, rate, 0,
                                     nullptr) >= 0
              && (!monoIn || setMonoToBothChannels(toStereo)) && swr_init(toStereo) >= 0;
    av_channel_layout_uninit(&in);
    AVChannelLayout copy{};
    ok = ok && av_channel_layout_copy(&copy, &layout) >= 0;
    if (!ok) {
        swr_free(&interleaved);
        swr_free(&toStereo);
        av_channel_layout_uninit(&copy);
        return false;
    }
    swr_free(&m_interleavedConverter);
    swr_free(&m_stereoConverter);
    m_interleavedConverter = interleaved;
    m_stereoConverter = toStereo;
    av_channel_layout_uninit(&m_inputLayout);
    m_inputLayout = copy;
    m_inputFormat = format;
    m_inputRate = rate;
    m_bytesPerSample = bytes;
    m_planar = av_sample_fmt_is_planar(format) != 0;
    m_channelPointers.assign(static_cast<std::size_t>(m_planar ? layout.nb_channels : 1), nullptr);
    return true;
}

bool ffmpegFileReader::convertersTake(const AVFrame& frame) const
{
    return frame.format == m_inputFormat && frame.sample_rate == m_inputRate
           && av_channel_layout_compare(&frame.ch_layout, &m_inputLayout) == 0;
}

int64_t ffmpegFileReader::toFrames(int64_t timestamp) const
{
    return av_rescale_q(timestamp, m_stream->time_base, AVRational{1, m_sampleRate});
}

int64_t ffmpegFileReader::toTimestamp(int64_t frames) const
{
    return av_rescale_q(frames, AVRational{1, m_sampleRate}, m_stream->time_base);
}

// Finds where the first decoded frame lies and how long the stream is.
bool ffmpegFileReader::measureStart()
{
    avformat_seek_file(m_formatContext, m_streamIndex, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m_codecContext);
    int64_t firstPacketPts = AV_NOPTS_VALUE;
    bool found = false;
    int64_t firstFrameTs = 0;
    for (int packets = 0; packets < kMaxStartPackets && !found; ++packets) {
        if (av_read_frame(m_formatContext, m_packet) < 0)
            break;
        if (m_packet->stream_index != m_streamIndex) {
            av_packet_unref(m_packet);
            continue;
        }
        if (firstPacketPts == AV_NOPTS_VALUE && m_packet->pts != AV_NOPTS_VALUE)
            firstPacketPts = m_packet->pts;
        const int sent = avcodec_send_packet(m_codecContext, m_packet);
        av_packet_unref(m_packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            continue;
        if (avcodec_receive_frame(m_codecContext, m_frame) == 0) {
            // The stream is what its first frame is; the converters' output
            // side follows.
            AVChannelLayout layout = labelled(m_frame->ch_layout);
            const int rate = m_frame->sample_rate;
            const bool usable = layout.nb_channels > 0 && rate > 0;
            if (usable) {
                av_channel_layout_uninit(&m_outputLayout);
                m_outputLayout = layout;
                m_channels = layout.nb_channels;
                m_sampleRate = rate;
            } else {
                av_channel_layout_uninit(&layout);
            }
            const bool converts = usable && configureConverters(m_frame->ch_layout,
                                                                static_cast<AVSampleFormat>(m_frame->format), rate);
            const int64_t ts = timestampOf(m_frame);
            av_frame_unref(m_frame);
            if (!converts)
                return false;
            firstFrameTs = ts == AV_NOPTS_VALUE ? 0 : toFrames(ts);
            found = true;
        }
    }
    if (!found)
        return false;
    m_startPts = 0;
    m_startOffset = firstFrameTs;
    m_firstPacketFrame = firstPacketPts == AV_NOPTS_VALUE ? 0 : toFrames(firstPacketPts);
    m_startSkip = std::max<int64_t>(0, firstFrameTs - m_firstPacketFrame);
    int64_t end = 0;
    if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0) {
        const int64_t start = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
        end = toFrames(start + m_stream->duration);
    } else if (m_formatContext->duration > 0) {
        end = av_rescale(m_formatContext->duration, m_sampleRate, AV_TIME_BASE);
    }
    m_lengthFrames = std::max(end, m_startOffset);
    m_nextFrame = -1;
    m_decoderDrained = false;
    avcodec_flush_buffers(m_codecContext);
    return true;
}

std::unique_ptr<kivAudioFormatReader> ffmpegFileReader::clone()
{
    if (!m_file)
        return nullptr;
    kiv::refptr<kivFile> dup = m_file->duplicate();
    if (!dup)
        return nullptr;
    auto reader = std::make_unique<ffmpegFileReader>(std::move(dup));
    if (!reader->isOpen())
        return nullptr;
    if (reader->m_streamIndex != m_streamIndex)
        reader->selectAudioStream(m_audioStreamNumber);
    return reader;
}

void ffmpegFileReader::closeFile()
{
    if (m_file)
        m_file->close();
}

int ffmpegFileReader::numChannels()
{
    return m_codecContext ? m_channels : 0;
}

int ffmpegFileReader::sampleRate()
{
    return m_codecContext ? m_sampleRate : 0;
}

int ffmpegFileReader::seratoGridOffset()
{
    if (!m_codecContext)
        return 0;
    switch (m_codecContext->codec_id) {
    case AV_CODEC_ID_AAC:
        return m_startOffset == 0 ? 2112 : 0;
    case AV_CODEC_ID_MP3:
        return static_cast<int>(-2 * m_startSkip);
    default:
        return 0;
    }
}

int ffmpegFileReader::rekordboxGridOffset()
{
    if (!m_codecContext)
        return 0;
    switch (m_codecContext->codec_id) {
    case AV_CODEC_ID_AAC:
        return static_cast<int>(m_startPts - m_startOffset);
    case AV_CODEC_ID_MP3: {
        const bool noSkip = m_startSkip <= 0;
        switch (m_sampleRate) {
        case 16000:
        case 22050:
            return noSkip ? -169 : -1695;
        case 8000:
            return noSkip ? -1 : -15;
        default:
            return noSkip ? -229 : -2292;
        }
    }
    default:
        return 0;
    }
}

void ffmpegFileReader::selectAudioStream(int n)
{
    if (!m_formatContext)
        return;
    int count = 0;
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i) {
        if (m_formatContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (count++ == n) {
            if (openStream(static_cast<int>(i), true))
                m_audioStreamNumber = n;
            return;
        }
    }
}

bool ffmpegFileReader::seekTo(int64_t frame)
{
    const int frameSize = std::max(m_codecContext->frame_size, 0);
    const int64_t target = std::max<int64_t>(frame + m_startOffset - kRunInFrames * frameSize, m_firstPacketFrame);
    const int64_t ts = toTimestamp(target);
    if (avformat_seek_file(m_formatContext, m_streamIndex, INT64_MIN, ts, ts, AVSEEK_FLAG_BACKWARD) < 0
        && avformat_seek_file(m_formatContext, m_streamIndex, INT64_MIN, ts, INT64_MAX, 0) < 0)
        return false;
    avcodec_flush_buffers(m_codecContext);
    swr_convert(m_interleavedConverter, nullptr, 0, nullptr, 0);
    swr_convert(m_stereoConverter, nullptr, 0, nullptr, 0);
    // Converters keep a little history; re-initialising drops it entirely.
    swr_init(m_interleavedConverter);
    swr_init(m_stereoConverter);
    m_decoderDrained = false;
    return true;
}

// Pulls the next decoded frame of the stream into m_frame.
bool ffmpegFileReader::receiveNextFrame()
{
    for (;;) {
        const int got = avcodec_receive_frame(m_codecContext, m_frame);
        if (got == 0)
            return true;
        if (got == AVERROR_EOF || m_decoderDrained)
            return false;
        if (got != AVERROR(EAGAIN))
            return false;
        const int read = av_read_frame(m_formatContext, m_packet);
        if (read < 0) {
            // End of the file: let the decoder hand out what it still holds.
            avcodec_send_packet(m_codecContext, nullptr);
            m_decoderDrained = true;
            continue;
        }
        if (m_packet->stream_index == m_streamIndex)
            avcodec_send_packet(m_codecContext, m_packet);
        av_packet_unref(m_packet);
    }
}

int ffmpegFileReader::decodeInto(Output kind, float** out, int64_t frame, int frames)
{
    auto converterFor = [this](Output k) { return k == Output::Interleaved ? m_interleavedConverter : m_stereoConverter; };
    const int outChannels = kind == Output::Interleaved ? m_channels : 2;
    int written = 0;
    auto outPointers = [&](uint8_t** p) {
        if (kind == Output::Interleaved) {
            p[0] = reinterpret_cast<uint8_t*>(out[0] + static_cast<std::size_t>(written) * outChannels);
        } else {
            p[0] = reinterpret_cast<uint8_t*>(out[0] + written);
            p[1] = reinterpret_cast<uint8_t*>(out[1] + written);
        }
    };
    int64_t decodePosition = frame;
    if (frame == m_nextFrame && kind == m_lastOutput) {
        // What the converter still holds from the previous read comes first.
        uint8_t* p[2] = {};
        outPointers(p);
        const int got = swr_convert(converterFor(kind), p, frames, nullptr, 0);
        if (got < 0)
            return -1;
        written += got;
        decodePosition += got;
    } else {
        const int runIn = kRunInFrames * std::max(m_codecContext->frame_size, 0);
        const bool fromTop = frame + m_startOffset - runIn <= m_firstPacketFrame;
        if (fromTop ? !restartAtTop() : !seekTo(frame))
            return 0;
    }
    m_lastOutput = kind;
    while (written < frames) {
        if (!receiveNextFrame())
            break;
        const int64_t ts = timestampOf(m_frame);
        const int64_t framePosition = (ts == AV_NOPTS_VALUE ? decodePosition + m_startOffset : toFrames(ts))
                                      - m_startOffset;
        int64_t skip = decodePosition - framePosition;
        int n = m_frame->nb_samples;
        if (skip < 0)
            skip = 0;
        if (n <= 0 || skip >= n) {
            av_frame_unref(m_frame);
            continue;
        }
        if (!convertersTake(*m_frame)
            && !configureConverters(m_frame->ch_layout, static_cast<AVSampleFormat>(m_frame->format),
                                    m_frame->sample_rate)) {
            av_frame_unref(m_frame);
            return -1;
        }
        n -= static_cast<int>(skip);
        const int64_t offset = skip * m_bytesPerSample * (m_planar ? 1 : m_frame->ch_layout.nb_channels);
        for (std::size_t i = 0; i < m_channelPointers.size(); ++i)
            m_channelPointers[i] = m_frame->extended_data[i] + offset;
        uint8_t* p[2] = {};
        outPointers(p);
        const int got = swr_convert(converterFor(kind), p, frames - written, m_channelPointers.data(), n);
        av_frame_unref(m_frame);
        if (got < 0)
            return -1;
        written += got;
        decodePosition += got;
    }
    m_nextFrame = frame + written;
    return written;
}

int ffmpegFileReader::readInterleaved(float* dest, int64_t startSample, int numSamples)
{
    if (!m_codecContext || m_channels <= 0 || numSamples <= 0 || startSample < 0)
        return 0;
    if (startSample % m_channels != 0)
        return 0;
    float* out[1] = {dest};
    const int frames = decodeInto(Output::Interleaved, out, startSample / m_channels, numSamples / m_channels);
    return frames < 0 ? 0 : frames * m_channels;
}

int ffmpegFileReader::readStereo(float** dest, int64_t startFrame, int numFrames)
{
    if (!m_codecContext || numFrames <= 0 || startFrame < 0)
        return 0;
    const int frames = decodeInto(Output::Stereo, dest, startFrame, numFrames);
    return frames < 0 ? 0 : frames;
}
