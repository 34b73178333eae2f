#include "Rovuve/Audio/Dsp/ChannelSweepFx.h"

#include <cstring>

ChannelSweepFx::ChannelSweepFx(int32_t creatorValue)
    : m_creatorValue(creatorValue)
    , m_effectsChain(kiv::makeRef<kiv::DspChain>())
{
    m_effectsChain->setOwnDelegate(kiv::makeRef<kiv::AudioDelegate>());
}

ChannelSweepFx::~ChannelSweepFx() = default;

// AUDIO THREAD
void ChannelSweepFx::process(int32_t mode, float** input, int32_t channelCount, float** output,
                             int32_t frames, int32_t* flags, void* context)
{
    // The chain leaves its output alone when every effect is bypassed, so the
    // channel is placed there first and the effects work on it in place.
    if (frames > 0)
        for (int ch = 0; ch < 2; ++ch)
            if (output[ch] != input[ch])
                std::memcpy(output[ch], input[ch], sizeof(float) * size_t(frames));
    m_effectsChain->process(mode, output, channelCount, output, frames, flags, context);
}

bool ChannelSweepFx::setStreamInfo(vxStreamInfo* info)
{
    m_effectsChain->setStreamInfo(info);
    return kiv::Dsp::setStreamInfo(info);
}

void ChannelSweepFx::addEffect(int32_t type, kiv::refptr<kiv::Dsp> node)
{
    if (!node)
        return;
    node->setBypassRequested(true);
    m_effectsChain->setElement(node, m_effectsChain->elementCount());
    m_effectNodes[type] = node;
}

void ChannelSweepFx::setWashNode(kiv::refptr<ChannelWash> node)
{
    m_washNode = std::move(node);
}

kiv::Dsp* ChannelSweepFx::effect(int32_t type) const
{
    const auto it = m_effectNodes.find(type);
    return it == m_effectNodes.end() ? nullptr : it->second.get();
}

void ChannelSweepFx::select(int32_t type)
{
    kiv::Dsp* previous = effect(m_selectedType);
    if (type != None) {
        m_noneSelected = false;
        if (previous)
            previous->setBypassRequested(true);
        m_selectedType = type;
        if (kiv::Dsp* next = effect(type))
            next->setBypassRequested(false);
        return;
    }
    if (previous)
        previous->setBypassRequested(true);
    m_noneSelected = true;
    if (m_selectedType == Wash && m_washNode)
        m_washNode->requestClear();
}
