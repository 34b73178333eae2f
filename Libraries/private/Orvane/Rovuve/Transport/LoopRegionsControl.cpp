#include "Rovuve/Transport/LoopRegionsControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Transport/LoopControl.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>

using namespace PropertyValues;

namespace {

Q_LOGGING_CATEGORY(lcLoopRegions, "kiv.transport.loopregions")

constexpr int SlotObserve = StateNode::Observe;

bool isFiniteBound(double v)
{
    return std::isfinite(v);
}

QString slotText(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<StringTranslator>() : nullptr;
    return t ? t->text() : QString();
}

void writeSlotText(const kiv::refptr<Property>& property, const QString& text)
{
    if (slotText(property) != text)
        setText(property.get(), text);
}

QColor slotColor(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<ColorTranslator>() : nullptr;
    return t ? t->color() : QColor();
}

void writeSlotColor(const kiv::refptr<Property>& property, const QColor& color)
{
    const auto t = property ? property->getTranslator<ColorTranslator>() : nullptr;
    if (t && t->color() != color)
        t->setColor(color);
}

double slotDouble(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<DoubleTranslator>() : nullptr;
    return t ? t->value() : -1.0;
}

void writeSlotDouble(const kiv::refptr<Property>& property, double value)
{
    const auto t = property ? property->getTranslator<DoubleTranslator>() : nullptr;
    if (t && t->value() != value)
        t->setValue(value);
}

bool isSlotIndex(int index)
{
    return index >= 0 && index < LoopRegionsControl::kSlotCount;
}

bool sameFrame(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

bool QueueLoopLink::createLoop(bool activate, double start, double end)
{
    LoopEvents::CreateLoopAt* create = LoopControl::createLoopRequest(start, end, activate);
    if (!create)
        return false;
    if (!m_deck) {
        delete create;
        return false;
    }
    if (!m_deck->events().pushEvent(create))
        return false;
    m_loop = kivDj::LoopRegion(start, end, true, true, activate);
    return true;
}

double QueueLoopLink::playPosition()
{
    return m_stack ? m_stack->publishedPosition() : 0.0;
}

void QueueLoopLink::startNewLoop()
{
    resetLoop();
}

void QueueLoopLink::setLoopOutAtPosition()
{
    if (m_deck)
        m_deck->events().pushEvent(new LoopEvents::SetLoopOut);
}

void QueueLoopLink::resetLoop()
{
    m_loop = kivDj::LoopRegion();
    if (m_deck) {
        m_deck->events().pushEvent(new LoopEvents::Delete);
        m_deck->events().pushEvent(new LoopEvents::SetLoopIn);
    }
}

void QueueLoopLink::deleteLoop()
{
    m_loop = kivDj::LoopRegion();
    if (m_deck)
        m_deck->events().pushEvent(new LoopEvents::Delete);
}

void QueueLoopLink::disableLoop()
{
    m_loop.active = false;
    if (m_deck)
        m_deck->events().pushEvent(new LoopEvents::Disable);
}

LoopRegionsControl::LoopRegionsControl(StateNode* parent, kiv::refptr<StateMap> map, int deckIndex,
                                       kiv::refptr<PlayCueDeck> deck, PerformanceDeckHooks hooks)
    : QObject(nullptr)
    , RefcountedStateNode(parent, std::string(), std::move(map))
    , m_deck(std::move(deck))
    , m_hooks(std::move(hooks))
    , m_deckIndex(deckIndex)
{
    createProperty("ShiftAllCuesLeft", State::makeTwoState("Off", "On", 0), 0);
    createProperty("ShiftAllCuesRight", State::makeTwoState("Off", "On", 0), 0);
    for (int n = 1; n <= kSlotCount; ++n) {
        Slot& slot = m_slots[n - 1];
        const std::string k = std::to_string(n);
        slot.activate = createProperty("LoopRegionActivate" + k, State::makeAction("Off", "On"), SlotObserve);
        slot.remove = createProperty("LoopRegionDelete" + k, State::makeAction("Off", "On"), SlotObserve);
        slot.filled = createProperty("LoopRegionFilled" + k, State::makeTwoState("Off", "On", 0), SlotObserve);
        slot.inPosition = createProperty("LoopRegionInPosition" + k, State::makeDoubleMinusOne(), 0);
        slot.outPosition = createProperty("LoopRegionOutPosition" + k, State::makeDoubleMinusOne(), 0);
        slot.setInPosition = createProperty("LoopRegionSetInPosition" + k, State::makeDoubleMinusOne(), SlotObserve);
        slot.setOutPosition = createProperty("LoopRegionSetOutPosition" + k, State::makeDoubleMinusOne(), SlotObserve);
        slot.name = createProperty("LoopRegionName" + k, State::makeStringLiteral(""), SlotObserve);
        slot.color = createProperty("LoopRegion" + k + "Color", State::makeColorFromString(kTransparent), SlotObserve);
        slot.statePath = createProperty("LoopRegionStatePath" + k, State::makeStringLiteral(""), 0);
        slot.state = getRedirectProperty(stateMap().get(), getPath() + "/LoopRegionState" + k);
        pointStateAt(n - 1, slot.filled->path());
        slot.icon = createProperty("LoopRegion" + k + "Icon", State::makeStringLiteral(kIconIn), 0);
        slot.backgroundActive =
            createProperty("LoopRegion" + k + "BackgroundActive", State::makeTwoState("Off", "On", 0), 0);
    }
    m_cancel = createProperty("LoopRegionCancel", State::makeAction("Off", "On"), SlotObserve);
    m_selectedIndex = createProperty("LoopRegionSelectedIndex", State::makeInteger(-1, -16777216, 16777216), 0);
    m_currentIsActive = createProperty("CurrentLoopRegionIsActive", State::makeTwoState("Off", "On", 0), SlotObserve);
    m_creationIndex = createProperty("LoopRegionCreationIndex", State::makeInteger(-1, -16777216, 16777216), 0);
    m_moveSource = createProperty("LoopRegionMoveSource", State::makeInteger(-1, -1, kSlotCount), 0);
    m_moveDestination = createProperty("LoopRegionMoveDestination", State::makeInteger(-1, -1, kSlotCount), 0);
    m_move = createProperty("LoopRegionMove", State::makeAction("Off", "Triggered"), SlotObserve);
    m_queueLink = kiv::makeRef<QueueLoopLink>(m_deck);
    m_queueLink->setStack(m_hooks.stack);
    m_constructed = true;
}

LoopRegionsControl::~LoopRegionsControl()
{
    if (m_deleteLoopIn)
        m_deleteLoopIn->removeObserver(this);
    if (LoopData* loops = loopData())
        disconnect(loops, nullptr, this, nullptr);
}

void LoopRegionsControl::setLoopControl(const kiv::refptr<LoopControlLink>& loopControl)
{
    m_loopControl = kiv::WeakLink(loopControl);
    if (m_deleteLoopIn)
        m_deleteLoopIn->removeObserver(this);
    m_loopInState = loopControlProperty("LoopInState");
    m_deleteLoopIn = loopControlProperty("DeleteLoopIn");
    m_activeLoopColor = loopControlProperty("ActiveLoopColor");
    if (m_deleteLoopIn)
        m_deleteLoopIn->addObserver(this);
}

kiv::refptr<Property> LoopRegionsControl::loopControlProperty(const char* name)
{
    const kiv::refptr<StateMap> map = stateMap();
    const std::string path = getPath() + "/" + name;
    return map && map->hasProperty(path) ? map->getProperty(path) : nullptr;
}

void LoopRegionsControl::pointStateAt(int index, const std::string& path)
{
    Slot& slot = m_slots[index];
    writeSlotText(slot.statePath, QString::fromStdString(path));
    if (slot.state)
        slot.state->retarget(path);
}

int LoopRegionsControl::recordingIndex()
{
    const int index = integer(m_creationIndex.get(), -1);
    return isSlotIndex(index) ? index : -1;
}

void LoopRegionsControl::startRecording(int index)
{
    const kiv::refptr<LoopControlLink> loop = loopControl();
    if (!loop || !isSlotIndex(index))
        return;
    endRecording();
    setInteger(m_creationIndex.get(), index);
    if (LoopData* loops = loopData())
        loops->lockLoop(uint32_t(index));
    setPaletteColor(index);
    writeSlotColor(m_activeLoopColor, slotColor(m_slots[index].color));
    loop->startNewLoop();
    // The pad lights with the pending loop in while the loop is recorded.
    if (m_loopInState)
        pointStateAt(index, m_loopInState->path());
}

void LoopRegionsControl::endRecording()
{
    const int index = recordingIndex();
    if (index == -1)
        return;
    Slot& slot = m_slots[index];
    if (!isFilled(index))
        writeSlotColor(slot.color, QColor(0, 0, 0, 0));
    writeSlotText(slot.icon, isFilled(index) ? QString() : QString::fromLatin1(kIconIn));
    pointStateAt(index, slot.filled->path());
    setInteger(m_creationIndex.get(), -1);
    if (LoopData* loops = loopData())
        loops->unlockLoop(uint32_t(index));
}

void LoopRegionsControl::finishRecording(const kivDj::LoopRegion& region)
{
    const int index = recordingIndex();
    if (index == -1 || !region.isComplete())
        return;
    if (region.active) {
        // Unlocked first: a locked slot takes no loop.
        if (LoopData* loops = loopData())
            loops->unlockLoop(uint32_t(index));
        storeLoop(index, region.start, region.end);
    }
    pointStateAt(index, m_slots[index].filled->path());
    writeSlotColor(m_activeLoopColor, QColor(0, 0, 0, 0));
    setInteger(m_creationIndex.get(), -1);
    if (LoopData* loops = loopData())
        loops->unlockLoop(uint32_t(index));
    if (isFilled(index)) {
        select(index);
        setActive(region.active);
    }
    setStatusIcon(QString::fromLatin1(kIconIn));
}

// A recording given up (cancelled, its pad deleted, the loop in dropped):
// the loop begun for it goes too.
void LoopRegionsControl::abandonRecording()
{
    if (recordingIndex() == -1)
        return;
    endRecording();
    if (const kiv::refptr<LoopControlLink> loop = loopControl())
        loop->deleteLoop();
}

void LoopRegionsControl::setStatusIcon(const QString& icon)
{
    const int recording = recordingIndex();
    for (int i = 0; i < kSlotCount; ++i) {
        if (i != recording)
            writeSlotText(m_slots[i].icon, isFilled(i) ? QString() : icon);
    }
}

void LoopRegionsControl::setRecordingIcon(const QString& icon)
{
    const int recording = recordingIndex();
    if (recording != -1)
        writeSlotText(m_slots[recording].icon, icon);
}

void LoopRegionsControl::setEdgeAvailability(bool available)
{
    LoopData* loops = loopData();
    const int recording = recordingIndex();
    for (int i = 0; i < kSlotCount; ++i) {
        if (i == recording || isFilled(i) || (loops && loops->isLoopLocked(uint32_t(i))))
            continue;
        setEditable(m_slots[i].activate.get(), available && trackReady());
        writeSlotText(m_slots[i].icon, QString::fromLatin1(available ? kIconIn : kIconDisabled));
    }
}

kiv::refptr<LoopControlLink> LoopRegionsControl::loopControl()
{
    if (!m_loopControl.isNull())
        return m_loopControl.lock<LoopControlLink>();
    return kiv::refptr<LoopControlLink>(m_queueLink.get());
}

LoopData* LoopRegionsControl::loopData() const
{
    return m_trackData ? m_trackData->loopData() : nullptr;
}

bool LoopRegionsControl::isTrackDeck()
{
    const kiv::refptr<StateMap> map = stateMap();
    const std::string path = "/Rovuve/Mixer/Channel" + std::to_string(m_deckIndex + 1) + "/DSPType";
    if (!map || !map->hasProperty(path))
        return true;
    return listIndex(map->getProperty(path).get(), 0) == 0;
}

void LoopRegionsControl::setTrackData(kiv::refptr<ITrackData> trackData)
{
    if (LoopData* old = loopData())
        disconnect(old, nullptr, this, nullptr);
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
    m_trackData = std::move(trackData);
    if (LoopData* loops = loopData()) {
        connect(loops, &LoopData::changed, this, &LoopRegionsControl::onLoopDataChanged);
        connect(loops, &LoopData::nameChanged, this, &LoopRegionsControl::onLoopDataNameChanged);
        connect(loops, &LoopData::colorChanged, this, &LoopRegionsControl::onLoopDataColorChanged);
        connect(loops, &LoopData::changedRemotely, this, &LoopRegionsControl::onLoopDataChanged);
        connect(loops, &LoopData::changedRemotely, this, &LoopRegionsControl::onLoopDataNameChanged);
        connect(loops, &LoopData::changedRemotely, this, &LoopRegionsControl::onLoopDataColorChanged);
    }
    // A track analysed after its load offers its pads from then on.
    if (m_trackData)
        connect(m_trackData.get(), &ITrackData::detectionFinished, this, &LoopRegionsControl::onLoopDataChanged);
    onLoopDataChanged();
    onLoopDataNameChanged();
    onLoopDataColorChanged();
}

void LoopRegionsControl::detachTrackData()
{
    endRecording();
    if (LoopData* old = loopData())
        disconnect(old, nullptr, this, nullptr);
    if (m_trackData)
        disconnect(m_trackData.get(), nullptr, this, nullptr);
    m_trackData.reset();
    setInteger(m_creationIndex.get(), -1);
    for (Slot& slot : m_slots) {
        m_refreshing = true;
        setTwoState(slot.filled.get(), false);
        m_refreshing = false;
        writeSlotText(slot.name, QString());
        writeSlotText(slot.icon, QString::fromLatin1(kIconIn));
        writeSlotDouble(slot.inPosition, -1.0);
        writeSlotDouble(slot.outPosition, -1.0);
        setTwoState(slot.backgroundActive.get(), false);
    }
    select(-1);
    setTwoState(m_currentIsActive.get(), false);
}

int LoopRegionsControl::selectedIndex()
{
    return integer(m_selectedIndex.get(), -1);
}

bool LoopRegionsControl::isCurrentRegionActive()
{
    return twoState(m_currentIsActive.get());
}

bool LoopRegionsControl::isFilled(int index)
{
    return isSlotIndex(index) && twoState(m_slots[index].filled.get());
}

void LoopRegionsControl::select(int index)
{
    if (index != -1 && !isFilled(index))
        return;
    const int selected = selectedIndex();
    if (isSlotIndex(selected) && twoState(m_slots[selected].backgroundActive.get()))
        setTwoState(m_slots[selected].backgroundActive.get(), false);
    setInteger(m_selectedIndex.get(), index);
}

void LoopRegionsControl::setActive(bool active)
{
    const int selected = selectedIndex();
    if (isSlotIndex(selected))
        setTwoState(m_slots[selected].backgroundActive.get(), active);
    setTwoState(m_currentIsActive.get(), active);
}

void LoopRegionsControl::setPaletteColor(int index)
{
    const kiv::refptr<StateMap> map = stateMap();
    const std::string palette = "/Scheme/ActionPanel/PadPalette/Color" + std::to_string(index + 1);
    if (map && map->hasProperty(palette))
        writeSlotColor(m_slots[index].color, QColor(StateMap::getPropertyString(map.get(), palette).toString()));
}

bool LoopRegionsControl::storeLoop(int index, double inBeats, double outBeats)
{
    LoopData* loops = loopData();
    const kiv::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!isSlotIndex(index) || !loops || !grid || isFilled(index) || !isFiniteBound(inBeats) || !isFiniteBound(outBeats)
        || !(inBeats < outBeats))
        return false;
    Slot& slot = m_slots[index];
    if (slotColor(slot.color).rgba() == 0)
        setPaletteColor(index);
    QString name = slotText(slot.name);
    if (name.isEmpty())
        name = QStringLiteral("Loop %1").arg(index + 1);
    loops->setLoopRegion(uint32_t(index), grid->beatToSample(inBeats), grid->beatToSample(outBeats), true);
    loops->setName(uint32_t(index), name.toUtf8().toStdString());
    loops->setColor(uint32_t(index), slotColor(slot.color));
    loops->unlockLoop(uint32_t(index));
    return true;
}

void LoopRegionsControl::recallSavedLoop(int index)
{
    if (!isSlotIndex(index)) {
        qCWarning(lcLoopRegions) << "Deck" << m_deckIndex + 1 << "refused saved loop index" << index
                                 << "(saved loops are 0 to 7)";
        return;
    }
    const kiv::refptr<LoopControlLink> loop = loopControl();
    if (!loop || !isFilled(index))
        return;
    LoopData* loops = loopData();
    const kiv::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!loops || !grid || !loops->isValidLoopRegion(uint32_t(index)))
        return;
    loop->resetLoop();
    const double start = grid->sampleToBeat(loops->loopIn(uint32_t(index)));
    const double end = grid->sampleToBeat(loops->loopOut(uint32_t(index)));
    if (loop->createLoop(true, start, end)) {
        select(index);
        setActive(true);
    }
}

