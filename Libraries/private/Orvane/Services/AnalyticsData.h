// The program's analytics records and the manager that hands each record to
// the sinks it was built with (the log sink among them).
//
// Threads: a manager is built once and its sinks do not change; submit may
// be called from any thread and calls the sinks on that thread.
// Ownership: the manager owns its sinks; each sink gets a copy of the record.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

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

class Manager
{
public:
    using Sink = std::function<void(Data)>;

    explicit Manager(std::vector<Sink> sinks) : m_sinks(std::move(sinks)) {}

    void submit(const Data& data) const;

private:
    const std::vector<Sink> m_sinks;
};

} // namespace Analytics
