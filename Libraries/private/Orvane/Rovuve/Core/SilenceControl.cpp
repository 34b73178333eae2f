#include "Rovuve/Core/SilenceControl.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/StateMap/StateMap.h"

#include <cmath>
#include <string>

SilenceControl::SilenceControl(kiv::refptr<StateMap> map)
{
    m_silentProperty = map->getProperty("/Rovuve/Silent");
    // The texts run the other way round: off reads "Yes".
    m_silentProperty->set(State::makeTwoStateWithValue(1, 1, "Yes", "No", 0), true);
    const unsigned decks = EngineConfiguration::numberOfDecks(map.get());
    for (unsigned d = 1; d <= decks; ++d) {
        kiv::refptr<Property> p = map->getProperty("/Rovuve/Deck" + std::to_string(d) + "/PlayState");
        p->addObserver(this);
        m_playStates.push_back(std::move(p));
    }
    stateChanged(nullptr);
}

SilenceControl::~SilenceControl()
{
    for (const auto& p : m_playStates)
        p->removeObserver(this);
}

void SilenceControl::stateChanged(Property*)
{
    bool playing = false;
    for (const auto& p : m_playStates) {
        if (ControlHelpers::twoState(p.get())) {
            playing = true;
            break;
        }
    }
    m_anyDeckPlaying.store(playing, std::memory_order_relaxed);
}

// AUDIO THREAD
void SilenceControl::audioBlock(const float* left, const float* right, int32_t frames)
{
    if (m_anyDeckPlaying.load(std::memory_order_relaxed)) {
        m_silent.store(false, std::memory_order_relaxed);
        return;
    }
    bool quiet = true;
    for (int32_t f = 0; f < frames && quiet; ++f)
        quiet = std::fabs(left[f]) <= kThreshold && std::fabs(right[f]) <= kThreshold;
    m_silent.store(quiet, std::memory_order_relaxed);
}

void SilenceControl::publish()
{
    ControlHelpers::setTwoState(m_silentProperty.get(), m_silent.load(std::memory_order_relaxed));
}
