// The monitor of one controller's input: every incoming message becomes one
// line of text, and the last lines are published for the user interface.
//
// Threads: lives on the main thread; the reader thread reaches it only through
// queued calls of `midi`.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace kivAssignments::Midi
{
// The log line of one message ("Note-On:\t0\t60\t127", ...); empty for kinds
// the log does not show.
QString midiLogLine(const kivMidiMessage& message);

class MidiLog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 50;
    // `publish` gets the whole text after every change.
    explicit MidiLog(std::function<void(const QString&)> publish) : m_publish(std::move(publish)) {}

    void clear();
    const QStringList& lines() const { return m_lines; }
    // All lines, each followed by "\n".
    QString text() const;

public slots:
    void midi(const kivMidiMessage& message);

private:
    std::function<void(const QString&)> m_publish;
    QStringList m_lines;
};
} // namespace kivAssignments::Midi
