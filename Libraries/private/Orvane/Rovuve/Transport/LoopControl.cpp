#include "Rovuve/Transport/LoopControl.h"

#include "Rovuve/Transport/AutoLoopControl.h"

#include <QLoggingCategory>

#include <cmath>
#include <exception>
#include <string>

namespace lcs = LoopControlSupport;

namespace {
Q_LOGGING_CATEGORY(loopLog, "kiv.orvane.engine.loops")

constexpr int Observe = StateNode::Observe;
constexpr int Listed = StateNode::Listed;
constexpr int Reset = StateNode::ForceDefault;
// A loop's start counts as left behind once the play head is this share of
// the beat setting before it.
constexpr double kNearEdgeShare = 0.375;
constexpr int kBeatGridKeepLoopOption = 2;

State progressState()
{
    return State::makeContinuousValue("%.0f", 0, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

template <class E>
E* emptyRequest()
{
    return new E;
}

} // namespace

LoopControl::LoopControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<LoopDeck> deck)
    : RefcountedStateNode(trackNode, std::string(), map)
    , m_deck(std::move(deck))
    , m_deckIndex(deckIndex)
    , m_channel(map, deckIndex)
{
    const char* labels[][2] = {{"LoopInLabel", "Loop In"},         {"LoopOutLabel", "Loop Out"},
                               {"LoopEnableLabel", "Loop Enable"}, {"ReloopLabel", "Re-Loop"},
                               {"HalveLoopLabel", "Halve Loop"},   {"DoubleLoopLabel", "Double Loop"},
                               {"ShiftLeftLabel", "Shift Left"},   {"ShiftRightLabel", "Shift Right"}};
    for (const auto& label : labels)
        createProperty(label[0], State::makeStringLiteral(label[1]), 0);

    m_loopEnableState = createProperty("LoopEnableState", State::makeTwoState("Off", "On", 0), Listed | Reset);
    m_loopEnable = createProperty("LoopEnable", State::makeAction("Off", "On"), Observe | Listed | Reset);
    m_reloop = createProperty("Reloop", State::makeAction("Off", "On"), Observe);
    m_loopIn = createProperty("LoopIn", State::makeAction("Idle", "Action"), Observe);
    m_loopInState = createProperty("LoopInState", State::makeTwoState("Off", "On", 0), Observe | Listed);
    m_loopOut = createProperty("LoopOut", State::makeAction("Idle", "Action"), Observe);
    m_deleteLoopIn = createProperty("DeleteLoopIn", State::makeAction("Idle", "Action"), Observe);
    m_halveLoop = createProperty("HalveLoop", State::makeAction("Idle", "Action"), Observe);
    m_doubleLoop = createProperty("DoubleLoop", State::makeAction("Idle", "Action"), Observe);
    m_shiftLeft = createProperty("ShiftLoopLeft", State::makeAction("Idle", "Action"), Observe);
    m_shiftRight = createProperty("ShiftLoopRight", State::makeAction("Idle", "Action"), Observe);
    m_currentLoopStatus = createProperty("CurrentLoopStatus", State::makeInteger(0, 0, 4), 0);
    m_currentLoopIn = createProperty("CurrentLoopInPosition", State::makeDoubleMinusOne(), 0);
    m_currentLoopOut = createProperty("CurrentLoopOutPosition", State::makeDoubleMinusOne(), 0);
    m_currentLoopSize = createProperty("CurrentLoopSizeInBeats", State::makeDouble(), 0);
    m_activeLoopColor = createProperty("ActiveLoopColor", State::makeColorFromString("#00000000"), 0);
    m_loopProgress = createProperty("LoopProgress", progressState(), 0);

    const std::string deckPath = "/Rovuve/Deck" + std::to_string(deckIndex + 1);
    m_padsView = map->getProperty(deckPath + "/Pads/View");
    m_padsView->addObserver(this);
    m_cuePosition = map->getProperty(deckPath + "/Track/CuePosition");
    m_cuePosition->addObserver(this);
    m_loopOutMode = map->getProperty("/Client/Preferences/Profile/Application/LoopOutMode");
    m_cueToLoopIn = map->getProperty("/Client/Preferences/Profile/Application/CueToLoopIn");

    m_autoLoops = kiv::makeRef<AutoLoopControl>(trackNode, map, deckIndex, m_deck, this);

    subscribeAll<true>();

    // A restored "LoopInState" would show a loop in that no deck holds.
    applyLoopRegion(kivDj::LoopRegion());
    setLoopInOutEditable(false);
    m_autoLoops->setEditable(false);
}

LoopControl::~LoopControl()
{
    subscribeAll<false>();
    for (const kiv::refptr<Property>& watched : {m_padsView, m_cuePosition})
        if (watched)
            watched->removeObserver(this);
    for (const kiv::refptr<Property>& button : {m_loopEnable, m_reloop, m_loopIn, m_loopInState, m_loopOut,
                                                m_deleteLoopIn, m_halveLoop, m_doubleLoop, m_shiftLeft, m_shiftRight})
        if (button)
            button->removeObserver(this);
}

template <bool Add>
void LoopControl::subscribeAll()
{
    EventManager& events = m_deck->events();
    // The answers write the state map, so they are taken in the deferred
    // pass on the idle thread, after the modifiers have handled them.
    events.setDeferredHandlers<Add>(
        this, &LoopControl::onEnable, &LoopControl::onEnableClosest, &LoopControl::onDisable,
        &LoopControl::onDelete, &LoopControl::onDeleteLoopOut, &LoopControl::onReloop,
        &LoopControl::onCreateAutoLoop, &LoopControl::onCreateLoopAt, &LoopControl::onChangeAutoLoop,
        &LoopControl::onSetLoopIn, &LoopControl::onSetLoopOut, &LoopControl::onHalveLoop,
        &LoopControl::onDoubleLoop, &LoopControl::onShiftLeft, &LoopControl::onShiftRight,
        &LoopControl::onChangeAutoLoopLength, &LoopControl::onBeatChanged, &LoopControl::onDirectionChange,
        &LoopControl::onBeatGridUpdated, &LoopControl::onHalveAutoLoop, &LoopControl::onDoubleAutoLoop,
        &LoopControl::onHalveLoopDeferred, &LoopControl::onHalveAutoLoopDeferred,
        &LoopControl::onChangeAutoLoopLengthDeferred, &LoopControl::onTrackLoaded,
        &LoopControl::onTrackUnloaded);
    events.setHandlers<Add>(this, &LoopControl::onActiveChanged);
}

bool LoopControl::answersCurrentTrack() const
{
    return m_trackReady && m_loadsRetired > m_loadsAtUnload;
}

void LoopControl::pushRequest(Event* event)
{
    m_deck->events().pushEvent(event);
}

void LoopControl::setTrackReady(bool ready)
{
    if (ready == m_trackReady)
        return;
    m_trackReady = ready;
    if (!ready) {
        // From here the queue may hold the unload and the next track's load;
        // answers count again once that load has come through.
        m_loadsAtUnload = m_loadsRetired;
        applyLoopRegion(kivDj::LoopRegion());
        setLoopInOutEditable(false);
        m_autoLoops->setEditable(false);
        if (m_savedLoops)
            m_savedLoops->setActivateEditable(false);
        clearEditLoopFlags();
    }
    updateLoopEnableEditable();
}

void LoopControl::loadLoopData(kiv::refptr<ITrackData> track)
{
    applyLoopRegion(kivDj::LoopRegion());
    if (m_savedLoops)
        m_savedLoops->setTrackData(track);
    m_autoLoops->resetAutoLoopStates();
    setLoopInOutEditable(!m_slicerView);
    m_autoLoops->setEditable(!m_slicerView);
}

void LoopControl::stateChanged(Property* property)
{
    if (!property || PropertyValues::isAttributeOnlyChange(property) || !m_channel.carriesTrackDeck())
        return;
    if (property == m_padsView.get()) {
        onPadsView();
        return;
    }
    if (property == m_cuePosition.get()) {
        const kiv::refptr<BeatGrid> grid = m_deck->beatGrid();
        const auto t = m_cuePosition->getTranslator<DoubleTranslator>();
        m_cueBeat = grid && t ? grid->sampleToBeat(t->value()) : 0.0;
        return;
    }
    onButton(property);
}

void LoopControl::onButton(Property* property)
{
    const kiv::refptr<Property>* buttons[] = {&m_loopEnable, &m_reloop,     &m_loopIn,     &m_loopOut,
                                              &m_deleteLoopIn, &m_halveLoop, &m_doubleLoop, &m_shiftLeft,
                                              &m_shiftRight};
    const kiv::refptr<Property>* pressed = nullptr;
    for (const kiv::refptr<Property>* button : buttons)
        if (button->get() == property)
            pressed = button;
    if (!pressed || !lcs::twoState(*pressed))
        return;
    lcs::setTwoState(*pressed, false);
    // An edit while a load or unload is in flight would land on whichever
    // track the deck holds when the queue gets to it.
    if (!m_trackReady)
        return;

    if (pressed == &m_deleteLoopIn) {
        if (m_pendingLoopIn)
            pushRequest(emptyRequest<LoopEvents::Delete>());
    } else if (pressed == &m_loopEnable) {
        if (m_region.active) {
            pushRequest(emptyRequest<LoopEvents::Disable>());
        } else {
            auto* closest = new LoopEvents::EnableClosest;
            if (m_savedLoops)
                closest->savedLoops = m_savedLoops->savedLoops();
            pushRequest(closest);
        }
    } else if (pressed == &m_reloop) {
        pushRequest(emptyRequest<LoopEvents::Reloop>());
    } else if (pressed == &m_halveLoop) {
        m_deck->prepareAudioAt(positionAfterHalving(), kHalvePrebufferPurpose);
        auto* halve = new LoopEvents::HalveLoopDeferred;
        halve->value = false;
        pushRequest(halve);
    } else if (pressed == &m_doubleLoop) {
        pushRequest(emptyRequest<LoopEvents::DoubleLoop>());
    } else if (pressed == &m_shiftLeft) {
        pushRequest(emptyRequest<LoopEvents::ShiftLeft>());
    } else if (pressed == &m_shiftRight) {
        pushRequest(emptyRequest<LoopEvents::ShiftRight>());
    } else if (pressed == &m_loopIn) {
        // A new loop in ends a saved loop's recording.
        if (m_savedLoops)
            m_savedLoops->endRecording();
        const bool notBefore = m_reverse ? m_position <= m_region.end : m_position >= m_region.start;
        if (m_region.active && notBefore)
            pushRequest(emptyRequest<LoopEvents::SetLoopIn>());
        else
            startNewLoop();
    } else if (pressed == &m_loopOut) {
        if (m_region.active)
            pushRequest(emptyRequest<LoopEvents::Disable>());
        else
            setLoopOutAtPosition();
    }
}

void LoopControl::startNewLoop()
{
    if (!m_trackReady)
        return;
    pushRequest(emptyRequest<LoopEvents::Delete>());
    pushRequest(emptyRequest<LoopEvents::SetLoopIn>());
}

void LoopControl::setLoopOutAtPosition()
{
    if (!m_trackReady)
        return;
    if (!m_pendingLoopIn && !m_reverse) {
        auto* in = new LoopEvents::SetLoopIn;
        in->loop.start = m_cueBeat;
        in->loop.inSet = true;
        pushRequest(in);
    }
    auto* out = new LoopEvents::SetLoopOut;
    out->value = PropertyValues::listIndex(m_loopOutMode.get(), 0) == 1;
    pushRequest(out);
}

LoopEvents::CreateLoopAt* LoopControl::createLoopRequest(double loopIn, double loopOut, bool jump)
{
    if (!std::isfinite(loopIn) || !std::isfinite(loopOut)) {
        qCWarning(loopLog).nospace() << "bool LoopControl::createLoop(double, double, bool) "
                                     << "loopIn or loopOut are invalid! Creating no loop. loopIn:" << loopIn
                                     << " loopOut:" << loopOut;
        return nullptr;
    }
    auto* create = new LoopEvents::CreateLoopAt;
    create->loop = kivDj::LoopRegion(loopIn, loopOut, true, true, false);
    create->value = jump;
    return create;
}

bool LoopControl::createLoop(double loopIn, double loopOut, bool jump)
{
    LoopEvents::CreateLoopAt* create = createLoopRequest(loopIn, loopOut, jump);
    if (!create)
        return false;
    if (!m_trackReady) {
        delete create;
        return false;
    }
    pushRequest(create);
    return true;
}

void LoopControl::resetLoop()
{
    if (m_trackReady)
        startNewLoop();
}

void LoopControl::deleteLoop()
{
    if (m_trackReady)
        pushRequest(emptyRequest<LoopEvents::Delete>());
}

void LoopControl::disableLoop()
{
    if (m_trackReady)
        pushRequest(emptyRequest<LoopEvents::Disable>());
}

double LoopControl::positionAfterHalving() const
{
    kivDj::LoopRegion half = m_region;
    const double length = m_region.end - m_region.start;
    if (!m_reverse) {
        half.end = complete() ? half.start + length * 0.5 : half.start;
        half.outSet = true;
    } else {
        half.start = complete() ? half.end - length * 0.5 : half.end;
        half.inSet = true;
    }
    try {
        half.checkValid();
    } catch (const std::exception&) {
        return m_position;
    }
    if (half.isComplete() && kivDj::LoopRegion::contains(m_position, half, m_reverse ? 1 : 0))
        return m_position;
    return m_reverse ? half.end - (half.start - m_position) : half.start + (m_position - half.end);
}

void LoopControl::onPadsView()
{
    const QString view = lcs::listText(m_padsView);
    m_slicerView = view == QLatin1String("SLICER") || view == QLatin1String("FIXED");
    if (m_slicerView) {
        setLoopInOutEditable(false);
        if (m_savedLoops)
            m_savedLoops->setActivateEditable(false);
        m_autoLoops->setEditable(false);
        if (lcs::twoState(m_loopEnableState))
            lcs::setTwoState(m_loopEnable, true);
        applyLoopRegion(kivDj::LoopRegion());
        updateLoopEnableEditable();
        lcs::setEditable(m_loopEnable, false);
        lcs::setEditable(m_loopEnableState, false);
        return;
    }
    setLoopInOutEditable(m_trackReady);
    if (m_trackReady) {
        if (m_savedLoops)
            m_savedLoops->setActivateEditable(true);
        m_autoLoops->setEditable(true);
    }
    updateLoopEnableEditable();
}

void LoopControl::setLoopInOutEditable(bool editable)
{
    lcs::setEditable(m_loopIn, editable && !m_nearEdge);
    lcs::setEditable(m_loopOut, editable);
    updateLoopInfo();
}

void LoopControl::applyLoopRegion(const kivDj::LoopRegion& region)
{
    const double previousIn = m_region.start;
    m_region = region;
    lcs::setInteger(m_currentLoopStatus, (region.inSet ? 1 : 0) + (region.outSet ? 2 : 0));
    if (m_trackReady && ((region.inSet && (!region.outSet || !m_pendingLoopIn)) || region.start != previousIn))
        m_deck->prepareAudioAt(region.start, kLoopInPrebufferPurpose);
    const bool pending = m_reverse ? region.outSet && !region.inSet : region.inSet && !region.outSet;
    m_pendingLoopIn = pending;
    lcs::setTwoState(m_loopInState, pending);
    updateLoopButtonsEditable();
    updateLoopInfo();
    updateLoopProgress();
    // Whether LoopEnable can act depends on the loop as much as on the play
    // head; a stopped deck sends no new position to refresh it.
    updateLoopEnableEditable();
}

void LoopControl::updateLoopButtonsEditable()
{
    const double length = m_region.end - m_region.start;
    const bool isComplete = complete();
    const auto [first, last] = m_deck->beatRange();
    const bool usable = m_trackReady && !m_slicerView;
    const auto inTrack = [first = first, last = last](double beat) { return first <= beat && beat <= last; };
    lcs::setEditable(m_halveLoop, usable && isComplete && length >= 0.0 && length * 0.5 > kShortestHalfBeats);
    lcs::setEditable(m_doubleLoop, usable && isComplete && length > 0.0 &&
                                  inTrack(m_reverse ? m_region.start - length : m_region.end + length));
    lcs::setEditable(m_shiftLeft, usable && isComplete && length > 0.0 && m_region.start - length >= first);
    lcs::setEditable(m_shiftRight, usable && isComplete && length > 0.0 && m_region.end + length <= last);
    lcs::setEditable(m_reloop, usable && isComplete && length > 0.0);
}

void LoopControl::updateLoopInfo()
{
    const kiv::refptr<BeatGrid> grid = m_deck->beatGrid();
    // An unset bound shows as -1, never as the frame of beat 0.
    lcs::setDouble(m_currentLoopIn, grid && m_region.inSet ? grid->beatToSample(m_region.start) : -1.0);
    lcs::setDouble(m_currentLoopOut, grid && m_region.outSet ? grid->beatToSample(m_region.end) : -1.0);
    const bool wasActive = lcs::twoState(m_loopEnableState);
    lcs::setTwoState(m_loopEnableState, m_region.active);
    if (wasActive && !m_region.active)
        clearEditLoopFlags();
    lcs::setDouble(m_currentLoopSize, m_region.completeLength());
}

void LoopControl::updateLoopProgress()
{
    const bool inside =
        m_region.active && complete() && kivDj::LoopRegion::contains(m_position, m_region, m_reverse ? 1 : 0);
    lcs::setEditable(m_loopProgress, inside);
    if (inside && m_region.end > m_region.start)
        PropertyValues::setUnnormalized(m_loopProgress.get(),
                                        float((m_position - m_region.start) / (m_region.end - m_region.start)));
}

void LoopControl::updateLoopEnableEditable()
{
    const bool editable = m_trackReady && !m_slicerView && loopEnableCanAct();
    lcs::setEditable(m_loopEnable, editable);
    lcs::setEditable(m_loopEnableState, editable);
}

// LoopEnable ends the running loop, or engages the loop the play head is in
// or will reach: the deck's own, else a saved one (EnableClosest). A loop
// the head has left behind would not be taken, so the button is not offered
// for it.
bool LoopControl::loopEnableCanAct() const
{
    if (m_region.active)
        return true;
    const int direction = m_reverse ? 1 : 0;
    const bool startSet = m_reverse ? m_region.outSet : m_region.inSet;
    const bool endSet = m_reverse ? m_region.inSet : m_region.outSet;
    if (startSet && !endSet)
        return false;
    if (complete() && (m_reverse ? m_position > m_region.start : m_position < m_region.end))
        return true;
    if (!m_savedLoops)
        return false;
    for (const kivDj::LoopRegion& saved : m_savedLoops->savedLoops()) {
        const bool ahead = m_reverse ? saved.outSet && m_position >= saved.end
                                     : saved.inSet && m_position <= saved.start;
        if (ahead || (saved.isComplete() && kivDj::LoopRegion::contains(m_position, saved, direction)))
            return true;
    }
    return false;
}

bool LoopControl::isNearTrackEdge() const
{
    const double zone = kNearEdgeShare * std::trunc(m_deck->beatSetting());
    const auto [first, last] = m_deck->beatRange();
    (void)first;
    return m_reverse ? m_position < zone : m_position > last - zone;
}

void LoopControl::updatePendingLoopIn()
{
    const double lead = std::trunc(m_deck->beatSetting()) / 8.0;
    const bool startSet = m_reverse ? m_region.outSet : m_region.inSet;
    const bool endSet = m_reverse ? m_region.inSet : m_region.outSet;
    const double start = m_reverse ? m_region.end : m_region.start;
    const double before = m_reverse ? m_position - start : start - m_position;
    if (m_pendingLoopIn && startSet && before > lead) {
        m_pendingLoopIn = false;
        lcs::setTwoState(m_loopInState, false);
        lcs::setEditable(m_loopOut, false);
        return;
    }
    if (startSet && !endSet && before <= 0.0) {
        m_pendingLoopIn = true;
        lcs::setTwoState(m_loopInState, true);
        lcs::setEditable(m_loopOut, m_trackReady && !m_slicerView);
        return;
    }
    const bool inside =
        complete() && m_region.active && kivDj::LoopRegion::contains(m_position, m_region, m_reverse ? 1 : 0);
    const bool pastCue = !m_reverse && m_trackReady && m_position > m_cueBeat;
    lcs::setEditable(m_loopOut, m_trackReady && !m_slicerView && (inside || m_pendingLoopIn || pastCue));
}

void LoopControl::updateAutoLoops()
{
    m_autoLoops->updateFromLoop(m_region);
}

void LoopControl::setStatusIcon(const char* icon)
{
    if (m_savedLoops)
        m_savedLoops->setStatusIcon(icon);
}

void LoopControl::updateRegions()
{
    if (m_savedLoops)
        m_savedLoops->takeRegion(m_region);
}

void LoopControl::clearEditLoopFlags()
{
    const kiv::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    for (const char* end : {"In", "Out"}) {
        const std::string path = "/GUI/TrackDeckEditLoop" + std::string(end) + std::to_string(m_deckIndex + 1);
        if (map->hasProperty(path))
            lcs::setTwoState(map->getProperty(path), false);
    }
}

void LoopControl::moveCueToLoopIn()
{
    if (!lcs::twoState(m_cueToLoopIn) || !m_region.inSet || !m_setCuePoint)
        return;
    if (const kiv::refptr<BeatGrid> grid = m_deck->beatGrid())
        m_setCuePoint(grid->beatToSample(m_region.start));
}

// IDLE THREAD from here on: the deck's deferred pass.

void LoopControl::onEnable(const LoopEvents::Enable& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    lcs::setEditable(m_loopOut, true);
    applyLoopRegion(e.loop);
    updateRegions();
}

void LoopControl::onEnableClosest(const LoopEvents::EnableClosest& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateRegions();
    updateAutoLoops();
}

void LoopControl::onDisable(const LoopEvents::Disable& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    lcs::setEditable(m_loopOut, false);
    // The slicer pages take manual loops away altogether.
    applyLoopRegion(m_slicerView ? kivDj::LoopRegion() : e.loop);
    updateRegions();
    setStatusIcon(LoopRegionsControl::kIconIn);
    updateAutoLoops();
}

void LoopControl::onDelete(const LoopEvents::Delete&)
{
    if (!answersCurrentTrack())
        return;
    applyLoopRegion(kivDj::LoopRegion());
    updatePendingLoopIn();
    if (recordingIndex() == -1)
        setStatusIcon(LoopRegionsControl::kIconIn);
    updateRegions();
    updateAutoLoops();
}

void LoopControl::onDeleteLoopOut(const LoopEvents::DeleteLoopOut& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    if (m_reverse ? m_region.outSet : m_region.inSet)
        setStatusIcon(LoopRegionsControl::kIconOut);
    updateRegions();
}

void LoopControl::onReloop(const LoopEvents::Reloop& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
}

void LoopControl::onCreateAutoLoop(const LoopEvents::CreateAutoLoop& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    if (m_savedLoops)
        m_savedLoops->endRecording();
    updateRegions();
    updateAutoLoops();
    moveCueToLoopIn();
}

void LoopControl::onCreateLoopAt(const LoopEvents::CreateLoopAt& e)
{
    if (!answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateRegions();
    if (recordingIndex() == -1)
        setStatusIcon(LoopRegionsControl::kIconIn);
    else if (m_region.active)
        setStatusIcon(LoopRegionsControl::kIconComplete);
    updateAutoLoops();
}

void LoopControl::onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& e)
{
    if (!answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateAutoLoops();
}

void LoopControl::onSetLoopIn(const LoopEvents::SetLoopIn& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateLoopEnableEditable();
    lcs::setEditable(m_loopOut, m_trackReady && !m_slicerView);
    if (complete())
        updateRegions();
    else if (recordingIndex() != -1 && m_savedLoops)
        m_savedLoops->setRecordingIcon(LoopRegionsControl::kIconOut);
    else
        setStatusIcon(LoopRegionsControl::kIconOut);
    updateAutoLoops();
    moveCueToLoopIn();
}

void LoopControl::onSetLoopOut(const LoopEvents::SetLoopOut& e)
{
    if (!e.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateLoopEnableEditable();
    // The loop a saved-loop pad began is closed: that pad keeps it.
    if (recordingIndex() == -1)
        updateRegions();
    else if (complete() && m_savedLoops)
        m_savedLoops->finishRecording(m_region);
    updateAutoLoops();
}

void LoopControl::resizedOrMoved(const LoopEvents::LoopAspect& e, const Acceptable& accepted)
{
    if (!accepted.accepted || !answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateAutoLoops();
    updateRegions();
}

void LoopControl::onHalveLoop(const LoopEvents::HalveLoop& e)
{
    resizedOrMoved(e, e);
}

void LoopControl::onDoubleLoop(const LoopEvents::DoubleLoop& e)
{
    resizedOrMoved(e, e);
}

void LoopControl::onShiftLeft(const LoopEvents::ShiftLeft& e)
{
    resizedOrMoved(e, e);
}

void LoopControl::onShiftRight(const LoopEvents::ShiftRight& e)
{
    resizedOrMoved(e, e);
}

void LoopControl::onHalveAutoLoop(const LoopEvents::HalveAutoLoop& e)
{
    resizedOrMoved(e, e);
}

void LoopControl::onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& e)
{
    resizedOrMoved(e, e);
}

void LoopControl::onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& e)
{
    if (!answersCurrentTrack())
        return;
    applyLoopRegion(e.loop);
    updateRegions();
    updateAutoLoops();
}

// A deferred request re-queued from here lands behind anything queued since;
// one that comes back for the former track is dropped rather than carried
// over to the next.
void LoopControl::onHalveLoopDeferred(const LoopEvents::HalveLoopDeferred& e)
{
    if (!answersCurrentTrack())
        return;
    if (e.value) {
        auto* again = new LoopEvents::HalveLoopDeferred;
        again->value = false;
        pushRequest(again);
    } else {
        pushRequest(emptyRequest<LoopEvents::HalveLoop>());
    }
}

void LoopControl::onHalveAutoLoopDeferred(const LoopEvents::HalveAutoLoopDeferred& e)
{
    if (!answersCurrentTrack())
        return;
    if (e.value) {
        auto* again = new LoopEvents::HalveAutoLoopDeferred;
        again->value = false;
        pushRequest(again);
    } else {
        pushRequest(emptyRequest<LoopEvents::HalveAutoLoop>());
    }
}

void LoopControl::onChangeAutoLoopLengthDeferred(const LoopEvents::ChangeAutoLoopLengthDeferred& e)
{
    if (!answersCurrentTrack())
        return;
    auto* change = new LoopEvents::ChangeAutoLoopLength;
    static_cast<LoopEvents::IndexAspect&>(*change).value = static_cast<const LoopEvents::IndexAspect&>(e).value;
    static_cast<LoopEvents::FromStartAspect&>(*change).value = static_cast<const LoopEvents::FromStartAspect&>(e).value;
    pushRequest(change);
}

void LoopControl::onBeatChanged(const StackEvents::BeatChanged& e)
{
    if (answersCurrentTrack()) {
        const bool active = audioActive();
        if (active != m_region.active && complete()) {
            m_region.active = active;
            updateRegions();
            updateAutoLoops();
        }
    }
    m_position = e.value;
    const bool near = isNearTrackEdge();
    if (near != m_nearEdge) {
        m_nearEdge = near;
        lcs::setEditable(m_loopIn, m_trackReady && !m_slicerView && !near);
        if (m_savedLoops)
            m_savedLoops->setEdgeAvailability(m_trackReady && !m_slicerView && !near);
    }
    updatePendingLoopIn();
    updateLoopInfo();
    updateLoopEnableEditable();
    updateLoopProgress();
    if (m_savedLoops)
        m_savedLoops->updateRecordingIcon();
}

void LoopControl::onDirectionChange(const PlaybackEvents::DirectionChange& e)
{
    const bool reverse = e.direction != 0;
    const bool changed = reverse != m_reverse;
    m_reverse = reverse;
    if (m_region.inSet != m_region.outSet || changed) {
        updatePendingLoopIn();
        applyLoopRegion(kivDj::LoopRegion(m_region));
    } else {
        updateLoopButtonsEditable();
    }
    m_nearEdge = isNearTrackEdge();
    lcs::setEditable(m_loopIn, m_trackReady && !m_slicerView && !m_nearEdge);
}

void LoopControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& e)
{
    if (e.deckIndex != m_deckIndex || !answersCurrentTrack())
        return;
    if (complete() && !(e.options & kBeatGridKeepLoopOption) && e.newGrid && e.previousGrid) {
        kivDj::LoopRegion moved = m_region;
        try {
            moved.rebase(*e.newGrid, *e.previousGrid);
        } catch (const std::exception&) {
            return;
        }
        applyLoopRegion(moved);
    }
    updateAutoLoops();
}

// The queue got to a track change: whatever it held for the former track
// has been answered, and the next answers are the new track's.
void LoopControl::onTrackLoaded(const TrackDeckEvents::Load&)
{
    ++m_loadsRetired;
    applyLoopRegion(kivDj::LoopRegion());
    updateAutoLoops();
}

void LoopControl::onTrackUnloaded(const TrackDeckEvents::UnLoad&)
{
    applyLoopRegion(kivDj::LoopRegion());
    updateAutoLoops();
}

// AUDIO THREAD
void LoopControl::onActiveChanged(const LoopEvents::ActiveChangedEvent& e)
{
    m_audioActive.store(e.value ? 1 : 0);
}
