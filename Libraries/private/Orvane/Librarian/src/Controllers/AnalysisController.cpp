#include "Librarian/src/Controllers/AnalysisController.h"
#include "Librarian/src/Controllers/BrowserLogging.h"

#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <cmath>
#include <limits>


namespace
{
constexpr uint32_t kHighestUserChangeType = 4;
const char* const kTempoMinLimitPath = "/Client/Preferences/TempoMinLimit";
const char* const kTempoMaxLimitPath = "/Client/Preferences/TempoMaxLimit";
const char* const kBpmRangePath = "/Client/Preferences/Profile/Application/BPMRange";
const char* const kAutoAnalysisPath = "/Client/Preferences/AutoAnalysis";

bool sameFloat(float a, float b)
{
    const float difference = std::fabs(a - b);
    return difference < std::numeric_limits<float>::epsilon() ||
        difference <= 0.00001f * std::max(std::fabs(a), std::fabs(b));
}

float unnormalized(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return t ? t->unnormalized() : 0.0f;
}

bool isOn(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

void setEditable(const kiv::refptr<Property>& property, bool editable)
{
    if (const auto t = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr)
        t->setEditable(editable);
}

float limitOf(StateMap* map, const char* path, float fallback)
{
    if (!map || !map->hasProperty(path))
        return fallback;
    const auto property = map->getProperty(path);
    if (const auto i = property->getTranslator<IntegerTranslator>())
        return float(i->getUnnormalizedInt());
    if (const auto f = property->getTranslator<NormalizedFloatTranslator>())
        return f->unnormalized();
    return fallback;
}

// The one process-wide cap: at most one search for unanalysed tracks runs.
ThreadWeaver::ResourceRestrictionPolicy& findUnanalyzedPolicy()
{
    static ThreadWeaver::ResourceRestrictionPolicy policy(1);
    return policy;
}
} // namespace

AnalysisController::AnalysisController(StateNode* parent, kiv::refptr<StateMap> map,
                                       kiv::refptr<ITrackDataFactory> trackDataFactory,
                                       std::shared_ptr<librarian::Librarian> librarian, int parallelLimit,
                                       QPointer<JobController> jobController, int numberOfDecks)
    : StateNode(parent, "Analyzer", map)
    , m_map(map)
    , m_jobController(std::move(jobController))
    , m_trackDataFactory(std::move(trackDataFactory))
    , m_librarian(std::move(librarian))
    , m_numberOfDecks(numberOfDecks)
{
    m_tempoMinLimit = limitOf(map.get(), kTempoMinLimitPath, kDefaultTempoMinLimitBpm);
    m_tempoMaxLimit = limitOf(map.get(), kTempoMaxLimitPath, kDefaultTempoMaxLimitBpm);
    if (m_tempoMaxLimit <= m_tempoMinLimit) {
        m_tempoMinLimit = kDefaultTempoMinLimitBpm;
        m_tempoMaxLimit = kDefaultTempoMaxLimitBpm;
    }
    const auto tempo = [this](float bpm) {
        const float normalized = (bpm - m_tempoMinLimit) / (m_tempoMaxLimit - m_tempoMinLimit);
        return State::makeContinuousValue("%.0f", 0, nullptr, normalized, normalized, m_tempoMinLimit,
                                          m_tempoMaxLimit, 0.0f);
    };
    m_minTempo = createProperty("AnalysisRangeMinTempo", tempo(kDefaultMinTempoBpm), Observe | Listed);
    m_maxTempo = createProperty("AnalysisRangeMaxTempo", tempo(kDefaultMaxTempoBpm), Observe | Listed);
    if (map)
        m_bpmRange = map->getProperty(kBpmRangePath);
    m_keyDetection =
        createProperty("AnalysisKeyDetection", State::fromQStringListWithIndex({"Off", "On"}, 1, 1, 0), Observe | Listed);
    m_importKeys = createProperty("ImportKeys", State::fromQStringListWithIndex({"No", "Yes"}, 1, 1, 0), Observe | Listed);
    m_minTempoIncrease = createProperty("AnalysisRangeMinTempoIncrease", State::makeHoldAction("Off", "On", 0), Observe);
    m_minTempoDecrease = createProperty("AnalysisRangeMinTempoDecrease", State::makeHoldAction("Off", "On", 0), Observe);
    m_maxTempoIncrease = createProperty("AnalysisRangeMaxTempoIncrease", State::makeHoldAction("Off", "On", 0), Observe);
    m_maxTempoDecrease = createProperty("AnalysisRangeMaxTempoDecrease", State::makeHoldAction("Off", "On", 0), Observe);

    m_queue = kiv::makeRef<AnalysisQueue>(parallelLimit, m_trackDataFactory, m_librarian);
    connect(m_queue.get(), &AnalysisQueue::tracksToAnalyzeChanged, this, &AnalysisController::onTracksToAnalyzeChanged,
            Qt::QueuedConnection);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisStarted, this, &AnalysisController::onTrackAnalysisStarted,
            Qt::QueuedConnection);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisStopped, this, &AnalysisController::onTrackAnalysisStopped,
            Qt::QueuedConnection);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisFinished, this, &AnalysisController::onTrackAnalysisFinished,
            Qt::QueuedConnection);
    connect(m_queue.get(), &AnalysisQueue::trackAnalysisProgress, this, &AnalysisController::onTrackAnalysisProgress,
            Qt::QueuedConnection);
    connect(m_queue.get(), &AnalysisQueue::analysisProgress, this, &AnalysisController::onAnalysisProgress,
            Qt::QueuedConnection);
    connect(m_queue.get(), &AnalysisQueue::analysisFinished, this, &AnalysisController::onAnalysisFinished,
            Qt::QueuedConnection);
    m_queue->moveToThread(&m_queueThread);
    m_queueThread.setObjectName(QStringLiteral("Analysis Queue Thread"));
    m_queueThread.start(QThread::LowPriority);

    // Observed only now: adding an observer reports the current value at once.
    if (m_bpmRange)
        m_bpmRange->addObserver(this);

    m_addTrack = createProperty("AddTrackToAnalysisQueue", State::allocate(StateType::Int64Array, 0), Observe);
    m_removeTrack = createProperty("RemoveTrackFromAnalysisQueue", State::allocate(StateType::Int64Array, 0), Observe);
    m_selectedCollection = createProperty("SelectedCollection", State::makeStringLiteral("Universal"), Observe);
    const bool autoAnalysis = map && map->hasProperty(kAutoAnalysisPath) && isOn(map->getProperty(kAutoAnalysisPath));
    m_analyzeUnanalyzed = createProperty(
        "AnalyzeUnanalyzed", State::makeTwoStateWithValue(autoAnalysis, autoAnalysis, "Off", "On", 0), Observe);
    m_stopAnalysis = createProperty("StopAnalysis", State::makeAction("Off", "On"), Observe);
    m_analyzedTrackName = createProperty("AnalyzedTrackName", State::makeString(), 0);
    m_overallProgress =
        createProperty("OverallAnalysisProgress",
                       State::makeContinuousValue("%.2f %%", 0, nullptr, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f), 0);
    m_isRunning = createProperty("AnalysisIsRunning", State::makeTwoState("On", "Off", 0), 0);
    m_tracksToAnalyze = createProperty("TracksToAnalyze", State::makeInteger(0, 0, 2147483647), 0);
    m_analyzedTracksCount = createProperty("AnalyzedTracksCount", State::makeInteger(0, 0, 2147483647), 0);
    m_tracksInProgress = createProperty("TracksInProgress", State::makeInteger(0, 0, 2147483647), 0);
    m_remainingTime = createProperty("RemainingTime", State::makeStringLiteral("Calculating..."), 0);

    for (int deck = 1; deck <= m_numberOfDecks && map; ++deck) {
        const std::string prefix = "/Rovuve/Deck" + std::to_string(deck) + "/Track/";
        auto unload = map->getProperty(prefix + "Unload");
        unload->addObserver(this);
        m_deckUnload.append(unload);
        m_deckTrackName.append(map->getProperty(prefix + "TrackName"));
    }
}

