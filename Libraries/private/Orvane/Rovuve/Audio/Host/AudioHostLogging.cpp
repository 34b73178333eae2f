#include "Rovuve/Audio/Host/AudioHostLogging.h"

Q_LOGGING_CATEGORY(lcAlsa, "kiv.devicemanager.alsa", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDeviceManager, "kiv.devicemanager", QtWarningMsg)
