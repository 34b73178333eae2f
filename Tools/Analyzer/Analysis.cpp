#include "Analyzer/Analysis.h"

#include "Analyzer/BeatTracker.h"
#include "Analyzer/KeyDetector.h"
#include "Analyzer/Loudness.h"
#include "Analyzer/WaveformBuilder.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/KeyNotation.h"

#include <QDataStream>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune {

namespace {

constexpr int kDecodeBlockFrames = 65536;
// Progress goes out at most this often (fraction of the track).
constexpr float kProgressStep = 0.01f;
// Samples beyond this are clipped to it (a float file may hold anything).
constexpr float kSampleLimit = 4.0f;

// Runs the stages over blocks of audio in track order.
class TrackAnalysis
{
public:
    TrackAnalysis(double sampleRate, int64_t lengthInFrames, const AnalysisSettings& settings,
                  AnalysisListener* listener)
        : m_settings(settings)
        , m_listener(listener)
        , m_sampleRate(sampleRate)
        , m_length(lengthInFrames)
        , m_beats(sampleRate)
        , m_key(sampleRate)
        , m_loudness(sampleRate)
        , m_waveforms(sampleRate, lengthInFrames,
                      [this](const QByteArray& chunk) {
                          readOverviewWaveChunk(m_overview, chunk);
                          if (m_listener)
                              m_listener->overviewWaveChunk(chunk);
                      },
                      [this](const QByteArray& chunk) {
                          readHighResolutionWaveChunk(m_highResolution, chunk);
                          if (m_listener)
                              m_listener->highResolutionWaveChunk(chunk);
                      })
    {
    }

    // False when the listener asks to stop.
    bool process(const float* const* input, int channelCount, int frames)
    {
        if (m_listener && m_listener->stopRequested())
            return false;
        // Float files may carry NaN, infinities or wild values; they would
        // poison every sum after them. They read as silence or full scale.
        const int used = std::min(channelCount, 2);
        for (int c = 0; c < used; ++c) {
            m_clean[c].resize(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i) {
                const float x = input[c][i];
                m_clean[c][i] = std::isfinite(x) ? std::clamp(x, -kSampleLimit, kSampleLimit) : 0.0f;
            }
        }
        const float* channels[2] = {m_clean[0].data(), m_clean[used - 1].data()};
        m_mono.resize(static_cast<std::size_t>(frames));
        if (used == 2) {
            for (int i = 0; i < frames; ++i)
                m_mono[i] = 0.5f * (channels[0][i] + channels[1][i]);
        } else {
            std::memcpy(m_mono.data(), channels[0], sizeof(float) * static_cast<std::size_t>(frames));
        }
        m_beats.process(m_mono.data(), frames);
        if (m_settings.keyDetection)
            m_key.process(m_mono.data(), frames);
        m_loudness.process(channels, used, frames);
        m_waveforms.process(m_mono.data(), frames);
        m_done += frames;
        if (m_listener && m_length > 0) {
            const float fraction = std::min(1.0f, static_cast<float>(double(m_done) / double(m_length)));
            if (fraction - m_lastProgress >= kProgressStep) {
                m_lastProgress = fraction;
                m_listener->progress(fraction);
            }
        }
        return true;
    }

    void finish(AnalysisResult& result)
    {
        m_waveforms.finish();
        result.sampleRate = m_sampleRate;
        result.lengthInFrames = m_length;
        const BeatFit fit = m_beats.finish(m_settings.effectiveMinTempo(), m_settings.effectiveMaxTempo());
        result.beats = fit.beats;
        result.grid = buildBeatGrid(fit, m_sampleRate, double(m_length));
        result.bpm = result.grid ? result.grid->averageBpm() : 0.0;
        result.segmentBpms.clear();
        for (const TempoSegment& segment : fit.segments)
            result.segmentBpms.push_back(60.0 * m_sampleRate / segment.period);
        result.key = m_settings.keyDetection ? m_key.finish() : -1;
        result.loudnessLufs = m_loudness.integratedLoudness();
        result.level = static_cast<float>(std::pow(10.0, result.loudnessLufs / 20.0));
        result.peak = m_loudness.peak();
        result.overview = std::move(m_overview);
        result.highResolution = std::move(m_highResolution);
        if (m_listener)
            m_listener->progress(1.0f);
    }

private:
    AnalysisSettings m_settings;
    AnalysisListener* m_listener;
    double m_sampleRate;
    int64_t m_length;
    int64_t m_done = 0;
    float m_lastProgress = 0.0f;
    std::vector<float> m_clean[2];
    std::vector<float> m_mono;
    BeatTracker m_beats;
    KeyDetector m_key;
    LoudnessMeter m_loudness;
    OverviewWaveform m_overview;
    HighResolutionWaveform m_highResolution;
    WaveformBuilder m_waveforms;
};

bool validRate(double sampleRate)
{
    return std::isfinite(sampleRate) && sampleRate >= 8000.0 && sampleRate <= 384000.0;
}

} // namespace

