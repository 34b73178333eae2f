#include "Rovuve/Transport/SlicerControl.h"

#include <QLoggingCategory>

#include <algorithm>
#include <string>

namespace lcs = LoopControlSupport;

namespace {
Q_LOGGING_CATEGORY(slicerLog, "kiv.orvane.engine.loops")

constexpr int32_t kIntegerRange = 16777216;
} // namespace

Slice::Slice(SlicerControl* control, kiv::refptr<StateMap> map, int padIndex)
    : RefcountedStateNode(control, std::string(), std::move(map))
    , m_control(static_cast<kiv::Irefcounted*>(control))
    , m_index(padIndex)
{
    const std::string n = std::to_string(padIndex + 1);
    m_pad = createProperty("Slice" + n, State::makeHoldAction("Off", "On", 0), StateNode::Observe);
    m_active = createProperty("SliceActive" + n, State::makeHoldAction("Off", "On", 0), 0);
    m_color = createProperty("SliceColor" + n, State::makeColorFromString(SlicerControl::kActiveSliceColor), 0);
    createProperty("Slice" + n + "Label", State::makeStringLiteral(n.c_str()), 0);
    lcs::setEditable(m_pad, false);
}

Slice::~Slice()
{
    if (m_pad)
        m_pad->removeObserver(this);
}

void Slice::stateChanged(Property* property)
{
    if (!property || property != m_pad.get() || PropertyValues::isAttributeOnlyChange(property))
        return;
    if (const kiv::refptr<SlicerControl> control = m_control.lock<SlicerControl>())
        control->padChanged(m_index, PropertyValues::twoState(property));
}

SlicerControl::SlicerControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex,
                             kiv::refptr<LoopDeck> deck)
    : RefcountedStateNode(trackNode, "Slicer", map)
    , m_deck(std::move(deck))
    , m_padFilter(kiv::makeRef<SimpleFilter>(false))
{
    for (int i = 0; i < kSliceCount; ++i)
        m_slices[i] = kiv::makeRef<Slice>(this, map, i);
    m_activeProperty = createProperty("Active", State::makeTwoState("", "", 0), StateNode::Observe);
    m_halve = createProperty("Halve", State::makeAction("", ""), StateNode::Observe);
    m_double = createProperty("Double", State::makeAction("", ""), StateNode::Observe);
    m_fixed = createProperty("Fixed", State::makeTwoState("", "", 0), StateNode::Observe);
    m_currentSliceActive = createProperty("CurrentSliceActive", State::makeTwoState("", "", 0), 0);
    m_currentSliceLoopIn = createProperty("CurrentSliceLoopIn", State::makeInteger(0, -kIntegerRange, kIntegerRange), 0);
    m_currentSliceLoopOut =
        createProperty("CurrentSliceLoopOut", State::makeInteger(0, -kIntegerRange, kIntegerRange), 0);
    m_currentSliceIndex = createProperty("CurrentSliceIndex", State::makeInteger(-1, -kIntegerRange, kIntegerRange), 0);

    const std::string deckPath = "/Rovuve/Deck" + std::to_string(deckIndex + 1);
    m_padsView = map->getProperty(deckPath + "/Pads/View");
    m_viewStart = map->getProperty(deckPath + "/Track/WaveformStaticViewStart");
    m_viewLength = map->getProperty(deckPath + "/Track/WaveformStaticViewLength");
    m_viewActive = map->getProperty(deckPath + "/Track/WaveformStaticViewActive");
    m_slipMode = map->getProperty(deckPath + "/Track/SlipMode");
    m_direction = map->getProperty(deckPath + "/Track/Direction");
    m_bleep = map->getProperty(deckPath + "/Track/Bleep");
    const std::string editBpm = "/GUI/TrackDeckEditBPM" + std::to_string(deckIndex + 1);
    if (map->hasProperty(editBpm))
        m_editBpm = map->getProperty(editBpm);

    for (const kiv::refptr<Slice>& slice : m_slices)
        slice->pad()->addFilter(m_padFilter.get());

    EventManager& events = m_deck->events();
    // The window and the playing slice are reported on the idle thread,
    // which writes the state map; the jumps are retired there too.
    events.addDeferredHandler(this, &SlicerControl::onActiveSliceChanged);
    events.addDeferredHandler(this, &SlicerControl::onLoopChanged);
    events.addDeferredHandler(this, &SlicerControl::onJumpByBeats);
    events.addDeferredHandler(this, &SlicerControl::onJump);
    events.addHandler(this, &SlicerControl::onForceToFixed);
    events.addDeferredHandler(this, &SlicerControl::onActivateAnswered);
}

