// A scratch control audio interface that records what the deck hands it.
#pragma once

#include "Rovuve/Transport/ScratchControlAudioInterface.h"

#include <utility>
#include <vector>

namespace decktest {

class RecordingScratch : public ScratchControlAudioInterface, public kiv::refcounted
{
public:
    void setDeckTempo(double tempo) override { m_tempo = tempo; }
    double deckTempo() const override { return m_tempo; }
    void setScratchParameter(int32_t which, double value) override { parameters.push_back({which, value}); }
    void setKeyLockActive(bool active) override { keyLocks.push_back(active); }
    std::vector<std::pair<int32_t, double>> parameters;
    std::vector<bool> keyLocks;

private:
    double m_tempo = 0.0;
};

} // namespace decktest
