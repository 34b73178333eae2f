#include "Rovuve/Core/Q7OrvanePathHandler.h"

#include "Rovuve/StateMap/StateMap.h"

#include <QDir>

#include <cstring>

namespace {
constexpr const char* kImportedAudio = "$ImportedAudio";
constexpr const char* kSampleMetaData = "$SampleMetaData";
constexpr const char* kRenderedDrumLoops = "$RenderedDrumLoops";
} // namespace

void Q7OrvanePathHandler::registerFactory(kiv::refptr<StateMap> map)
{
    Q7PathHandler::setFactory([map]() -> std::unique_ptr<Q7PathHandler> {
        return std::make_unique<Q7OrvanePathHandler>(map);
    });
}

void Q7OrvanePathHandler::unregisterFactory()
{
    Q7PathHandler::setFactory({});
}

Q7OrvanePathHandler::Q7OrvanePathHandler(kiv::refptr<StateMap> map, FileOpen open)
    : m_map(std::move(map)), m_open(std::move(open))
{
}

Q7OrvanePathHandler::~Q7OrvanePathHandler() = default;

QByteArray Q7OrvanePathHandler::folder(const char* location) const
{
    const QVariant text = StateMap::getPropertyString(m_map.get(), std::string("/Client/Locations/") + location);
    // An unset location is the current folder, as an empty path would be.
    return QDir(text.isValid() ? text.toString() : QString()).absolutePath().toUtf8();
}

QByteArray Q7OrvanePathHandler::rewrite(const QByteArray& path, const char* prefix, const char* placeholder,
                                        const char* location) const
{
    if (!path.startsWith(prefix))
        return path;
    QByteArray result = path;
    return result.replace(placeholder, folder(location));
}

Q7File* Q7OrvanePathHandler::openForReading(const char* path)
{
    if (!path)
        return nullptr;
    const QByteArray given(path);
    QByteArray actual = rewrite(given, "$ImportedAudio/", kImportedAudio, "ImportedAudioPath");
    if (actual == given)
        actual = rewrite(given, "$SampleMetaData/", kSampleMetaData, "SampleMetaDataPath");
    return m_open(actual.constData(), Read);
}

Q7File* Q7OrvanePathHandler::openForWriting(const char* path)
{
    if (!path)
        return nullptr;
    const QByteArray actual = rewrite(QByteArray(path), "$SampleMetaData/", kSampleMetaData, "SampleMetaDataPath");
    return m_open(actual.constData(), Write);
}

char* Q7OrvanePathHandler::resolvePath(const char* path)
{
    if (!path || std::strncmp(path, kRenderedDrumLoops, std::strlen(kRenderedDrumLoops)) != 0)
        return nullptr;
    const QByteArray resolved = rewrite(QByteArray(path), kRenderedDrumLoops, kRenderedDrumLoops,
                                        "RenderedDrumLoopsPath");
    auto* out = new char[std::size_t(resolved.size()) + 1];
    std::memcpy(out, resolved.constData(), std::size_t(resolved.size()) + 1);
    return out;
}
