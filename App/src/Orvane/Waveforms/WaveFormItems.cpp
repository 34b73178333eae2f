#include "Orvane/Waveforms/WaveFormItems.h"
