#include "Rovuve/Audio/Dsp/CueMix.h"

#include <algorithm>
#include <cmath>

void CueMix::updateTargets()
{
    const float x = mixValue;
    if (!split) {
        directLeft.target = directRight.target = std::min(x, 1.0f);
        sideLeft.target = sideRight.target = std::min(1.0f - x, 1.0f);
    } else {
        const float a = std::min(2.0f * x, 1.0f);
        const float b = std::min(2.0f - 2.0f * x, 1.0f);
        directLeft.target = directRight.target = sideLeft.target = sideRight.target = 0.0f;
        if (invertSplit) {
            directLeft.target = a;
            sideRight.target = b;
        } else {
            directRight.target = a;
            sideLeft.target = b;
        }
    }
    sideMaster.target = 1.0f;
    ramping = true;
}

bool CueMix::setStreamInfo(vxStreamInfo* info)
{
    updateTargets();
    for (Gain* g : {&directLeft, &directRight, &sideLeft, &sideRight, &sideMaster})
        g->current = g->target;
    ramping = false;
    return kiv::SideChainDsp::setStreamInfo(info);
}

// AUDIO THREAD
void CueMix::process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                     int32_t*, void*)
{
    if (mode != kMixMode || channelCount != kChannels)
        return;
    frames = std::min(frames, m_slots[0]->capacity);
    if (frames > 0) {
        gatherSlots(frames);
        Gain* gains[] = {&directLeft, &directRight, &sideLeft, &sideRight, &sideMaster};
        float steps[5] = {};
        if (ramping) {
            ramping = false;
            for (int i = 0; i < 5; ++i) {
                const float step = (gains[i]->target - gains[i]->current) * m_smoothingStep;
                if (std::fabs(step) < kSettleStep) {
                    gains[i]->current = gains[i]->target;
                } else {
                    steps[i] = step;
                    ramping = true;
                }
            }
        }
        float* const* side = m_slots[0]->channels;
        for (int32_t f = 0; f < frames; ++f) {
            if (ramping)
                for (int i = 0; i < 5; ++i)
                    gains[i]->current += steps[i];
            input[0][f] *= directLeft.current;
            input[1][f] *= directRight.current;
            const float sl = side[0][f] * sideLeft.current * sideMaster.current;
            const float sr = side[1][f] * sideRight.current * sideMaster.current;
            output[0][f] = input[0][f] + sl;
            output[1][f] = input[1][f] + sr;
        }
    }
    clearSlots();
}
