#include "Rovuve/Loading/FileTrackDataFactory.h"

#include "Rovuve/Loading/FileTrackData.h"

#include "Files/kivFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <mutex>

FileTrackDataFactory::FileTrackDataFactory(std::shared_ptr<kivFileFactory> fileFactory)
    : m_fileFactory(fileFactory ? std::move(fileFactory) : std::make_shared<kivFileFactory>())
{
}

FileTrackDataFactory::~FileTrackDataFactory() = default;

QString FileTrackDataFactory::cacheKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.size() < 2 ? info.absoluteFilePath() : canonical;
}

kiv::refptr<ITrackData> FileTrackDataFactory::findLive(const QString& key) const
{
    const auto it = m_trackDataByFile.find(key);
    return it == m_trackDataByFile.end() ? nullptr : it->second.lock<ITrackData>();
}

kiv::refptr<ITrackData> FileTrackDataFactory::createTrackData(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QString key = cacheKey(path);
    {
        std::unique_lock<std::shared_mutex> lock(m_cacheLock);
        for (auto it = m_trackDataByFile.begin(); it != m_trackDataByFile.end();)
            it = it->second.expired() ? m_trackDataByFile.erase(it) : std::next(it);
        if (kiv::refptr<ITrackData> live = findLive(key))
            return live;
    }

    auto made = kiv::makeRef<FileTrackData>(path, m_fileFactory);
    // Its signals are delivered to the deck controls on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
        made->moveToThread(app->thread());

    std::unique_lock<std::shared_mutex> lock(m_cacheLock);
    if (kiv::refptr<ITrackData> raced = findLive(key))
        return raced;
    m_trackDataByFile[key] = kiv::WeakLink(made);
    return made;
}

bool FileTrackDataFactory::saveAllTrackData()
{
    std::shared_lock<std::shared_mutex> lock(m_cacheLock);
    for (const auto& entry : m_trackDataByFile)
        if (!entry.second.expired())
            return false;
    return true;
}

int FileTrackDataFactory::liveEntryCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_cacheLock);
    int count = 0;
    for (const auto& entry : m_trackDataByFile)
        count += entry.second.expired() ? 0 : 1;
    return count;
}

namespace
{
std::mutex& defaultFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

kiv::refptr<ITrackDataFactory>& installedDefaultFactory()
{
    static kiv::refptr<ITrackDataFactory> factory;
    return factory;
}
} // namespace

void setDefaultTrackDataFactory(kiv::refptr<ITrackDataFactory> factory)
{
    std::lock_guard<std::mutex> lock(defaultFactoryMutex());
    installedDefaultFactory().swap(factory);
}

kiv::refptr<ITrackDataFactory> defaultTrackDataFactory()
{
    {
        std::lock_guard<std::mutex> lock(defaultFactoryMutex());
        if (installedDefaultFactory())
            return installedDefaultFactory();
    }
    static const kiv::refptr<ITrackDataFactory> files = kiv::makeRef<FileTrackDataFactory>();
    return files;
}
