#include "Q7/Instruments/Riser.h"

#include "Rovuve/Audio/vx/vxParameterTables.h"

#include <cmath>

namespace {
int32_t g_liveRisers = 0;
int32_t g_tableFills = 0;
float g_expTable[Riser::kExpEntries];
} // namespace

Riser::Riser()
{
    const int32_t before = g_liveRisers;
    g_liveRisers = before + 1;
    if (before == 0) {
        for (int32_t i = 0; i < kExpEntries; ++i)
            g_expTable[i] = static_cast<float>(std::exp(double(i) * kExpStep));
        ++g_tableFills;
    }
}

Riser::~Riser()
{
    --g_liveRisers;
}

const float* Riser::exponentialTable()
{
    return g_expTable;
}

int32_t Riser::liveCount()
{
    return g_liveRisers;
}

int32_t Riser::tableFills()
{
    return g_tableFills;
}

RiserSynth::RiserSynth(kiv::INode* parent, vxStreamInfo* streamInfo)
    : Q7Synth(parent, streamInfo)
{
    if (const vxModuleTable* table = vxFindModuleTable("RiserSynth"))
        setupParameters(*table);
}

RiserSynth::~RiserSynth() = default;