bool AnalysisSettings::fromRecord(const QByteArray& record, AnalysisSettings& settings)
{
    if (record.size() < kRecordBytes)
        return false;
    const char* bytes = record.constData();
    // The record is a memory image of the sender: int32 in the machine's order.
    std::memcpy(&settings.minTempo, bytes, 4);
    std::memcpy(&settings.maxTempo, bytes + 4, 4);
    settings.keyDetection = bytes[8] != 0;
    settings.importKeysFromSongs = bytes[9] != 0;
    settings.force = bytes[10] != 0;
    settings.spare = static_cast<uint8_t>(bytes[11]);
    return true;
}

QByteArray AnalysisSettings::toRecord() const
{
    QByteArray record(kRecordBytes, '\0');
    char* bytes = record.data();
    std::memcpy(bytes, &minTempo, 4);
    std::memcpy(bytes + 4, &maxTempo, 4);
    bytes[8] = keyDetection ? 1 : 0;
    bytes[9] = importKeysFromSongs ? 1 : 0;
    bytes[10] = force ? 1 : 0;
    bytes[11] = static_cast<char>(spare);
    return record;
}

bool parseStartPayload(const QByteArray& payload, AnalysisSettings& settings, QString& path)
{
    AnalysisSettings read;
    if (!AnalysisSettings::fromRecord(payload, read))
        return false;
    const QByteArray bytes = payload.mid(AnalysisSettings::kRecordBytes);
    if (bytes.isEmpty() || bytes.contains('\0'))
        return false;
    const QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 does not survive the round trip: such a path names no file we could open.
    if (text.toUtf8() != bytes)
        return false;
    settings = read;
    path = text;
    return true;
}

namespace {

// The record comes from another process: a range is used only when it is
// one a person could mean. One narrower than an octave could leave a tempo
// with no place in it.
bool usableRange(int32_t minTempo, int32_t maxTempo)
{
    return minTempo > 0 && maxTempo <= kHighestTempo && int64_t(maxTempo) >= 2 * int64_t(minTempo) - 1;
}

} // namespace

int AnalysisSettings::effectiveMinTempo() const
{
    return usableRange(minTempo, maxTempo) ? minTempo : kDefaultMinTempo;
}

int AnalysisSettings::effectiveMaxTempo() const
{
    return usableRange(minTempo, maxTempo) ? maxTempo : kDefaultMaxTempo;
}

QByteArray AnalysisResult::beatData() const
{
    return grid ? BeatGrid::toByteArray(*grid) : QByteArray();
}

QByteArray AnalysisResult::trackData() const
{
    TrackDataChunk chunk;
    chunk.sampleRate = sampleRate;
    chunk.sampleCount = lengthInFrames;
    chunk.level = level;
    chunk.key = key;
    return chunk.toByteArray();
}

AnalysisOutcome analyzePcm(const float* const* channels, int channelCount, int64_t frames, double sampleRate,
                           const AnalysisSettings& settings, AnalysisResult& result, AnalysisListener* listener)
{
    result = AnalysisResult();
    const bool haveChannels = channels && channelCount >= 1 && channels[0] && (channelCount < 2 || channels[1]);
    if (!haveChannels || frames < 0 || !validRate(sampleRate)) {
        result.error = QStringLiteral("unusable audio");
        return AnalysisOutcome::Failed;
    }
    TrackAnalysis analysis(sampleRate, frames, settings, listener);
    const int used = std::min(channelCount, 2);
    for (int64_t at = 0; at < frames; at += kDecodeBlockFrames) {
        const int n = static_cast<int>(std::min<int64_t>(kDecodeBlockFrames, frames - at));
        const float* block[2] = {channels[0] + at, channels[used - 1] + at};
        if (!analysis.process(block, used, n))
            return AnalysisOutcome::Stopped;
    }
    analysis.finish(result);
    return AnalysisOutcome::Finished;
}

