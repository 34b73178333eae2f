#include "WaveFormItems.h"