AnalysisController::~AnalysisController()
{
    for (const auto& unload : m_deckUnload)
        unload->removeObserver(this);
    if (m_bpmRange)
        m_bpmRange->removeObserver(this);
    disconnect(m_queue.get(), nullptr, this, nullptr);
    // Back to this thread before its own stops, so that it goes with no event
    // of the queue thread still on the way.
    QThread* here = QThread::currentThread();
    if (m_queueThread.isRunning())
        QMetaObject::invokeMethod(m_queue.get(), [q = m_queue.get(), here] { q->moveToThread(here); },
                                  Qt::BlockingQueuedConnection);
    m_queueThread.quit();
    m_queueThread.wait();
    m_queue = nullptr;
}

int AnalysisController::parallelLimitForMemory(uint32_t pages, uint32_t pageBytes)
{
    const uint32_t gib = (pages * pageBytes + (1u << 29)) >> 30;
    return std::max<int>(1, int(gib));
}

bool AnalysisController::isQueued(int64_t trackId) const
{
    return m_queue && m_queue->contains(trackId);
}

void AnalysisController::stateChanged(Property* property)
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QMetaObject::invokeMethod(this, "handleStateChange", Qt::QueuedConnection, Q_ARG(Property*, property));
        return;
    }
    handleStateChange(property);
}