SlicerControl::~SlicerControl()
{
    EventManager& events = m_deck->events();
    events.removeDeferredHandler(this, &SlicerControl::onActiveSliceChanged);
    events.removeDeferredHandler(this, &SlicerControl::onLoopChanged);
    events.removeDeferredHandler(this, &SlicerControl::onJumpByBeats);
    events.removeDeferredHandler(this, &SlicerControl::onJump);
    events.removeHandler(this, &SlicerControl::onForceToFixed);
    events.removeDeferredHandler(this, &SlicerControl::onActivateAnswered);
    for (const kiv::refptr<Slice>& slice : m_slices)
        slice->pad()->removeFilter(m_padFilter.get());
    for (const kiv::refptr<Property>& p : {m_activeProperty, m_halve, m_double, m_fixed})
        if (p)
            p->removeObserver(this);
}

void SlicerControl::stateChanged(Property* property)
{
    if (!property || PropertyValues::isAttributeOnlyChange(property))
        return;
    if (property == m_activeProperty.get()) {
        if (m_settingActive)
            return;
        const bool on = lcs::twoState(m_activeProperty);
        if (on && !m_trackLoaded) {
            // Nothing to slice: an activation now would reach the modifier
            // of whatever track is loaded next.
            m_settingActive = true;
            lcs::setTwoState(m_activeProperty, false);
            m_settingActive = false;
            return;
        }
        setActive(on);
    } else if (property == m_halve.get() || property == m_double.get()) {
        const kiv::refptr<Property>& trigger = property == m_halve.get() ? m_halve : m_double;
        if (!lcs::twoState(trigger))
            return;
        if (trigger == m_halve)
            m_deck->events().push(SlicerEvents::Halve{});
        else
            m_deck->events().push(SlicerEvents::Double{});
        lcs::setTwoState(trigger, false);
    } else if (property == m_fixed.get()) {
        m_deck->events().push(SlicerEvents::Fixed(lcs::twoState(m_fixed)));
    }
}

void SlicerControl::setActive(bool on)
{
    if (on) {
        lcs::setTwoState(m_slipMode, false);
        lcs::setTwoState(m_direction, false);
        lcs::setTwoState(m_bleep, false);
        if (lcs::twoState(m_editBpm))
            lcs::setTwoState(m_editBpm, false);
        m_padFilter->setAccept(true);
        m_slicing.store(true, std::memory_order_relaxed);
        auto* activate = new SlicerEvents::Activate;
        m_pendingActivation = activate;
        if (!m_deck->events().pushEvent(activate))
            m_pendingActivation = nullptr;
    } else {
        m_pendingActivation = nullptr;
        // The pads let go while the filter still takes their release.
        for (const kiv::refptr<Slice>& slice : m_slices)
            lcs::setTwoState(slice->pad(), false);
        m_deck->events().push(SlicerEvents::Deactivate{});
        m_held.clear();
        m_deck->events().push(SlicerEvents::StopSlicing{});
        m_slicing.store(false, std::memory_order_relaxed);
        const QString view = lcs::listText(m_padsView);
        if (view == QLatin1String("SLICER") || view == QLatin1String("FIXED"))
            PropertyValues::setListIndex(m_padsView.get(), 0);
        lcs::setTwoState(m_viewActive, false);
    }
    for (const kiv::refptr<Property>& locked : {m_slipMode, m_direction, m_bleep})
        lcs::setEditable(locked, !on);
    updatePadEditability();
    // Last: the filter would also turn away the pads' editability.
    if (!on)
        m_padFilter->setAccept(false);
}

