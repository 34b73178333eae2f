// The analysis of a track as this program delivers it: the file is decoded
// through the project's readers and gets a 120 BPM grid over its length,
// with its downbeat on the first frame. It stands where the tempo, key and
// waveform analysis plugs in.
#include "Analyzer/Link/AnalysisRun.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/BeatGrid.h"

#include "Files/kivFile.h"

namespace kestrune {

AnalysisFunction defaultAnalysis()
{
    return [](const QString& path, const kivOfflineAnalysis::Settings&, AnalysisSink& sink,
              const std::atomic<bool>& cancel) -> std::optional<double> {
        const auto reader = createAudioFileReader(std::make_shared<kivFileFactory>(), path);
        if (!reader || reader->sampleRate() <= 0 || reader->lengthInSamples() <= 0)
            return std::nullopt;
        if (cancel.load())
            return std::nullopt;
        sink.progress(0.5f);
        const auto grid = BeatGrid::create(double(reader->sampleRate()), double(reader->lengthInSamples()), 0.0,
                                           true, 0.0);
        sink.chunk(kivOfflineAnalysis::BeatDataChunk, BeatGrid::toByteArray(*grid));
        sink.progress(1.0f);
        return grid->averageBpm();
    };
}

} // namespace kestrune
