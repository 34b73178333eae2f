#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>

#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcLoadWorker, "kiv.orvane.engine.trackdeck")

QMutex& probeFactoryMutex()
{
    static QMutex mutex;
    return mutex;
}

TrackDeckControlLoadWorker::ProbeFactory& probeFactory()
{
    static TrackDeckControlLoadWorker::ProbeFactory factory;
    return factory;
}

void fail(TrackDeckControlLoadWorker::PreparationInfo& info, TrackDeckControlLoadWorker::PreparationError error)
{
    info.status = TrackDeckControlLoadWorker::Failed;
    info.error = error;
}

} // namespace

void TrackDeckControlLoadWorker::setProbeFactory(ProbeFactory factory)
{
    QMutexLocker lock(&probeFactoryMutex());
    probeFactory() = std::move(factory);
}

TrackDeckControlLoadWorker::TrackDeckControlLoadWorker(kiv::refptr<TrackDeck> deck, QObject* parent)
    : QThread(parent), m_deck(std::move(deck))
{
    qRegisterMetaType<kiv::refptr<ReaderPreparationInfo>>();
    qRegisterMetaType<kiv::refptr<TrackDeckLoadInfo>>();
    setObjectName(QStringLiteral("Track Load"));
    // The slots run on the worker's own thread; a parent would pin it here.
    if (!parent)
        moveToThread(this);
    connect(this, &TrackDeckControlLoadWorker::notifyReaderCreation, this, &TrackDeckControlLoadWorker::createReader,
            Qt::QueuedConnection);
    connect(this, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck, this,
            &TrackDeckControlLoadWorker::loadTrackToTrackDeck, Qt::QueuedConnection);
    connect(this, &QThread::started, this, &TrackDeckControlLoadWorker::initProbe, Qt::DirectConnection);
    connect(this, &QThread::finished, this, &TrackDeckControlLoadWorker::deinitProbe, Qt::DirectConnection);
    start();
}

TrackDeckControlLoadWorker::~TrackDeckControlLoadWorker()
{
    quit();
    wait();
    m_probe.reset();
    m_deck.reset();
}

const char* TrackDeckControlLoadWorker::errorKey(PreparationError error)
{
    const char* key = QMetaEnum::fromType<PreparationError>().valueToKey(error);
    return key ? key : "";
}

void TrackDeckControlLoadWorker::initProbe()
{
    ProbeFactory factory;
    {
        QMutexLocker lock(&probeFactoryMutex());
        factory = probeFactory();
    }
    if (factory)
        m_probe = factory(QString::fromLatin1(kProbeName), kProbeTimeoutMs, kProbeIntervalMs);
}

void TrackDeckControlLoadWorker::deinitProbe()
{
    m_probe.reset();
}

std::unique_ptr<kivAudioFormatReader> TrackDeckControlLoadWorker::createTrackReader(ITrackData* trackData, bool force)
{
    if (!trackData)
        return nullptr;
    return trackData->createTrackReader(force);
}

void TrackDeckControlLoadWorker::createReader(kiv::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    if (!info->trackData) {
        fail(*info, FAILED_TO_READ_TRACKDATA);
    } else if (!QFileInfo::exists(info->trackData->path())) {
        fail(*info, FILE_DOES_NOT_EXIST);
    } else {
        try {
            info->reader = createTrackReader(info->trackData.get(), info->force);
        } catch (const std::runtime_error& error) {
            qCWarning(lcLoadWorker) << error.what();
        }
        if (info->reader && info->reader->sampleRate() > 0 && info->reader->lengthInSamples() > 0) {
            info->status = Succeeded;
            info->error = SUCCESS;
        } else {
            info->reader.reset();
            fail(*info, FAILED_TO_CREATE_READER);
        }
    }
    emit finishedReaderCreation(info);
}

void TrackDeckControlLoadWorker::loadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info)
{
    if (!info)
        return;
    if (m_deck && m_deck->loadTrack(info->trackData, std::move(info->reader), info->grid)) {
        info->status = Succeeded;
        info->error = SUCCESS;
    } else {
        fail(*info, FAILED_TO_LOAD_TO_TRACKDECK);
    }
    emit finishedLoadTrackToTrackDeck(info);
}
