// How long a deck has been heard without a break: the seconds it has played
// since it last stopped, counted block by block on the audio thread.
//
// Threads: advance on the audio thread (reads two atomics, writes one);
// publishPlaying and setSampleRate on the main thread. The deck's playing
// state is read on the main thread, where the deck's properties live, and
// handed over as one flag.
// Ownership: kiv::refcounted, one per deck, held by the engine in deck order.
#pragma once

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <cstdint>

class DeckControl;
class MixerChannelControl;

class DeckAudibleTimeCalculator : public kiv::refcounted
{
public:
    // Takes a reference to each (either may be null).
    DeckAudibleTimeCalculator(MixerChannelControl* mixerChannel, DeckControl* deck);
    ~DeckAudibleTimeCalculator() override;

    // Main thread, every idle pass.
    void publishPlaying();
    void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_relaxed); }
    // Main thread; until a rate is set nothing is counted.
    void setSampleRate(double rate) { m_sampleRate.store(rate, std::memory_order_relaxed); }
    // AUDIO THREAD
    void advance(int32_t frames);
    double audibleSeconds() const { return m_audibleSeconds.load(std::memory_order_relaxed); }

private:
    kiv::refptr<MixerChannelControl> m_mixerChannel;
    kiv::refptr<DeckControl> m_deck;
    std::atomic<bool> m_playing{false};
    std::atomic<double> m_audibleSeconds{0.0};
    std::atomic<double> m_sampleRate{0.0};
};