AnalysisOutcome analyzeFile(const QString& path, const AnalysisSettings& settings, AnalysisResult& result,
                            AnalysisListener* listener)
{
    result = AnalysisResult();
    auto files = std::make_shared<kivFileFactory>();
    std::unique_ptr<kivAudioFormatReader> reader = createAudioFileReader(files, path);
    if (!reader || !reader->isOpen()) {
        result.error = QStringLiteral("cannot decode ") + path;
        return AnalysisOutcome::Failed;
    }
    const int channelCount = reader->numChannels();
    const double sampleRate = reader->sampleRate();
    const int64_t length = reader->lengthInSamples();
    if (channelCount < 1 || !validRate(sampleRate) || length <= 0) {
        result.error = QStringLiteral("no audio in ") + path;
        return AnalysisOutcome::Failed;
    }
    TrackAnalysis analysis(sampleRate, length, settings, listener);
    std::vector<float> left(kDecodeBlockFrames), right(kDecodeBlockFrames);
    float* dest[2] = {left.data(), right.data()};
    int64_t at = 0;
    while (at < length) {
        const int want = static_cast<int>(std::min<int64_t>(kDecodeBlockFrames, length - at));
        // More than two channels: the first two (the front pair) are analysed.
        const int got = channelCount == 1 ? reader->readStereo(dest, at, want) : reader->readPlanar(dest, at, want, 2);
        if (got <= 0)
            break;
        const float* block[2] = {left.data(), right.data()};
        if (!analysis.process(block, 2, got))
            return AnalysisOutcome::Stopped;
        at += got;
    }
    if (at == 0) {
        result.error = QStringLiteral("no audio decoded from ") + path;
        return AnalysisOutcome::Failed;
    }
    analysis.finish(result);
    return AnalysisOutcome::Finished;
}

QString describe(const AnalysisResult& result)
{
    QStringList lines;
    lines << QStringLiteral("sample rate: %1 Hz, length: %2 frames (%3 s)")
                 .arg(result.sampleRate)
                 .arg(result.lengthInFrames)
                 .arg(result.sampleRate > 0 ? double(result.lengthInFrames) / result.sampleRate : 0.0, 0, 'f', 2);
    lines << QStringLiteral("bpm: %1").arg(result.bpm, 0, 'f', 3);
    if (result.segmentBpms.size() > 1) {
        QStringList tempos;
        for (double bpm : result.segmentBpms)
            tempos << QString::number(bpm, 'f', 3);
        lines << QStringLiteral("tempo changes: %1").arg(tempos.join(QStringLiteral(" -> ")));
    }
    if (result.grid) {
        lines << QStringLiteral("beats: %1, downbeat (beat 0) at frame %2, anchors: %3")
                     .arg(result.beats.size())
                     .arg(result.grid->beatToSample(0.0), 0, 'f', 1)
                     .arg(result.grid->collection.anchors.size());
    } else {
        lines << QStringLiteral("beats: none found");
    }
    const QString keyName = result.key >= 0 ? keyNameVariant(unsigned(result.key), 0).toString() : QStringLiteral("-");
    lines << QStringLiteral("key: %1 (index %2)").arg(keyName).arg(result.key);
    lines << QStringLiteral("loudness: %1 LUFS, level %2, peak %3")
                 .arg(result.loudnessLufs, 0, 'f', 2)
                 .arg(double(result.level), 0, 'f', 4)
                 .arg(double(result.peak), 0, 'f', 4);
    lines << QStringLiteral("overview waveform: %1 of %2 entries, %3 frames each")
                 .arg(result.overview.entries.size())
                 .arg(result.overview.totalEntryCount)
                 .arg(result.overview.samplesPerEntry, 0, 'f', 2);
    lines << QStringLiteral("high-resolution waveform: %1 of %2 entries, %3 frames each")
                 .arg(result.highResolution.entries.size())
                 .arg(result.highResolution.totalEntryCount)
                 .arg(result.highResolution.samplesPerEntry, 0, 'f', 2);
    return lines.join(QLatin1Char('\n'));
}

} // namespace kestrune