std::vector<kivDj::LoopRegion> LoopRegionsControl::savedLoops()
{
    std::vector<kivDj::LoopRegion> loops;
    LoopData* data = loopData();
    const kiv::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!data || !grid)
        return loops;
    for (int i = 0; i < kSlotCount; ++i) {
        if (!data->isValidLoopRegion(uint32_t(i)))
            continue;
        loops.emplace_back(grid->sampleToBeat(data->loopIn(uint32_t(i))), grid->sampleToBeat(data->loopOut(uint32_t(i))),
                           true, true, false);
    }
    return loops;
}

void LoopRegionsControl::takeRegion(const kivDj::LoopRegion& region)
{
    const int slot = region.isComplete() ? findSlot(region.start, region.end) : -1;
    if (slot != -1) {
        select(slot);
        setActive(region.active);
        for (Slot& s : m_slots) {
            if (!twoState(s.filled.get()))
                writeSlotText(s.icon, QString::fromLatin1(kIconIn));
        }
        return;
    }
    setActive(false);
    if (region.isComplete() && region.active) {
        for (Slot& s : m_slots) {
            if (!twoState(s.filled.get()))
                writeSlotText(s.icon, QString::fromLatin1(kIconComplete));
        }
    }
}

void LoopRegionsControl::setActivateEditable(bool editable)
{
    for (Slot& slot : m_slots)
        setEditable(slot.activate.get(), editable && trackReady());
}

