#include "Assignments/ScriptFiles/QmlText.h"

#include <QStringList>

namespace kivAssignments {

std::string formatQmlText(const QString& source)
{
    const QStringList lines = source.split(QLatin1Char('\n'));
    QString result;
    int depth = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        int start = 0;
        while (start < line.size() && (line.at(start) == QLatin1Char(' ') || line.at(start) == QLatin1Char('\t')))
            ++start;
        line = line.mid(start);
        if (!line.isEmpty()) {
            const int indent = line.startsWith(QLatin1Char('}')) ? depth - 1 : depth;
            result += QString(std::max(indent, 0), QLatin1Char('\t'));
            result += line;
        }
        depth += line.count(QLatin1Char('{')) - line.count(QLatin1Char('}'));
        depth = std::max(depth, 0);
        if (i + 1 < lines.size())
            result += QLatin1Char('\n');
    }
    return result.toStdString();
}

std::string formatQmlText(const QmlSourceObject& object)
{
    return formatQmlText(object.qmlSource());
}

} // namespace kivAssignments
