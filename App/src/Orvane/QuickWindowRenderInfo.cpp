#include "Orvane/QuickWindowRenderInfo.h"

#include "Orvane/OrvaneLogging.h"

#include <QQuickWindow>
#include <QTime>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>

namespace
{
size_t percentileIndex(double percentage, size_t count)
{
    const size_t index = size_t(percentage / 100.0 * double(count));
    return index >= count ? count - 1 : index;
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}
} // namespace

SampleStatistics::SampleStatistics(std::vector<double> samples, double lower, double upper)
    : lowerPercentage(lower)
    , upperPercentage(upper)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const size_t count = samples.size();
    minimum = samples.front();
    maximum = samples.back();
    lowerPercentile = samples[percentileIndex(lower, count)];
    upperPercentile = samples[percentileIndex(upper, count)];
    median = samples[count / 2];
    if (count >= 2)
        average = std::accumulate(samples.begin(), samples.end() - 1, 0.0) / double(count - 1);
}

QString SampleStatistics::text() const
{
    QString text = QStringLiteral("minimum: ") + twoDecimals(minimum);
    if (lowerPercentage != 0.0)
        text += QStringLiteral(" | %1% percentile: ").arg(lowerPercentage) + twoDecimals(lowerPercentile);
    text += QStringLiteral(" | average: ") + twoDecimals(average) + QStringLiteral(" | median: ") + twoDecimals(median)
            + QStringLiteral(" | average/median: ") + twoDecimals(average / median);
    if (upperPercentage != 0.0)
        text += QStringLiteral(" | %1% percentile: ").arg(upperPercentage) + twoDecimals(upperPercentile);
    text += QStringLiteral(" | maximum: ") + twoDecimals(maximum);
    return text;
}

QuickWindowRenderInfo::QuickWindowRenderInfo(QQuickWindow* window)
    : QObject(window)
    , m_lastFrameStart(Clock::now())
{
    m_frameToFrame.reserve(size_t(m_sampleCount));
    m_render.reserve(size_t(m_sampleCount));
    if (window) {
        connect(window, &QQuickWindow::beforeRendering, this, &QuickWindowRenderInfo::beforeRendering,
                Qt::DirectConnection);
        connect(window, &QQuickWindow::afterRendering, this, &QuickWindowRenderInfo::afterRendering,
                Qt::DirectConnection);
    }
}

void QuickWindowRenderInfo::beforeRendering()
{
    frameStarted(Clock::now());
}

void QuickWindowRenderInfo::afterRendering()
{
    frameRendered(Clock::now());
}

void QuickWindowRenderInfo::frameStarted(Clock::time_point now)
{
    const double milliseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_lastFrameStart).count())
                                / 1000000.0;
    m_lastFrameStart = now;
    collect(m_frameToFrame, milliseconds, FrameToFrame);
}

void QuickWindowRenderInfo::frameRendered(Clock::time_point now)
{
    const double milliseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_lastFrameStart).count())
                                / 1000000.0;
    collect(m_render, milliseconds, Render);
}

void QuickWindowRenderInfo::collect(std::vector<double>& series, double milliseconds, OutputCategory category)
{
    series.push_back(milliseconds);
    if (series.size() < size_t(m_sampleCount))
        return;
    // Both series report only while the frame-to-frame category has info on.
    if (lcOrvaneChronoUiFrametoframetimes().isInfoEnabled())
        QtConcurrent::run(&QuickWindowRenderInfo::report, category, series);
    // Without a report the series would grow for as long as the window
    // renders: a full series is dropped either way.
    series.clear();
    series.reserve(size_t(m_sampleCount));
}

void QuickWindowRenderInfo::report(OutputCategory category, std::vector<double> samples)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QString message = QStringLiteral("%1 %2").arg(time, SampleStatistics(std::move(samples), 5, 95).text());
    if (category == FrameToFrame) {
        if (lcOrvaneChronoUiFrametoframetimes().isInfoEnabled())
            qCInfo(lcOrvaneChronoUiFrametoframetimes()).noquote() << message;
    } else if (category == Render) {
        if (lcOrvaneChronoUiFramerendertimes().isInfoEnabled())
            qCInfo(lcOrvaneChronoUiFramerendertimes()).noquote() << message;
    }
}
