// What the analyzer link asks of the analysis of one track. The analysis
// runs on a worker thread of its own and reports through the sink, which
// carries every report to the link's thread.
#pragma once

#include "Rovuve/Loading/Analysis/kivOfflineAnalysisProtocol.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace kestrune {

class AnalysisSink
{
public:
    virtual ~AnalysisSink() = default;
    virtual void progress(float fraction) = 0;
    // command: one of the chunk commands (4 to 7).
    virtual void chunk(kivOfflineAnalysis::Command command, const QByteArray& bytes) = 0;
};

// The tempo in BPM, or nothing when the track cannot be analysed. Returns
// soon after cancel becomes true (the result is then ignored).
using AnalysisFunction = std::function<std::optional<double>(
    const QString& path, const kivOfflineAnalysis::Settings& settings, AnalysisSink& sink,
    const std::atomic<bool>& cancel)>;

// The analysis the program runs.
AnalysisFunction defaultAnalysis();

} // namespace kestrune
