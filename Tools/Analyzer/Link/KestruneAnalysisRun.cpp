// The link's analysis: the analysis library run over the track's file, its
// waveform chunks streamed while it runs and the grid and track data sent
// when it is done.
#include "Analyzer/Analysis.h"
#include "Analyzer/Link/AnalysisRun.h"

#include <cstdio>

namespace kestrune {

namespace {

class Listener : public AnalysisListener
{
public:
    Listener(AnalysisSink& sink, const std::atomic<bool>& cancel)
        : m_sink(sink)
        , m_cancel(cancel)
    {
    }
    void progress(float fraction) override { m_sink.progress(fraction); }
    void overviewWaveChunk(const QByteArray& chunk) override
    {
        m_sink.chunk(kivOfflineAnalysis::OverviewWaveChunk, chunk);
    }
    void highResolutionWaveChunk(const QByteArray& chunk) override
    {
        m_sink.chunk(kivOfflineAnalysis::HighResolutionWaveChunk, chunk);
    }
    bool stopRequested() override { return m_cancel.load(); }

private:
    AnalysisSink& m_sink;
    const std::atomic<bool>& m_cancel;
};

} // namespace

AnalysisFunction defaultAnalysis()
{
    return [](const QString& path, const kivOfflineAnalysis::Settings& linkSettings, AnalysisSink& sink,
              const std::atomic<bool>& cancel) -> std::optional<double> {
        AnalysisSettings settings;
        AnalysisSettings::fromRecord(linkSettings.toBytes(), settings);
        AnalysisResult result;
        Listener listener(sink, cancel);
        const AnalysisOutcome outcome = analyzeFile(path, settings, result, &listener);
        if (outcome != AnalysisOutcome::Finished) {
            if (outcome == AnalysisOutcome::Failed)
                fprintf(stderr, "Kestrune: %s: %s\n", qPrintable(path), qPrintable(result.error));
            return std::nullopt;
        }
        const QByteArray beatData = result.beatData();
        if (!beatData.isEmpty())
            sink.chunk(kivOfflineAnalysis::BeatDataChunk, beatData);
        sink.chunk(kivOfflineAnalysis::TrackDataChunk, result.trackData());
        return result.bpm;
    };
}

} // namespace kestrune
