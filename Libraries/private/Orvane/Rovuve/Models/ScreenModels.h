#pragma once

// The models of the single-deck product's screens that belong to no deck and
// no channel: the toolbar, the library browser's controls (the deck to load
// to, the load request and the search field with its short delay), the
// library's track analysis and the preferences screen.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// The translators are the state map's; the models holding counted references
// release them with themselves.

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

// The toolbar.
class ToolbarModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

class LibraryControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int deckIndex READ deckIndex WRITE setDeckIndex NOTIFY deckIndexChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool isShowingSearchResults READ isShowingSearchResults WRITE setShowingSearchResults
                   NOTIFY isShowingSearchResultsChanged)

public:
    static constexpr int kSearchDelayMs = 300;

    // One "/Rovuve/Deck%1/LoadToDeck" translator per deck, deck 1 first.
    explicit LibraryControlModel(std::vector<kiv::refptr<StringTranslator>> loadTranslators, QObject* parent = nullptr);
    ~LibraryControlModel() override;

    int deckIndex() const { return m_deckIndex; }
    void setDeckIndex(int deckIndex);
    bool isSearching() const { return m_focused || !m_searchText.isEmpty(); }
    bool isShowingSearchResults() const { return m_showingResults; }
    void setShowingSearchResults(bool showing);
    bool searchPending() const { return m_searchTimer != nullptr; }

public slots:
    void onTrackLoadRequested(QString path);
    void onSearchTextChanged(QString searchText);
    void onSearchFieldFocusChanged(bool focused);
    void onSearchNow();

signals:
    void deckIndexChanged(int deckIndex);
    void isSearchingChanged(bool searching);
    void isShowingSearchResultsChanged(bool showing);
    void trackLoaded(int deckIndex);

private:
    void dropSearchTimer();

    std::vector<kiv::refptr<StringTranslator>> m_loadTranslators;
    int m_deckIndex = 1;
    QString m_searchText;
    bool m_focused = false;
    QTimer* m_searchTimer = nullptr;
    bool m_showingResults = false;
};

// The library's track analysis: cached from its translators, and a toggle
// that stops it. QML writes only change the cache.
class AnalyzerModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning WRITE setRunning NOTIFY isRunningChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int tracksToAnalyze READ tracksToAnalyze WRITE setTracksToAnalyze NOTIFY tracksToAnalyzeChanged)
    Q_PROPERTY(int analyzedTracksCount READ analyzedTracksCount WRITE setAnalyzedTracksCount
                   NOTIFY analyzedTracksCountChanged)

public:
    AnalyzerModel(kiv::refptr<TwoStateTranslator> running, kiv::refptr<NormalizedFloatTranslator> progress,
                  kiv::refptr<TwoStateTranslator> stop, kiv::refptr<IntegerTranslator> tracksToAnalyze,
                  kiv::refptr<IntegerTranslator> analyzedTracks, QObject* parent = nullptr);
    ~AnalyzerModel() override;

    bool isRunning() const { return m_isRunning; }
    float progress() const { return m_progress; }
    int tracksToAnalyze() const { return m_tracksToAnalyze; }
    int analyzedTracksCount() const { return m_analyzedTracksCount; }
    void setRunning(bool value);
    void setProgress(float value);
    void setTracksToAnalyze(int value);
    void setAnalyzedTracksCount(int value);
    void update();

public slots:
    void onToggled();

signals:
    void isRunningChanged(bool isRunning);
    void progressChanged(float progress);
    void tracksToAnalyzeChanged(int tracksToAnalyze);
    void analyzedTracksCountChanged(int analyzedTracksCount);

private:
    kiv::refptr<TwoStateTranslator> m_running;
    kiv::refptr<NormalizedFloatTranslator> m_progressTranslator;
    kiv::refptr<TwoStateTranslator> m_stop;
    kiv::refptr<IntegerTranslator> m_tracksTranslator, m_analyzedTranslator;
    bool m_isRunning = false;
    float m_progress = 0.0f;
    int m_tracksToAnalyze = 0;
    int m_analyzedTracksCount = 0;
};

// The preferences screen: the sync mode as text and its choices. Building
// the model returns the preference to its default entry.
class PreferencesModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString syncMode READ syncMode WRITE setSyncMode NOTIFY syncModeChanged)
    Q_PROPERTY(QStringList syncModes READ syncModes CONSTANT)

public:
    explicit PreferencesModel(StringListTranslator* syncMode = nullptr, QObject* parent = nullptr);

    QString syncMode() const { return m_syncMode; }
    void setSyncMode(const QString& text);
    QStringList syncModes() const;

public slots:
    void selectSyncMode(uint index);

signals:
    void syncModeChanged(QString syncMode);

private:
    QString m_syncMode;
    StringListTranslator* m_translator;
};
