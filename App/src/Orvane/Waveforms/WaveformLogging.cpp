#include "Orvane/Waveforms/WaveformLogging.h"

Q_LOGGING_CATEGORY(lcWaveformTileRenderer, "kiv.waveform.tilerenderer", QtWarningMsg)
