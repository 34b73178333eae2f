#include "Rovuve/Models/PadModels.h"

#include "Rovuve/StateMap/StateMap.h"

#include <QString>

namespace {

using Column = PadBindingTable::Column;
const std::string kTrack = "/Rovuve/Deck%1/Track/";

// A column whose pad n path is prefix + (n + offset) + suffix.
Column numbered(const std::string& prefix, const std::string& suffix = {}, int offset = 0)
{
    Column c;
    for (int pad = 0; pad < 8; ++pad)
        c[std::size_t(pad)] = kTrack + prefix + std::to_string(pad + 1 + offset) + suffix;
    return c;
}

template <class T>
kiv::refptr<T> padTranslator(StateMap& map, const std::string& path)
{
    return map.getProperty(path)->getTranslator<T>();
}

template <class T>
kiv::refptr<T> bound(StateMap& map, const Column* column, int pad, int deckIndex)
{
    if (!column || (*column)[std::size_t(pad)].empty())
        return nullptr;
    return padTranslator<T>(map, PadBindingTable::path((*column)[std::size_t(pad)], deckIndex));
}

void setState(const kiv::refptr<TwoStateTranslator>& t, bool on)
{
    if (!t)
        return;
    if (on)
        t->sendTrue();
    else
        t->sendFalse();
}

std::string deckPath(int deckIndex, const std::string& tail)
{
    return PadBindingTable::path(kTrack + tail, deckIndex);
}

} // namespace

// --- binding tables ------------------------------------------------------

