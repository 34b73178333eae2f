#include "Rovuve/Models/ScreenModels.h"

// --- LibraryControlModel -------------------------------------------------

LibraryControlModel::LibraryControlModel(std::vector<kiv::refptr<StringTranslator>> loadTranslators, QObject* parent)
    : QObject(parent)
    , m_loadTranslators(std::move(loadTranslators))
{
}

LibraryControlModel::~LibraryControlModel() = default;

void LibraryControlModel::setDeckIndex(int deckIndex)
{
    if (deckIndex == m_deckIndex)
        return;
    m_deckIndex = deckIndex;
    emit deckIndexChanged(deckIndex);
}

void LibraryControlModel::setShowingSearchResults(bool showing)
{
    if (showing == m_showingResults)
        return;
    m_showingResults = showing;
    emit isShowingSearchResultsChanged(showing);
}

void LibraryControlModel::onTrackLoadRequested(QString path)
{
    if (m_deckIndex < 1 || std::size_t(m_deckIndex) > m_loadTranslators.size())
        return;
    // The deck control that owns the property carries the load out.
    if (const auto& t = m_loadTranslators[std::size_t(m_deckIndex - 1)])
        t->setString(path);
    emit trackLoaded(m_deckIndex);
}

void LibraryControlModel::dropSearchTimer()
{
    if (!m_searchTimer)
        return;
    m_searchTimer->stop();
    // Deferred: this may run inside the timer's own timeout.
    m_searchTimer->deleteLater();
    m_searchTimer = nullptr;
}

void LibraryControlModel::onSearchTextChanged(QString searchText)
{
    m_searchText = std::move(searchText);
    if (isSearching()) {
        emit isSearchingChanged(true);
        if (m_searchText.size() >= 2) {
            if (!m_searchTimer) {
                m_searchTimer = new QTimer(this);
                m_searchTimer->setSingleShot(true);
                connect(m_searchTimer, &QTimer::timeout, this, &LibraryControlModel::onSearchNow);
            }
            m_searchTimer->start(kSearchDelayMs);
            return;
        }
    } else {
        emit isSearchingChanged(false);
    }
    dropSearchTimer();
    m_showingResults = false;
    emit isShowingSearchResultsChanged(false);
}

void LibraryControlModel::onSearchFieldFocusChanged(bool focused)
{
    m_focused = focused;
    if (isSearching()) {
        emit isSearchingChanged(true);
        return;
    }
    emit isSearchingChanged(false);
    onSearchNow();
}

void LibraryControlModel::onSearchNow()
{
    dropSearchTimer();
    m_showingResults = true;
    emit isShowingSearchResultsChanged(true);
}

// --- AnalyzerModel -------------------------------------------------------

AnalyzerModel::AnalyzerModel(kiv::refptr<TwoStateTranslator> running, kiv::refptr<NormalizedFloatTranslator> progress,
                             kiv::refptr<TwoStateTranslator> stop, kiv::refptr<IntegerTranslator> tracksToAnalyze,
                             kiv::refptr<IntegerTranslator> analyzedTracks, QObject* parent)
    : QObject(parent)
    , m_running(std::move(running))
    , m_progressTranslator(std::move(progress))
    , m_stop(std::move(stop))
    , m_tracksTranslator(std::move(tracksToAnalyze))
    , m_analyzedTranslator(std::move(analyzedTracks))
{
    for (Translator* t : std::initializer_list<Translator*>{m_running.get(), m_progressTranslator.get(),
                                                            m_tracksTranslator.get(), m_analyzedTranslator.get()})
        if (t)
            connect(t, &Translator::stateChanged, this, &AnalyzerModel::update);
}

AnalyzerModel::~AnalyzerModel() = default;

void AnalyzerModel::setRunning(bool value)
{
    if (value == m_isRunning)
        return;
    m_isRunning = value;
    emit isRunningChanged(value);
}

void AnalyzerModel::setProgress(float value)
{
    if (value == m_progress)
        return;
    m_progress = value;
    emit progressChanged(value);
}

void AnalyzerModel::setTracksToAnalyze(int value)
{
    if (value == m_tracksToAnalyze)
        return;
    m_tracksToAnalyze = value;
    emit tracksToAnalyzeChanged(value);
}

void AnalyzerModel::setAnalyzedTracksCount(int value)
{
    if (value == m_analyzedTracksCount)
        return;
    m_analyzedTracksCount = value;
    emit analyzedTracksCountChanged(value);
}

void AnalyzerModel::update()
{
    if (m_running)
        setRunning(m_running->state());
    if (m_progressTranslator)
        setProgress(m_progressTranslator->value());
    if (m_tracksTranslator)
        setTracksToAnalyze(m_tracksTranslator->getUnnormalizedInt());
    if (m_analyzedTranslator)
        setAnalyzedTracksCount(m_analyzedTranslator->getUnnormalizedInt());
}

void AnalyzerModel::onToggled()
{
    if (!m_stop)
        return;
    if (m_stop->state())
        m_stop->sendFalse();
    else
        m_stop->sendTrue();
}

// --- PreferencesModel ----------------------------------------------------

PreferencesModel::PreferencesModel(StringListTranslator* syncMode, QObject* parent)
    : QObject(parent)
    , m_translator(syncMode)
{
    if (!m_translator)
        return;
    connect(m_translator, &Translator::stateChanged, this, [this] {
        m_syncMode = m_translator->string();
        emit syncModeChanged(m_syncMode);
    });
    m_translator->setValueToDefault();
}

void PreferencesModel::setSyncMode(const QString& text)
{
    if (text == m_syncMode)
        return;
    m_syncMode = text;
    emit syncModeChanged(text);
}

QStringList PreferencesModel::syncModes() const
{
    return m_translator ? m_translator->entries() : QStringList();
}

void PreferencesModel::selectSyncMode(uint index)
{
    if (m_translator)
        m_translator->setIndex(int(index));
}
