#include "Rovuve/Audio/Dsp/SideChain.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>
#include <cmath>

void addStereoBuffers(float** destination, float* const* source, int32_t frames)
{
    for (int32_t f = 0; f < frames; ++f) {
        destination[0][f] += source[0][f];
        destination[1][f] += source[1][f];
    }
}

namespace kiv {

SideChainDsp::SideChainDsp(int32_t slotCount)
    : m_slotCount(slotCount < 1 ? 1 : slotCount)
{
    for (int32_t i = 0; i < m_slotCount; ++i) {
        m_slots.push_back(std::make_unique<MultiChannelBuffer>(kChannels, kInitialFrames));
        m_slots.back()->reserve(kInitialFrames);
    }
}

SideChainDsp::~SideChainDsp()
{
    for (auto& slot : m_slots)
        slot->destroy();
}

bool SideChainDsp::setStreamInfo(vxStreamInfo* info)
{
    // Grows only for a block beyond what the host delivers; otherwise clears.
    if (info)
        for (auto& slot : m_slots)
            slot->reserve(info->getBlockSize());
    return Dsp::setStreamInfo(info);
}

void SideChainDsp::gatherSlots(int32_t frames)
{
    MultiChannelBuffer& first = *m_slots[0];
    for (int32_t i = 1; i < m_slotCount; ++i)
        addStereoBuffers(first.channels, m_slots[size_t(i)]->channels, frames);
}

void SideChainDsp::clearSlots()
{
    for (int32_t i = 0; i < m_slotCount; ++i)
        m_slots[size_t(i)]->clear();
}

// AUDIO THREAD
void SideChainDsp::process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                           int32_t*, void*)
{
    frames = std::min(frames, m_slots[0]->capacity);
    if (mode == kMixMode && channelCount == kChannels && frames > 0) {
        gatherSlots(frames);
        float* const* s = m_slots[0]->channels;
        for (int ch = 0; ch < kChannels; ++ch) {
            // In a chain the node works in place: the signal must pass once,
            // not twice, with the gathered slots added.
            if (input[ch] == output[ch]) {
                for (int32_t f = 0; f < frames; ++f)
                    output[ch][f] += s[ch][f];
            } else {
                for (int32_t f = 0; f < frames; ++f)
                    output[ch][f] = input[ch][f] + s[ch][f] + output[ch][f];
            }
        }
    }
    clearSlots();
}

SideChainSenderDsp::SideChainSenderDsp()
    : m_sendBuffer(SideChainDsp::kChannels, SideChainDsp::kInitialFrames)
{
    m_sendBuffer.reserve(SideChainDsp::kInitialFrames);
}

SideChainSenderDsp::~SideChainSenderDsp()
{
    m_sendBuffer.destroy();
}

bool SideChainSenderDsp::setStreamInfo(vxStreamInfo* info)
{
    if (info)
        m_sendBuffer.reserve(info->getBlockSize());
    return Dsp::setStreamInfo(info);
}

void SideChainSenderDsp::setTarget(refptr<SideChainDsp> receiver, int32_t slotIndex)
{
    m_target = std::move(receiver);
    m_slotIndex = slotIndex;
}

void SideChainSenderDsp::setGain(float gain)
{
    m_targetGain.store(gain, std::memory_order_relaxed);
    m_gainRampPending.store(1, std::memory_order_release);
}

// AUDIO THREAD
void SideChainSenderDsp::process(int32_t, float** input, int32_t, float**, int32_t frames, int32_t*, void*)
{
    SideChainDsp* target = m_target.get();
    if (!target || frames <= 0 || m_slotIndex < 0 || m_slotIndex >= target->slotCount())
        return;
    frames = std::min({frames, m_sendBuffer.capacity, target->slot(m_slotIndex).capacity});
    float** send = m_sendBuffer.channels;
    float step = 0.0f;
    if (m_gainRampPending.load(std::memory_order_acquire)) {
        const float goal = m_targetGain.load(std::memory_order_relaxed);
        step = (goal - m_currentGain) * m_smoothingStep;
        if (std::fabs(step) < kSettleStep) {
            m_currentGain = goal;
            m_gainRampPending.store(0, std::memory_order_relaxed);
            step = 0.0f;
        }
    }
    for (int32_t f = 0; f < frames; ++f) {
        m_currentGain += step;
        send[0][f] = m_currentGain * input[0][f];
        send[1][f] = m_currentGain * input[1][f];
    }
    addStereoBuffers(target->slot(m_slotIndex).channels, send, frames);
}

} // namespace kiv