// Saved loops are made and recalled on the track's grid: only an analysed
// track has the grid they were stored on.
bool LoopRegionsControl::trackReady() const
{
    return m_trackData && m_trackData->isAnalysed();
}

void LoopRegionsControl::updateCreationIcon()
{
    const int recording = integer(m_creationIndex.get(), -1);
    const kiv::refptr<LoopControlLink> loop = loopControl();
    if (!loop || !isSlotIndex(recording))
        return;
    const kivDj::LoopRegion current = loop->currentLoop();
    const double p = loop->playPosition();
    const bool before = loop->reverse() ? p > current.end : p < current.start;
    writeSlotText(m_slots[recording].icon, QString::fromLatin1(before ? kIconIn : kIconOut));
}

int LoopRegionsControl::findSlot(double inBeats, double outBeats)
{
    LoopData* loops = loopData();
    const kiv::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!loops || !grid || !isFiniteBound(inBeats) || !isFiniteBound(outBeats))
        return -1;
    const double in = grid->beatToSample(inBeats);
    const double out = grid->beatToSample(outBeats);
    int first = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        if (!loops->isValidLoopRegion(uint32_t(i)) || !sameFrame(loops->loopIn(uint32_t(i)), in)
            || !sameFrame(loops->loopOut(uint32_t(i)), out))
            continue;
        if (i == selectedIndex())
            return i;
        if (first == -1)
            first = i;
    }
    return first;
}

