#include "Rovuve/Audio/Host/AudioHostLogging.h"

Q_LOGGING_CATEGORY(lcAlsa, "kiv.devicemanager.alsa")
