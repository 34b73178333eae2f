#include "Rovuve/Models/UnideckModel.h"

#include "Rovuve/Models/UnideckTypes.h"
#include "Rovuve/StateMap/StateMap.h"

namespace {

template <class T>
kiv::refptr<T> rootTranslator(StateMap* map, const std::string& path)
{
    return map ? map->getProperty(path)->getTranslator<T>() : nullptr;
}

} // namespace

UnideckModel::UnideckModel(kiv::refptr<StateMap> stateMap)
    : m_stateMap(std::move(stateMap))
    , m_numberOfDecks(StateMap::getPropertyString(m_stateMap.get(), "/Configuration/NumberOfDecks").toUInt())
{
    // The screens import the module while the skin loads, which follows this.
    registerUnideckTypes();

    for (unsigned deck = 0; deck < m_numberOfDecks; ++deck) {
        auto* model = new DeckModel(this);
        std::vector<PadsControlModel*> pads;
        if (m_stateMap)
            pads = DeckModel::createPadsModels(model, *m_stateMap, int(deck));
        model->setParts(TransportControlsModel::create(model, m_stateMap.get(), int(deck)), TrackInfoModel::create(model, m_stateMap.get(), int(deck)),
                        std::move(pads));
        model->setPerformancePadsModeGroup(0);
        model->selectPerformancePadsMode(DeckModel::Cue);
        m_decks.append(model);
    }
    m_toolbar = new ToolbarModel(this);
    QList<UpfaderModel*> upfaders;
    QList<FilterControlModel*> filters;
    for (int channel = 1; channel <= 2; ++channel) {
        const std::string strip = "/Rovuve/Mixer/Channel" + std::to_string(channel);
        upfaders << new UpfaderModel(this, m_stateMap.get(), strip + "/Volume/Level");
        filters << new FilterControlModel(this, m_stateMap.get(), strip + "/SweepFx/Value");
    }
    m_mixerControl = new MixerControlModel(upfaders, filters, this);
    m_crossfaderControl = new CrossfaderControlModel(this, m_stateMap.get());
    StateMap* map = m_stateMap.get();
    std::vector<kiv::refptr<StringTranslator>> loads;
    for (unsigned deck = 1; deck <= m_numberOfDecks; ++deck)
        loads.push_back(rootTranslator<StringTranslator>(map, "/Rovuve/Deck" + std::to_string(deck) + "/LoadToDeck"));
    m_libraryControl = new LibraryControlModel(std::move(loads), this);
    const std::string analyzer = "/Client/Librarian/Analyzer/";
    m_analyzer = new AnalyzerModel(rootTranslator<TwoStateTranslator>(map, analyzer + "AnalysisIsRunning"),
                                   rootTranslator<NormalizedFloatTranslator>(map, analyzer + "OverallAnalysisProgress"),
                                   rootTranslator<TwoStateTranslator>(map, analyzer + "StopAnalysis"),
                                   rootTranslator<IntegerTranslator>(map, analyzer + "TracksToAnalyze"),
                                   rootTranslator<IntegerTranslator>(map, analyzer + "AnalyzedTracksCount"), this);
    m_preferences = new PreferencesModel(
        rootTranslator<StringListTranslator>(map, "/Client/Preferences/Profile/Application/SyncMode").get(), this);
}

UnideckModel::~UnideckModel() = default;

QQmlListProperty<DeckModel> UnideckModel::deckList()
{
    // Read only: QML may count and index the decks, never change the list.
    return QQmlListProperty<DeckModel>(
        this, &m_decks,
        [](QQmlListProperty<DeckModel>* list) { return static_cast<QVector<DeckModel*>*>(list->data)->size(); },
        [](QQmlListProperty<DeckModel>* list, int index) {
            return static_cast<QVector<DeckModel*>*>(list->data)->value(index);
        });
}

void UnideckModel::setAnalyzer(AnalyzerModel* analyzer)
{
    if (analyzer == m_analyzer)
        return;
    m_analyzer = analyzer;
    emit analyzerChanged();
}

void UnideckModel::setPreferences(PreferencesModel* preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    emit preferencesChanged();
}
