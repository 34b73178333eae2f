#include "Librarian/src/Controllers/LibraryHelpers.h"

namespace browser
{
namespace
{
constexpr int kKeyCount = 24;

// Camelot wheel: number 1..12 with A (minor) or B (major). 8B is C major.
int keyFromCamelot(const QString& text)
{
    static const QRegularExpression camelot(QStringLiteral("^\\s*(1[0-2]|[1-9])\\s*([AaBb])\\s*$"));
    const auto match = camelot.match(text);
    if (!match.hasMatch())
        return -1;
    const int number = match.captured(1).toInt();
    const bool minor = match.captured(2).compare(QLatin1String("a"), Qt::CaseInsensitive) == 0;
    // Each step on the wheel is a fifth: 8B C major is stored 0, 9B G 2, ...
    const int major = ((number - 8 + 12) % 12) * 2;
    return minor ? major + 1 : major;
}
} // namespace

int keyFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return -1;
    if (const int camelot = keyFromCamelot(trimmed); camelot >= 0)
        return camelot;
    // Letter, accidentals, then the mode: "F#m", "Bb", "Db major", "c minor".
    static const QRegularExpression named(
        QStringLiteral("^([A-Ga-g])([#b\\x{266F}\\x{266D}]*)\\s*(m|min|minor|maj|major)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = named.match(trimmed);
    if (!match.hasMatch())
        return -1;
    static const int kPitchOfLetter[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int pitch = kPitchOfLetter[match.captured(1).toUpper().at(0).unicode() - 'A'];
    for (const QChar accidental : match.captured(2))
        pitch += accidental == QLatin1Char('#') || accidental == QChar(0x266F) ? 1 : -1;
    pitch = ((pitch % 12) + 12) % 12;
    const QString mode = match.captured(3).toLower();
    const bool minor = mode == QLatin1String("m") || mode == QLatin1String("min") || mode == QLatin1String("minor");
    // Along the circle of fifths a major key sits at twice its number of
    // fifths from C, its relative minor (a minor third below) one after it.
    constexpr int kFifthSteps = 7;
    if (minor)
        return 2 * (((pitch + 3) * kFifthSteps) % 12) + 1;
    return 2 * ((pitch * kFifthSteps) % 12);
}

std::vector<int> compatibleKeys(int key)
{
    if (key < 0 || key >= kKeyCount)
        return {key};
    return {key ^ 1, (key - 2 + kKeyCount) % kKeyCount, (key + 2) % kKeyCount};
}

QRegularExpression extensionListRegExp(const QStringList& extensions)
{
    QStringList alternatives;
    for (QString extension : extensions) {
        if (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        if (!extension.isEmpty())
            alternatives << QRegularExpression::escape(QStringLiteral(".") + extension);
    }
    if (alternatives.isEmpty())
        return QRegularExpression(QStringLiteral("^.*$"));
    return QRegularExpression(QStringLiteral("^.*(") + alternatives.join(QLatin1Char('|')) + QStringLiteral(")$"),
                              QRegularExpression::CaseInsensitiveOption);
}
} // namespace browser
