#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/TrackData/BeatGrid.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

namespace {
Q_LOGGING_CATEGORY(loadLog, "kiv.orvane.engine.trackdeck")
} // namespace

TrackDeckControlLoadWorker::TrackDeckControlLoadWorker(kiv::refptr<ITrackDataFactory> factory)
    : m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("TrackDeckControlLoadWorker"));
}

TrackDeckControlLoadWorker::~TrackDeckControlLoadWorker()
{
    quit();
    wait();
}

bool TrackDeckControlLoadWorker::isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

// The application has no freeze watchdog of its own to register with; a
// load thread stuck in a hung decoder shows through the reader timer of the
// deck control instead.
void TrackDeckControlLoadWorker::initProbe() {}

void TrackDeckControlLoadWorker::deinitProbe() {}

void TrackDeckControlLoadWorker::failReader(const kiv::refptr<ReaderPreparationInfo>& info, PreparationError error)
{
    info->state = Failed;
    info->error = error;
    if (!m_abortRequested.load())
        emit finishedReaderCreation(info);
}

TrackDeckControlLoadWorker::PreparationError TrackDeckControlLoadWorker::prepareReader(ReaderPreparationInfo& info)
{
    const QString& path = info.path;
    if (isNetworkPath(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return FAILED_TO_OPEN_LOCAL_FILE;
        if (file.size() > kMaxNetworkFileBytes)
            return FILE_TOO_BIG;
    } else if (!QFileInfo::exists(path)) {
        return FILE_DOES_NOT_EXIST;
    }

    info.trackData = m_factory ? m_factory->createTrackData(path) : nullptr;
    if (!info.trackData)
        return FAILED_TO_CREATE_READER;
    std::unique_ptr<kivAudioFormatReader> reader = info.trackData->createTrackReader(true);
    if (!reader || !reader->isOpen() || reader->lengthInSamples() <= 0 || reader->sampleRate() <= 0)
        return FAILED_TO_CREATE_READER;

    const kiv::refptr<BeatGrid> grid = info.trackData->beatGrid();
    if (!grid || !grid->isValid) {
        // A track without a grid gets a provisional one over its whole
        // length, so beat positions mean something from the first block.
        const double rate = static_cast<double>(reader->sampleRate());
        info.trackData->setBeatGrid(
            BeatGrid::create(rate, static_cast<double>(reader->lengthInSamples()), 0.0, true, 0.0), true, 1);
    }
    return SUCCESS;
}

// LOAD THREAD
void TrackDeckControlLoadWorker::createReader(kiv::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    PreparationError error = FAILED_TO_CREATE_READER;
    try {
        error = prepareReader(*info);
    } catch (const std::exception& e) {
        // A failure must never read as success: the exception is reported as
        // a reader that could not be made.
        qCWarning(loadLog) << "Reader creation threw for" << info->path << ":" << e.what();
        error = FAILED_TO_CREATE_READER;
    } catch (...) {
        error = FAILED_TO_CREATE_READER;
    }
    if (error != SUCCESS) {
        failReader(info, error);
        return;
    }
    info->state = Succeeded;
    info->error = SUCCESS;
    if (!m_abortRequested.load())
        emit finishedReaderCreation(info);
}

// LOAD THREAD
void TrackDeckControlLoadWorker::loadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info)
{
    if (!info)
        return;
    bool installed = false;
    try {
        installed = info->trackDeck && info->trackDeck->loadTrack(info->trackData);
    } catch (const std::exception& e) {
        qCWarning(loadLog) << "Installing the track into the deck threw:" << e.what();
    } catch (...) {
    }
    info->state = installed ? Succeeded : Failed;
    info->error = installed ? SUCCESS : FAILED_TO_LOAD_TO_TRACKDECK;
    if (!m_abortRequested.load())
        emit finishedLoadTrackToTrackDeck(info);
}
