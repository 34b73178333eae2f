#pragma once

#include "Rovuve/Models/DeckModels.h"
#include "Rovuve/Models/MixerModels.h"
#include "Rovuve/Models/ScreenModels.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QQmlListProperty>
#include <QVector>

class StateMap;

// The root of the single-deck product's models, published to its screens as the
// context property "UnideckModel". Registers the "Unideck" QML module first, then
// builds one deck model per configured deck and the toolbar, mixer, crossfader,
// library, analyzer and preference models.
//
// Main (GUI) thread only. Created without a parent by the application's GUI step,
// at most once per process, and only on the "Unideck" configuration; every model
// of the tree is its QObject descendant and goes with it.
class UnideckModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<DeckModel> deckList READ deckList CONSTANT)
    Q_PROPERTY(ToolbarModel* toolbar READ toolbar NOTIFY toolbarChanged)
    Q_PROPERTY(MixerControlModel* mixerControl READ mixerControl NOTIFY mixerControlChanged)
    Q_PROPERTY(CrossfaderControlModel* crossfaderControl READ crossfaderControl NOTIFY crossfaderControlChanged)
    Q_PROPERTY(LibraryControlModel* libraryControl READ libraryControl NOTIFY libraryControlChanged)
    Q_PROPERTY(AnalyzerModel* analyzer READ analyzer WRITE setAnalyzer NOTIFY analyzerChanged)
    Q_PROPERTY(PreferencesModel* preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)

public:
    explicit UnideckModel(kiv::refptr<StateMap> stateMap);
    ~UnideckModel() override;

    QQmlListProperty<DeckModel> deckList();
    const QVector<DeckModel*>& decks() const { return m_decks; }
    unsigned numberOfDecks() const { return m_numberOfDecks; }
    ToolbarModel* toolbar() const { return m_toolbar; }
    MixerControlModel* mixerControl() const { return m_mixerControl; }
    CrossfaderControlModel* crossfaderControl() const { return m_crossfaderControl; }
    LibraryControlModel* libraryControl() const { return m_libraryControl; }
    AnalyzerModel* analyzer() const { return m_analyzer; }
    void setAnalyzer(AnalyzerModel* analyzer);
    PreferencesModel* preferences() const { return m_preferences; }
    void setPreferences(PreferencesModel* preferences);

signals:
    void toolbarChanged();
    void mixerControlChanged();
    void crossfaderControlChanged();
    void libraryControlChanged();
    void analyzerChanged();
    void preferencesChanged();

private:
    kiv::refptr<StateMap> m_stateMap;
    unsigned m_numberOfDecks = 0;
    QVector<DeckModel*> m_decks;
    ToolbarModel* m_toolbar = nullptr;
    MixerControlModel* m_mixerControl = nullptr;
    CrossfaderControlModel* m_crossfaderControl = nullptr;
    LibraryControlModel* m_libraryControl = nullptr;
    AnalyzerModel* m_analyzer = nullptr;
    PreferencesModel* m_preferences = nullptr;
};