void AnalysisController::handleStateChange(Property* property)
{
    // Properties report their value when first observed, before the queue
    // is there.
    if (!property || !m_queue)
        return;
    if (const auto external = property->getTranslator<ExternalControllerTranslator>())
        if (static_cast<uint32_t>(external->lastChangeType()) > kHighestUserChangeType)
            return;

    const struct
    {
        Property* action;
        kiv::refptr<Property> tempo;
        float step;
    } steps[] = {{m_minTempoIncrease.get(), m_minTempo, 1.0f},
                 {m_minTempoDecrease.get(), m_minTempo, -1.0f},
                 {m_maxTempoIncrease.get(), m_maxTempo, 1.0f},
                 {m_maxTempoDecrease.get(), m_maxTempo, -1.0f}};
    for (const auto& step : steps)
        if (property == step.action) {
            if (isOn(kiv::refptr<Property>(property)))
                stepTempo(step.tempo, step.step);
            return;
        }

    if (property == m_minTempo.get()) {
        onMinTempoChanged();
    } else if (property == m_maxTempo.get()) {
        onMaxTempoChanged();
    } else if (property == m_bpmRange.get()) {
        onBpmRangeChanged();
    } else if (property == m_keyDetection.get()) {
        const auto t = m_keyDetection->getTranslator<StringListTranslator>();
        emit m_queue->setAnalysisKeyDetectionIsActivated(t && t->index() != 0);
    } else if (property == m_importKeys.get()) {
        const auto t = m_importKeys->getTranslator<StringListTranslator>();
        emit m_queue->setAnalysisImportKeysFromSongs(t && t->index() != 0);
    } else if (property == m_addTrack.get()) {
        const auto t = m_addTrack->getTranslator<Int64ArrayTranslator>();
        if (!t)
            return;
        const QVector<int64_t> ids = t->array();
        if (ids.isEmpty())
            return;
        emit m_queue->addTracks(ids, AnalysisQueue::Analyze);
        t->setArray({});
    } else if (property == m_removeTrack.get()) {
        const auto t = m_removeTrack->getTranslator<Int64ArrayTranslator>();
        if (t && !t->array().isEmpty())
            emit m_queue->removeTracks(t->array());
    } else if (property == m_analyzeUnanalyzed.get()) {
        if (!isOn(m_analyzeUnanalyzed))
            return;
        if (m_jobController) {
            auto* job = new AnalyzeUnanalyzedFilesJob(m_librarian, kiv::refptr<AnalysisQueueInput>(m_queue.get()));
            job->assignQueuePolicy(&findUnanalyzedPolicy());
            m_jobController->enqueueJob(job, QStringLiteral("Find unanalyzed tracks"), QStringLiteral("AddTracks"),
                                        true, false);
        }
        setFlag(m_analyzeUnanalyzed, false);
    } else if (property == m_stopAnalysis.get()) {
        if (!isOn(m_stopAnalysis))
            return;
        emit m_queue->stopAnalysis();
        setFlag(m_isRunning, false);
        setText(m_analyzedTrackName, QString());
        if (const auto t = m_overallProgress->getTranslator<NormalizedFloatTranslator>())
            t->setUnnormalized(0.0f);
        setInt(m_tracksToAnalyze, 0);
        setInt(m_tracksInProgress, 0);
        setInt(m_analyzedTracksCount, 0);
        m_runningTrackNames.clear();
        setFlag(m_stopAnalysis, false);
    } else if (m_deckUnload.contains(kiv::refptr<Property>(property))) {
        onDeckUnloaded(property);
    }
}