void LoopRegionsControl::stateChanged(Property* property)
{
    if (!m_constructed || !property || isAttributeOnlyChange(property) || !isTrackDeck())
        return;
    if (property == m_move.get()) {
        if (twoState(property)) {
            move();
            setTwoState(property, false);
        }
        return;
    }
    if (property == m_cancel.get()) {
        if (twoState(property)) {
            setTwoState(property, false);
            abandonRecording();
        }
        return;
    }
    // Whatever it is written to: the loop in being recorded was dropped.
    if (property == m_deleteLoopIn.get()) {
        abandonRecording();
        return;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = m_slots[i];
        if (property == slot.activate.get()) {
            if (twoState(property)) {
                setTwoState(property, false);
                activated(i);
            }
        } else if (property == slot.remove.get()) {
            if (twoState(property)) {
                setTwoState(property, false);
                removeSlot(i);
            }
        } else if (property == slot.name.get()) {
            if (LoopData* loops = loopData())
                loops->setName(uint32_t(i), slotText(slot.name).toUtf8().toStdString());
        } else if (property == slot.color.get()) {
            if (LoopData* loops = loopData())
                loops->setColor(uint32_t(i), slotColor(slot.color));
        } else if (property == slot.filled.get()) {
            if (!twoState(property))
                writeSlotText(slot.name, QString());
            else if (m_refreshing)
                setPaletteColor(i);
        } else if (property == slot.setInPosition.get() || property == slot.setOutPosition.get()) {
            LoopData* loops = loopData();
            const double value = slotDouble(kiv::refptr<Property>(property));
            if (!loops || !loops->loopInSet(uint32_t(i)) || !loops->loopOutSet(uint32_t(i)) || !isFiniteBound(value))
                return;
            if (property == slot.setInPosition.get())
                loops->setLoopIn(uint32_t(i), value);
            else
                loops->setLoopOut(uint32_t(i), value);
        } else {
            continue;
        }
        return;
    }
}

