#include "Assignments/MidiLog.h"

namespace kivAssignments::Midi
{
QString midiLogLine(const kivMidiMessage& m)
{
    if (m.bytes.empty())
        return {};
    auto byte = [&m](size_t i) { return i < m.bytes.size() ? int(m.bytes[i]) : 0; };
    const int b0 = byte(0), b1 = byte(1), b2 = byte(2);
    const int channel = b0 & 0x0F;
    const int kind = b0 & 0xF0;
    const QString hex = QString::fromStdString(midiBytesToHexText(m));
    if (kind == 0x90 && b2 != 0)
        return QStringLiteral("Note-On:\t%1\t%2\t%3").arg(channel).arg(b1).arg(b2);
    if (kind == 0x80 || kind == 0x90)
        return QStringLiteral("Note-Off:\t%1\t%2").arg(channel).arg(b1);
    if (kind == 0xB0)
        return QStringLiteral("CC:\t%1\t%2\t%3").arg(channel).arg(b1).arg(b2);
    if (kind == 0xE0) {
        const float value = float(((b2 << 7) & 0x3F80) | (b1 & 0x7F)) / 16383.0f;
        return QStringLiteral("Pitch-Bend:\t%1\t%2").arg(channel).arg(value);
    }
    switch (b0) {
    case 0xF8: return QStringLiteral("MidiClock:\t%1").arg(channel);
    case 0xFA: return QStringLiteral("MidiStart:\t%1").arg(channel);
    case 0xFB: return QStringLiteral("MidiContinue:\t%1").arg(channel);
    case 0xFC: return QStringLiteral("MidiStop:\t%1").arg(channel);
    case 0xF0: return QStringLiteral("SysEx:\t%1\t%2").arg(channel).arg(hex);
    default: break;
    }
    if (b0 >= 0xF1)
        return QStringLiteral("System Message:\t%1\t%2").arg(channel).arg(hex);
    if (kind == 0xA0)
        return QStringLiteral("After touch:\t%1\t%2\t%3").arg(channel).arg(b1).arg(b2);
    return {};
}

void MidiLog::midi(const kivMidiMessage& message)
{
    m_lines.append(midiLogLine(message));
    while (m_lines.size() > kMaxLines)
        m_lines.removeFirst();
    if (m_publish)
        m_publish(text());
}

void MidiLog::clear()
{
    m_lines.clear();
    if (m_publish)
        m_publish(text());
}

QString MidiLog::text() const
{
    QString all;
    for (const QString& line : m_lines)
        all += line + QLatin1Char('\n');
    return all;
}
} // namespace kivAssignments::Midi