void AnalysisController::stepTempo(const kiv::refptr<Property>& tempo, float step)
{
    const auto t = tempo->getTranslator<NormalizedFloatTranslator>();
    if (!t)
        return;
    t->setUnnormalized(std::clamp(t->unnormalized() + step, t->minimum(), t->maximum()));
}

void AnalysisController::onMinTempoChanged()
{
    const auto minT = m_minTempo->getTranslator<NormalizedFloatTranslator>();
    const auto maxT = m_maxTempo->getTranslator<NormalizedFloatTranslator>();
    if (!minT || !maxT)
        return;
    const float min = minT->unnormalized();
    const float max = maxT->unnormalized();
    setEditable(m_minTempoDecrease, minT->minimum() < min);
    setEditable(m_minTempoIncrease, minT->maximum() > min && max - 1 > min);
    setEditable(m_maxTempoDecrease, max - 1 > min);
    // Each end bounds the other; the bound's own notice must not move the
    // first end again.
    if (!m_adjustingRange && !sameFloat(min + 1, maxT->minimum())) {
        m_adjustingRange = true;
        maxT->setMinimum(min + 1);
        m_adjustingRange = false;
    }
    emit m_queue->setAnalysisMinTempo(int(min));
    qCInfo(lcAnalysisQueue) << "AnalysisRange:" << min << "-" << max << "BPM";
}

void AnalysisController::onMaxTempoChanged()
{
    const auto minT = m_minTempo->getTranslator<NormalizedFloatTranslator>();
    const auto maxT = m_maxTempo->getTranslator<NormalizedFloatTranslator>();
    if (!minT || !maxT)
        return;
    const float min = minT->unnormalized();
    const float max = maxT->unnormalized();
    setEditable(m_maxTempoDecrease, maxT->minimum() < max && min + 1 < max);
    setEditable(m_maxTempoIncrease, maxT->maximum() > max);
    setEditable(m_minTempoIncrease, min + 1 < max);
    if (!m_adjustingRange && !sameFloat(max - 1, minT->maximum())) {
        m_adjustingRange = true;
        minT->setMaximum(max - 1);
        m_adjustingRange = false;
    }
    emit m_queue->setAnalysisMaxTempo(int(max));
    qCInfo(lcAnalysisQueue) << "AnalysisRange:" << min << "-" << max << "BPM";
}

void AnalysisController::onBpmRangeChanged()
{
    QString text;
    if (const auto list = m_bpmRange->getTranslator<StringListTranslator>())
        text = list->string();
    else if (const auto plain = m_bpmRange->getTranslator<StringTranslator>())
        text = plain->string();
    const float lo = m_tempoMinLimit;
    const float hi = m_tempoMaxLimit;
    const auto clamp = [lo, hi](float x) { return std::max(lo, std::min(hi, x)); };
    float newMin = lo;
    float newMax = hi;
    const QStringList parts = text.split(QLatin1Char('-'));
    if (text.isEmpty()) {
        newMin = clamp(kDefaultMinTempoBpm);
        newMax = clamp(kDefaultMaxTempoBpm);
    } else if (parts.size() == 2) {
        newMin = clamp(parts[0].toInt());
        newMax = clamp(parts[1].toInt());
    }
    const auto minT = m_minTempo->getTranslator<NormalizedFloatTranslator>();
    const auto maxT = m_maxTempo->getTranslator<NormalizedFloatTranslator>();
    if (!minT || !maxT)
        return;
    // The range is opened first, so that neither end is clamped by the
    // other's old value.
    m_adjustingRange = true;
    minT->setMaximum(hi);
    maxT->setMinimum(lo);
    m_adjustingRange = false;
    maxT->setUnnormalized(newMax);
    minT->setUnnormalized(newMin);
}

