// The text helpers of the script root: abbreviation, rounding, musical keys.
#include "Orvane/OrvaneScriptRoot.h"

#include <QFontMetrics>

#include <cstring>

namespace
{
const char* const kNoteNames[12][2] = {{"C", ""},   {"C#", "Db"}, {"D", ""},   {"D#", "Eb"}, {"E", ""},   {"F", ""},
                                      {"F#", "Gb"}, {"G", ""},    {"G#", "Ab"}, {"A", ""},    {"A#", "Bb"}, {"B", ""}};
constexpr int kMinorKeyOffset = 12;
} // namespace

int keyFromText(const QString& text)
{
    if (text.isEmpty())
        return -1;
    QString key = text.trimmed().section(QLatin1Char(' '), 0, 0);
    bool minor = false;
    for (const char* marker : {"minor", "min", "m"}) {
        if (key.endsWith(QLatin1String(marker), Qt::CaseSensitive) && key.size() > int(strlen(marker))) {
            key.chop(int(strlen(marker)));
            minor = true;
            break;
        }
    }
    if (!minor) {
        for (const char* marker : {"major", "maj"}) {
            if (key.endsWith(QLatin1String(marker)) && key.size() > int(strlen(marker))) {
                key.chop(int(strlen(marker)));
                break;
            }
        }
        if (text.contains(QLatin1String(" minor")))
            minor = true;
    }
    for (int note = 0; note < 12; ++note) {
        for (const char* name : kNoteNames[note]) {
            if (*name && key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return note + (minor ? kMinorKeyOffset : 0);
        }
    }
    return -1;
}

QString OrvaneScriptRoot::abbreviate(const QString& str, int availableSpace, const QFont& font) const
{
    const QFontMetrics metrics(font);
    QString text = str;
    int stage = -1;
    while (stage != 3) {
        const QRect bounds = metrics.tightBoundingRect(text);
        if (bounds.right() - bounds.left() < availableSpace)
            break;
        text = abbreviateStep(text, stage);
    }
    return text;
}

QString OrvaneScriptRoot::roundNumber(double number, int decimals) const
{
    const QByteArray format = "%.0" + QByteArray::number(decimals) + "f";
    return QString::asprintf(format.constData(), number);
}

int OrvaneScriptRoot::getKeyIndex(const QString& key) const
{
    return keyFromText(key);
}

bool OrvaneScriptRoot::contains(const QStringList& list, const QString& value) const
{
    return !value.isEmpty() && list.contains(value);
}
