#include "Rovuve/Models/DeckModels.h"

#include "Rovuve/Models/ButtonModel.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TimeTranslator.h"

#include <cmath>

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
    std::vector<PadsControlModel*> models{
        new PadsControlModelCues(map, deckIndex, table(::PerformancePadsMode::Cue), parent),
        new PadsControlModelLoopRegions(map, deckIndex, table(::PerformancePadsMode::LoopRegion), parent),
        new PadsControlModelManualLoops(map, deckIndex, table(::PerformancePadsMode::ManualLoop), parent),
        new PadsControlModelAutoLoops(map, deckIndex, table(::PerformancePadsMode::AutoLoop), parent),
        new PadsControlModelLoopRoll(map, deckIndex, table(::PerformancePadsMode::LoopRoll), parent),
        new PadsControlModelSlicer(map, deckIndex, table(::PerformancePadsMode::Slicer), false, parent),
        new PadsControlModelSlicer(map, deckIndex, table(::PerformancePadsMode::SlicerFixed), true, parent),
    };
    // The manual loops have no title properties: their pads carry fixed texts.
    static const char* const kManualLoopTitles[] = {"HALVE", "DOUBLE", "<<", ">>", "IN", "OUT", "ENABLE", "RE-LOOP"};
    const auto& manual = models[std::size_t(::PerformancePadsMode::ManualLoop)]->buttons();
    for (std::size_t pad = 0; pad < manual.size() && pad < std::size(kManualLoopTitles); ++pad)
        manual[pad]->setTitle(QString::fromLatin1(kManualLoopTitles[pad]));
    return models;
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

// --- TrackInfoModel --------------------------------------------------------

namespace {

template <class T>
T* as(Translator* t)
{
    return qobject_cast<T*>(t);
}

void sendState(Translator* t, bool on)
{
    if (auto* two = as<TwoStateTranslator>(t))
        on ? two->sendTrue() : two->sendFalse();
}

template <class Model, class Value>
void storeAndNotify(Model* model, Value& member, const Value& value, void (Model::*signal)(Value))
{
    if (value == member)
        return;
    member = value;
    emit(model->*signal)(member);
}

} // namespace

TrackInfoModel::TrackInfoModel(QObject* parent)
    : QObject(parent)
{
}

QString TrackInfoModel::tempoText(double bpm)
{
    return QString::number(std::floor(bpm + 0.5), 'f', 0);
}

QString TrackInfoModel::currentTempoText(double bpm)
{
    return QString::number(std::floor(bpm * 100.0) / 100.0, 'f', 2);
}

QString TrackInfoModel::speedText(double percent)
{
    return QString::number(std::floor(percent), 'f', 0) + QLatin1Char('%');
}

TrackInfoModel* TrackInfoModel::create(QObject* parent, StateMap* map, int deckIndex)
{
    auto* m = new TrackInfoModel(parent);
    if (!map)
        return m;
    const std::string deck = "/Rovuve/Deck" + std::to_string(deckIndex + 1) + "/";
    auto at = [map](const std::string& path) { return map->getProperty(path)->getTranslator<Translator>().get(); };
    m->m_song = at(deck + "Track/SongName");
    m->m_artist = at(deck + "Track/ArtistName");
    m->m_key = at(deck + "Track/OriginalKey");
    m->m_tempo = at(deck + "Track/OriginalTempo");
    m->m_timeView = at(deck + "Track/TimeViewMode");
    m->m_elapsedTime = at(deck + "Track/ElapsedTime");
    m->m_remainingTime = at(deck + "Track/RemainingTime");
    m->m_bpm = at(deck + "CurrentBPM");
    m->m_speed = at(deck + "SpeedState");
    m->m_sync = at(deck + "Sync");
    m->m_unsync = at(deck + "UnSync");
    m->m_deckSync = at(deck + "SyncMode");
    m->m_preferenceSync = at("/Client/Preferences/Profile/Application/SyncMode");

    // Each reaction reads anew and emits whether or not the text changed.
    auto text = [m](Translator* t, QString TrackInfoModel::*member, void (TrackInfoModel::*signal)(QString)) {
        if (auto* s = as<StringTranslator>(t))
            connect(s, &Translator::stateChanged, m, [m, s, member, signal] {
                m->*member = s->string();
                emit(m->*signal)(m->*member);
            });
    };
    text(m->m_song, &TrackInfoModel::m_songName, &TrackInfoModel::songNameChanged);
    text(m->m_artist, &TrackInfoModel::m_artistName, &TrackInfoModel::artistNameChanged);
    text(m->m_key, &TrackInfoModel::m_originalKey, &TrackInfoModel::originalKeyChanged);
    auto number = [m](Translator* t, QString TrackInfoModel::*member, void (TrackInfoModel::*signal)(QString),
                      QString (*format)(double)) {
        if (auto* n = as<NormalizedFloatTranslator>(t))
            connect(n, &Translator::stateChanged, m, [m, n, member, signal, format] {
                m->*member = format(double(n->unnormalized()));
                emit(m->*signal)(m->*member);
            });
    };
    number(m->m_tempo, &TrackInfoModel::m_originalTempo, &TrackInfoModel::originalTempoChanged, &tempoText);
    number(m->m_bpm, &TrackInfoModel::m_currentTempo, &TrackInfoModel::currentTempoChanged, &currentTempoText);
    number(m->m_speed, &TrackInfoModel::m_currentSpeed, &TrackInfoModel::currentSpeedChanged, &speedText);
    auto time = [m](Translator* t, QString TrackInfoModel::*member) {
        if (auto* clock = as<TimeTranslator>(t))
            connect(clock, &Translator::stateChanged, m, [m, clock, member] {
                m->*member = clock->shortStringOptionalHour();
                emit m->currentTimeChanged(m->currentTime());
            });
    };
    time(m->m_elapsedTime, &TrackInfoModel::m_elapsed);
    time(m->m_remainingTime, &TrackInfoModel::m_remaining);
    if (auto* view = as<TwoStateTranslator>(m->m_timeView))
        connect(view, &Translator::stateChanged, m, [m, view] {
            m->m_timeViewElapsed = view->state();
            emit m->currentTimeChanged(m->currentTime());
        });
    if (auto* pref = as<StringListTranslator>(m->m_preferenceSync))
        connect(pref, &Translator::stateChanged, m, [m, pref] { m->m_syncPreference = pref->index(); });
    if (auto* deckSync = as<StringListTranslator>(m->m_deckSync))
        connect(deckSync, &Translator::stateChanged, m, &TrackInfoModel::deckSyncModeChanged);
    // Every deck starts showing the remaining time.
    sendState(m->m_timeView, false);
    return m;
}