std::string PadBindingTable::path(const std::string& pattern, int deckIndex)
{
    std::string out = pattern;
    const std::string number = std::to_string(deckIndex + 1);
    for (std::size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1", at + number.size()))
        out.replace(at, 2, number);
    return out;
}

const PadBindingTable& PadBindingTable::forMode(PerformancePadsMode mode)
{
    static const Column cueAction = numbered("QuickCue"), cueDelete = numbered("DeleteQuickCue"),
                        cueExists = numbered("QuickCue", "Exists"), cueName = numbered("QuickCue", "Name"),
                        cueColor = numbered("QuickCue", "Color"), cueIcon = numbered("QuickCue", "Icon");
    static const Column regionActivate = numbered("LoopRegionActivate"), regionDelete = numbered("LoopRegionDelete"),
                        regionState = numbered("LoopRegionState"), regionName = numbered("LoopRegionName"),
                        regionColor = numbered("LoopRegion", "Color"), regionIcon = numbered("LoopRegion", "Icon"),
                        regionBackground = numbered("LoopRegion", "BackgroundActive");
    static const Column autoSet = numbered("SetAutoLoop", "", 3), autoShift = numbered("SetAutoLoopShift", "", 3),
                        autoState = numbered("SetAutoLoopState", "", 3), autoLabel = numbered("AutoLoopLabel", "", 3);
    static const Column roll = numbered("Loop/QuickLoop"), rollLabel = numbered("Loop/QuickLoop", "Label");
    static const Column slice = numbered("Slicer/Slice"), sliceActive = numbered("Slicer/SliceActive"),
                        sliceLabel = numbered("Slicer/Slice", "Label"), sliceColor = numbered("Slicer/SliceColor");
    static const Column manualAction = {kTrack + "HalveLoop", kTrack + "DoubleLoop", kTrack + "ShiftLoopLeft",
                                        kTrack + "ShiftLoopRight", kTrack + "LoopIn", kTrack + "LoopOut",
                                        kTrack + "LoopEnable", kTrack + "Reloop"};
    static const Column manualShift = {kTrack + "HalveLoop", kTrack + "DoubleLoop", kTrack + "ShiftLoopLeft",
                                       kTrack + "ShiftLoopRight", kTrack + "DeleteLoopIn", kTrack + "LoopOut",
                                       kTrack + "LoopEnable", kTrack + "Reloop"};
    static const Column manualState = {"", "", "", "", kTrack + "LoopInState", "", kTrack + "LoopEnableState", ""};

    static const PadBindingTable cues{&cueAction, &cueDelete, &cueExists, nullptr, &cueName, &cueColor, &cueIcon,
                                      nullptr, nullptr, 0, 8};
    static const PadBindingTable regions{&regionActivate, &regionDelete, &regionState, nullptr, &regionName,
                                         &regionColor, &regionIcon, &regionBackground, nullptr, 0, 8};
    static const PadBindingTable manual{&manualAction, &manualShift, &manualState, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, 0, 8};
    static const PadBindingTable autoLoops{&autoSet, &autoShift, &autoState, nullptr, &autoLabel,
                                           nullptr, nullptr, &autoState, nullptr, 0, 8};
    static const PadBindingTable loopRoll{&roll, &roll, nullptr, nullptr, &rollLabel,
                                          nullptr, nullptr, nullptr, nullptr, 0, 8};
    static const PadBindingTable slicer{&slice, nullptr, &sliceActive, &slice, &sliceLabel,
                                        &sliceColor, nullptr, nullptr, nullptr, 0, 8};
    switch (mode) {
    case PerformancePadsMode::Cue: return cues;
    case PerformancePadsMode::LoopRegion: return regions;
    case PerformancePadsMode::ManualLoop: return manual;
    case PerformancePadsMode::AutoLoop: return autoLoops;
    case PerformancePadsMode::LoopRoll: return loopRoll;
    case PerformancePadsMode::Slicer:
    case PerformancePadsMode::SlicerFixed: return slicer;
    }
    return cues;
}

// --- PadsControlModel ----------------------------------------------------

PadsControlModel::PadsControlModel(QObject* parent)
    : QObject(parent)
{
}

PadsControlModel::~PadsControlModel() = default;

void PadsControlModel::createPadButtons(StateMap& map, int deckIndex, const PadBindingTable& table)
{
    for (int pad = 0; pad < table.padCount && pad < 8; ++pad) {
        auto action = padTranslator<TwoStateTranslator>(map, PadBindingTable::path((*table.action)[std::size_t(pad)], deckIndex));
        auto title = bound<StringTranslator>(map, table.title, pad, deckIndex);
        auto shift = bound<TwoStateTranslator>(map, table.shiftAction, pad, deckIndex);
        auto color = bound<ColorTranslator>(map, table.barColor, pad, deckIndex);
        auto state = bound<TwoStateTranslator>(map, table.state, pad, deckIndex);
        auto highlighted = bound<TwoStateTranslator>(map, table.highlighted, pad, deckIndex);
        auto flash = bound<TwoStateTranslator>(map, table.flash, pad, deckIndex);
        auto* button = new PadButtonModel(title, action, shift, color, state, highlighted, flash);
        button->setParent(this);
        m_buttons.push_back(button);
    }
}

QQmlListProperty<PadButtonModel> PadsControlModel::padButtonList()
{
    return QQmlListProperty<PadButtonModel>(this, &m_buttons, &PadsControlModel::append, &PadsControlModel::count,
                                            &PadsControlModel::at, &PadsControlModel::clear);
}

void PadsControlModel::append(QQmlListProperty<PadButtonModel>* list, PadButtonModel* button)
{
    if (!button)
        return;
    auto* self = static_cast<PadsControlModel*>(list->object);
    button->setParent(self);
    self->m_buttons.push_back(button);
}

int PadsControlModel::count(QQmlListProperty<PadButtonModel>* list)
{
    return int(static_cast<PadsControlModel*>(list->object)->m_buttons.size());
}

PadButtonModel* PadsControlModel::at(QQmlListProperty<PadButtonModel>* list, int index)
{
    const auto& buttons = static_cast<PadsControlModel*>(list->object)->m_buttons;
    return index >= 0 && std::size_t(index) < buttons.size() ? buttons[std::size_t(index)] : nullptr;
}

void PadsControlModel::clear(QQmlListProperty<PadButtonModel>* list)
{
    static_cast<PadsControlModel*>(list->object)->m_buttons.clear();
}

void PadsControlModel::onDeckShiftModeChanged(bool shiftMode)
{
    for (PadButtonModel* b : m_buttons)
        b->shiftMode = shiftMode;
}

// --- the modes -----------------------------------------------------------

PadsControlModelCues::PadsControlModelCues(StateMap& map, int deckIndex, const PadBindingTable& table, QObject* parent)
    : PadsControlModel(parent)
{
    createPadButtons(map, deckIndex, table);
}

PadsControlModelAutoLoops::PadsControlModelAutoLoops(StateMap& map, int deckIndex, const PadBindingTable& table,
                                                     QObject* parent)
    : PadsControlModel(parent)
{
    createPadButtons(map, deckIndex, table);
}

PadsControlModelLoopRegions::PadsControlModelLoopRegions(StateMap& map, int deckIndex, const PadBindingTable& table,
                                                         QObject* parent)
    : PadsControlModel(parent)
{
    createPadButtons(map, deckIndex, table);
    m_cancel = padTranslator<TwoStateTranslator>(map, deckPath(deckIndex, "LoopRegionCancel"));
}

void PadsControlModelLoopRegions::onDeactivated()
{
    setState(m_cancel, true);
}

PadsControlModelManualLoops::PadsControlModelManualLoops(StateMap& map, int deckIndex, const PadBindingTable& table,
                                                         QObject* parent)
    : PadsControlModel(parent)
{
    createPadButtons(map, deckIndex, table);
    m_loopInState = padTranslator<TwoStateTranslator>(map, deckPath(deckIndex, "LoopInState"));
    m_deleteLoopIn = padTranslator<TwoStateTranslator>(map, deckPath(deckIndex, "DeleteLoopIn"));
}

void PadsControlModelManualLoops::onDeactivated()
{
    if (m_loopInState && m_loopInState->state())
        setState(m_deleteLoopIn, true);
}

PadsControlModelLoopRoll::PadsControlModelLoopRoll(StateMap& map, int deckIndex, const PadBindingTable& table,
                                                   QObject* parent)
    : PadsControlModel(parent)
{
    createPadButtons(map, deckIndex, table);
    for (int n = 1; n <= 8; ++n)
        m_quickLoops.push_back(
            padTranslator<TwoStateTranslator>(map, deckPath(deckIndex, "Loop/QuickLoop" + std::to_string(n))));
}

void PadsControlModelLoopRoll::onDeactivated()
{
    for (const auto& t : m_quickLoops)
        if (t && t->state())
            t->sendFalse();
}

PadsControlModelSlicer::PadsControlModelSlicer(StateMap& map, int deckIndex, const PadBindingTable& table, bool fixed,
                                               QObject* parent)
    : PadsControlModel(parent)
    , m_fixed(fixed)
{
    createPadButtons(map, deckIndex, table);
    m_active = padTranslator<TwoStateTranslator>(map, deckPath(deckIndex, "Slicer/Active"));
    m_fixedTranslator = padTranslator<TwoStateTranslator>(map, deckPath(deckIndex, "Slicer/Fixed"));
}

void PadsControlModelSlicer::onActivated()
{
    setState(m_active, true);
    setState(m_fixedTranslator, m_fixed);
}

void PadsControlModelSlicer::onDeactivated()
{
    setState(m_active, false);
}
