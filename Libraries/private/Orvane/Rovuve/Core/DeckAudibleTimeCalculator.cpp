#include "Rovuve/Core/DeckAudibleTimeCalculator.h"

#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/MixerChannelControl.h"

DeckAudibleTimeCalculator::DeckAudibleTimeCalculator(MixerChannelControl* mixerChannel, DeckControl* deck)
    : m_mixerChannel(mixerChannel), m_deck(deck)
{
}

DeckAudibleTimeCalculator::~DeckAudibleTimeCalculator() = default;

void DeckAudibleTimeCalculator::publishPlaying()
{
    if (m_deck)
        setPlaying(m_deck->isPlaying());
}

// AUDIO THREAD
void DeckAudibleTimeCalculator::advance(int32_t frames)
{
    const double rate = m_sampleRate.load(std::memory_order_relaxed);
    if (!(rate > 0.0))
        return;
    if (m_playing.load(std::memory_order_relaxed))
        m_audibleSeconds.store(m_audibleSeconds.load(std::memory_order_relaxed) + double(frames) / rate,
                               std::memory_order_relaxed);
    else
        m_audibleSeconds.store(0.0, std::memory_order_relaxed);
}
