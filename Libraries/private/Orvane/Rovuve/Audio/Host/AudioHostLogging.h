#pragma once

#include <QLoggingCategory>

// "kiv.devicemanager.alsa": the ALSA device layer (enumeration, PCM devices,
// combined device and audio threads).
Q_DECLARE_LOGGING_CATEGORY(lcAlsa)
