// MP3, AAC, MP4/M4A, AIFF and WAV through FFmpeg (send-packet/receive-frame
// decoding, libswresample conversion). The file's bytes come from the file
// layer through a custom I/O context, never from a path.
//
// Positions: every decoded frame is placed by its time stamp, converted to
// frames in 64-bit integer arithmetic, relative to the first frame the
// decoder puts out; a read that continues the previous one does not seek.
//
// Channels and rate: a stream reports the layout and rate of its first
// decoded frame, and keeps them for as long as it is open, also when it is
// opened again from the top. Frames that differ (an MP3 that turns mono
// halfway) are converted to that layout and rate, so every read delivers
// numChannels() channels and never more samples than it was asked for.
//
// FFmpeg's process-wide settings (no log output, an allocation cap) are made
// once when the program starts; see FfmpegFileReader.cpp.
// Threads: one thread at a time (see kivAudioFormatReader).
#pragma once

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwrContext;

// Caps what FFmpeg may allocate in one piece (a few header bytes can make a
// demuxer ask for gigabytes). Set once before main() runs; exposed so tests
// can see the cap is in force before any reader exists.
constexpr size_t kMaxFfmpegAllocationBytes = 64u << 20;

class ffmpegFileReader final : public kivAudioFormatReader
{
public:
    explicit ffmpegFileReader(kiv::refptr<kivFile> file);
    ~ffmpegFileReader() override;

    bool open() override;
    std::unique_ptr<kivAudioFormatReader> clone() override;
    void closeFile() override;
    int numChannels() override;
    int sampleRate() override;
    int seratoGridOffset() override;
    int rekordboxGridOffset() override;
    int traktorGridOffset() override { return seratoGridOffset(); }
    void selectAudioStream(int n) override;
    int64_t lengthInSamples() override { return m_lengthFrames - m_startOffset; }
    int readInterleaved(float* dest, int64_t startSample, int numSamples) override;
    int readStereo(float** dest, int64_t startFrame, int numFrames) override;
    int64_t startPts() override { return m_startPts; }

    // Samples the decoder drops at the start (encoder delay), in frames.
    int64_t startSkipFrames() const { return m_startSkip; }

private:
    enum class Output { Interleaved, Stereo };
    bool openDemuxer();
    void closeDemuxer();
    bool restartAtTop();
    bool openStream(int index, bool measure);
    void closeStream();
    bool measureStart();
    // Sets both converters up for input of this layout, format and rate (the
    // output is the stream's layout and rate) and sizes the input pointers.
    bool configureConverters(const AVChannelLayout& layout, AVSampleFormat format, int rate);
    bool convertersTake(const AVFrame& frame) const;
    bool seekTo(int64_t frame);
    int64_t toFrames(int64_t timestamp) const;
    int64_t toTimestamp(int64_t frames) const;
    // Decodes from the current position into out (interleaved or two planes);
    // returns frames written or -1 on a converter error.
    int decodeInto(Output kind, float** out, int64_t frame, int frames);
    bool receiveNextFrame();
    void releaseAll();

    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekCallback(void* opaque, int64_t offset, int whence);

    int m_streamIndex = -1;
    int64_t m_lengthFrames = 0;
    int64_t m_nextFrame = -1;
    int64_t m_startOffset = 0;
    int64_t m_startPts = 0;
    int64_t m_startSkip = 0;
    // Where the stream's first packet lies (frames); seeks never go before it.
    int64_t m_firstPacketFrame = 0;
    // What reads deliver: the first frame's layout and rate.
    AVChannelLayout m_outputLayout{};
    int m_channels = 0;
    int m_sampleRate = 0;
    // What the converters take in (the layout as the decoder labels it).
    AVChannelLayout m_inputLayout{};
    AVSampleFormat m_inputFormat = AV_SAMPLE_FMT_NONE;
    int m_inputRate = 0;
    int m_bytesPerSample = 0;
    bool m_planar = false;
    bool m_decoderDrained = false;
    Output m_lastOutput = Output::Interleaved;
    // One per input plane, sized when the converters are set up.
    std::vector<const uint8_t*> m_channelPointers;
    unsigned char* m_ioBuffer = nullptr;
    AVIOContext* m_ioContext = nullptr;
    AVFormatContext* m_formatContext = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codecContext = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_interleavedConverter = nullptr;
    SwrContext* m_stereoConverter = nullptr;
};
