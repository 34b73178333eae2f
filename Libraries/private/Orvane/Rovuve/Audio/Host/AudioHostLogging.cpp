#include "AudioHostLogging.h"

Q_LOGGING_CATEGORY(lcAlsa, "kiv.devicemanager.alsa")
