// The log sink of the analytics records: each record becomes readable lines
// in the "kiv.orvane.analytics" category (enabled from the info level).
// Records are built by the program's own analytics calls, never from outside
// input, so a malformed one is a programming error and ends the program.
//
// Threads: any; the sink keeps no state.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariant>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)

namespace Analytics {

enum class Kind : int { Session = 0, Duration = 1, Number = 2, Text = 3 };

struct Entry
{
    QString name;
    Kind kind = Kind::Number;
    // Session: 0 start, otherwise end; Duration: milliseconds; Number: the
    // count; Text: the text.
    QVariant value;
};

struct Data
{
    QString group;
    std::vector<Entry> entries;
};

// The lines a record gives, without writing them; the fatal checks apply.
QStringList logLines(const Data& data);
// Writes the record's lines while the category is enabled for info.
void logSink(const Data& data);

} // namespace Analytics
