#include "Orvane/Controller/Database/Jobs/AnalysisJobs.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Loading/ITrackDataFactory.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

namespace
{
const char* const kAutoAnalysisPath = "/Client/Preferences/AutoAnalysis";
const char* const kAnalysisQueueInputPath = "/Client/Librarian/Analyzer/AddTrackToAnalysisQueue";
} // namespace

AnalysisHelper::AnalysisHelper(StateMap* map)
{
    if (!map)
        return;
    m_autoAnalysis = map->hasProperty(kAutoAnalysisPath)
        ? map->getProperty(kAutoAnalysisPath)
        : map->createProperty(kAutoAnalysisPath, State::makeTwoState("Off", "On", 0), false);
    m_analysisQueueInput = map->hasProperty(kAnalysisQueueInputPath)
        ? map->getProperty(kAnalysisQueueInputPath)
        : map->createProperty(kAnalysisQueueInputPath, State::allocate(StateType::Int64Array, 0), false);
}

AnalysisHelper::~AnalysisHelper() = default;

void AnalysisHelper::queueForAnalysis(const QVector<int64_t>& ids)
{
    if (ids.isEmpty() || !m_autoAnalysis || !m_analysisQueueInput)
        return;
    const auto on = m_autoAnalysis->getTranslator<TwoStateTranslator>();
    const auto queue = m_analysisQueueInput->getTranslator<Int64ArrayTranslator>();
    if (!on || !queue || !on->state())
        return;
    QVector<int64_t> all = queue->array();
    all += ids;
    queue->setArray(all);
}

// ---- GetUnanalyzedFilesOfDeviceJob ----

GetUnanalyzedFilesOfDeviceJob::GetUnanalyzedFilesOfDeviceJob(std::shared_ptr<librarian::Device> device,
                                                             bool countOnly)
    : m_device(std::move(device))
    , m_countOnly(countOnly)
{
    qRegisterMetaType<QVector<int64_t>>("QVector<int64_t>");
    qRegisterMetaType<std::string>("std::string");
}

GetUnanalyzedFilesOfDeviceJob::~GetUnanalyzedFilesOfDeviceJob() = default;

void GetUnanalyzedFilesOfDeviceJob::requestAbort()
{
    Job::requestAbort();
    m_interruptor.interrupt();
}

void GetUnanalyzedFilesOfDeviceJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const std::string drivePath = m_device ? m_device->getRootPath() : std::string();
    const auto abort = [&] {
        m_busy.store(false);
        setStatus(Status_Aborted);
        emit pathOfDriveFinished(drivePath);
    };
    if (isAbortRequested()) {
        abort();
        return;
    }
    reportProgress(self, -1.0f);
    if (DrivesInUseInterface* registry = drivesInUse())
        registry->registerDriveUse(self, QString::fromStdString(drivePath));
    const std::shared_ptr<librarian::TrackCollection> collection =
        m_device ? m_device->collectUnanalyzedTracks(m_interruptor) : nullptr;
    if (collection) {
        const std::vector<int64_t> ids = collection->trackIds();
        m_hasUnanalyzedTracks.store(!ids.empty());
        if (isAbortRequested()) {
            abort();
            return;
        }
        m_busy.store(false);
        if (m_countOnly)
            emit numberToAnalyze(drivePath, static_cast<int>(ids.size()));
        else
            emit tracksToAnalyze(QVector<int64_t>(ids.begin(), ids.end()));
    }
    m_busy.store(false);
    if (isAbortRequested()) {
        abort();
        return;
    }
    emit pathOfDriveFinished(drivePath);
    setStatus(Status_Success);
}

// ---- AnalyzeUnanalyzedFilesJob ----

AnalyzeUnanalyzedFilesJob::AnalyzeUnanalyzedFilesJob(std::shared_ptr<librarian::Librarian> library,
                                                     const kiv::refptr<AnalysisQueueInput>& analysisQueue)
    : LibrarianJob(std::move(library))
    , m_analysisQueue(analysisQueue)
{
}

AnalyzeUnanalyzedFilesJob::~AnalyzeUnanalyzedFilesJob() = default;

void AnalyzeUnanalyzedFilesJob::run(ThreadWeaver::JobPointer self)
{
    registerAllDrives();
    reportProgress(self, 0.0f);
    if (const auto queue = m_analysisQueue.lock<AnalysisQueueInput>()) {
        QVector<int64_t> ids;
        for (const auto& device : librarian()->devices()) {
            if (!device)
                continue;
            librarian::DatabaseInterruptor interruptor;
            if (const auto collection = device->collectUnanalyzedTracks(interruptor))
                for (const int64_t id : collection->trackIds())
                    ids.push_back(id);
        }
        queue->addTracks(ids);
    }
    reportProgress(self, 1.0f);
}

kiv::refptr<ITrackData> trackDataForTrack(ITrackDataFactory& factory, librarian::Librarian& library,
                                          const std::shared_ptr<librarian::Track>& track)
{
    if (!track)
        return nullptr;
    const std::string path = library.trackFilePath(track->getId());
    return path.empty() ? nullptr : factory.createTrackData(QString::fromStdString(path));
}
