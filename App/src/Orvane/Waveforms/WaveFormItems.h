#pragma once

// The QML items of the waveform views, for the registration of the
// application's QML module: the scrolling waveform and the items that feed
// it, the whole-track overview and the riser curve.
#include "Orvane/Waveforms/RiserCurveItem.h"
#include "Orvane/Waveforms/WaveFormItem.h"
#include "Orvane/Waveforms/WaveFormSubItems.h"
#include "Orvane/Waveforms/WaveformOverviewItem.h"
