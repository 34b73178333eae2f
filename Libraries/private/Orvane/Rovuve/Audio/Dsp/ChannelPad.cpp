#include "Rovuve/Audio/Dsp/ChannelPad.h"

// AUDIO THREAD
void ChannelPad::process(int32_t, float** input, int32_t channelCount, float** output, int32_t frames, int32_t*,
                         void*)
{
    for (int32_t ch = 0; ch < channelCount; ++ch)
        for (int32_t i = 0; i < frames; ++i)
            output[ch][i] = gain * input[ch][i];
}
