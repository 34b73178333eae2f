// The per-deck stack that turns transport events into play position and
// speed on the audio thread. What exists here is what the engine core reads:
// the deck's sync information and the scratch input record.
//
// Owner: the deck node. The scratch record is written by the controller
// threads and read by the audio thread word by word without a lock.
#pragma once

#include "Rovuve/Audio/Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>

class PositionModifierStack
{
public:
    struct ScratchInput {
        std::atomic<uint32_t> handOver{0};        // cleared by the hand-over
        std::atomic<const void*> source{nullptr};
        std::atomic<double> position{0.0};
    };

    PositionModifierStack() : m_syncInfo(std::make_shared<kiv::SyncInfo>()) {}

    // Its tempo is the deck's current tempo.
    const std::shared_ptr<kiv::SyncInfo>& syncInfo() const { return m_syncInfo; }
    ScratchInput& scratchInput() { return m_scratch; }

private:
    std::shared_ptr<kiv::SyncInfo> m_syncInfo;
    ScratchInput m_scratch;
};