void LoopRegionsControl::activated(int index)
{
    const kiv::refptr<LoopControlLink> loop = loopControl();
    if (!loop || !m_trackData)
        return;
    if (!trackReady()) {
        qCInfo(lcLoopRegions) << "Deck" << m_deckIndex + 1 << "saved loop" << index + 1
                              << "pressed before the track's analysis";
        return;
    }
    const kivDj::LoopRegion current = loop->currentLoop();
    const bool reverse = loop->reverse();
    const int recording = recordingIndex();
    if (index == recording) {
        // Pressed again: before the loop's start it starts over, past it the
        // loop closes here.
        const double p = loop->playPosition();
        const bool startSet = reverse ? current.outSet : current.inSet;
        const bool before = reverse ? p > current.end : p < current.start;
        if (!startSet || before)
            startRecording(index);
        else
            loop->setLoopOutAtPosition();
        return;
    }
    if (isFilled(index)) {
        if (index == selectedIndex() && current.active) {
            loop->disableLoop();
            setActive(false);
        } else {
            endRecording();
            recallSavedLoop(index);
        }
        return;
    }
    if (current.active && current.isValid()) {
        // A loop saved already is not saved a second time: the pad records a
        // new one instead.
        if (findSlot(current.start, current.end) != -1) {
            startRecording(index);
        } else if (storeLoop(index, current.start, current.end)) {
            select(index);
            setActive(true);
            setStatusIcon(QString::fromLatin1(kIconIn));
        }
        return;
    }
    const bool onlyStart = reverse ? current.outSet && !current.inSet : current.inSet && !current.outSet;
    if (recording == -1 && onlyStart) {
        // A loop in set by hand: this pad closes the loop and keeps it.
        setInteger(m_creationIndex.get(), index);
        if (LoopData* loops = loopData())
            loops->lockLoop(uint32_t(index));
        if (m_loopInState)
            pointStateAt(index, m_loopInState->path());
        loop->setLoopOutAtPosition();
        return;
    }
    startRecording(index);
}

