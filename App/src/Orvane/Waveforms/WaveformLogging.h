#pragma once

#include <QLoggingCategory>

// "kiv.waveform.tilerenderer": the tile renderer threads; warnings and above
// unless the logging rules say otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcWaveformTileRenderer)