void TrackInfoModel::setSongName(const QString& v) { storeAndNotify(this, m_songName, v, &TrackInfoModel::songNameChanged); }
void TrackInfoModel::setArtistName(const QString& v) { storeAndNotify(this, m_artistName, v, &TrackInfoModel::artistNameChanged); }
void TrackInfoModel::setOriginalKey(const QString& v) { storeAndNotify(this, m_originalKey, v, &TrackInfoModel::originalKeyChanged); }
void TrackInfoModel::setOriginalTempo(const QString& v) { storeAndNotify(this, m_originalTempo, v, &TrackInfoModel::originalTempoChanged); }
void TrackInfoModel::setCurrentTempo(const QString& v) { storeAndNotify(this, m_currentTempo, v, &TrackInfoModel::currentTempoChanged); }
void TrackInfoModel::setCurrentSpeed(const QString& v) { storeAndNotify(this, m_currentSpeed, v, &TrackInfoModel::currentSpeedChanged); }
void TrackInfoModel::setSyncOn(bool v) { storeAndNotify(this, m_syncOn, v, &TrackInfoModel::isSyncOnChanged); }
void TrackInfoModel::setSyncFlashing(bool v) { storeAndNotify(this, m_syncFlashing, v, &TrackInfoModel::isSyncFlashingChanged); }

void TrackInfoModel::deckSyncModeChanged()
{
    auto* deckSync = as<StringListTranslator>(m_deckSync);
    if (!deckSync)
        return;
    const int d = deckSync->index();
    m_deckSyncMode = d;
    const int p = m_syncPreference;
    if (p < 0 || p > 2)
        return;
    if (p <= 1) {
        if (d == 0 || d == 1 || d == 2) {
            m_syncOn = d != 0;
            m_syncFlashing = d == 1;
        }
    } else if (d == 0 || d == 1) {
        m_syncOn = d == 1;
        m_syncFlashing = false;
    }
    emit isSyncOnChanged(m_syncOn);
    emit isSyncFlashingChanged(m_syncFlashing);
}

void TrackInfoModel::onSyncClicked()
{
    const int p = m_syncPreference, d = m_deckSyncMode;
    bool engage = false;
    if ((p == 0 || p == 1) && (d == 0 || d == 1))
        engage = true;
    else if ((p == 0 || p == 1) && d == 2)
        engage = false;
    else if (p == 2 && d == 0)
        engage = true;
    else if (p == 2 && d == 1)
        engage = false;
    else
        return;
    sendState(m_sync, engage);
    sendState(m_unsync, !engage);
}

void TrackInfoModel::onCurrentTimeClicked()
{
    // The model follows when the translator reports the change.
    sendState(m_timeView, !m_timeViewElapsed);
}
