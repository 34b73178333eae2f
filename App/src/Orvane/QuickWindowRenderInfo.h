#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <vector>

class QQuickWindow;

// Summary figures of a series of samples: the lower and upper percentiles
// are the samples at index percentage / 100 × count (truncated, the last one
// when that reaches the count), the median the sample at count / 2, and the
// average the mean of all samples but the largest, so that one stall does not
// hide how the rest went (0 with fewer than two samples).
struct SampleStatistics
{
    SampleStatistics(std::vector<double> samples, double lowerPercentage, double upperPercentage);

    double lowerPercentage;
    double upperPercentage;
    double minimum = 0.0;
    double lowerPercentile = 0.0;
    double median = 0.0;
    double average = 0.0;
    double upperPercentile = 0.0;
    double maximum = 0.0;

    // "minimum: … | 5% percentile: … | average: … | median: … |
    // average/median: … | 95% percentile: … | maximum: …", two decimals; a
    // percentile part is left out when its percentage is 0.
    QString text() const;
};

// With the option "renderInfo": how the main window renders. Every frame
// adds the time since the previous frame's start and the frame's own render
// time; every 1000 frames each series is summarised on the global thread pool
// into one info line of "kiv.orvane.chrono.ui.frametoframetimes" or
// "kiv.orvane.chrono.ui.framerendertimes".
//
// The two slots run on Qt Quick's render thread (direct connections) and
// share nothing with other threads; each report takes its own copy of the
// samples. The series never hold more than the sample count, also while the
// reports are switched off by the logging rules.
class QuickWindowRenderInfo : public QObject
{
    Q_OBJECT

public:
    enum OutputCategory { FrameToFrame = 0, Render = 1 };
    using Clock = std::chrono::steady_clock;
    static constexpr int kSampleCount = 1000;

    explicit QuickWindowRenderInfo(QQuickWindow* window);

    // The report of one series: "HH:mm:ss <statistics>" at info level in the
    // series' category, when that category has info enabled.
    static void report(OutputCategory category, std::vector<double> samples);

    // The two slots' bodies with a given time, for tests.
    void frameStarted(Clock::time_point now);
    void frameRendered(Clock::time_point now);

    size_t pendingFrameToFrame() const { return m_frameToFrame.size(); }
    size_t pendingRender() const { return m_render.size(); }

private:
    Q_INVOKABLE void beforeRendering();
    Q_INVOKABLE void afterRendering();
    void collect(std::vector<double>& series, double milliseconds, OutputCategory category);

    int m_sampleCount = kSampleCount;
    std::vector<double> m_frameToFrame;
    std::vector<double> m_render;
    Clock::time_point m_lastFrameStart;
};
