#include "Rovuve/Core/AnalyticsLogSink.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcAnalytics, "kiv.orvane.analytics", QtInfoMsg)

namespace Analytics {

QStringList logLines(const Data& data)
{
    if (data.entries.empty())
        qFatal("Analytics: Qt: Passed empty data");
    if (data.entries.size() > 1 && data.group.isEmpty())
        qFatal("Analytics: Qt: Data has multiple values and no group name");
    QStringList lines;
    if (!data.group.isEmpty())
        lines << data.group + QStringLiteral(" :");
    const QString prefix = data.entries.size() == 1 ? QString() : QStringLiteral("    ");
    for (const Entry& e : data.entries) {
        switch (e.kind) {
        case Kind::Session:
            lines << prefix + QStringLiteral("Session : ") +
                         (e.value.toInt() == 0 ? QStringLiteral("start") : QStringLiteral("end"));
            break;
        case Kind::Duration:
            lines << prefix + e.name + QStringLiteral(" : ") + QString::number(e.value.toLongLong()) +
                         QStringLiteral(" milliseconds");
            break;
        case Kind::Number:
            lines << prefix + e.name + QStringLiteral(" : ") + QString::number(e.value.toLongLong());
            break;
        case Kind::Text:
            lines << prefix + e.name + QStringLiteral(" : ") + e.value.toString();
            break;
        default:
            qFatal("Analytics: Qt: unhandled analytics type");
        }
    }
    return lines;
}

void logSink(const Data& data)
{
    const QStringList lines = logLines(data);
    if (!lcAnalytics().isInfoEnabled())
        return;
    for (const QString& line : lines)
        qCInfo(lcAnalytics).noquote() << line;
}

} // namespace Analytics
