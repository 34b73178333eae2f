#include "kivUtils/VersionCompare.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace {

QVector<int> versionParts(const QString& version)
{
    const QStringList texts = version.split(QLatin1Char('.'));
    QVector<int> parts;
    parts.reserve(texts.size());
    for (const QString& text : texts) {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        parts.push_back(ok ? value : 0);
    }
    return parts;
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    QVector<int> left = versionParts(a);
    QVector<int> right = versionParts(b);
    const int length = std::max(left.size(), right.size());
    left.resize(length);
    right.resize(length);
    for (int i = 0; i < length; ++i) {
        if (left[i] < right[i])
            return 1;
        if (left[i] > right[i])
            return -1;
    }
    return 0;
}
