#include "Rovuve/Models/DeckModels.h"

#include "Rovuve/Models/ButtonModel.h"
#include "Rovuve/StateMap/StateMap.h"

static_assert(int(DeckModel::SlicerFixed) == int(PerformancePadsMode::SlicerFixed)
              && int(DeckModel::LoopRoll) == int(PerformancePadsMode::LoopRoll));

namespace {

TwoStateTranslator* deckTwoState(StateMap* map, int deckIndex, const std::string& tail)
{
    if (!map)
        return nullptr;
    // The state map keeps the property, and with it the translator.
    return map->getProperty("/Rovuve/Deck" + std::to_string(deckIndex + 1) + "/" + tail)
        ->getTranslator<TwoStateTranslator>()
        .get();
}

} // namespace

// --- TransportControlsModel ----------------------------------------------

TransportControlsModel::TransportControlsModel(QObject* parent)
    : QObject(parent)
{
}

TransportControlsModel* TransportControlsModel::create(QObject* parent, StateMap* map, int deckIndex)
{
    auto* model = new TransportControlsModel(parent);
    model->m_play = new TranslatorToggleButtonModel(deckTwoState(map, deckIndex, "Play"),
                                                    deckTwoState(map, deckIndex, "PlayState"), model);
    TwoStateTranslator* cue = deckTwoState(map, deckIndex, "Track/CueAction");
    QMap<int, TwoStateTranslator*> modifiers;
    modifiers.insert(int(Qt::ShiftModifier), deckTwoState(map, deckIndex, "Track/SetCuePoint"));
    model->m_cue = new TranslatorHoldButtonModel(modifiers, cue, cue, model);
    return model;
}

// --- DeckModel -----------------------------------------------------------

DeckModel::DeckModel(QObject* parent)
    : QObject(parent)
{
}

DeckModel::~DeckModel() = default;

void DeckModel::setParts(TransportControlsModel* transport, TrackInfoModel* trackInfo,
                         std::vector<PadsControlModel*> padsModels)
{
    m_transport = transport;
    m_trackInfo = trackInfo;
    m_padsModels = std::move(padsModels);
    for (PadsControlModel* pads : m_padsModels)
        connect(this, &DeckModel::shiftModeChanged, pads, &PadsControlModel::onDeckShiftModeChanged);
}

std::vector<PadsControlModel*> DeckModel::createPadsModels(QObject* parent, StateMap& map, int deckIndex)
{
    auto table = [](::PerformancePadsMode m) -> const PadBindingTable& { return PadBindingTable::forMode(m); };
    return {
        new PadsControlModelCues(map, deckIndex, table(::PerformancePadsMode::Cue), parent),
        new PadsControlModelLoopRegions(map, deckIndex, table(::PerformancePadsMode::LoopRegion), parent),
        new PadsControlModelManualLoops(map, deckIndex, table(::PerformancePadsMode::ManualLoop), parent),
        new PadsControlModelAutoLoops(map, deckIndex, table(::PerformancePadsMode::AutoLoop), parent),
        new PadsControlModelLoopRoll(map, deckIndex, table(::PerformancePadsMode::LoopRoll), parent),
        new PadsControlModelSlicer(map, deckIndex, table(::PerformancePadsMode::Slicer), false, parent),
        new PadsControlModelSlicer(map, deckIndex, table(::PerformancePadsMode::SlicerFixed), true, parent),
    };
}

void DeckModel::setPerformancePadsMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit performancePadsModeChanged();
}

void DeckModel::setPerformancePadsModeGroup(int group)
{
    if (group == m_group)
        return;
    m_group = group;
    emit performancePadsModeGroupChanged();
}

QStringList DeckModel::performancePadsModeGroupNames()
{
    static const QStringList names{"Cue", "Loop1", "Loop2", "Slicer"};
    return names;
}

void DeckModel::setShiftMode(bool shift)
{
    if (shift == m_shiftMode)
        return;
    m_shiftMode = shift;
    emit shiftModeChanged(shift);
}

void DeckModel::selectPerformancePadsMode(int mode)
{
    if (mode == m_mode || unsigned(mode) >= m_padsModels.size())
        return;
    m_mode = mode;
    PadsControlModel* next = m_padsModels[std::size_t(mode)];
    if (next != m_current) {
        if (m_current)
            m_current->onDeactivated();
        m_current = next;
        m_current->onActivated();
        emit padsControlChanged();
    }
    emit performancePadsModeChanged();
}

void DeckModel::onPerformanceModeButtonClicked(int index)
{
    // A group's button flips between its two modes; entering a group gives
    // its first.
    switch (index) {
    case 0: selectPerformancePadsMode(Cue); break;
    case 1: selectPerformancePadsMode(m_mode == LoopRegion ? ManualLoop : LoopRegion); break;
    case 2: selectPerformancePadsMode(m_mode == AutoLoop ? LoopRoll : AutoLoop); break;
    case 3: selectPerformancePadsMode(m_mode == Slicer ? SlicerFixed : Slicer); break;
    default: break;
    }
    setPerformancePadsModeGroup(index);
}

void DeckModel::onShiftButtonClicked()
{
    m_shiftMode = !m_shiftMode;
    emit shiftModeChanged(m_shiftMode);
}
