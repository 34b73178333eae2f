// The analysis of a file's track data: one job at a time with the shared
// analysis manager; the analyzer's grid replaces the provisional one, its
// track data gives the key and level, and its waveform chunks fill the
// waveforms while it runs.
#include "Rovuve/Loading/AnalysisJob.h"
#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/FileTrackData.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAnalysis)

bool FileTrackData::startAnalysis(const AnalysisSettings& settings)
{
    AnalysisManager* manager = AnalysisManager::shared();
    if (!manager || m_analysisJob)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_analysed)
            return false;
    }
    QByteArray record = settings.bytes.left(12);
    record.append(QByteArray(12 - record.size(), '\0'));
    auto* job = new AnalysisJob(path(), record);
    m_analysisJob = job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_analysisRequested = true;
        m_analysed = false;
    }
    m_overview.reset();
    m_highResolution.reset();
    connect(job, &AnalysisJob::started, this, &ITrackData::detectionStarted);
    connect(job, &AnalysisJob::progress, this, &ITrackData::detectionProgress);
    connect(job, &AnalysisJob::beatDataChunkReceived, this, [this](const QByteArray& chunk) {
        kiv::refptr<BeatGrid> grid = BeatGrid::fromByteArray(chunk);
        if (!grid || !grid->isValid) {
            qCWarning(lcAnalysis) << "Analyzer grid of" << path() << "refused";
            return;
        }
        setBeatGrid(grid, false, 0);
        emit beatDataUpdated(chunk);
    });
    connect(job, &AnalysisJob::trackDataChunkReceived, this, [this](const QByteArray& chunk) {
        const TrackDataChunk data(chunk);
        m_detectedKey = data.key >= 0 && data.key < 24 ? data.key : -1;
        m_detectedLevel = data.level;
        emit trackDataUpdated(chunk);
    });
    connect(job, &AnalysisJob::overviewWaveChunkReceived, this, [this](const QByteArray& chunk) {
        if (readOverviewWaveChunk(m_overview, chunk)) {
            emit overviewWaveUpdated(chunk);
            emit waveformDataChanged();
        }
    });
    connect(job, &AnalysisJob::highResolutionWaveChunkReceived, this, [this](const QByteArray& chunk) {
        if (readHighResolutionWaveChunk(m_highResolution, chunk)) {
            emit highResolutionWaveUpdated(chunk);
            emit waveformDataChanged();
        }
    });
    connect(job, &AnalysisJob::finished, this, &FileTrackData::onAnalysisFinished);
    connect(job, &AnalysisJob::stopped, this, [this] {
        onAnalysisEnded();
        emit detectionStopped();
    });
    connect(job, &AnalysisJob::error, this, [this] {
        onAnalysisEnded();
        emit detectionError();
    });
    manager->queueJob(job);
    return true;
}

void FileTrackData::stopAnalysis()
{
    AnalysisManager* manager = AnalysisManager::shared();
    if (!manager || !m_analysisJob)
        return;
    emit manager->stopAnalysisDeferred(path());
}

void FileTrackData::onAnalysisFinished(double bpm)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_analysed = m_grid && m_grid->isValid;
    }
    m_analysisJob = nullptr;
    if (!isAnalysed()) {
        qCWarning(lcAnalysis) << "Analysis of" << path() << "finished without a grid";
        emit detectionError();
        return;
    }
    // A file outside the library has no row to keep the analysed key; the
    // track takes it while it has no key of its own, as a library row does,
    // so the deck and key sync know it.
    if (m_key < 0 && m_detectedKey >= 0)
        m_key = m_detectedKey;
    emit detectionFinished(bpm);
}

void FileTrackData::onAnalysisEnded()
{
    // Not analysed, so the next load asks again.
    m_analysisJob = nullptr;
}