void LoopRegionsControl::removeSlot(int index)
{
    Slot& slot = m_slots[index];
    if (index == recordingIndex()) {
        abandonRecording();
        return;
    }
    if (index == selectedIndex() && twoState(slot.backgroundActive.get())) {
        setActive(false);
        select(-1);
        if (const kiv::refptr<LoopControlLink> loop = loopControl())
            loop->disableLoop();
    }
    writeSlotColor(slot.color, QColor(0, 0, 0, 0));
    if (LoopData* loops = loopData(); loops && loops->isFilled(uint32_t(index)))
        loops->removeLoopRegion(uint32_t(index));
}

void LoopRegionsControl::move()
{
    const int source = integer(m_moveSource.get(), -1);
    const int destination = integer(m_moveDestination.get(), -1);
    if ((source != -1 && !isSlotIndex(source)) || (destination != -1 && !isSlotIndex(destination))) {
        qCWarning(lcLoopRegions) << "Deck" << m_deckIndex + 1 << "refused a saved loop move from" << source << "to"
                                 << destination << "(saved loops are 0 to 7)";
        return;
    }
    LoopData* loops = loopData();
    if (source == -1 || destination == -1 || source == destination || !loops)
        return;
    struct Saved
    {
        bool filled;
        double in;
        double out;
        std::string name;
        QColor color;
    };
    const auto read = [loops](int i) {
        return Saved{loops->isValidLoopRegion(uint32_t(i)), loops->loopIn(uint32_t(i)), loops->loopOut(uint32_t(i)),
                     loops->name(uint32_t(i)), loops->color(uint32_t(i))};
    };
    const Saved from = read(source);
    const Saved to = read(destination);
    const int selected = selectedIndex();
    // A slot being recorded takes its recording along to where it moves.
    const int recording = recordingIndex();
    if (recording == source || recording == destination) {
        const int target = recording == source ? destination : source;
        loops->unlockLoop(uint32_t(recording));
        loops->lockLoop(uint32_t(target));
        setInteger(m_creationIndex.get(), target);
        pointStateAt(recording, m_slots[recording].filled->path());
        if (m_loopInState)
            pointStateAt(target, m_loopInState->path());
        writeSlotText(m_slots[target].icon, slotText(m_slots[recording].icon));
    }
    m_moving = true;
    const auto write = [loops](int i, const Saved& s) {
        if (s.filled) {
            loops->setLoopRegion(uint32_t(i), s.in, s.out, true);
            loops->setName(uint32_t(i), s.name);
            loops->setColor(uint32_t(i), s.color);
        } else {
            loops->removeLoopRegion(uint32_t(i));
            loops->setColor(uint32_t(i), QColor(0, 0, 0, 0));
        }
    };
    write(destination, from);
    write(source, to);
    m_moving = false;
    onLoopDataChanged();
    onLoopDataNameChanged();
    onLoopDataColorChanged();
    if (selected == source)
        select(destination);
    else if (selected == destination)
        select(source);
}

