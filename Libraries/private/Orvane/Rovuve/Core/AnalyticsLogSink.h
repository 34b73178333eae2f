// The log sink of the analytics records: each record becomes readable lines
// in the "kiv.orvane.analytics" category (enabled from the info level).
// Records are built by the program's own analytics calls, never from outside
// input, so a malformed one is a programming error and ends the program.
//
// Threads: any; the sink keeps no state. The analytics manager is built
// with logSink as one of its sinks.
#pragma once

#include "Services/AnalyticsData.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

namespace Analytics {

// The lines a record gives, without writing them; the fatal checks apply.
QStringList logLines(const Data& data);
// Writes the record's lines while the category is enabled for info.
void logSink(const Data& data);

} // namespace Analytics
