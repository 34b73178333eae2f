// The base of the plug-in host's synthesizer instruments, on top of the vx
// plug-in base: it adds the display type of a modulation-slot parameter and
// the extra modulation destinations that voices ask their synth for.
//
// Threads: as vxDSP; extraModulationDestination is asked by voices on the
// audio thread and must not allocate, lock or throw.
// Ownership: as vxDSP; voices belong to their synth.
#pragma once

#include "Rovuve/Audio/vx/vxDSP.h"

class Q7Voice;
class vxParameterType;

class Q7Synth : public vxDSP
{
public:
    Q7Synth(kiv::INode* parent, vxStreamInfo* streamInfo)
        : vxDSP(parent, streamInfo)
    {}
    ~Q7Synth() override = default;

    // The type shown for a modulation slot's amount; null: the row's own.
    virtual const vxParameterType* modulationSlotDisplayType(int32_t slot) { return nullptr; }
    // AUDIO THREAD: a destination beyond those the voice holds itself, or
    // null when the synth has none (the base has none).
    virtual float* extraModulationDestination(Q7Voice* voice, int32_t destination, float value)
    {
        return nullptr;
    }
};