void LoopRegionsControl::onLoopDataChanged()
{
    if (m_moving)
        return;
    LoopData* loops = loopData();
    const kivDj::LoopRegion current = loopControl() ? loopControl()->currentLoop() : kivDj::LoopRegion();
    const int recording = recordingIndex();
    const bool ready = trackReady();
    const kiv::refptr<BeatGrid> grid = ready ? m_trackData->beatGrid() : nullptr;
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = m_slots[i];
        const bool filled = loops && loops->isValidLoopRegion(uint32_t(i));
        // A slot locked by a recording on another deck cannot be pressed.
        setEditable(slot.activate.get(), ready && (i == recording || !loops || !loops->isLoopLocked(uint32_t(i))));
        // The audio at a saved loop's edges is read ahead, so a recall
        // plays at once.
        if (grid && loops && m_deck && (filled || i == recording)) {
            const double in = loops->loopIn(uint32_t(i));
            if (isFiniteBound(in) && in >= 0.0)
                m_deck->prepareAudioAt(grid->sampleToBeat(in), kPrebufferInPurpose + i);
            if (filled)
                m_deck->prepareAudioAt(grid->sampleToBeat(loops->loopOut(uint32_t(i))), kPrebufferOutPurpose + i);
        }
        if (twoState(slot.filled.get()) != filled) {
            m_refreshing = !filled;
            setTwoState(slot.filled.get(), filled);
            m_refreshing = false;
            if (!filled && i == selectedIndex()) {
                select(-1);
                setActive(false);
            }
        }
        const bool complete = current.isComplete() && current.active && selectedIndex() == -1;
        if (i != recording || filled)
            writeSlotText(slot.icon, filled ? QString() : QString::fromLatin1(complete ? kIconComplete : kIconIn));
        writeSlotDouble(slot.inPosition, filled ? loops->loopIn(uint32_t(i)) : 0.0);
        writeSlotDouble(slot.outPosition, filled ? loops->loopOut(uint32_t(i)) : 0.0);
    }
}

void LoopRegionsControl::onLoopDataNameChanged()
{
    LoopData* loops = loopData();
    if (!loops)
        return;
    for (int i = 0; i < kSlotCount; ++i)
        writeSlotText(m_slots[i].name, QString::fromStdString(loops->name(uint32_t(i))));
}

void LoopRegionsControl::onLoopDataColorChanged()
{
    LoopData* loops = loopData();
    if (!loops)
        return;
    for (int i = 0; i < kSlotCount; ++i)
        writeSlotColor(m_slots[i].color, loops->color(uint32_t(i)));
}
