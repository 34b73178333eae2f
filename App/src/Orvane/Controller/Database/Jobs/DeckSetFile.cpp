#include "Orvane/Controller/Database/Jobs/DeckSetFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace decksetfile
{
Kind kindOfPath(const QString& path)
{
    if (path.endsWith(QLatin1String(".jclipset")))
        return Kind::ClipSet;
    if (path.endsWith(QLatin1String(".jdrumset")))
        return Kind::DrumSet;
    return Kind::None;
}

Info parse(const QByteArray& bytes, Kind kind)
{
    Info info;
    if (kind == Kind::None || bytes.size() > kMaxBytes)
        return info;
    const QJsonObject document = QJsonDocument::fromJson(bytes).object();
    if (document.isEmpty())
        return info;
    const QJsonObject data = document.value(QLatin1String("data")).toObject();
    if (data.isEmpty())
        return info;
    const bool clips = kind == Kind::ClipSet;
    info.trackType = clips ? 3 : 2;
    info.fileType = clips ? QStringLiteral("Clip Set") : QStringLiteral("Drum Set");
    const QJsonObject set = data.value(clips ? QLatin1String("Sampler") : QLatin1String("BPC")).toObject();
    if (set.isEmpty())
        return info;
    const QJsonObject children = set.value(QLatin1String("children")).toObject();
    if (children.isEmpty())
        return info;
    if (const QJsonObject tempo = children.value(QLatin1String("BaseTempo")).toObject(); !tempo.isEmpty())
        info.bpm = tempo.value(QLatin1String("value")).toDouble();
    if (const QJsonObject artist = children.value(QLatin1String("SetArtist")).toObject(); !artist.isEmpty())
        info.artist = artist.value(QLatin1String("string")).toString();
    if (const QJsonObject name = children.value(QLatin1String("SetName")).toObject(); !name.isEmpty())
        info.title = name.value(QLatin1String("string")).toString();
    return info;
}
} // namespace decksetfile
