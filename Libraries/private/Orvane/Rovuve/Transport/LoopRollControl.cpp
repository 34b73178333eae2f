#include "Rovuve/Transport/LoopRollControl.h"

#include <QLoggingCategory>

#include <algorithm>
#include <string>

namespace {
Q_LOGGING_CATEGORY(rollLog, "kiv.orvane.engine.loops")

constexpr const char* kLabels[LoopRollControl::kPadCount] = {"1/8", "1/4T", "1/4", "1/2T", "1/2", "1T", "1", "2"};
} // namespace

LoopRoll::LoopRoll(LoopRollControl* control, kiv::refptr<StateMap> map, int padIndex, int divider)
    : RefcountedStateNode(control, std::string(), std::move(map))
    , m_control(static_cast<kiv::Irefcounted*>(control))
    , m_divider(divider)
{
    m_pad = createProperty("QuickLoop" + std::to_string(padIndex + 1), State::makeHoldAction("Off", "On", 0),
                           StateNode::Observe | StateNode::IdleOnly);
    LoopControlSupport::setEditable(m_pad, false);
}

LoopRoll::~LoopRoll()
{
    if (m_pad)
        m_pad->removeObserver(this);
}

void LoopRoll::stateChanged(Property* property)
{
    if (!property || property != m_pad.get() || PropertyValues::isAttributeOnlyChange(property))
        return;
    const kiv::refptr<LoopRollControl> control = m_control.lock<LoopRollControl>();
    if (!control || !control->isTrackDeck())
        return;
    control->padChanged(m_divider, PropertyValues::twoState(property));
}

LoopRollControl::LoopRollControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex,
                                 kiv::refptr<LoopDeck> deck)
    : RefcountedStateNode(trackNode, "Loop", map)
    , m_deck(std::move(deck))
    , m_channel(map, deckIndex)
{
    for (int i = 0; i < kPadCount; ++i) {
        m_rolls[i] = kiv::makeRef<LoopRoll>(this, map, i, kDividers[i]);
        createProperty("QuickLoop" + std::to_string(i + 1) + "Label", State::makeStringLiteral(kLabels[i]), 0);
    }
    // Its own roll comes back after the modifier filled in where it starts.
    m_deck->events().addDeferredHandler(this, &LoopRollControl::onDividerChange);
}

LoopRollControl::~LoopRollControl()
{
    m_deck->events().removeDeferredHandler(this, &LoopRollControl::onDividerChange);
}

void LoopRollControl::setPadsEditable(bool editable)
{
    {
        std::lock_guard lock(m_mutex);
        m_padsEditable = editable;
    }
    for (const kiv::refptr<LoopRoll>& roll : m_rolls)
        LoopControlSupport::setEditable(roll->pad(), editable);
}

int LoopRollControl::playingDivider()
{
    std::lock_guard lock(m_mutex);
    return m_held.empty() ? 0 : m_held.back();
}

bool LoopRollControl::sendDividerChange(int divider)
{
    if (divider != 0 && std::find(kDividers.begin(), kDividers.end(), divider) == kDividers.end()) {
        qCWarning(rollLog) << "Deck loop roll: refused divider" << divider;
        return false;
    }
    LoopRollEvents::DividerChange change;
    change.divider = divider;
    return m_deck->events().push(change);
}

void LoopRollControl::padChanged(int divider, bool pressed)
{
    std::lock_guard lock(m_mutex);
    if (pressed) {
        // A roll starts only on a loaded track: a press while a load is in
        // flight would roll on the track that comes next.
        if (!m_padsEditable || std::find(m_held.begin(), m_held.end(), divider) != m_held.end())
            return;
        sendDividerChange(divider);
        m_held.push_back(divider);
        return;
    }
    if (m_held.empty())
        return;
    const int playing = m_held.back();
    const auto it = std::find(m_held.begin(), m_held.end(), divider);
    if (it == m_held.end())
        return;
    const bool wasLast = m_held.size() == 1;
    m_held.erase(it);
    if (wasLast) {
        sendDividerChange(0);
        return;
    }
    if (m_held.back() != playing)
        sendDividerChange(m_held.back());
}

// IDLE THREAD: the deck's deferred pass.
void LoopRollControl::onDividerChange(const LoopRollEvents::DividerChange& event)
{
    if (event.active)
        m_deck->prepareAudioAt(event.start, kRollPrebufferPurpose);
}
