#include "Rovuve/TrackData/ITrackData.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/KeyNotation.h"

#include <stdexcept>

ITrackData::ITrackData(QString path, std::shared_ptr<kivFileFactory> fileFactory)
    : m_path(std::move(path))
    , m_fileFactory(std::move(fileFactory))
{
}

ITrackData::~ITrackData() = default;

std::shared_ptr<kivAudioFormatReader> ITrackData::audioReader()
{
    if (!m_fileFactory)
        return nullptr;
    if (!m_reader)
        m_reader = createAudioFileReader(m_fileFactory, m_path);
    return m_reader;
}

std::unique_ptr<kivAudioFormatReader> ITrackData::createTrackReader(bool allowCreation)
{
    if (!m_reader && !allowCreation)
        throw std::runtime_error("Reader creation not allowed here.");
    const std::shared_ptr<kivAudioFormatReader> reader = audioReader();
    return reader ? reader->clone() : nullptr;
}

double ITrackData::sampleRate()
{
    const std::shared_ptr<kivAudioFormatReader> reader = audioReader();
    return reader ? static_cast<double>(reader->sampleRate()) : 44100.0;
}

int64_t ITrackData::lengthInSamples()
{
    const std::shared_ptr<kivAudioFormatReader> reader = audioReader();
    return reader ? reader->lengthInSamples() : 0;
}

int ITrackData::analysedKeyCode(int& mode)
{
    mode = 0;
    return 0;
}

ITrackDataSignalMapper::ITrackDataSignalMapper(kiv::refptr<ITrackData> trackData) : m_trackData(std::move(trackData))
{
    if (!m_trackData)
        return;
    ITrackData* t = m_trackData.get();
    connect(t, &ITrackData::detectionStarted, this, &ITrackDataSignalMapper::onDetectionStarted);
    connect(t, &ITrackData::detectionFinished, this, &ITrackDataSignalMapper::onDetectionFinished);
    connect(t, &ITrackData::detectionStopped, this, &ITrackDataSignalMapper::onDetectionStopped);
    connect(t, &ITrackData::detectionProgress, this, &ITrackDataSignalMapper::onDetectionProgress);
    connect(t, &ITrackData::detectionError, this, &ITrackDataSignalMapper::onDetectionError);
}

ITrackDataSignalMapper::~ITrackDataSignalMapper()
{
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
}

void ITrackDataSignalMapper::onDetectionStarted()
{
    emit detectionStarted(m_trackData->path());
}

void ITrackDataSignalMapper::onDetectionStopped()
{
    emit detectionStopped(m_trackData->trackId(), m_trackData->path());
}

void ITrackDataSignalMapper::onDetectionFinished(double bpm)
{
    emit detectionFinished(m_trackData->trackId(), m_trackData->path(), bpm);
}

void ITrackDataSignalMapper::onDetectionProgress(double progress)
{
    emit detectionProgress(m_trackData->trackId(), m_trackData->path(), progress);
}

void ITrackDataSignalMapper::onDetectionError()
{
    emit detectionError(m_trackData->trackId(), m_trackData->path());
}
