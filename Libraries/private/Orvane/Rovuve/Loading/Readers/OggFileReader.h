// Ogg Vorbis ("ogg") through libvorbisfile, reading the file's bytes through
// the file layer. Chained (multi-stream) files are refused.
// Threads: one thread at a time (see kivAudioFormatReader).
#pragma once

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include <vorbis/vorbisfile.h>

class oggFileReader final : public kivAudioFormatReader
{
public:
    explicit oggFileReader(kiv::refptr<kivFile> file);
    ~oggFileReader() override;

    bool open() override;
    std::unique_ptr<kivAudioFormatReader> clone() override;
    void closeFile() override;
    int numChannels() override;
    int sampleRate() override;
    int nominalBitRate() override;
    int bitsPerSample() override { return 32; }
    int64_t lengthInSamples() override;
    int readInterleaved(float* dest, int64_t startSample, int numSamples) override;

private:
    OggVorbis_File m_vorbisFile{};
    bool m_vorbisFileOpen = false;
};
