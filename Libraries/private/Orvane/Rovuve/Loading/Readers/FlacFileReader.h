// Native FLAC ("flac") and Ogg FLAC ("oga") through libFLAC's stream
// decoder, reading the file's bytes through the file layer. The last decoded
// FLAC frame is kept, so sequential reads never seek.
// Threads: one thread at a time (see kivAudioFormatReader).
#pragma once

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include <FLAC/stream_decoder.h>

class flacFileReader final : public kivAudioFormatReader
{
public:
    explicit flacFileReader(kiv::refptr<kivFile> file);
    ~flacFileReader() override;

    bool open() override;
    std::unique_ptr<kivAudioFormatReader> clone() override;
    void closeFile() override;
    int numChannels() override { return static_cast<int>(m_channels); }
    int sampleRate() override { return static_cast<int>(m_sampleRate); }
    int preferredBlockSize() override { return static_cast<int>(m_minBlockSize * m_channels); }
    int bitsPerSample() override { return 32; }
    int64_t lengthInSamples() override { return static_cast<int64_t>(m_totalSamples); }
    int readInterleaved(float* dest, int64_t startSample, int numSamples) override;

private:
    static FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* client);
    static FLAC__StreamDecoderSeekStatus seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client);
    static FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client);
    static FLAC__StreamDecoderLengthStatus lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool eofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
    static void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);

    bool holds(int64_t sample) const
    {
        return m_blockCount > 0 && sample >= m_blockStart && sample < m_blockStart + m_blockCount;
    }
    bool tryHealingSeek(uint64_t target);
    uint64_t lastOggGranule();

    FLAC__StreamDecoder* m_decoder = nullptr;
    unsigned m_minBlockSize = 0;
    unsigned m_sampleRate = 0;
    unsigned m_channels = 0;
    unsigned m_bitsPerSample = 0;
    uint64_t m_totalSamples = 0;
    bool m_streamInfoSeen = false;
    std::vector<float> m_decodeBuffer;
    // Interleaved positions are 64-bit here: long files stay in reach.
    int64_t m_blockCount = 0;
    int64_t m_blockStart = 0;
    float m_sampleScale = 1.0f;
};