void AnalysisController::onDeckUnloaded(Property* property)
{
    if (m_deckUnload.size() != m_deckTrackName.size() || m_deckUnload.isEmpty())
        return;
    int deck = -1;
    for (int i = 0; i < m_deckUnload.size(); ++i)
        if (m_deckUnload[i].get() == property && isOn(m_deckUnload[i]))
            deck = i;
    if (deck < 0)
        return;
    const auto name = [this](int i) {
        const auto t = m_deckTrackName[i]->getTranslator<StringTranslator>();
        return t ? t->string() : QString();
    };
    const QString path = name(deck);
    if (path.isEmpty())
        return;
    for (int i = 0; i < m_deckTrackName.size(); ++i)
        if (i != deck && name(i) == path)
            return;
    if (!m_trackDataFactory)
        return;
    const auto trackData = m_trackDataFactory->createTrackData(path);
    if (trackData && trackData->isAnalysing()) {
        trackData->stopAnalysis();
        trackData->stopRendering();
    }
}

void AnalysisController::setInt(const kiv::refptr<Property>& property, int value)
{
    if (const auto t = property->getTranslator<IntegerTranslator>())
        t->setUnnormalized(value);
}

void AnalysisController::setText(const kiv::refptr<Property>& property, const QString& text)
{
    if (const auto t = property->getTranslator<StringTranslator>())
        t->setString(text);
}

void AnalysisController::setFlag(const kiv::refptr<Property>& property, bool on)
{
    if (const auto t = property->getTranslator<TwoStateTranslator>())
        t->toggle(on);
}

void AnalysisController::trackProgressUpdate(const QString& trackName)
{
    const int inProgress = m_queue->inProgressCount();
    setText(m_analyzedTrackName, inProgress == 1 ? trackName : QString());
    setInt(m_analyzedTracksCount, m_queue->analysedCount());
    setInt(m_tracksInProgress, inProgress);
}

void AnalysisController::onTrackAnalysisStarted(QString trackName)
{
    trackProgressUpdate(trackName);
    if (!isOn(m_isRunning)) {
        if (const auto t = m_overallProgress->getTranslator<NormalizedFloatTranslator>())
            t->setUnnormalized(0.0f);
        setFlag(m_isRunning, true);
    }
    m_runningTrackNames.append(trackName);
}

void AnalysisController::onTrackAnalysisFinished(QString trackName)
{
    trackProgressUpdate(trackName);
    m_runningTrackNames.removeAll(trackName);
}

void AnalysisController::onTrackAnalysisStopped(QString trackName)
{
    trackProgressUpdate(trackName);
    m_runningTrackNames.removeAll(trackName);
}

void AnalysisController::onTrackAnalysisProgress(QString trackName, double progress)
{
    if (progress == 1.0)
        m_runningTrackNames.removeAll(trackName);
}

void AnalysisController::onAnalysisProgress(double progress)
{
    // A run stopped under a late progress event divides by a total of 0.
    const float shown = std::isfinite(progress) ? float(std::clamp(progress, 0.0, 1.0)) : 0.0f;
    if (const auto t = m_overallProgress->getTranslator<NormalizedFloatTranslator>())
        t->setUnnormalized(shown);
}

void AnalysisController::onAnalysisFinished()
{
    setText(m_analyzedTrackName, QString());
    setFlag(m_isRunning, false);
}

void AnalysisController::onTracksToAnalyzeChanged()
{
    if (isOn(m_isRunning)) {
        m_queue->updateTotal();
        setInt(m_tracksToAnalyze, m_queue->total());
    } else {
        setInt(m_tracksToAnalyze, m_queue->waitingCount() + m_queue->inProgressCount());
    }
    setInt(m_tracksInProgress, m_queue->inProgressCount());
}
