// Fuzz target over what reaches the analysis from outside: the start
// message's payload (settings record and path; first byte even), and audio
// samples of any value, NaN and infinities included, as a float file may
// decode to (first byte odd: the second byte picks the rate and channels).
#include "Analyzer/Analysis.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if ((data[0] & 1) == 0) {
        const QByteArray record(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        kestrune::AnalysisSettings settings;
        QString path;
        if (kestrune::parseStartPayload(record, settings, path) && path.toUtf8() != record.mid(12))
            __builtin_trap();
        if (kestrune::AnalysisSettings::fromRecord(record, settings)) {
            // Flags other than 0 and 1 come back as 1; everything else as sent.
            kestrune::AnalysisSettings again;
            if (!kestrune::AnalysisSettings::fromRecord(settings.toRecord(), again)
                || again.toRecord() != settings.toRecord() || again.minTempo != settings.minTempo
                || again.maxTempo != settings.maxTempo || again.spare != settings.spare)
                __builtin_trap();
            if (settings.effectiveMinTempo() <= 0 || settings.effectiveMaxTempo() < settings.effectiveMinTempo())
                __builtin_trap();
        }
        return 0;
    }
    static const double rates[4] = {8000.0, 11025.0, 44100.0, 48000.0};
    const double rate = rates[data[1] & 3];
    const int channelCount = (data[1] & 4) ? 2 : 1;
    // Each input float is repeated so a short input still spans a few
    // seconds of audio, long enough for the tracker and the gates to run.
    constexpr int kRepeat = 64;
    const std::size_t floats = (size - 2) / sizeof(float);
    const std::size_t frames = floats * kRepeat / std::size_t(channelCount);
    std::vector<float> channels[2];
    for (int c = 0; c < channelCount; ++c)
        channels[c].resize(frames);
    for (std::size_t i = 0; i < floats * kRepeat; ++i) {
        float x;
        std::memcpy(&x, data + 2 + (i / kRepeat) * sizeof(float), sizeof(float));
        channels[i % std::size_t(channelCount)][i / std::size_t(channelCount)] = x;
    }
    const float* planes[2] = {channels[0].data(), channels[channelCount - 1].data()};
    kestrune::AnalysisResult result;
    kestrune::analyzePcm(planes, channelCount, static_cast<int64_t>(frames), rate, kestrune::AnalysisSettings(),
                         result);
    result.beatData();
    result.trackData();
    return 0;
}
