#include "Rovuve/Loading/FileTrackData.h"

#include "Rovuve/Loading/AnalysisManager.h"

#include "Rovuve/TrackData/KeyNotation.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

FileTrackData::FileTrackData(const QString& path, std::shared_ptr<kivFileFactory> fileFactory)
    : ITrackData(path, std::move(fileFactory))
{
    const QFileInfo info(path);
    m_title = info.completeBaseName();
    m_fileBytes = info.size();
}

FileTrackData::~FileTrackData()
{
    // Nobody wants the result any more; the manager's thread drops the job.
    if (m_analysisJob)
        if (AnalysisManager* manager = AnalysisManager::shared())
            emit manager->stopAnalysisDeferred(path());
}

QString FileTrackData::source()
{
    return QStringLiteral("File");
}

QString FileTrackData::title()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

void FileTrackData::setTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_title = title;
    }
    emit trackChanged();
}

QString FileTrackData::artist()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_artist;
}

void FileTrackData::setArtist(const QString& artist)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_artist = artist;
    }
    emit trackChanged();
}

QString FileTrackData::genre()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_genre;
}

void FileTrackData::setGenre(const QString& genre)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_genre = genre;
    }
    emit trackChanged();
}

QString FileTrackData::keyText()
{
    return m_key < 0 ? QString() : keyNameVariant(static_cast<unsigned>(m_key), KeyNotation::kStored).toString();
}

int FileTrackData::length()
{
    const double rate = sampleRate();
    const double seconds = rate > 0.0 ? static_cast<double>(lengthInSamples()) / rate : 0.0;
    return std::max(1, static_cast<int>(std::ceil(seconds)));
}

kiv::refptr<BeatGrid> FileTrackData::beatGrid()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_grid;
}

void FileTrackData::setBeatGrid(kiv::refptr<BeatGrid> grid, bool, int)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_grid.swap(grid);
    }
    emit beatDataChanged();
}

bool FileTrackData::isAnalysed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_analysisRequested)
        return m_analysed;
    return m_grid && m_grid->isValid;
}