void SlicerControl::updatePadEditability()
{
    const bool editable = m_trackLoaded && lcs::twoState(m_activeProperty);
    for (const kiv::refptr<Slice>& slice : m_slices)
        lcs::setEditable(slice->pad(), editable);
}

void SlicerControl::setTrackLoaded(bool loaded)
{
    m_currentSlice = -1;
    m_trackLoaded = loaded;
    m_held.clear();
    if (!loaded)
        lcs::setTwoState(m_activeProperty, false);
    updatePadEditability();
}

void SlicerControl::applyForcedFixed()
{
    if (!m_forcedToFixed.exchange(false))
        return;
    if (!lcs::twoState(m_fixed))
        lcs::setTwoState(m_fixed, true);
}

void SlicerControl::padChanged(int index, bool pressed)
{
    const auto slice = static_cast<unsigned int>(index);
    if (pressed) {
        if (std::find(m_held.begin(), m_held.end(), slice) != m_held.end())
            return;
        m_deck->events().push(SlicerEvents::PlaySlice(slice));
        m_held.push_back(slice);
        return;
    }
    if (m_held.empty())
        return;
    const unsigned int playing = m_held.back();
    const auto it = std::find(m_held.begin(), m_held.end(), slice);
    if (it == m_held.end())
        return;
    const bool wasLast = m_held.size() == 1;
    m_held.erase(it);
    if (wasLast)
        m_deck->events().push(SlicerEvents::StopSlicing{});
    else if (m_held.back() != playing)
        m_deck->events().push(SlicerEvents::PlaySlice(m_held.back()));
}

// IDLE THREAD: the deck's deferred pass, from here on.
void SlicerControl::onActiveSliceChanged(const SlicerEvents::ActiveSliceChanged& event)
{
    if (event.value > static_cast<unsigned int>(kSliceCount)) {
        qCWarning(slicerLog) << "Deck slicer: refused slice number" << event.value;
        return;
    }
    if (m_currentSlice >= 0)
        lcs::setTwoState(m_slices[m_currentSlice]->active(), false);
    if (event.value == 0) {
        m_currentSlice = -1;
        return;
    }
    m_currentSlice = static_cast<int>(event.value) - 1;
    const kiv::refptr<Slice>& slice = m_slices[m_currentSlice];
    lcs::setColor(slice->color(), QString::fromLatin1(kActiveSliceColor));
    lcs::setTwoState(slice->active(), true);
    lcs::setTwoState(m_currentSliceActive, true);
    lcs::setInteger(m_currentSliceIndex, m_currentSlice);
}

void SlicerControl::onLoopChanged(const SlicerEvents::LoopChanged& event)
{
    m_slicerLoop = event.loop;
    if (!m_slicerLoop.active) {
        lcs::setTwoState(m_viewActive, false);
        return;
    }
    lcs::setDouble(m_viewStart, m_slicerLoop.start);
    lcs::setDouble(m_viewLength, m_slicerLoop.inSet && m_slicerLoop.outSet ? m_slicerLoop.end - m_slicerLoop.start : 0.0);
    lcs::setTwoState(m_viewActive, true);
}

void SlicerControl::onJumpByBeats(const JumpEvents::JumpByBeats&)
{
    if (isSlicing())
        setActive(false);
}

void SlicerControl::onJump(const JumpEvents::Jump&)
{
    if (m_slicerLoop.active && isSlicing())
        setActive(false);
}

void SlicerControl::onActivateAnswered(const SlicerEvents::Activate& event)
{
    if (&event != m_pendingActivation)
        return;
    m_pendingActivation = nullptr;
    if (event.accepted)
        return;
    qCInfo(slicerLog) << "Deck slicer: no two bars left to slice at the play head; the slicer stays off";
    m_settingActive = true;
    lcs::setTwoState(m_activeProperty, false);
    m_settingActive = false;
    setActive(false);
}

// AUDIO THREAD: one flag.
void SlicerControl::onForceToFixed(const SlicerEvents::ForceToFixed&)
{
    m_forcedToFixed.store(true);
}
