#include "Rovuve/Core/TrackSkipFilter.h"

#include "Rovuve/StateMap/State.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcTrackSkip, "orvane.trackskip")
constexpr int kTwoStateSetValueOffset = 5;
} // namespace

void AutoPlayControl::setEntry(int deckIndex, const QString& entry)
{
    std::lock_guard lock(m_mutex);
    m_entries[deckIndex] = entry;
}

void AutoPlayControl::clearEntry(int deckIndex)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(deckIndex);
}

bool AutoPlayControl::hasEntry(int deckIndex) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(deckIndex);
    return it != m_entries.end() && !it->second.isEmpty();
}

TrackSkipFilter::TrackSkipFilter(AutoPlayControl* autoPlay, int deckIndex)
    : m_autoPlay(static_cast<kiv::Irefcounted*>(autoPlay)), m_deckIndex(deckIndex)
{}

TrackSkipFilter::~TrackSkipFilter()
{
    m_autoPlay.reset();
}

void TrackSkipFilter::detach()
{
    if (m_property)
        m_property->removeFilter(this);
    m_property = nullptr;
}

bool TrackSkipFilter::checkStateOperation(StateChannel::MessageType, const State& state)
{
    bool requested = false;
    switch (state.type) {
    case StateType::TwoState:
    case StateType::ActionHold:
    case StateType::ActionTrigger:
        requested = state.read<uint8_t>(TwoStateLayout::kStateOffset) != 0;
        break;
    case StateRequest::TwoStateSet:
        requested = state.read<uint8_t>(kTwoStateSetValueOffset) != 0;
        break;
    case StateRequest::TwoStateEditable:
        return false;
    default:
        qCCritical(lcTrackSkip) << "unexpected state type" << state.type << "in"
                                << "virtual bool TrackSkipFilter::checkStateOperation(StateChannel::MessageType, "
                                   "const State&)";
        return false;
    }
    if (!requested)
        return true; // releasing the trigger always passes
    const kiv::refptr<AutoPlayControl> autoPlay = kiv::lockWeak<AutoPlayControl>(m_autoPlay.get());
    return autoPlay && !autoPlay->hasEntry(m_deckIndex);
}
