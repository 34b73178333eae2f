#include "Orvane/StateTextFile.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateMapLogging.h"
#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTextStream>

bool splitPropertyLine(const QString& rawLine, QString* key, QString* value)
{
    // A "#" after leading blanks is not a comment: the test comes before trimming.
    if (rawLine.startsWith(QLatin1Char('#')))
        return false;
    const QString line = rawLine.trimmed();
    static const QRegularExpression blank(QStringLiteral("[\\s\\t]"));
    const int split = line.indexOf(blank);
    *key = (split < 0 ? line : line.left(split)).trimmed();
    *value = split < 0 ? QString() : line.mid(split).trimmed();
    return !key->isEmpty();
}

bool loadStateFromTextFile(const QString& path, StateMap* map, const QString& prefix)
{
    QFile file(path);
    if (!map || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    QString line;
    while (stream.readLineInto(&line)) {
        QString key;
        QString value;
        if (!splitPropertyLine(line, &key, &value))
            continue;
        const kiv::refptr<Property> property = map->getProperty((prefix + key).toStdString());
        if (!property)
            continue;
        if (property->translatorType() != StateType::String)
            property->set(State::makeString(), true);
        if (const auto translator = property->getTranslator<StringTranslator>())
            translator->setString(value);
    }
    return true;
}

bool writeStateTextToFile(const QString& filePath, StateMap* map, const QString& nodePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const bool written = dumpStateTree(stream, map, nodePath);
    stream.flush();
    file.close();
    return written;
}

QString applicationStateFile(StateMap* map, const char* fileName)
{
    const QString folder = StateMap::getPropertyString(map, "/Client/Locations/StatePath").toString();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(fileName));
}

bool isOurVersionText(const QString& version)
{
    // "1.2.3" and the build's "1.2.3.0123abcd"; a version of some other
    // program's numbering says nothing about whether the state fits.
    static const QRegularExpression ours(QStringLiteral("^\\d{1,6}(\\.\\d{1,6}){1,3}(\\.[0-9A-Fa-f]{1,16})?$"));
    return ours.match(version).hasMatch();
}

void loadApplicationStateFile(StateMap& map, const char* fileName)
{
    const QString path = applicationStateFile(&map, fileName);
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("info")).toObject();
        const QJsonValue version = info.value(QLatin1String("version"));
        if (!info.isEmpty() && (!version.isString() || !isOurVersionText(version.toString()))) {
            // Refused whole: the restorer is still installed, empty, so
            // every property keeps its default.
            qCWarning(lcStateMap).noquote() << "State file" << path << "has a foreign version"
                                            << QJsonDocument(QJsonArray{version}).toJson(QJsonDocument::Compact)
                                            << ": defaults are kept";
            loadStateFile(map, QCoreApplication::applicationVersion(), QString());
            return;
        }
    }
    loadStateFile(map, QCoreApplication::applicationVersion(), path);
}

void writeApplicationStateFile(const kiv::refptr<StateMap>& map, const char* fileName, const QString& subtree)
{
    const QString file = applicationStateFile(map.get(), fileName);
    if (!file.isEmpty())
        StateSerializer(map).writeFile(file, {subtree}, QCoreApplication::applicationVersion());
}
