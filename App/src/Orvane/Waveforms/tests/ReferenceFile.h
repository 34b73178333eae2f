// Reads the cases that tests/reference/make_reference.py wrote: a "case"
// line with numbers, then lines of numbers (decimal, hexadecimal or
// floating point) until the next case. Comment lines start with '#'.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace waveform_testing {

struct ReferenceCase
{
    std::vector<long> header;
    std::vector<QStringList> lines;

    std::vector<uint32_t> hexLine(int i) const
    {
        std::vector<uint32_t> values;
        for (const QString& word : lines[std::size_t(i)])
            values.push_back(word.toUInt(nullptr, 16));
        return values;
    }
    std::vector<double> numberLine(int i) const
    {
        std::vector<double> values;
        for (const QString& word : lines[std::size_t(i)])
            values.push_back(word.toDouble());
        return values;
    }
};

inline std::vector<ReferenceCase> readReferenceCases(const QString& fileName)
{
    std::vector<ReferenceCase> cases;
    QFile file(QStringLiteral(WAVEFORM_REFERENCE_DIR "/") + fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return cases;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.front() == QLatin1String("case")) {
            ReferenceCase c;
            for (int i = 1; i < words.size(); ++i)
                c.header.push_back(words[i].toLong());
            cases.push_back(c);
        } else if (!cases.empty()) {
            cases.back().lines.push_back(words);
        }
    }
    return cases;
}

} // namespace waveform_testing
