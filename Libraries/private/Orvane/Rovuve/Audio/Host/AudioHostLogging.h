#pragma once

#include <QLoggingCategory>

// "kiv.devicemanager.alsa": the ALSA device layer (enumeration, PCM devices,
// combined device and audio threads). It writes a line on nearly every call,
// so only warnings and worse are shown unless the logging rules switch
// "kiv.devicemanager.alsa.info" (or ".debug") on.
Q_DECLARE_LOGGING_CATEGORY(lcAlsa)

// "kiv.devicemanager": the device manager's own notices, shown from warning level
// like the ALSA layer's.
Q_DECLARE_LOGGING_CATEGORY(lcDeviceManager)
